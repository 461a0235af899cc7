#pragma once
// What the tests of the surface parameter writers share: a settings scope that keeps keys
// set before a world opens, and a GL test world with a projected grid and one built surface
// container on the world's immediate stream.
//
//   SettingsStoreScope scope;
//   scope.Set({{"use-uniform-buffer-objects", "no"}});
//   SurfaceContainerWorld w;
//   ASSERT_TRUE(w.Open(Zelmar::OPENGL_CORE_1));
//   ... w.Container() ...
//
// Header only; needs ZELMAR_RESOURCES_DIR and zelmar_test_support.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Configuration.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLImmediateStream.h"
#include "Environment.h"
#include "ResourceLoader.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Support/TestSupport.h"
#include "Surface/EffectContainerOpenGL.h"
#include "Surface/ProjectedGrid.h"

namespace ZelmarTest {

// Keeps the settings store open, so keys set before a world opens survive the load of the
// settings file; everything set here is gone when the last holder closes.
class SettingsStoreScope {
public:
    explicit SettingsStoreScope(bool defaultsOnly = false) : loader(ZELMAR_RESOURCES_DIR) {
        Zelmar::Configuration::Initialize(&loader);
        if (defaultsOnly) Zelmar::Configuration::Clear();
    }
    ~SettingsStoreScope() { Zelmar::Configuration::Destroy(); }
    SettingsStoreScope(const SettingsStoreScope&) = delete;
    SettingsStoreScope& operator=(const SettingsStoreScope&) = delete;

    void Set(const std::vector<std::pair<const char*, const char*>>& keys) {
        for (const auto& k : keys) Zelmar::Configuration::Set(k.first, k.second);
    }

private:
    Zelmar::ResourceLoader loader;
};

class SurfaceContainerWorld {
public:
    ~SurfaceContainerWorld() {
        if (world.Context()) world.Context()->MakeCurrent();
        container.reset();
    }

    /// Opens the world in a flat Z-up sea and builds the container; false (with a test
    /// failure) when either fails.
    bool Open(Zelmar::Renderer renderer, Zelmar::CoordinateSystem cs = Zelmar::FLAT_Z_UP) {
        std::string error;
        if (!world.Open(renderer, cs, 8, 8, error)) {
            ADD_FAILURE() << "no GL world: " << error;
            return false;
        }
        grid = std::make_unique<Zelmar::ProjectedGrid>(false);
        if (!grid->Initialize(world.Env(), Zelmar::WaterModelTypes(0), 16, 16)) {
            ADD_FAILURE() << "grid initialisation failed";
            return false;
        }
        MessageCapture capture;
        container = std::make_unique<Zelmar::EffectContainerOpenGL>(
            Immediate(), world.Camera(), grid.get(), std::vector<unsigned int>(), 0);
        if (!container->GetProgram() || !container->GetProgramPatch()) {
            std::string log;
            for (const std::string& m : capture.Get()) log += m + "\n";
            ADD_FAILURE() << "surface programs failed:\n" << log;
            return false;
        }
        return true;
    }

    Zelmar::Environment* Env() const { return world.Env(); }
    Zelmar::Stream* Immediate() const {
        return world.Env()->GetOpenGLDevice()->GetImmediateContext();
    }
    Zelmar::EffectContainerOpenGL* Container() const { return container.get(); }

    GLTestWorld world;
    std::unique_ptr<Zelmar::ProjectedGrid> grid;
    std::unique_ptr<Zelmar::EffectContainerOpenGL> container;
};

} // namespace ZelmarTest
