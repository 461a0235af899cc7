#pragma once
// The per-ocean owner of every water disturbance. Ships, rotor washes and tidal streams
// never hold disturbances themselves: they call the add and update operations here, and
// the manager ages the disturbances, deletes the dead ones, decides per camera which are
// visible and at which level of detail, answers the circular-wave part of height queries
// and queues spray requests for the draw. This base class draws nothing; the OpenGL
// manager derives from it and adds the shader side.
//
// Threads: the manager has no lock of its own. Every call into it (generator updates,
// the ocean's Update, height queries, the draw hooks) must run under the owning ocean's
// mutex, and must never be made from code that already holds that mutex and then calls
// something that takes it again.

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Matrix3.h"
#include "MemAlloc.h"
#include "Vector3.h"

namespace Zelmar {

class Camera;
class CamSpecificWaves;
class CamSpecificWavesProvider;
class CircularWave;
class Environment;
class KelvinWake;
class LeewardDampener;
class ParticleSystem;
class ParticleSystemManager;
class ProjectedGrid;
class PropWashSegment;
class RotorWash;
class TidalStreamWake;
class WakeGenerator;
class WaterDisturbance;

/// Spray families.
enum ESprayType {
    WAKE_SPRAY = 0, ///< along a ship's wake, and rotor-wash spray
    BOW_SPRAY = 1,  ///< thrown up at a ship's bow
};

/// Tuning of one spray family. Lengths in world units, times in seconds.
struct SprayParameters {
    double velocityVariation = 0;
    double positionVariation = 0;
    double particleSize = 0;
    double sizeVariation = 0;
    double directionVariation = 0;
    double transparency = 0;
    double elevation = 0;
    double maxLifetime = 0;
    double velocityScale = 0;
};

/// One queued spray, copied by value.
struct NewSprayRequest {
    Vector3 position;
    bool directional = false;
    /// Zero when not directional.
    Vector3 direction;
    /// Already multiplied by the family's velocity scale.
    double velocity = 0;
    double startTime = 0;
    double particleSize = 0;
    float transparency = 0;
    double positionVariation = 0;
    double scale = 1;
    /// An ESprayType.
    int sprayType = WAKE_SPRAY;
};

class WakeManager : public MemObject {
public:
    /// Reads the wake settings; metre lengths are divided by worldUnits (metres per world
    /// unit) once, here. The environment is not owned and may be null.
    WakeManager(const Environment* environment, double worldUnits);
    /// Deletes every disturbance and visible copy, and clears the registered-with-manager
    /// mark of every generator and tidal stream it still maps.
    ~WakeManager() override;
    WakeManager(const WakeManager&) = delete;
    WakeManager& operator=(const WakeManager&) = delete;

    /// Records the ocean's grid (not owned) and basis. True in this class.
    virtual bool Initialize(const ProjectedGrid* grid, const Matrix3& basis);
    /// Shader hooks of the OpenGL manager; false / 0 / nothing here.
    virtual bool PrepShaders(void* context, const Camera* camera);
    virtual bool PrepPatchShader(void* context, const Camera* camera);
    virtual unsigned int GetShader(void* context, const Camera* camera) const;
    virtual void UpdateAndDrawSprays(double time, void* context, const Camera* camera);
    /// End of the ocean's draw; the OpenGL manager empties the spray queue here.
    virtual void PostDrawConcurrent();
    virtual void D3D9DeviceLost();
    virtual void D3D9DeviceReset();
    /// Height (world units) that the circular waves add at the world position, and their
    /// normal, carried by the grid's inverse basis for the camera. Null grid: returns 0
    /// and leaves normal untouched.
    virtual float GetHeight(const Vector3& position, const ProjectedGrid* grid, Vector3& normal,
                            const Camera* camera) const;
    /// True here.
    virtual bool ReloadShaders(const std::vector<unsigned int>& userShaders);
    /// Per-context set-up of the OpenGL manager; nothing here.
    virtual void Initialize(void* context, const Camera* camera);
    /// The spray systems' manager for the camera; null here.
    virtual ParticleSystemManager* GetPSManager(const Camera* camera) const;
    /// Draws the live spray systems of (context, camera) without starting new ones, each
    /// entry's manager with that entry's own container; nothing here.
    virtual void DrawActiveSprays(double time, void* context, const Camera* camera);

