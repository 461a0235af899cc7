// A long run of an ocean on a real GL context: ships, a hovering rotor and a tidal stream,
// updated and queried every frame with the time advancing and drawn every few frames,
// cameras created and destroyed, the quality changed and the shaders reloaded now and then.
// Afterwards no GL error was raised, no query answered with a number that is not finite,
// and the resident memory stayed where it was after warm-up.
//
// ZELMAR_SOAK_FRAMES sets the number of frames (default 3000, the test suites' run;
// scripts/test.d/soak.sh runs far more), ZELMAR_SOAK_DRAW_EVERY how many frames apart the
// draws are (default 20: llvmpipe runs the shaders on the CPU and a draw costs far more
// than the rest of a frame).

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Camera.h"
#include "Environment.h"
#include "Ocean.h"
#include "RotorWash.h"
#include "Support/GLTestContext.h"
#include "Support/GLTestWorld.h"
#include "TidalStreamWake.h"
#include "WakeGenerator.h"

using namespace Zelmar;
using namespace ZelmarTest;

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define ZELMAR_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELMAR_SOAK_ASAN 1
#endif
#endif

int PositiveFromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const long n = text ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 && n <= 100000000 ? int(n) : fallback;
}

// Resident set size in bytes, from /proc/self/statm (its second field, in pages), after the
// allocator returned the free pages at the top of its heaps.
long ResidentBytes() {
    malloc_trim(0);
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long size = 0, resident = -1;
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = -1;
    std::fclose(f);
    return resident < 0 ? -1 : resident * sysconf(_SC_PAGESIZE);
}

bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct Ship {
    Ship(Ocean* ocean, const Vector3& start, const Vector3& heading, double speed)
        : start(start), heading(heading), speed(speed), generator(ocean, Parameters()) {}
    static WakeGeneratorParameters Parameters() {
        WakeGeneratorParameters p;
        p.sprays = true;
        return p;
    }
    // Sails back and forth over 600 units so that it stays in view for the whole run.
    Vector3 Position(double t) const {
        const double s = std::fmod(speed * t, 1200.0);
        return start + heading * (s < 600 ? s : 1200 - s);
    }
    void Update(double t) {
        const double s = std::fmod(speed * t, 1200.0);
        generator.Update(Position(t), s < 600 ? heading : heading * -1.0, speed, t);
    }
    Vector3 start, heading;
    double speed;
    WakeGenerator generator;
};

