// Particle systems: expiration, time origins, the local reference, the ring of batch starts,
// bounded writes, the program container's interface on each renderer, and the batched and
// unbatched draws judged by their pixels.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Camera.h"
#include "Device/BindlessCapsGL.h"
#include "Device/BufferContainerOpenGL.h"
#include "Device/GLBuffer.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLImmediateStream.h"
#include "Environment.h"
#include "RandomNumberGenerator.h"
#include "ResourceLoader.h"
#include "Spray/PSFXContainerOpenGL.h"
#include "Spray/ParticleSystemManagerOpenGL.h"
#include "Spray/ParticleSystemOpenGL.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Support/ImageProbe.h"
#include "Support/TestSupport.h"
#include "Surface/ProjectedGrid.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;

// The brightness-weighted centre of the picture, in pixels; false when nothing is lit.
bool LitCentre(const ImageProbe& image, double& cx, double& cy) {
    double sx = 0, sy = 0, sum = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double l = image.Luma(x, y);
            sx += l * (x + 0.5);
            sy += l * (y + 0.5);
            sum += l;
        }
    if (!(sum > 0)) return false;
    cx = sx / sum;
    cy = sy / sum;
    return true;
}

// A white disc, opaque in the middle and clear at the rim.
GLuint MakeDiscTexture() {
    const int n = 16;
    std::vector<unsigned char> texels(n * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double dx = (x + 0.5) / n - 0.5, dy = (y + 0.5) / n - 0.5;
            const double a = std::max(0.0, 1.0 - 2.0 * std::sqrt(dx * dx + dy * dy));
            unsigned char* t = &texels[(y * n + x) * 4];
            t[0] = t[1] = t[2] = 255;
            t[3] = static_cast<unsigned char>(255 * std::min(1.0, a * 2.0));
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

class ParticleTest : public ::testing::Test {
protected:
    void Open(Renderer renderer, CoordinateSystem cs = FLAT_Z_UP) {
        Close();
        std::string error;
        ASSERT_TRUE(world.Open(renderer, cs, kWidth, kHeight, error)) << error;
        texture = MakeDiscTexture();
        // The particles take the ambient light (the sun too with the traditional blend).
        world.Env()->SetAmbientLight(Vector3(0.8, 0.8, 0.8));
        grid.reset(new ProjectedGrid(false));
    }
    void Close() {
        containers.clear();
        if (texture) glDeleteTextures(1, &texture);
        texture = 0;
    }
    void TearDown() override { Close(); }

    PSFXContainerOpenGL* Container(int systems, int particles, bool instancing, int vertices = 6) {
        creators.emplace_back(new PSFXContainerOpenGLCreator);
        PSFXContainerOpenGLCreator& c = *creators.back();
        c.environment = world.Env();
        c.numParticleSystems = systems;
        c.particlesPerSystem = particles;
        c.verticesPerParticle = vertices;
        c.instancing = instancing;
        containers.emplace_back(new PSFXContainerOpenGL(world.Env()->GetOpenGLDevice()->GetImmediateContext(), &c));
        return containers.back().get();
    }
    std::unique_ptr<ParticleSystemOpenGL> System(int particles, int slot, int vertices = 6) {
        std::unique_ptr<ParticleSystemOpenGL> s(new ParticleSystemOpenGL(world.Env()));
        EXPECT_TRUE(s->Initialize(int(texture), particles, grid.get(), vertices));
        s->SetBufferSlot(slot);
        return s;
    }
    // A spray thrown up 30 units ahead of the camera, at time 10.
    void StartAhead(ParticleSystemOpenGL& s, PSFXContainerOpenGL* c, double spread = 4.0) {
        const Vector3 at = world.SeaPoint() + world.Forward() * 30.0 + world.Up() * 6.0;
        s.Start(10.0, 3.0, world.Up(), 0.3f, 2.0f, 0.2f, at, float(spread), 2.5f, 0.2f, c,
                world.Camera());
    }

    GLTestWorld world;
    GLuint texture = 0;
    std::unique_ptr<ProjectedGrid> grid;
    std::vector<std::unique_ptr<PSFXContainerOpenGLCreator>> creators;
    std::vector<std::unique_ptr<PSFXContainerOpenGL>> containers;
};

const float* Floats(const PSFXContainerOpenGL* c, const ParticleSystemOpenGL* s) {
    return reinterpret_cast<const float*>(c->GetBufferFor(s)->GetStagingBuffer());
}

TEST(ParticleSystemBase, ExpirationFollowsTheFallOrTheLifetime) {
    ResourceLoader loader(ZELMAR_RESOURCES_DIR);
    Environment env;
    ASSERT_EQ(env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false), INIT_OK);
    ParticleSystemOpenGL s(&env);
    struct Row { double height, speed, lifetime, low, high; };
    const Row rows[] = {
        // Thrown up at 9.81: back at the start after 2 s, 1 unit below a little later.
        {1.0, 9.81, 10.0, 2.09, 2.11},
        // The lifetime (±0.1 s) comes first.
        {1.0, 9.81, 0.5, 0.39, 0.61},
        // A start above the water with no way down (height < 0 and too slow): never alive.
        {-100.0, 1.0, 10.0, -1, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.height);
        s.ComputeExpirationTime(5.0, r.height, r.speed, r.lifetime);
        if (r.low < 0) {
            EXPECT_EQ(s.GetExpirationTime(), 0.0);
        } else {
            EXPECT_GE(s.GetExpirationTime() - 5.0, r.low);
            EXPECT_LE(s.GetExpirationTime() - 5.0, r.high);
        }
    }
    // A dead system is not drawn by a manager.
    ParticleSystemManager manager;
    manager.AddParticleSystem(&s);
    manager.UpdateActiveList(0.0);
    EXPECT_TRUE(manager.GetActiveList().empty());
    s.SetExpirationTime(3.0);
    manager.UpdateActiveList(2.0);
    EXPECT_EQ(manager.GetActiveList().size(), 1u);
    manager.UpdateActiveList(3.0);
    EXPECT_TRUE(manager.GetActiveList().empty());
}

TEST(ParticleSystemBase, TimeOriginIsPerSystemAndZeroIsAValidStart) {
    ParticleSystemOpenGL a(nullptr), b(nullptr), c(nullptr);
    EXPECT_FALSE(a.GetTimeOrigin().set);
    // A first start at time 0 sets the origin: a later start does not move it.
    EXPECT_EQ(a.TimeOriginFor(0.0), 0.0);
    EXPECT_EQ(a.TimeOriginFor(7.5), 0.0);
    EXPECT_EQ(b.TimeOriginFor(5.0), 5.0);
    EXPECT_EQ(b.TimeOriginFor(7.5), 5.0);
    c.ShareTimeOrigin(b);
    EXPECT_EQ(c.TimeOriginFor(9.0), 5.0);
    EXPECT_EQ(a.GetTimeOrigin().time, 0.0);
}

TEST(ParticleSystemBase, GeocentricReferenceSnapsToTheLattice) {
    ResourceLoader loader(ZELMAR_RESOURCES_DIR);
    struct Row { CoordinateSystem cs; double x, reference, local; };
    const Row rows[] = {
        {ELLIPSOID_Z_UP, 149999, 100000, 49999},
        {ELLIPSOID_Z_UP, 150000, 200000, -50000},
        {FLAT_Z_UP, 150000, 0, 150000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.x);
        Environment env;
        ASSERT_EQ(env.Initialize(r.cs, SIMULATION_ONLY, &loader, nullptr, false), INIT_OK);
        Camera camera(r.cs);
        const double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -r.x, 0, 0, 1};
        camera.SetCameraMatrix(view);
        Vector3 reference(-1, -1, -1), local(-1, -1, -1);
        ParticleSystem::GetLocalReference(reference, local, &camera, &env);
        EXPECT_DOUBLE_EQ(reference.x, r.reference);
        EXPECT_DOUBLE_EQ(local.x, r.local);
    }
}