    /// The height and normal of GetHeight for a known inverse basis (the matrix that
    /// carries basis-frame vectors into the world).
    float GetCircularWaveHeight(const Vector3& position, const Matrix3& inverseBasis,
                                Vector3& normal) const;

    // Registration and updates from generators, rotor washes and tidal streams.
    // Positions and lengths in world units, speeds in world units per second, times in
    // seconds. Generators and tidal streams are not owned.

    /// Creates the generator's explicit Kelvin wake, replacing an earlier mapping.
    void AddExplicitWave(WakeGenerator* generator, double unused);
    /// Creates a tidal stream's explicit Kelvin wake, replacing an earlier mapping.
    void AddExplicitWave(TidalStreamWake* tidalStream, double unused);
    /// Moves the explicit wake to position − direction × offset, its origin to position.
    void UpdateExplicitWave(WakeGenerator* generator, const Vector3& position,
                            const Vector3& direction, double amplitude, double offset,
                            double speed);
    void UpdateExplicitWave(TidalStreamWake* tidalStream, const Vector3& position,
                            const Vector3& direction, double amplitude, double offset);
    void AddKelvinWake(double speed, const Vector3& position, double time, double decay,
                       const WakeGenerator* generator);
    /// generator may be null (rotor wash). Returns the new wave, owned by the manager.
    CircularWave* AddCircularWave(double speed, const Vector3& position, double time,
                                  double initialRadius, double decay,
                                  const WakeGenerator* generator);
    /// Circular waves laid by `wash` that are still on the water.
    int CountCircularWaves(const RotorWash* wash) const;
    void AddPropWash(int segment, const Vector3& position, const Vector3& delta, double length,
                     double beam, double time, double fadeTime, const WakeGenerator* generator);
    /// Changes the first segment with that number and generator; nothing when none.
    void UpdatePropWash(int segment, const Vector3& position, const Vector3& delta,
                        double time, const WakeGenerator* generator);
    /// Only with leeward dampening on.
    void AddLeewardDampener(WakeGenerator* generator);
    void UpdateLeewardDampener(WakeGenerator* generator, const Vector3& bow,
                               const Vector3& stern, double velocity);
    /// Deletes every disturbance of the generator, and its copies in every camera list.
    void RemoveWakeGenerator(WakeGenerator* generator);
    /// Deletes the tidal stream's Kelvin wakes, and their copies in every camera list.
    void RemoveWakeGenerator(TidalStreamWake* tidalStream);
    /// Drops the dampener mapping (the dampener goes with RemoveWakeGenerator).
    void RemoveLeewardDampener(WakeGenerator* generator);

    /// Queues a spray; a positionVariation of −1 takes the family's.
    void AddSpray(ESprayType type, double velocity, const Vector3& position, double time,
                  double positionVariation, double scale);
    /// Queues a directional spray; size, transparency or positionVariation of −1 take the
    /// family's values.
    void AddDirectionalSpray(ESprayType type, double velocity, const Vector3& position,
                             const Vector3& direction, double time, double size,
                             float transparency, double positionVariation);

