// Spray on the drawn ocean, judged by its pictures: a ship at 10 m/s throws bright spray at
// its bow and along its hull, the breaking crests of a rough sea throw FFT spray with
// "fft-enable-spray" on, in a flat and in a geocentric world; with the spray off the same
// scenes show none. Also the ocean's spray wiring: the program, the reload, EnableSpray and
// the patch pass.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BoundingBox.h"
#include "Camera.h"
#include "Environment.h"
#include "Ocean.h"
#include "RandomNumberGenerator.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Support/ImageProbe.h"
#include "Support/SkyCubeMap.h"
#include "Device/OpenGLStateStack.h"
#include "Spray/SprayManagerOpenGL.h"
#include "WakeGenerator.h"
#include "Wakes/WakeManagerOpenGL.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 150;

bool IsProgram(GLuint program) {
    static const auto isProgram = GLProc<PFNGLISPROGRAMPROC>("glIsProgram");
    return isProgram(program) == GL_TRUE;
}

// The pixels of the region at least `by` brighter (luma) in `with` than in `without`: how
// many and their mean position (pixels, y from the bottom).
struct Spot {
    int count = 0;
    double x = 0, y = 0;
};
Spot BrighterSpot(const std::vector<unsigned char>& with,
                  const std::vector<unsigned char>& without, const Region& r, double by) {
    const ImageProbe a(with, kWidth, kHeight), b(without, kWidth, kHeight);
    Spot s;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            if (a.Luma(x, y) > b.Luma(x, y) + by) {
                ++s.count;
                s.x += x;
                s.y += y;
            }
    if (s.count) {
        s.x /= s.count;
        s.y /= s.count;
    }
    return s;
}
int BrighterPixels(const std::vector<unsigned char>& with,
                   const std::vector<unsigned char>& without, const Region& r, double by) {
    return BrighterSpot(with, without, r, by).count;
}

class SprayPictures : public ::testing::Test {
protected:
    void Build(Renderer renderer, double beaufort, bool fftSpray, int wakeSprays,
               CoordinateSystem cs = FLAT_Z_UP) {
        ocean.reset();
        DeleteSky();
        std::string error;
        ASSERT_TRUE(world.Open(renderer, cs, kWidth, kHeight, error)) << error;
        Environment* env = world.Env();
        sky = MakeSkyCubeMap(world.Up());
        env->SetEnvironmentMap(sky);
        env->SetAmbientLight(Vector3(0.8, 0.8, 0.8));
        Vector3 toSun = world.Forward() * 1.0 + world.Up() * 2.0;
        toSun.Normalize();
        env->SetDirectionalLight(toSun, Vector3(1.0, 0.95, 0.85));
        env->SetConfigOption("default-grid-resolution", "128");
        env->SetConfigOption("fft-enable-spray", fftSpray ? "yes" : "no");
        env->SetConfigOption("fft-spray-sparsity", "1");
        env->SetConfigOption("fft-spray-budget", "3000");
        env->SetConfigOption("fft-spray-threshold", "0.3");
        // The foam term that marks breaking crests comes with the difference normals.
        env->SetConfigOption("fft-exact-normals", "no");
        env->SetConfigOption("wake-spray-generation-period", "0.1");
        env->SetConfigOption("wake-max-sprays", std::to_string(wakeSprays).c_str());
        for (const auto& kv : extraSettings) env->SetConfigOption(kv.first.c_str(), kv.second.c_str());
        env->GetRandomNumberGenerator()->SetRandomSeed(11);
        env->SimulateSeaState(beaufort, 0.0);
        ocean.reset(Ocean::Create(env, JONSWAP, true, false, QUALITY_LOW));
        ASSERT_NE(ocean, nullptr);
    }
    std::vector<unsigned char> Frame(double time) {
        world.Clear(0.35f, 0.55f, 0.85f, 1.0f);
        ocean->Draw(time);
        EXPECT_EQ(TakeGLError(), 0u);
        return world.ReadRGBA();
    }
    void Save(const std::string& name) {
        std::string error;
        EXPECT_FALSE(world.SaveScreenshot(name, error).empty()) << error;
    }
    void DeleteSky() {
        if (sky) glDeleteTextures(1, &sky);
        sky = 0;
    }
    void TearDown() override {
        ocean.reset();
        DeleteSky();
    }

