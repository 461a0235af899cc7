// An ocean needs its spray manager on the drawing renderers: when the spray manager cannot
// be set up, Ocean::Create reports it and gives no ocean.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Environment.h"
#include "Ocean.h"
#include "ResourceLoader.h"
#include "Support/GLTestWorld.h"
#include "Support/TestSupport.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

// The world's resources, except that the spray texture can be read once only: the wake
// manager takes it first, the spray manager's own load then fails.
class SprayTextureOnceLoader : public ResourceLoader {
public:
    explicit SprayTextureOnceLoader(const char* folder) : ResourceLoader(folder) {}
    bool LoadResource(const char* name, char*& data, unsigned int& size, bool terminate) override {
        if (std::strcmp(name, "spray.tga") == 0 && ++sprayLoads > 1) {
            data = nullptr;
            size = 0;
            return false;
        }
        return ResourceLoader::LoadResource(name, data, size, terminate);
    }
    int sprayLoads = 0;
};

} // namespace

TEST(SprayCreation, AnOceanWhoseSprayManagerFailsIsNotCreated) {
    GLTestWorld world;
    std::string error;
    ASSERT_TRUE(world.Open(OPENGL_CORE_1, FLAT_Z_UP, 16, 16, error)) << error;
    SprayTextureOnceLoader loader(world.Loader()->GetResourceDirPath());
    world.Env()->SetResourceLoader(&loader);
    MessageCapture messages;
    std::unique_ptr<Ocean> ocean(Ocean::Create(world.Env(), JONSWAP, true, false));
    EXPECT_EQ(ocean, nullptr);
    EXPECT_EQ(loader.sprayLoads, 2);
    EXPECT_TRUE(messages.Logged("Couldn't load spray texture"));
    EXPECT_TRUE(messages.Logged("Failed to initialize the spray manager."));
    world.Env()->SetResourceLoader(world.Loader());
}

} // namespace ZelmarTest