TEST_F(ParticleTest, ContainerFindsEveryUniformOnEachRenderer) {
    struct Row { Renderer renderer; bool instancing; int vertices; };
    const Row rows[] = {
        {OPENGL_LEGACY, false, 6}, {OPENGL_LEGACY, true, 1}, {OPENGL_CORE_1, false, 1},
        {OPENGL_CORE_1, true, 6},  {OPENGL_CORE_3, true, 6}, {OPENGL_BINDLESS, true, 1},
        {OPENGL_BINDLESS, false, 6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "renderer " << r.renderer << " instancing "
                                        << r.instancing << " vertices " << r.vertices);
        ASSERT_NO_FATAL_FAILURE(Open(r.renderer));
        MessageCapture messages;
        PSFXContainerOpenGL* c = Container(4, 10, r.instancing, r.vertices);
        EXPECT_NE(c->GetShader(), 0u);
        EXPECT_TRUE(messages.Get().empty()) << (messages.Get().empty() ? "" : messages.Get()[0]);
        const size_t attributes = r.vertices == 1 ? 6 : 8;
        EXPECT_EQ(c->GetVertexAttributes().size(), attributes);
        // Bound before the link, right after the vertex attributes.
        EXPECT_EQ(c->GetTransparencyAttribute(), r.instancing ? int(attributes) : -1);
        EXPECT_EQ(c->TransparencyBuffer() != nullptr, r.instancing);
        EXPECT_EQ(c->GetLocations().transparency != -1, !r.instancing);
        EXPECT_EQ(TakeGLError(), 0u);
        Close();
    }
}