TEST(OceanSoak, ShipsRotorAndStreamForManyFrames) {
    // A fixed threshold: by default glibc raises it after each large block freed (every
    // quality change frees the model's buffers), and the next ones then stay resident in
    // the heap, which reads as growth without any leak.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    const int frames = PositiveFromEnvironment("ZELMAR_SOAK_FRAMES", 3000);
    const int drawEvery = PositiveFromEnvironment("ZELMAR_SOAK_DRAW_EVERY", 20);
    GLTestWorld world;
    std::string error;
    ASSERT_TRUE(world.Open(OPENGL_CORE_1, FLAT_Z_UP, 64, 64, error)) << error;
    Environment& env = *world.Env();
    // Small grids and textures: llvmpipe runs the shaders on the CPU.
    env.SetConfigOption("default-grid-resolution", "64");
    env.SetConfigOption("mesh-grid-resolution", "64");
    env.SetConfigOption("depth-texture-size", "64");
    env.SetConfigOption("fft-grid-dimension-x", "32");
    env.SetConfigOption("fft-grid-dimension-y", "32");
    env.SimulateSeaState(5, 0.4);
    std::unique_ptr<Ocean> ocean(Ocean::Create(&env, JONSWAP, true, false, QUALITY_LOW));
    ASSERT_TRUE(ocean);

    const Vector3 up = world.Up(), forward = world.Forward(), sea = world.SeaPoint();
    const Vector3 right = forward.Cross(up);
    std::vector<std::unique_ptr<Ship>> ships;
    ships.emplace_back(new Ship(ocean.get(), sea + forward * 100.0 - right * 300.0, right, 8));
    ships.emplace_back(new Ship(ocean.get(), sea + forward * 400.0 + right * 300.0,
                                right * -1.0, 12));
    ships.emplace_back(new Ship(ocean.get(), sea + forward * 50.0, forward, 5));
    RotorWash rotor(ocean.get(), 15.0, true, true);
    TidalStreamWake stream(ocean.get(), 50, 4, 0, 10, true, true);
    const Vector3 rotorHub = sea + forward * 80.0 + right * 20.0 + up * 12.0;
    const Vector3 buoy = sea + forward * 120.0 - right * 40.0;

    const double step = 1.0 / 30.0;
    // After warm-up every kind of event has happened at least once.
    const int warmUp = std::min(frames - 1, std::max(600, frames / 10));
    const OceanQuality qualities[] = {QUALITY_MEDIUM, QUALITY_LOW};
    // Resident size every 1000 frames after warm-up, at the same point of the camera cycle.
    std::vector<long> resident;
    resident.reserve(size_t(frames / 1000 + 2));
    int badAnswers = 0, glErrors = 0, failedReloads = 0, draws = 0, reloads = 0;
    int qualityChanges = 0, cameras = 0;
    std::unique_ptr<Camera> extraCamera;
    for (int frame = 0; frame < frames; ++frame) {
        const double t = 1.0 + frame * step;
        for (auto& s : ships) s->Update(t);
        rotor.Update(rotorHub, up * -1.0, 25.0, t);
        stream.Update(buoy, right, 1.5, t);

        // Now and then: a camera of its own for a few frames, a quality change, new shaders.
        if (frame % 500 == 100) {
            extraCamera.reset(new Camera(FLAT_Z_UP));
            extraCamera->SetCameraMatrix(world.Camera()->GetCameraMatrix());
            extraCamera->SetProjectionMatrix(world.Camera()->GetProjectionMatrix());
            ++cameras;
        } else if (frame % 500 == 150) {
            extraCamera.reset();
        }
        if (frame % 2000 == 300) {
            ocean->SetQuality(qualities[(frame / 2000) % 2]);
            ++qualityChanges;
        }
        if (frame % 3000 == 1500) {
            if (!ocean->ReloadShaders({})) ++failedReloads;
            ++reloads;
        }

        ocean->UpdateSimulation(t, extraCamera.get());
        if (frame % drawEvery == 0) {
            world.Clear(0.3f, 0.5f, 0.8f, 1.0f);
            ocean->Draw(t, true, true, true, nullptr, extraCamera.get());
            if (TakeGLError() != 0) ++glErrors;
            ++draws;
        }

        // Under every source and at a spot of open sea, with and without the wakes.
        const Vector3 points[] = {ships[0]->Position(t), ships[1]->Position(t),
                                  rotor.GetWashCenter(), buoy,
                                  sea + forward * (300.0 + 20 * std::sin(t))};
        for (const Vector3& p : points) {
            for (bool wakes : {true, false}) {
                float h = 0;
                Vector3 n, hit;
                const bool ok = ocean->GetHeight(p + up * 50.0, up * -1.0, h, n, false, wakes,
                                                 true, true, &hit, true);
                if (!ok || !std::isfinite(h) || !Finite(n) || !Finite(hit)) ++badAnswers;
            }
        }
        Vector3 hit;
        if (!ocean->GetIntersection(sea + up * 20.0, forward - up * 0.2, hit) || !Finite(hit))
            ++badAnswers;
        if (!Finite(rotor.GetWashCenter()) || !std::isfinite(rotor.GetWashVelocity()) ||
            !std::isfinite(stream.GetAmplitude()))
            ++badAnswers;

        if (frame >= warmUp && (frame % 1000 == 0 || frame == frames - 1))
            resident.push_back(ResidentBytes());
    }
    // Draws, quality changes and reloads make the size swing by several megabytes from one
    // sample to the next (the driver's textures and compiled programs come and go), so the
    // medians of the earlier and the later half are compared: a leak per event grows the
    // later half by half the run's events.
    ASSERT_GE(resident.size(), 2u);
    auto median = [](std::vector<long> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const size_t half = resident.size() / 2;
    const long earlier = median(std::vector<long>(resident.begin(), resident.begin() + half));
    const long later = median(std::vector<long>(resident.begin() + half, resident.end()));
    const auto range = std::minmax_element(resident.begin(), resident.end());
    std::printf("soak: %d frames, %d drawn, %d camera(s), %d quality change(s), %d shader "
                "reload(s); resident after warm-up (frame %d) %.1f-%.1f MB, median %.1f MB in "
                "the earlier half, %.1f MB in the later\n",
                frames, draws, cameras, qualityChanges, reloads, warmUp,
                *range.first / 1048576.0, *range.second / 1048576.0, earlier / 1048576.0,
                later / 1048576.0);
    EXPECT_EQ(glErrors, 0);
    EXPECT_EQ(badAnswers, 0);
    EXPECT_EQ(failedReloads, 0);
    // The default run is long enough for every event.
    if (frames >= 3000) {
        EXPECT_TRUE(cameras > 0 && qualityChanges > 1 && reloads > 0);
    }
    EXPECT_GT(rotor.GetCircularWaveCount(), 0);
    ASSERT_GT(*range.first, 0);
#ifdef ZELMAR_SOAK_ASAN
    // The sanitizer keeps freed memory in quarantine, so the resident size grows by design;
    // there LeakSanitizer at exit is the memory check.
    std::printf("soak: resident size not compared under AddressSanitizer\n");
#else
    // Flat: the later half within 4 MB of the earlier.
    EXPECT_LT(later - earlier, 4L << 20);
#endif
}

} // namespace
