#pragma once
// A simulation-only world for ocean tests: resources, an initialised environment with a
// small, cheaply planned FFT, a default camera, and the library's messages captured.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Camera.h"
#include "Core/Configuration.h"
#include "Environment.h"
#include "Ocean.h"
#include "ResourceLoader.h"
#include "Support/TestSupport.h"
#include "Surface/ProjectedGrid.h"
#include "Waves/FFTWaterModel.h"

namespace ZelmarTest {

using namespace Zelmar;

/// View matrix (OpenGL array) of a camera at `p` with the world axes as its axes.
inline void TranslationView(const Vector3& p, double out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? 1.0 : 0.0;
    out[12] = -p.x;
    out[13] = -p.y;
    out[14] = -p.z;
}

inline void PlaceCamera(Camera* camera, const Vector3& p) {
    double view[16];
    TranslationView(p, view);
    const double n = 1, f = 100000, t = std::tan(0.5);
    const double proj[16] = {1 / t, 0, 0, 0, 0, 1 / t, 0, 0, 0, 0, -(f + n) / (f - n), -1,
                             0, 0, -2 * f * n / (f - n), 0};
    camera->SetProjectionMatrix(proj);
    camera->SetCameraMatrix(view);
}

struct SimWorld {
    explicit SimWorld(CoordinateSystem cs = FLAT_Y_UP, Renderer renderer = SIMULATION_ONLY,
                      int fftSize = 32)
        : loader(ZELMAR_RESOURCES_DIR) {
        static int device = 0; // any non-null pointer satisfies the Direct3D renderers
        initResult = env.Initialize(cs, renderer, &loader,
                                    renderer == SIMULATION_ONLY ? nullptr : &device, false);
        Configuration::Set("enable-debug-messages", "yes");
        Configuration::Set("fft-cpu-planning", "estimate");
        Configuration::Set("fft-force-cpu", "yes");
        const std::string n = std::to_string(fftSize);
        Configuration::Set("fft-grid-dimension-x", n.c_str());
        Configuration::Set("fft-grid-dimension-y", n.c_str());
        if (env.GetDefaultCamera()) PlaceCamera(env.GetDefaultCamera(), Vector3(0, 20, 0));
    }
    SimWorld(const SimWorld&) = delete;
    SimWorld& operator=(const SimWorld&) = delete;

    bool Logged(const std::string& m) const { return messages.Logged(m); }

    MessageCapture messages;
    ResourceLoader loader;
    Environment env;
    InitializationResult initResult = INIT_OK;
};

/// Puts a freshly initialised water model of type Model (an FFTWaterModel subclass) in place
/// of the ocean's own; the grid owns it from then on.
template <class Model>
Model* InstallWaterModel(Zelmar::Ocean& ocean, Zelmar::Environment& env) {
    Zelmar::ProjectedGrid* grid = ocean.GetProjectedGrid();
    Model* model = new Model(&env, Zelmar::PHILLIPS, ocean.GetQuality());
    Zelmar::WaterModelInitializationParams params;
    params.setupFlag = true;
    params.grid = grid;
    EXPECT_TRUE(model->Initialize(params, nullptr));
    Zelmar::WaterModel* old = grid->GetWaterModel();
    grid->SetWaterModel(model);
    delete old;
    return model;
}

} // namespace ZelmarTest