TEST_F(ParticleTest, BatchStartsFillTheRingAndUploadOnlyTheirRange) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    PSFXContainerOpenGL* c = Container(1, 100, false);
    auto s = System(100, 0);
    const std::vector<Vector3> ten(10, world.SeaPoint()), four(4, world.SeaPoint());
    struct Row { int slot; const std::vector<Vector3>* positions; int written; int next; };
    const Row rows[] = {{95, &ten, 4, 0}, {95, &four, 4, 99}, {0, &ten, 10, 10}, {99, &four, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.slot);
        std::memset(c->GetBufferFor(s.get())->GetStagingBuffer(), 0, 100 * 6 * 48);
        s->SetNextRingSlot(r.slot);
        s->StartBatch(20.0, *r.positions, world.Up(), 0.1f, 3.0f, 0.1f, 0.1f, 1.0f, 0.1f, c,
                      world.Camera());
        EXPECT_EQ(s->GetNextRingSlot(), r.next);
        const float* f = Floats(c, s.get());
        int written = 0;
        for (int i = 0; i < 100; ++i) written += f[i * 6 * 12 + 6] > 0;  // a stored size
        EXPECT_EQ(written, r.written);
        if (r.written > 0) {
            EXPECT_GT(f[r.slot * 6 * 12 + 6], 0.0f);
        }
    }
    EXPECT_EQ(s->GetExpirationTime(), 0.0);  // batches leave the expiration alone
}

TEST_F(ParticleTest, WritesStayInsideTheRegionWhateverTheSystemAsks) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    // Two regions of 10 billboards; the first system asks for 50 particles.
    PSFXContainerOpenGL* c = Container(2, 10, false, 6);
    auto big = System(50, 0);
    auto neighbour = System(10, 1);
    MessageCapture messages;
    StartAhead(*big, c);
    const float* second = Floats(c, neighbour.get());
    for (int i = 0; i < 10 * 6 * 12; ++i) ASSERT_EQ(second[i], 0.0f) << i;
    EXPECT_GT(Floats(c, big.get())[9 * 6 * 12 + 6], 0.0f);  // its own ten are written

    // A point-sprite system in a billboard container writes nothing at all.
    auto sprites = System(10, 1, 1);
    StartAhead(*sprites, c);
    for (int i = 0; i < 10 * 6 * 12; ++i) ASSERT_EQ(second[i], 0.0f) << i;
    EXPECT_EQ(messages.Count("ParticleSystemOpenGL: the system's vertex layout differs from its "
                             "container's; its particles are neither written nor drawn."),
              1u);
    EXPECT_FALSE(sprites->Draw(c, world.Camera()));
}