    GLTestWorld world;
    std::unique_ptr<Ocean> ocean;
    GLuint sky = 0;
    // Settings for the next Build, after the scene's own.
    std::vector<std::pair<std::string, std::string>> extraSettings;
};

// A ship steaming across the view at 10 m/s; returns the last frame and the bow's pixel.
std::vector<unsigned char> SteamAcross(GLTestWorld& world, Ocean& ocean, double& bowX,
                                       double& bowY) {
    const Vector3 across = world.Forward().Cross(world.Up());
    world.LookAt(world.SeaPoint() - world.Forward() * 90.0 + world.Up() * 22.0,
                 world.SeaPoint() + world.Forward() * 10.0, world.Up());
    WakeGeneratorParameters p;
    p.sprays = true;
    p.numWakeSprays = 6;
    p.length = 60;
    p.beam = 12;
    p.bowOffset = 30;
    p.sternOffset = -30;
    p.wakeSprayStart = 25;
    p.wakeSprayEnd = -25;
    std::unique_ptr<WakeGenerator> ship(new WakeGenerator(&ocean, p));
    std::vector<unsigned char> last;
    Vector3 position;
    for (int i = 0; i <= 45; ++i) {
        const double time = 2.0 + i / 30.0;
        position = world.SeaPoint() + across * (-40.0 + 10.0 * (time - 2.0));
        ship->Update(position, across, 10.0, time);
        world.Clear(0.35f, 0.55f, 0.85f, 1.0f);
        ocean.Draw(time);
        last = world.ReadRGBA();
    }
    EXPECT_TRUE(world.ToPixel(position + across * 30.0, bowX, bowY));
    ship.reset();
    return last;
}

TEST_F(SprayPictures, AShipThrowsSprayAtItsBowAndNoneWithoutSprays) {
    std::vector<unsigned char> images[2];
    double bowX = 0, bowY = 0;
    for (int sprays = 0; sprays < 2; ++sprays) {
        SCOPED_TRACE(sprays);
        ASSERT_NO_FATAL_FAILURE(Build(OPENGL_CORE_1, 3.0, false, sprays ? 10 : 0));
        images[sprays] = SteamAcross(world, *ocean, bowX, bowY);
        EXPECT_EQ(TakeGLError(), 0u);
        Save(sprays ? "spray-ship-bow" : "spray-ship-bow-off");
    }
    const Region bow = {std::max(0, int(bowX) - 25), std::max(0, int(bowY) - 10),
                        std::min(kWidth, int(bowX) + 25), std::min(kHeight, int(bowY) + 40)};
    const Region farSide = {0, 0, kWidth / 4, kHeight / 3};
    // Bright spray around the bow only when the ship sprays, and nothing far from the ship.
    const int atBow = BrighterPixels(images[1], images[0], bow, 25);
    EXPECT_GT(atBow, 40) << atBow;
    EXPECT_EQ(BrighterPixels(images[1], images[0], farSide, 25), 0);
    // With its sprays off the ship adds nothing bright at its bow.
    EXPECT_LT(BrighterPixels(images[0], images[1], bow, 25), atBow / 4);
}

