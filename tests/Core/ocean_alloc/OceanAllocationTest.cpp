// A steady sea allocates nothing per frame: neither through the global operator new nor
// through the library's Allocator. This program replaces the global operator new, so it
// runs in a process of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "Camera.h"
#include "Core/OceanTestSupport.h"
#include "MemAlloc.h"
#include "Support/CountingNew.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "Wakes/WakeManager.h"

namespace {

using namespace Zelmar;
using namespace ZelmarTest;

class CountingAllocator : public Allocator {
public:
    void* alloc(size_t bytes) override {
        allocations.fetch_add(1);
        return Allocator::alloc(bytes);
    }
    std::atomic<long> allocations{0};
};

// Counts what happens between construction and Stop().
class CountScope {
public:
    explicit CountScope(const CountingAllocator& a)
        : allocator(a), newsBefore(GlobalNewCount()), rawBefore(a.allocations.load()) {}
    void Stop() {
        news = GlobalNewCount() - newsBefore;
        raw = allocator.allocations.load() - rawBefore;
    }
    /// Through the global operator new, and through the library's Allocator.
    long news = 0;
    long raw = 0;

private:
    const CountingAllocator& allocator;
    long newsBefore, rawBefore;
};

struct OceanAllocationTest : ::testing::Test {
    void SetUp() override {
        previous = Allocator::sAllocator;
        Allocator::sAllocator = &counter;
    }
    void TearDown() override { Allocator::sAllocator = previous; }
    CountingAllocator counter;
    Allocator* previous = nullptr;
};

TEST_F(OceanAllocationTest, TheCountersSeeAllocations) {
    CountScope scope(counter);
    std::unique_ptr<std::vector<int>> v(new std::vector<int>(100));
    void* raw = Allocator::sAllocator->alloc(16);
    scope.Stop();
    Allocator::sAllocator->dealloc(raw);
    EXPECT_GE(scope.news, 2);
    EXPECT_EQ(scope.raw, 1);
}

// One frame as an application runs it: advance, draw (which only updates in this
// renderer), and ask the sea a few questions.
void Frame(Ocean& ocean, double t) {
    ocean.UpdateSimulation(t);
    ocean.Draw(t);
    float h = 0;
    Vector3 n, hit;
    for (int i = 0; i < 8; ++i) {
        ocean.GetHeight(Vector3(i * 13.0, 50, -i * 7.0), Vector3(0, -1, 0), h, n, true, true,
                        true, true, &hit);
    }
    ocean.GetIntersection(Vector3(5, 30, -40), Vector3(0.1, -1, -0.3), hit);
    ocean.IsCameraAboveWater();
}

TEST_F(OceanAllocationTest, HundredFramesAfterWarmUpAllocateNothing) {
    struct Case {
        const char* what;
        WaterModelTypes type;
        OceanQuality quality;
        bool swell, circularWave;
    };
    const Case cases[] = {
        {"Phillips, wind only", PHILLIPS, QUALITY_LOW, false, false},
        {"JONSWAP with a swell", JONSWAP, QUALITY_MEDIUM, true, false},
        {"Pierson-Moskowitz with a circular wave", PIERSON_MOSKOWITZ, QUALITY_LOW, false, true},
    };
    for (const Case& c : cases) {
        SimWorld w(FLAT_Y_UP, SIMULATION_ONLY, 64);
        w.env.SimulateSeaState(6, 0.4);
        if (c.swell) w.env.AddSwell(180, 1.5f, 1.0f, 0.0f);
        std::unique_ptr<Ocean> ocean(Ocean::Create(&w.env, c.type, true, false, c.quality));
        ASSERT_TRUE(ocean) << c.what;
        if (c.circularWave)
            ocean->GetWakeManager()->AddCircularWave(3.0, Vector3(20, 0, -30), 0.0, 1.0, 0.0,
                                                     nullptr);
        double t = 0;
        for (int i = 0; i < 10; ++i) Frame(*ocean, t += 1.0 / 60);

        CountScope scope(counter);
        for (int i = 0; i < 100; ++i) Frame(*ocean, t += 1.0 / 60);
        scope.Stop();
        EXPECT_EQ(scope.news, 0) << c.what;
        EXPECT_EQ(scope.raw, 0) << c.what;
    }
}

// A drawn frame on each OpenGL path: the immediate stream, and a deferred stream recorded
// and played, after the programs were built and the stream's store has grown.
TEST_F(OceanAllocationTest, DrawnFramesAfterWarmUpAllocateNothing) {
    struct Case {
        const char* what;
        Renderer renderer;
        CoordinateSystem cs;
        bool deferred;
    };
    const Case cases[] = {
        {"legacy, immediate", OPENGL_LEGACY, FLAT_Z_UP, false},
        {"core, immediate", OPENGL_CORE_1, FLAT_Y_UP, false},
        {"core, deferred", OPENGL_CORE_1, ELLIPSOID_Z_UP, true},
        {"bindless, immediate", OPENGL_BINDLESS, FLAT_Z_UP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLTestWorld world;
        std::string error;
        ASSERT_TRUE(world.Open(c.renderer, c.cs, 96, 64, error)) << error;
        world.Env()->SetConfigOption("default-grid-resolution", "64");
        // The drawing is counted here, not an accelerated FFT back end.
        world.Env()->SetConfigOption("fft-force-cpu", "yes");
        world.Env()->SimulateSeaState(5, 0.3);
        std::unique_ptr<Ocean> ocean(Ocean::Create(world.Env(), JONSWAP, true, false, QUALITY_LOW));
        world.Env()->SetConfigOption("default-grid-resolution", "513");
        ASSERT_TRUE(ocean);
        Stream* stream = c.deferred ? world.Env()->CreateOpenGLStream() : nullptr;
        auto frame = [&](double t) {
            ocean->UpdateSimulation(t);
            world.Clear(0.3f, 0.5f, 0.8f, 1.0f);
            if (stream) {
                ocean->DrawConcurrent(t, true, true, true, stream);
                ocean->PostDrawConcurrent();
                world.Env()->ExecuteOpenGLStream(stream);
                world.Env()->ResetOpenGLStream(stream);
            } else {
                ocean->Draw(t);
            }
        };
        double t = 0;
        for (int i = 0; i < 10; ++i) frame(t += 1.0 / 60);

        CountScope scope(counter);
        for (int i = 0; i < 50; ++i) frame(t += 1.0 / 60);
        scope.Stop();
        EXPECT_EQ(scope.news, 0);
        EXPECT_EQ(scope.raw, 0);
        EXPECT_EQ(TakeGLError(), 0u);
        if (stream) world.Env()->DestroyOpenGLStream(stream);
    }
}

} // namespace