TEST_F(ParticleTest, StartWritesBillboardsAroundThePositionWithStartTimesFromTheOrigin) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    PSFXContainerOpenGL* c = Container(1, 20, false);
    auto s = System(20, 0);
    StartAhead(*s, c, 1.0f);
    const Vector3 at = world.SeaPoint() + world.Forward() * 40.0 + world.Up() * 4.0;
    s->Start(12.5, 3.0, world.Up(), 0.3f, 2.0f, 0.2f, at, 1.0f, 1.5f, 0.2f, c, world.Camera());
    const float* f = Floats(c, s.get());
    for (int i = 0; i < 20; ++i) {
        const float* p = f + i * 6 * 12;
        EXPECT_FLOAT_EQ(p[7], 2.5f);  // from the first start's origin, 10
        // Spread across the water only: the height is the position's.
        EXPECT_NEAR(Vector3(p[0], p[1], p[2]).Dot(world.Up()), at.Dot(world.Up()), 1e-3);
        const float half = std::fabs(p[8]);
        // The six corners share the particle and span its size.
        for (int v = 1; v < 6; ++v) EXPECT_FLOAT_EQ(p[v * 12 + 6], p[6]);
        EXPECT_GT(half, 0.5f * 1.3f - 1e-3f);
        EXPECT_LT(half, 0.5f * 1.7f + 1e-3f);
        EXPECT_FLOAT_EQ(p[10], 0.0f);
        EXPECT_FLOAT_EQ(p[11], 1.0f);
    }
    EXPECT_GT(s->GetExpirationTime(), 12.5);
}

TEST_F(ParticleTest, AParticleIsDrawnWhereItIsInAnyWorld) {
    // A small still particle 3 units ahead of the camera, raised in steps of 0.15 units,
    // must show where the camera sees it: on the ellipsoid, 6.4e6 units from the origin,
    // absolute positions in floats would snap it to a lattice half a unit wide.
    for (CoordinateSystem cs : {FLAT_Z_UP, ELLIPSOID_Z_UP}) {
        SCOPED_TRACE(IsGeocentric(cs) ? "ellipsoid" : "flat");
        ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1, cs));
        const Vector3 up = world.Up(), forward = world.Forward();
        const Vector3 eye = world.SeaPoint() + up * 5.3 + forward * 0.37;
        world.LookAt(eye, eye + forward * 10.0, up);
        PSFXContainerOpenGL* c = Container(1, 1, false);
        auto s = System(1, 0);
        const float size = 0.3f;
        for (int step = 0; step < 4; ++step) {
            SCOPED_TRACE(step);
            const Vector3 at = eye + forward * 3.0 + up * (0.15 * step);
            s->Start(10.0, 3.0, up, 0.0f, 0.0f, 0.0f, at, 0.0f, size, 0.0f, c, world.Camera());
            world.Clear(0, 0, 0, 1);
            s->SetupCommonState(10.0, c, world.Camera());
            s->Draw(c, world.Camera());
            s->CleanupCommonState(c);
            EXPECT_EQ(TakeGLError(), 0u);
            const std::vector<unsigned char> frame = world.ReadRGBA();
            double cx = 0, cy = 0;
            ASSERT_TRUE(LitCentre(ImageProbe(frame, kWidth, kHeight), cx, cy))
                << "no particle drawn";
            // The stored position is the particle's foot: it is drawn one radius higher.
            double px = 0, py = 0;
            ASSERT_TRUE(world.ToPixel(at + up * (0.5 * size), px, py));
            EXPECT_NEAR(cx, px, 1.0);
            EXPECT_NEAR(cy, py, 1.0);
        }
        Close();
    }
}