TEST_F(SprayPictures, AShipThrowsSprayAtItsBowInAGeocentricWorld) {
    // The flat scene on the ellipsoid's equator, through both renderers: the spray must be
    // as bright and where the flat world draws it (the camera and ship stand alike about
    // the sea point, so their pictures match but for the earth's curve).
    struct Case {
        Renderer renderer;
        CoordinateSystem cs;
        const char* name;
    };
    const Case cases[] = {{OPENGL_CORE_1, FLAT_Z_UP, nullptr},
                          {OPENGL_CORE_1, ELLIPSOID_Z_UP, "ellipsoid"},
                          {OPENGL_BINDLESS, ELLIPSOID_Z_UP, "ellipsoid-bindless"}};
    Spot flat;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "renderer " << c.renderer << " world " << c.cs);
        std::vector<unsigned char> images[2];
        double bowX = 0, bowY = 0;
        for (int sprays = 0; sprays < 2; ++sprays) {
            ASSERT_NO_FATAL_FAILURE(Build(c.renderer, 3.0, false, sprays ? 10 : 0, c.cs));
            images[sprays] = SteamAcross(world, *ocean, bowX, bowY);
            EXPECT_EQ(TakeGLError(), 0u);
            if (c.name)
                Save(std::string(sprays ? "spray-ship-bow-" : "spray-ship-bow-off-") + c.name);
        }
        const Spot spray = BrighterSpot(images[1], images[0], {0, 0, kWidth, kHeight}, 25);
        if (!c.name) {
            flat = spray;
            ASSERT_GT(flat.count, 40);
            continue;
        }
        const Region bow = {std::max(0, int(bowX) - 25), std::max(0, int(bowY) - 10),
                            std::min(kWidth, int(bowX) + 25), std::min(kHeight, int(bowY) + 40)};
        const int atBow = BrighterPixels(images[1], images[0], bow, 25);
        EXPECT_GT(atBow, 40) << atBow;
        EXPECT_GT(atBow, spray.count * 9 / 10) << "spray away from the bow";
        // As much spray as in the flat world, within a few pixels of where it is there.
        EXPECT_GT(spray.count, flat.count / 2) << spray.count << " flat " << flat.count;
        EXPECT_LT(spray.count, flat.count * 2) << spray.count << " flat " << flat.count;
        EXPECT_NEAR(spray.x, flat.x, 3.0);
        EXPECT_NEAR(spray.y, flat.y, 3.0);
        // Nothing bright without the ship's sprays.
        EXPECT_LT(BrighterPixels(images[0], images[1], bow, 25), atBow / 4);
    }
}

TEST_F(SprayPictures, SteepCrestsThrowSprayOnlyWithFFTSprayOn) {
    // Spray off by setting, on, and on but switched off with EnableSpray.
    std::vector<unsigned char> images[3];
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_NO_FATAL_FAILURE(Build(OPENGL_CORE_1, 8.0, run > 0, 10));
        if (run == 2) ocean->EnableSpray(false);
        // Folding crests: the foam term passes the threshold on many of them.
        ocean->SetChoppiness(2.0f);
        world.LookAt(world.SeaPoint() + world.Up() * 7.0,
                     world.SeaPoint() + world.Forward() * 40.0 + world.Up() * 2.0, world.Up());
        for (int i = 0; i <= 20; ++i) images[run] = Frame(4.0 + i / 30.0);
        const char* names[3] = {"spray-fft-off", "spray-fft-crests", "spray-fft-disabled"};
        Save(names[run]);
    }
    ImageProbe probe(images[1], kWidth, kHeight);
    // Spray over the water, brighter than the same sea without it.
    const int brighter = BrighterPixels(images[1], images[0], probe.Whole(), 25);
    EXPECT_GT(brighter, 100) << brighter;
    EXPECT_LT(BrighterPixels(images[0], images[1], probe.Whole(), 25), brighter / 4);
    EXPECT_LT(BrighterPixels(images[2], images[0], probe.Whole(), 25), brighter / 4);
}

