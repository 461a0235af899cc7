#pragma once
// What the surface programs are told about one camera's disturbances: the visible list
// turned into the shaders' records — single precision, positions relative to the camera in
// the surface's local frame, at most the manager's limits, in the list's order (nearest
// generator groups first, nearest first within a group). Renderer-independent; the OpenGL
// wake manager uploads it.

#include <vector>

namespace Zelmar {

class Camera;
class WakeManager;

class WakeShaderElements {
public:
    struct CircularWave {
        float amplitude, radius, k, halfWavelength;
        float position[3];
    };
    struct KelvinWake {
        float amplitude;
        float position[3];
        float shipPosition[3];
        float foamAmount, hullWakeWidth, hullWakeLengthReciprocal;
    };
    struct PropWash {
        float propPosition[3];
        float washWidth;
        float deltaPos[3];
        float distFromSource, washLength, alphaStart, alphaEnd;
    };
    struct LeewardDampener {
        float bowPos[3];
        float sternPos[3];
        float velocityDampening;
    };

    /// Room for the manager's limits, so that Collect allocates nothing.
    void Reserve(const WakeManager& manager);

    /// Rebuilds the records from the camera's visible list (null: the default camera).
    /// Circular waves, Kelvin wakes and leeward dampeners whose bounding sphere the camera
    /// culls are left out; dampeners only with leeward dampening on.
    void Collect(WakeManager& manager, const Camera* camera);

    /// The foam a Kelvin wake shows for a wave speed parameter `speed` (the generator's
    /// speed ÷ 2.8286) between the generator's foam speeds; always within [0, 1].
    static float KelvinFoam(double speed, bool hasGenerator, float minFoamSpeed,
                            float maxFoamSpeed);

    std::vector<CircularWave> circularWaves;
    std::vector<KelvinWake> kelvinWakes;
    std::vector<PropWash> propWashes;
    std::vector<LeewardDampener> leewardDampeners;

    int Total() const {
        return int(circularWaves.size() + kelvinWakes.size() + propWashes.size() +
                   leewardDampeners.size());
    }
};

} // namespace Zelmar
