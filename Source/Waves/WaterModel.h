#pragma once
// The water model interface: the statistical sea of one ocean and the questions the rest
// of the library asks about it.

#include "MemAlloc.h"
#include "Vector3.h"
#include "OceanTypes.h"

namespace Zelmar {

class Camera;
class Environment;
class FFT;
class ProjectedGrid;

/// Filled by the ocean and passed to WaterModel::Initialize.
struct WaterModelInitializationParams {
    /// Handed unchanged to the FFT back end's Setup.
    bool setupFlag = false;
    /// Makes FFT::Create skip the GPU back ends.
    bool skipGPUBackEnds = false;
    /// The owning projected grid.
    ProjectedGrid* grid = nullptr;
};

class WaterModel : public MemObject {
public:
    /// Reads "fft-choppiness" and "fft-depth". `environment` is required (not owned).
    explicit WaterModel(const Environment* environment);
    ~WaterModel() override;
    WaterModel(const WaterModel&) = delete;
    WaterModel& operator=(const WaterModel&) = delete;

    /// Stores the grid; true.
    virtual bool Initialize(const WaterModelInitializationParams& params, void* context);
    /// Advances the sea to `time` (seconds) as seen from `camera`; false on failure.
    virtual bool UpdateSimulation(double time, const Camera* camera);
    /// Work of the next UpdateSimulation with the same arguments that writes nothing a
    /// query or a draw reads, done ahead while queries go on; the update uses it unless
    /// what it changes first makes it stale. Nothing but that update may follow it.
    /// Nothing by default.
    virtual void PrepareSimulation(double time, const Camera* camera);
    /// Prepares the surface program of `context` for drawing at `time`.
    virtual bool PrepShaders(double time, void* context);
    virtual bool PrepPatchShader(double time, void* context);
    /// Bound on the wave displacement, world units.
    virtual double GetMaxAmplitude() const;
    virtual bool D3D9DeviceLost();
    virtual bool D3D9DeviceReset();
    virtual const char* GetFFTName() const;
    /// The FFT back end (owned by the model), or null.
    virtual FFT* GetFFT() const;
    /// Wave height at a world position relative to the mean surface, world units; writes
    /// the unit surface normal in world space.
    virtual float GetHeight(const Vector3& position, const ProjectedGrid* grid, Vector3& normal,
                            bool interpolate, const Camera* camera) const = 0;
    virtual void ReloadShaders();
    /// Per-context graphics set-up.
    virtual void Initialize(void* context);
    virtual void EnableSpray(bool enabled);
    /// GL names of the slope-foam and displacement textures (0 without textures).
    virtual void GetTextures(int& slopeFoam, int& displacement) const;
    /// Direction in which shore-breaking waves run (world space), or the zero vector.
    virtual Vector3 GetBreakingWaveDirection(const Environment* environment,
                                             const Camera* camera) const = 0;
    /// Replaces the time-zero spectrum by a copy of `values`; false when not supported.
    virtual bool OverrideFFTInputArray(const ZelmComplex* values, unsigned int count);
    virtual void ClearFFTInputArray();

    /// The uniform water depth (world units); writes the seabed normal, or the camera's up
    /// vector when none is stored.
    float GetDepth(Vector3& seabedNormal, const Camera* camera) const;

    float GetChoppiness() const { return choppiness; }
    void SetChoppiness(float c) { choppiness = c; }
    /// Depth as given by the ocean (no world-unit conversion).
    void SetDepth(float d) { depth = d; }
    float GetDepthValue() const { return depth; }
    void SetSeabedNormal(const Vector3& n) { seabedNormal = n; }
    const Vector3& GetSeabedNormal() const { return seabedNormal; }
    void SetSeabedSlope(float s) { seabedSlope = s; }
    float GetSeabedSlope() const { return seabedSlope; }
    /// Angle (radians, grid basis) of the downhill direction of the seabed.
    void SetSeabedSlopeDirection(float a) { seabedSlopeDirection = a; }
    float GetSeabedSlopeDirection() const { return seabedSlopeDirection; }
    /// Seconds after which the animation repeats exactly; 0 for none.
    void SetLoopingPeriod(float t) { loopingPeriod = t; }
    float GetLoopingPeriod() const { return loopingPeriod; }
    /// Mean wave direction, radians.
    void SetWaveHeading(float h) { waveHeading = h; }
    float GetWaveHeading() const { return waveHeading; }
    void SetDisplacementDampingDistance(float d) { displacementDampingDistance = d; }
    float GetDisplacementDampingDistance() const { return displacementDampingDistance; }
    /// Waves with a longer period (seconds) are left out of the spectrum.
    void SetMaximumWavePeriod(double p) { maximumWavePeriod = p; }
    double GetMaximumWavePeriod() const { return maximumWavePeriod; }
    bool IsSprayEnabled() const { return sprayEnabled; }
    const Environment* GetEnvironment() const { return environment; }
    /// Null when the environment is deleted before the ocean.
    void SetEnvironment(const Environment* env) { environment = env; }
    ProjectedGrid* GetGrid() const { return grid; }

protected:
    float choppiness = 0.2f;
    float depth = 1000.0f;
    float seabedSlope = 0.0f;
    float seabedSlopeDirection = 0.0f;
    float loopingPeriod = 0.0f;
    Vector3 seabedNormal = Vector3(0, 1, 0);
    const Environment* environment = nullptr;
    ProjectedGrid* grid = nullptr;
    double maxAmplitude = 0.0;
    float waveHeading = 0.0f;
    float displacementDampingDistance = 0.0f;
    bool sprayEnabled = true;
    double maximumWavePeriod = 1e9;
};

} // namespace Zelmar