TEST_F(SprayPictures, BreakingCrestsThrowSprayInAGeocentricWorld) {
    // On the ellipsoid the spray is laid on the tiles around the point below the camera.
    // Breaking crests are sparse: the camera is put near one, found from high above, and
    // looks at it from 25 units off; the same view is drawn with the spray off by setting
    // and switched off with EnableSpray.
    ASSERT_NO_FATAL_FAILURE(Build(OPENGL_CORE_1, 8.0, true, 0, ELLIPSOID_Z_UP));
    ocean->SetChoppiness(2.0f);
    const Vector3 sea = world.SeaPoint(), up = world.Up(), north = world.Forward();
    world.LookAt(sea + up * 300.0, sea, north);
    Frame(4.0);
    std::vector<Vector3> candidates, sprays;
    ASSERT_TRUE(ocean->GetSprayManager()->ComputeSprayPositions(
        candidates, sprays, ocean->GetWaveHeading(), Vector3(0, 0, 0), nullptr, world.Camera()));
    ASSERT_FALSE(candidates.empty()) << "no breaking crest in view";
    Vector3 crest = candidates.front();
    for (const Vector3& c : candidates)
        if ((c - sea).SquaredLength() < (crest - sea).SquaredLength()) crest = c;
    // On the sea under the crest, then 25 units south of it and 8 up.
    const Vector3 foot = crest - up * (crest - sea).Dot(up);
    const Vector3 eye = foot - north * 25.0 + up * 8.0;

    std::vector<unsigned char> images[3];
    double cx = 0, cy = 0;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        // Run 0 is the spray-on view the crest was found in.
        if (run > 0) {
            ASSERT_NO_FATAL_FAILURE(Build(OPENGL_CORE_1, 8.0, run == 2, 0, ELLIPSOID_Z_UP));
        }
        if (run == 2) ocean->EnableSpray(false);
        ocean->SetChoppiness(2.0f);
        world.LookAt(eye, foot, up);
        for (int i = 0; i <= 20; ++i) images[run] = Frame(4.0 + i / 30.0);
        const char* names[3] = {"spray-fft-crests-ellipsoid", "spray-fft-off-ellipsoid",
                                "spray-fft-disabled-ellipsoid"};
        Save(names[run]);
    }
    ASSERT_TRUE(world.ToPixel(foot, cx, cy));
    ImageProbe probe(images[0], kWidth, kHeight);
    // Bright spray about the crest, which the same sea without spray lacks.
    const int brighter = BrighterPixels(images[0], images[1], probe.Whole(), 25);
    EXPECT_GT(brighter, 100) << brighter;
    const Region around = {std::max(0, int(cx) - kWidth / 4), std::max(0, int(cy) - kHeight / 6),
                           std::min(kWidth, int(cx) + kWidth / 4),
                           std::min(kHeight, int(cy) + kHeight / 2)};
    EXPECT_GT(BrighterPixels(images[0], images[1], around, 25), brighter / 3);
    EXPECT_LT(BrighterPixels(images[1], images[0], probe.Whole(), 25), brighter / 4);
    EXPECT_LT(BrighterPixels(images[2], images[1], probe.Whole(), 25), brighter / 4);
}

TEST_F(SprayPictures, TheOceanNamesAndReloadsItsSprayPrograms) {
    for (Renderer r : {OPENGL_LEGACY, OPENGL_CORE_1, OPENGL_BINDLESS}) {
        SCOPED_TRACE(r);
        ASSERT_NO_FATAL_FAILURE(Build(r, 3.0, true, 10));
        Frame(1.0);
        for (Ocean::Shaders which : {Ocean::SPRAY_PARTICLES, Ocean::WAKES}) {
            const unsigned int program = ocean->GetShaderObject(which);
            EXPECT_NE(program, 0u);
            EXPECT_TRUE(IsProgram(program));
        }
        EXPECT_TRUE(ocean->ReloadShaders(std::vector<unsigned int>()));
        EXPECT_NE(ocean->GetShaderObject(Ocean::SPRAY_PARTICLES), 0u);
        EXPECT_NE(ocean->GetShaderObject(Ocean::WAKES), 0u);
        Frame(1.1);
    }
}

