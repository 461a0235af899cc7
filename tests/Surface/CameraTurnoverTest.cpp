// Cameras come and go: a camera's surface programs go with it, and the next camera's, which
// the allocator may place at the same address, must get parameter records of their own
// (the water, lighting and wake parts keep one per program container, keyed by its address;
// a record left from the dead container would write into its freed uniform blocks).

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "Camera.h"
#include "Environment.h"
#include "Ocean.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Support/ImageProbe.h"
#include "Support/SurfaceContainerWorld.h"
#include "Surface/OceanLightingModelOpenGL.h"
#include "Surface/SurfaceProgramTargetGL.h"
#include "Device/UBOGL.h"

using namespace Zelmar;

namespace ZelmarTest {

TEST(CameraTurnover, EachNewCameraDrawsTheSameSeaWithItsOwnRecords) {
    for (Renderer renderer : {OPENGL_CORE_1, OPENGL_LEGACY}) {
        SCOPED_TRACE(renderer);
        GLTestWorld world;
        std::string error;
        ASSERT_TRUE(world.Open(renderer, FLAT_Z_UP, 64, 48, error)) << error;
        Environment* env = world.Env();
        env->SetConfigOption("default-grid-resolution", "64");
        env->SimulateSeaState(4.0, 0.0);
        std::unique_ptr<Ocean> ocean(Ocean::Create(env, JONSWAP, true, false));
        ASSERT_NE(ocean, nullptr);
        std::vector<unsigned char> first;
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            Camera* camera = env->CreateCamera();
            camera->SetCameraMatrix(world.Camera()->GetCameraMatrix());
            camera->SetProjectionMatrix(world.Camera()->GetProjectionMatrix());
            camera->SetViewport(0, 0, world.Width(), world.Height());
            world.Clear(0.35f, 0.55f, 0.85f, 1.0f);
            ocean->Draw(3.0, true, true, true, nullptr, camera);
            EXPECT_EQ(TakeGLError(), 0u);
            const std::vector<unsigned char> frame = world.ReadRGBA();
            if (round == 0)
                first = frame;
            else
                EXPECT_LT(ImageProbe(frame, world.Width(), world.Height()).MeanDifference(first), 0.5);
            env->DestroyCamera(camera);
        }
    }
}

// The same key with other programs or blocks is another container: the record is made anew.
TEST(CameraTurnover, ARecordIsRemadeForANewContainerAtTheSameAddress) {
    SurfaceContainerWorld w;
    ASSERT_TRUE(w.Open(OPENGL_CORE_1));
    const ProgramTargetGL grid = SurfaceProgramTarget(*w.Container(), false);
    const ProgramTargetGL patch = SurfaceProgramTarget(*w.Container(), true);
    ProgramTargetGL otherGrid = grid, otherPatch = patch;
    // Another container's block (never created on the GL side).
    UBOGL otherBlock;
    otherGrid.parameters = otherPatch.parameters = &otherBlock;
    const void* key = w.Container();

    OceanLightingModelOpenGL lighting(w.Env());
    EXPECT_TRUE(lighting.Record(key, grid, patch)->Serves(grid, patch));
    EXPECT_TRUE(lighting.Record(key, otherGrid, otherPatch)->Serves(otherGrid, otherPatch));
    EXPECT_TRUE(lighting.Record(key, grid, patch)->Serves(grid, patch));
}

} // namespace ZelmarTest