TEST_F(ParticleTest, AParticleKeepsItsPlaceAsTheCameraCrossesTheReferenceLattice) {
    // On the ellipsoid positions are stored relative to a lattice point near the camera. A
    // particle started just short of a lattice plane must stay where it is once the camera
    // has crossed it, and after the camera has gone far enough to move the reference and
    // come back.
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1, ELLIPSOID_Z_UP));
    const Vector3 up = world.Up(), forward = world.Forward();
    const double plane = ParticleSystem::kReferenceLattice * 0.5;
    const Vector3 before = world.SeaPoint() + up * 5.3 + forward * (plane - 0.4);
    const Vector3 across = before + forward * 0.8;
    const Vector3 far = before + forward * (ParticleSystem::kReferenceLattice * 1.2);
    PSFXContainerOpenGL* c = Container(1, 1, false);
    auto s = System(1, 0);
    const float size = 0.3f;
    const Vector3 at = before + forward * 3.0;
    world.LookAt(before, before + forward * 10.0, up);
    s->Start(10.0, 3.0, up, 0.0f, 0.0f, 0.0f, at, 0.0f, size, 0.0f, c, world.Camera());
    const Vector3 eyes[] = {before, across, far, across, before};
    for (int step = 0; step < 5; ++step) {
        SCOPED_TRACE(step);
        const Vector3& eye = eyes[step];
        world.LookAt(eye, eye + forward * 10.0, up);
        world.Clear(0, 0, 0, 1);
        s->SetupCommonState(10.0, c, world.Camera());
        s->Draw(c, world.Camera());
        s->CleanupCommonState(c);
        EXPECT_EQ(TakeGLError(), 0u);
        if (step == 2) continue;  // the particle is behind the camera
        const std::vector<unsigned char> frame = world.ReadRGBA();
        double cx = 0, cy = 0;
        ASSERT_TRUE(LitCentre(ImageProbe(frame, kWidth, kHeight), cx, cy)) << "no particle drawn";
        double px = 0, py = 0;
        ASSERT_TRUE(world.ToPixel(at + world.Camera()->GetUpVector() * (0.5 * size), px, py));
        EXPECT_NEAR(cx, px, 1.0);
        EXPECT_NEAR(cy, py, 1.0);
    }
}

TEST_F(ParticleTest, ZeroViewportWidthGivesZeroSizesNotInfinity) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    // Without a camera viewport the GL one counts.
    world.Camera()->SetViewport(0, 0, 0, kHeight);
    glViewport(0, 0, 0, kHeight);
    EXPECT_EQ(ParticleSystemOpenGL::GetViewportWidth(world.Camera()), 0);
    EXPECT_EQ(ParticleSystemOpenGL::GetInvSizeFactor(world.Camera()), 0.0f);
    PSFXContainerOpenGL* c = Container(1, 5, false);
    auto s = System(5, 0);
    StartAhead(*s, c);
    const float* f = Floats(c, s.get());
    for (int i = 0; i < 5 * 6 * 12; ++i) ASSERT_TRUE(std::isfinite(f[i])) << i;
}

TEST_F(ParticleTest, OversizedBuffersAreRefused) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    MessageCapture messages;
    // 10 · 10,000,000 · 6 · 48 bytes does not fit the regions' int offsets.
    PSFXContainerOpenGL* c = Container(10, 10000000, true);
    EXPECT_EQ(c->GetSystemCount(), 0);
    EXPECT_EQ(c->TransparencyBuffer(), nullptr);
    EXPECT_FALSE(messages.Get().empty());
    auto s = System(100, 0);
    StartAhead(*s, c);  // nothing to write into, and no crash
    EXPECT_FALSE(s->Draw(c, world.Camera()));
}