// A patch pass recorded into a deferred stream draws the wake sprays that stream's frame
// started, with the stream's own particle container.
TEST_F(SprayPictures, ThePatchPassDrawsTheSpraysOfItsStream) {
    ASSERT_NO_FATAL_FAILURE(Build(OPENGL_CORE_1, 3.0, false, 10));
    Environment* env = world.Env();
    Stream* stream = env->CreateOpenGLStream();
    ASSERT_NE(stream, nullptr);
    world.LookAt(world.SeaPoint() - world.Forward() * 60.0 + world.Up() * 15.0,
                 world.SeaPoint(), world.Up());
    WakeGeneratorParameters p;
    p.sprays = true;
    p.numWakeSprays = 6;
    std::unique_ptr<WakeGenerator> ship(new WakeGenerator(ocean.get(), p));
    const Vector3 across = world.Forward().Cross(world.Up());
    const double t = 3.0;
    ship->Update(world.SeaPoint() - across * 50.0, across, 10.0, t);
    world.Clear(0, 0, 0, 1);
    env->ResetOpenGLStream(stream);
    ocean->Draw(t, true, false, true, stream);
    env->ExecuteOpenGLStream(stream);
    EXPECT_EQ(TakeGLError(), 0u);
    const std::vector<unsigned char> frame = world.ReadRGBA();

    // The application's patch geometry: a core profile needs its vertex array and buffer
    // bound while the patch program is set up.
    static const auto genVertexArrays = GLProc<PFNGLGENVERTEXARRAYSPROC>("glGenVertexArrays");
    static const auto bindVertexArray = GLProc<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
    static const auto deleteVertexArrays =
        GLProc<PFNGLDELETEVERTEXARRAYSPROC>("glDeleteVertexArrays");
    static const auto genBuffers = GLProc<PFNGLGENBUFFERSPROC>("glGenBuffers");
    static const auto bindBuffer = GLProc<PFNGLBINDBUFFERPROC>("glBindBuffer");
    static const auto bufferData = GLProc<PFNGLBUFFERDATAPROC>("glBufferData");
    static const auto deleteBuffers = GLProc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
    GLuint vao = 0, vbo = 0;
    genVertexArrays(1, &vao);
    genBuffers(1, &vbo);
    bindVertexArray(vao);
    bindBuffer(GL_ARRAY_BUFFER, vbo);
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    bufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);

    const TBoundingBox box(Vector3(-1e6, -1e6, -1e6), Vector3(1e6, 1e6, 1e6));
    for (int withBox = 0; withBox < 2; ++withBox) {
        world.Clear(0, 0, 0, 1);
        env->ResetOpenGLStream(stream);
        ocean->SetPatchShader(t, 12, 0, false, nullptr, false, stream);
        ocean->UnsetPatchShader(t, withBox ? &box : nullptr, false, stream);
        env->ExecuteOpenGLStream(stream);
        EXPECT_EQ(TakeGLError(), 0u);
        const std::vector<unsigned char> patch = world.ReadRGBA();
        ImageProbe probe(patch, kWidth, kHeight);
        const unsigned char black[3] = {0, 0, 0};
        if (withBox) {
            Save("spray-patch-pass");
            // The same live sprays as the frame drew.
            EXPECT_LT(probe.ShareOf(probe.Whole(), black, 3), 0.999);
            EXPECT_LT(ImageProbe(frame, kWidth, kHeight).MeanDifference(patch), 1.0);
        } else {
            EXPECT_EQ(probe.ShareOf(probe.Whole(), black, 0), 1.0);
        }
    }
    bindBuffer(GL_ARRAY_BUFFER, 0);
    bindVertexArray(0);
    deleteBuffers(1, &vbo);
    deleteVertexArrays(1, &vao);
    ship.reset();
    env->DestroyOpenGLStream(stream);
}