    /// One field of a family's spray parameters, as stored (no unit conversion). An
    /// unknown family reads 0 and ignores writes.
    double GetSprayVelocityVariation(ESprayType type) const;
    void SetSprayVelocityVariation(ESprayType type, double value);
    double GetSprayPositionVariation(ESprayType type) const;
    void SetSprayPositionVariation(ESprayType type, double value);
    double GetSpraySize(ESprayType type) const;
    void SetSpraySize(ESprayType type, double value);
    double GetSpraySizeVariation(ESprayType type) const;
    void SetSpraySizeVariation(ESprayType type, double value);
    double GetSprayDirectionVariation(ESprayType type) const;
    void SetSprayDirectionVariation(ESprayType type, double value);
    double GetSprayTransparency(ESprayType type) const;
    void SetSprayTransparency(ESprayType type, double value);
    double GetSprayElevation(ESprayType type) const;
    void SetSprayElevation(ESprayType type, double value);
    double GetSprayMaxLifetime(ESprayType type) const;
    void SetSprayMaxLifetime(ESprayType type, double value);
    int GetNumSprayParticles() const { return sprayParticles; }
    void SetNumSprayParticles(int n) { sprayParticles = n; }

    /// Ages every disturbance to `time`, deletes the dead ones, and rebuilds the camera's
    /// visible list. A null camera means the environment's default camera.
    void Update(double time, const Camera* camera);
    /// The camera's visible copies, grouped by generator (nearest first) and nearest first
    /// within a group. Owned by the manager; valid until the next Update or removal.
    const CamSpecificWaves* GetVisibleWavesFor(const Camera* camera);

    /// Requests queued and not yet consumed, oldest first.
    const std::vector<NewSprayRequest>& GetSprayRequests() const { return sprayQueue; }

    /// Forget the environment (it is being destroyed).
    void EnvironmentDeleted() { environment = nullptr; }

    const Environment* GetEnvironment() const { return environment; }
    double GetWorldUnits() const { return worldUnits; }
    /// Generators lay a new wash segment every hull length × this.
    double GetWaveGenerationDistance() const { return waveGenerationDistance; }
    /// Seconds between spray emissions of a generator.
    double GetSprayGenerationPeriod() const { return sprayGenerationPeriod; }
    double GetWashLength() const { return washLength; }
    bool GetLeewardDampening() const { return leewardDampening; }
    /// World units per second at which a leeward dampener's strength reaches 0.
    float GetScaledMaxLeewardDampeningVelocity() const { return scaledMaxLeewardDampeningVelocity; }
    int GetMaxSprays() const { return maxSprays; }
    bool GetCullSprays() const { return cullSprays; }
    const SprayParameters& GetSprayParameters(ESprayType type) const;
    const Matrix3& GetBasis() const { return basis; }
    const ProjectedGrid* GetGrid() const { return grid; }
    int GetMaxCircularWaves() const { return maxCircularWaves; }
    int GetMaxKelvinWakes() const { return maxKelvinWakes; }
    int GetMaxPropWashes() const { return maxPropWashes; }
    int GetMaxLeewardDampeners() const { return maxLeewardDampeners; }
    /// GL texture names of the rotor-wash and tidal-stream decals; 0 here.
    int GetRotorWashTexture() const { return rotorWashTexture; }
    int GetTidalStreamTexture() const { return tidalStreamTexture; }

    /// Live disturbances, in master-list order.
    const std::vector<WaterDisturbance*>& GetDisturbances() const { return disturbances; }
    size_t GetNumDisturbances() const { return disturbances.size(); }

protected:
    /// Per-renderer limits of visible disturbances.
    void SetLimits(int circularWaves, int kelvinWakes, int propWashes, int leewardDampeners);
    void SetDecalTextures(int rotorWash, int tidalStream);
    void ClearSprayQueue();
    /// Starts one of `systems` (an array of `count`, entries may be null) for each queued
    /// request the camera sees, in queue order, while free systems last; `nextIndex` ends
    /// at the next free one. The queue itself is kept: every camera sees every request.
    void _UpdateSprays(ParticleSystem* const* systems, int count, double time, int& nextIndex,
                       const Camera* camera, void* context);
    /// The first index from `start` whose system has finished by `time`; `count` if none.
    int _GetNextSprayIndex(ParticleSystem* const* systems, int count, double time,
                           int start) const;
    /// The request's position lowered by half its size and raised by its family's
    /// elevation, along the camera's up.
    Vector3 _GetAdjustedPosition(const NewSprayRequest& request, const Camera* camera) const;
    void SetGridAndBasis(const ProjectedGrid* g, const Matrix3& b);

private:
    struct SortEntry;

