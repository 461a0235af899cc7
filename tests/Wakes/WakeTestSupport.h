#pragma once
// Shared pieces of the wake tests: a box-shaped camera, ship state, and a manager whose
// per-renderer limits can be set.

#include <memory>

#include "Camera.h"
#include "Core/Configuration.h"
#include "WakeGenerator.h"
#include "Wakes/WakeManager.h"
#include "Wakes/WakeSources.h"

namespace ZelmarTest {

/// A camera at `eye` looking along whatever axis, whose frustum is the axis-aligned box
/// eye ± halfSize (orthographic, identity rotation).
inline std::unique_ptr<Zelmar::Camera> MakeBoxCamera(double halfSize,
                                                     const Zelmar::Vector3& eye = {},
                                                     Zelmar::CoordinateSystem cs =
                                                         Zelmar::FLAT_Z_UP) {
    auto camera = std::make_unique<Zelmar::Camera>(cs);
    const double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -eye.x, -eye.y, -eye.z, 1};
    const double s = 1.0 / halfSize;
    const double projection[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
    camera->SetCameraMatrix(view);
    camera->SetProjectionMatrix(projection);
    return camera;
}

/// A ship without an ocean, placed by hand where its update would have left it.
class TestShip : public Zelmar::WakeGenerator {
public:
    TestShip() : Zelmar::WakeGenerator(Zelmar::WakeGeneratorParameters()) {}
    using Zelmar::WakeGenerator::SetEnvironment;
    using Zelmar::WakeGenerator::SetSegmentCounter;
    using Zelmar::WakeGenerator::SetState;
};

/// Puts a ship where its update would have left it, its stern 50 units behind.
inline void MoveShip(TestShip& ship, const Zelmar::Vector3& position, double velocity,
                     double travelled) {
    ship.SetState(position, position - Zelmar::Vector3(50, 0, 0), velocity, travelled);
}

/// A manager with settable visible-disturbance limits.
class LimitedWakeManager : public Zelmar::WakeManager {
public:
    LimitedWakeManager(const Zelmar::Environment* env, double units, int propWashLimit)
        : Zelmar::WakeManager(env, units) {
        SetLimits(25, 25, propWashLimit, 5);
    }
};

/// Clears the settings store when a test ends.
struct SettingsScope {
    SettingsScope() { Zelmar::Configuration::Clear(); }
    ~SettingsScope() { Zelmar::Configuration::Clear(); }
};

} // namespace ZelmarTest