// Drawing spray (wake and FFT, batched and not) leaves the application's GL state alone.
TEST_F(SprayPictures, TheApplicationsGLStateIsTheSameAfterDrawingSpray) {
    static const auto genVertexArrays = GLProc<PFNGLGENVERTEXARRAYSPROC>("glGenVertexArrays");
    static const auto bindVertexArray = GLProc<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
    static const auto deleteVertexArrays =
        GLProc<PFNGLDELETEVERTEXARRAYSPROC>("glDeleteVertexArrays");
    for (Renderer r : {OPENGL_LEGACY, OPENGL_CORE_1, OPENGL_BINDLESS}) {
        for (const char* batched : {"yes", "no"}) {
            SCOPED_TRACE(testing::Message() << r << " batched " << batched);
            extraSettings = {{"wake-sprays-batched-draw-opengl", batched}};
            ASSERT_NO_FATAL_FAILURE(Build(r, 8.0, true, 10));
            const auto* wakes = static_cast<const WakeManagerOpenGL*>(ocean->GetWakeManager());
            EXPECT_EQ(wakes->GetBatchedSprays(), std::string(batched) == "yes");
            ocean->SetChoppiness(2.0f);
            WakeGeneratorParameters p;
            p.sprays = true;
            p.numWakeSprays = 6;
            std::unique_ptr<WakeGenerator> ship(new WakeGenerator(ocean.get(), p));
            const Vector3 across = world.Forward().Cross(world.Up());
            ship->Update(world.SeaPoint() + world.Forward() * 40.0, across, 10.0, 2.0);
            ocean->Draw(2.0);
            ship->Update(world.SeaPoint() + world.Forward() * 40.0 + across, across, 10.0, 2.1);
            GLuint vao = 0;
            if (r != OPENGL_LEGACY) genVertexArrays(1, &vao);
            world.Clear(0, 0, 0, 1);
            if (vao) bindVertexArray(vao);
            glActiveTexture(GL_TEXTURE3);
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CW);
            glDisable(GL_DEPTH_TEST);
            const OpenGLStateSnapshot before = OpenGLStateSnapshot::Read(true, 16);
            ocean->Draw(2.1);
            EXPECT_EQ(TakeGLError(), 0u);
            const char* diff = OpenGLStateSnapshot::Read(true, 16).FirstDifference(before);
            EXPECT_EQ(diff, nullptr) << diff;
            glFrontFace(GL_CCW);
            glDisable(GL_CULL_FACE);
            glActiveTexture(GL_TEXTURE0);
            if (vao) {
                bindVertexArray(0);
                deleteVertexArrays(1, &vao);
            }
            ship.reset();
        }
    }
}

// A camera's particle containers and wake-spray systems go with the camera; the environment
// may go before the ocean and its spray.
TEST_F(SprayPictures, SprayObjectsGoWithTheirCameraAndOutliveTheEnvironment) {
    ASSERT_NO_FATAL_FAILURE(Build(OPENGL_CORE_1, 8.0, true, 10));
    auto* wakes = static_cast<WakeManagerOpenGL*>(ocean->GetWakeManager());
    auto* spray = static_cast<SprayManagerOpenGL*>(ocean->GetSprayManager());
    ASSERT_NE(spray, nullptr);
    {
        Camera camera(FLAT_Z_UP);
        camera.SetCameraMatrix(world.Camera()->GetCameraMatrix());
        camera.SetProjectionMatrix(world.Camera()->GetProjectionMatrix());
        world.Clear(0, 0, 0, 1);
        ocean->Draw(2.0, true, true, true, nullptr, &camera);
        ocean->Draw(2.0);
        EXPECT_EQ(wakes->GetSprayProvider()->Size(), 2);
        EXPECT_EQ(spray->GetProvider()->Size(), 2);
        EXPECT_NE(ocean->GetWakeManager()->GetPSManager(&camera), nullptr);
    }
    EXPECT_EQ(wakes->GetSprayProvider()->Size(), 1);
    EXPECT_EQ(spray->GetProvider()->Size(), 1);
    world.Close();
    ocean->Draw(6.0);  // draws nothing, touches nothing
    ocean.reset();
}

} // namespace
} // namespace ZelmarTest