    // Wash segments by generator and number, so that a generator's per-frame extension
    // does not walk the master list. Normally one segment per key; when a key repeats,
    // `first` is the earliest in list order, or null after that one went, to be looked
    // up again on the next use.
    struct SegmentKey {
        const WakeGenerator* generator;
        int segment;
        bool operator==(const SegmentKey& o) const {
            return generator == o.generator && segment == o.segment;
        }
    };
    struct SegmentKeyHash {
        size_t operator()(const SegmentKey& k) const {
            uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(k.generator));
            h ^= static_cast<uint64_t>(static_cast<uint32_t>(k.segment)) * 0x9E3779B97F4A7C15ull;
            return static_cast<size_t>(h ^ (h >> 29));
        }
    };
    struct SegmentSlot {
        PropWashSegment* first = nullptr;
        int count = 0;
    };

    void Append(WaterDisturbance* d);
    void Delete(WaterDisturbance* d);
    void Unindex(const WaterDisturbance* d);
    const Camera* ResolveCamera(const Camera* camera) const;
    void AgeDisturbances(double time);
    void SortMaster();
    void FindNextSegmentDistances();
    int ApplyLODs(const Camera* camera, int lod);
    void SortVisible(CamSpecificWaves& list, const Vector3& eye);
    void RebuildCircularIndex();
    void DropStaleSprays(double time);
    template <class Pred> void DeleteDisturbancesIf(Pred pred);

    const Environment* environment;
    double worldUnits;
    double waveGenerationDistance = 0.5;
    double sprayGenerationPeriod = 1.0;

    // The master list: owned, in list order. The maps and the two indexes point into it;
    // every add goes through Append and every removal through DeleteDisturbancesIf.
    std::vector<WaterDisturbance*> disturbances;
    std::vector<CircularWave*> circularWaves;
    std::unordered_map<SegmentKey, SegmentSlot, SegmentKeyHash> segmentIndex;
    std::map<WakeGenerator*, KelvinWake*> explicitShipWaves;
    std::map<TidalStreamWake*, KelvinWake*> explicitTidalWaves;
    std::map<WakeGenerator*, LeewardDampener*> leewardDampeners;

    std::vector<NewSprayRequest> sprayQueue;
    // Requests already offered to one frame's draw; dropped at the next frame's Update.
    size_t staleSprays = 0;
    double lastSprayFrameTime = 0;
    bool sprayFrameSeen = false;

    int maxSprays = 10;
    int sprayParticles = 10;
    SprayParameters sprayParameters[2];
    bool cullSprays = true;
    double washLength = 1000;
    double maxKelvinWakeDistance = 1000;
    double maxCircularWaveDistance = 1000;
    double maxLeewardDampenerDistance = 1000;
    Matrix3 basis;
    const ProjectedGrid* grid = nullptr;
    int maxCircularWaves = 0;
    int maxKelvinWakes = 0;
    int maxPropWashes = 0;
    int maxLeewardDampeners = 0;
    int rotorWashTexture = 0;
    int tidalStreamTexture = 0;
    bool leewardDampening = false;
    double gravity = 9.81;
    float tidalStreamFoam = 0.1f;
    float scaledMaxLeewardDampeningVelocity = 10.0f;
    std::unique_ptr<CamSpecificWavesProvider> visibleWaves;

    // Working storage kept between updates so that a steady scene allocates nothing.
    std::vector<WaterDisturbance*> sortScratch;
    std::vector<double> nextSegmentDistance;
    std::vector<SortEntry> visibleEntries;
    std::vector<SortEntry> visibleScratch;
};

} // namespace Zelmar
