#pragma once
// Shared pieces of the decal and god-ray tests: a flat simulation-only environment and
// renderer-free doubles of the abstract decal types.

#include <memory>
#include <string>

#include "Camera.h"
#include "Effects/Decal.h"
#include "Effects/DecalManager.h"
#include "Environment.h"
#include "ResourceLoader.h"

namespace ZelmarTest {

/// A flat Z-up world without drawing, with the repository's settings.
struct FlatWorld {
    Zelmar::ResourceLoader loader{ZELMAR_RESOURCES_DIR};
    Zelmar::Environment env;
    bool ok = env.Initialize(Zelmar::FLAT_Z_UP, Zelmar::SIMULATION_ONLY, &loader, nullptr,
                             false) == Zelmar::INIT_OK;
};

/// A camera at `eye` looking down −z (OpenGL convention) with a 90-degree square frustum.
inline std::unique_ptr<Zelmar::Camera> MakeDownCamera(const Zelmar::Vector3& eye,
                                                      double nearZ = 1, double farZ = 1000) {
    auto camera = std::make_unique<Zelmar::Camera>(Zelmar::FLAT_Z_UP);
    const double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -eye.x, -eye.y, -eye.z, 1};
    const double a = -(farZ + nearZ) / (farZ - nearZ), b = -2 * farZ * nearZ / (farZ - nearZ);
    const double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, a, -1, 0, 0, b, 0};
    camera->SetCameraMatrix(view);
    camera->SetProjectionMatrix(projection);
    return camera;
}

class TestDecal : public Zelmar::Decal {
public:
    using Zelmar::Decal::Decal;
    bool Setup() override { return true; }
    void Draw(bool, void*) const override {}
    void BindArrays(void*, int) const override {}
    void UnbindArrays(void*) const override {}
};

class TestDecalManager : public Zelmar::DecalManager {
public:
    using Zelmar::DecalManager::DecalManager;
    Zelmar::Decal* CreateDecal(int texture, float size) override {
        return new TestDecal(environment, texture, size);
    }
    void DrawDecals(int, void*, const Zelmar::Camera*) override {}
    bool HasDecals(void*, const Zelmar::Camera*) override { return false; }
    bool ProcessDecals(void*, const Zelmar::Camera*) override { return false; }
    bool LoadShaders(void*) override { return true; }
    bool ReloadShaders(const std::vector<unsigned int>&) override { return true; }
    unsigned int GetShader(void*, const Zelmar::Camera*) override { return 0; }
    void Initialize(void*, const Zelmar::Camera*) override {}
};

} // namespace ZelmarTest
