#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Configuration.h"
#include "Environment.h"
#include "ResourceLoader.h"
#include "Surface/OceanLightingModel.h"
#include "Support/TestSupport.h"
#include "Surface/ProjectedGrid.h"

using namespace Zelmar;

namespace {

class PlainLighting : public OceanLightingModel {
public:
    using OceanLightingModel::OceanLightingModel;
    bool PrepShaders(void*) override { return true; }
    bool PrepPatchShader(void*) override { return true; }
};

const ProjectedGrid* const kNoGrid = nullptr;
class LightingTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.SetWorldUnits(2.0);
        env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false);
        messages.clear();
    }
    ZelmarTest::MessageCapture capture;
    std::vector<std::string>& messages = capture.Messages();
    ResourceLoader loader{ZELMAR_RESOURCES_DIR "/"};
    Environment env;
};

} // namespace

TEST_F(LightingTest, ReadsSettingsAndPicksTheRefractionColour) {
    Configuration::Set("refract-color-red", "0.1");
    Configuration::Set("refract-color-no-env-green", "0.9");
    Configuration::Set("foam-scale", "8");
    PlainLighting lighting(&env);
    ASSERT_TRUE(lighting.Initialize(kNoGrid));
    EXPECT_FLOAT_EQ(lighting.GetFoamScale(), 4.0f); // metres to world units
    EXPECT_EQ(lighting.GetShininess(), 5.0);

    // No environment map: the colour for a bare sky.
    EXPECT_EQ(lighting.GetRefractionColor()[0], 0.0);
    EXPECT_EQ(lighting.GetRefractionColor()[1], 0.9);
    env.SetEnvironmentMap(7);
    EXPECT_EQ(lighting.GetRefractionColor()[0], 0.1);
    EXPECT_EQ(lighting.GetRefractionColor()[1], 0.2);
    lighting.SetRefractionColorOverride(0.5, 0.6, 0.7);
    EXPECT_EQ(lighting.GetRefractionColor()[2], 0.7);
    // Without an environment (deleted first) the bare-sky colour stays usable.
    lighting.SetEnvironment(nullptr);
    EXPECT_EQ(lighting.GetRefractionColor()[0], 0.5);
}

TEST_F(LightingTest, NegativeValuesFail) {
    struct Case {
        const char* key;
        const char* message;
    };
    const Case cases[] = {
        {"refract-color-no-env-blue", "Negative refraction color value specified."},
        {"shininess-opengl", "Negative shininess specified."},
        {"foam-scale", "Negative foam-scale specified."},
        {"foam-blend", "Negative foam-blend specified."},
    };
    for (const Case& c : cases) {
        ResourceLoader loader2(ZELMAR_RESOURCES_DIR "/");
        Environment fresh;
        fresh.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader2, nullptr, false);
        Configuration::Set(c.key, "-1");
        messages.clear();
        PlainLighting lighting(&fresh);
        EXPECT_FALSE(lighting.Initialize(kNoGrid)) << c.key;
        ASSERT_EQ(messages.size(), 1u) << c.key;
        EXPECT_EQ(messages[0], c.message);
        Configuration::Set(c.key, "0.5");
    }
}