// The same spray drawn batched and one system at a time, on each renderer: bright
// particles against the dark clear colour, and the two paths agree.
TEST_F(ParticleTest, BatchedAndUnbatchedDrawsShowTheSameSpray) {
    struct Row { Renderer renderer; int vertices; const char* name; };
    const Row rows[] = {{OPENGL_LEGACY, 6, "legacy"}, {OPENGL_CORE_1, 6, "core1"},
                        {OPENGL_CORE_3, 1, "core3-sprites"}, {OPENGL_BINDLESS, 6, "bindless"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(Open(r.renderer));
        if (r.vertices == 1) world.Env()->SetConfigOption("spray-force-point-sprites", "yes");
        std::vector<unsigned char> images[2];
        for (int batched = 0; batched < 2; ++batched) {
            PSFXContainerOpenGL* c = Container(3, 40, batched == 1, r.vertices);
            ASSERT_NE(c->GetShader(), 0u);
            std::vector<std::unique_ptr<ParticleSystemOpenGL>> systems;
            std::unique_ptr<ParticleSystemManager> manager(
                batched ? new ParticleSystemManagerOpenGL : new ParticleSystemManager);
            for (int i = 0; i < 3; ++i) {
                systems.push_back(System(40, i, r.vertices));
                if (i > 0) systems[i]->ShareTimeOrigin(*systems[0]);
                systems[i]->SetTransparency(0.4f + 0.3f * i);
                world.Env()->GetRandomNumberGenerator()->SetRandomSeed(7 + i);
                StartAhead(*systems[i], c);
                manager->AddParticleSystem(systems[i].get());
            }
            world.Clear(0.05f, 0.1f, 0.2f, 1.0f);
            manager->DrawAllActive(10.4, c, world.Camera());
            EXPECT_EQ(TakeGLError(), 0u);
            images[batched] = world.ReadRGBA();
            std::string error;
            EXPECT_FALSE(world.SaveScreenshot(std::string("particles-") + r.name +
                                                  (batched ? "-batched" : "-unbatched"),
                                              error)
                             .empty())
                << error;
            ImageProbe probe(images[batched], kWidth, kHeight);
            const unsigned char clear[3] = {13, 26, 51};
            EXPECT_LT(probe.ShareOf(probe.Whole(), clear, 2), 0.985);
            if (batched) {
                const auto* m = static_cast<ParticleSystemManagerOpenGL*>(manager.get());
                ASSERT_EQ(m->GetCommands().size(), 3u);
                EXPECT_EQ(m->GetCommands()[2].firstVertex, 2u * 40u * unsigned(r.vertices));
                EXPECT_EQ(m->GetCommands()[2].baseInstance, 2u);
            }
        }
        ImageProbe a(images[0], kWidth, kHeight);
        EXPECT_LT(a.MeanDifference(images[1]), 1.0);
        EXPECT_GT(a.MeanLuma(a.Whole()), 0.0);
        Close();
    }
}

TEST_F(ParticleTest, EmptyBatchDrawsNothing) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    PSFXContainerOpenGL* c = Container(1, 4, true);
    std::vector<DrawArraysIndirectCommand> commands;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ParticleSystemOpenGL::BatchedDraw({}, c, world.Camera(), commands));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Expected num of systems to be > 0\n");
    EXPECT_TRUE(commands.empty());
}

TEST_F(ParticleTest, PointSpritesFollowTheSettingsAndTheDeviceLimit) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    Environment* env = world.Env();
    BindlessCapsGL* caps = const_cast<BindlessCapsGL*>(env->GetBindlessCaps());
    const int saved = caps->maxPointSize;
    struct Row { const char* force; const char* use; int maxPoint; int vertices; };
    const Row rows[] = {{"no", "yes", 256, 6}, {"no", "yes", 257, 1}, {"yes", "no", 1, 1},
                        {"no", "no", 4096, 6}};
    for (const Row& r : rows) {
        env->SetConfigOption("spray-force-point-sprites", r.force);
        env->SetConfigOption("spray-use-point-sprites", r.use);
        caps->maxPointSize = r.maxPoint;
        EXPECT_EQ(ParticleSystemOpenGL::VertsPerParticle(env), r.vertices) << r.maxPoint;
    }
    caps->maxPointSize = saved;
}

} // namespace
} // namespace ZelmarTest
