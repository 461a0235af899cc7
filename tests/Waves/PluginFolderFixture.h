#pragma once
// A resources folder of each test's own: the delivered settings file, an empty plug-in
// folder for the test to install stand-in plug-ins into, and a simulation-only
// environment on it. Messages are captured for the whole test.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core/Configuration.h"
#include "Environment.h"
#include "ResourceLoader.h"
#include "Support/TestSupport.h"

namespace ZelmarTest {

class PluginFolderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.Path().empty());
        dir.Copy(ZELMAR_RESOURCES_DIR "/Zelmar.config", "Zelmar.config");
        std::filesystem::create_directories(std::filesystem::path(dir.Path()) / "linux/x64");
        loader = std::make_unique<Zelmar::ResourceLoader>(dir.Path().c_str());
        env = std::make_unique<Zelmar::Environment>();
        ASSERT_EQ(env->Initialize(Zelmar::FLAT_Z_UP, Zelmar::SIMULATION_ONLY, loader.get(),
                                  nullptr, false),
                  Zelmar::INIT_OK);
        // Cheap planning: these tests are about the chain, not speed.
        Zelmar::Configuration::Set("fft-cpu-planning", "estimate");
        messages.clear();
    }
    void TearDown() override {
        env.reset();
        loader.reset();
    }

    /// Copies a built plug-in into the plug-in folder under `fileName`; returns its path.
    std::string Install(const char* builtPlugin, const char* fileName = "libZelmarIPP.so") {
        return dir.Copy(builtPlugin, std::string("linux/x64/") + fileName);
    }
    bool Logged(const std::string& m) const { return capture.Logged(m); }

    TempDir dir;
    MessageCapture capture;
    std::vector<std::string>& messages = capture.Messages();
    std::unique_ptr<Zelmar::ResourceLoader> loader;
    std::unique_ptr<Zelmar::Environment> env;
};

} // namespace ZelmarTest
