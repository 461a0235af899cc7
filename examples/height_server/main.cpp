// A headless height server: simulates the sea with no drawing and, once a second, prints the
// wave height at a grid of points, as a physics or network back end would serve them.
//
//   height_server [--resources DIR] [--grid N] [--spacing METRES] [--count K] [--interval S]
//
// --count 0 (the default) runs until interrupted; --interval 0 runs as fast as it can.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <Zelmar/Zelmar.h>

#ifndef EXAMPLE_RESOURCES_DIR
#define EXAMPLE_RESOURCES_DIR "Resources"
#endif

using namespace Zelmar;

namespace {

struct Options {
    std::string resources = EXAMPLE_RESOURCES_DIR;
    int grid = 4;           // points per side
    double spacing = 25.0;  // metres between points
    long count = 0;         // reports to print; 0 = forever
    double interval = 1.0;  // seconds between reports
};

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* key = argv[i];
        const char* value = argv[i + 1];
        char* end = nullptr;
        if (!std::strcmp(key, "--resources")) o.resources = value;
        else if (!std::strcmp(key, "--grid")) o.grid = static_cast<int>(std::strtol(value, &end, 10));
        else if (!std::strcmp(key, "--spacing")) o.spacing = std::strtod(value, &end);
        else if (!std::strcmp(key, "--count")) o.count = std::strtol(value, &end, 10);
        else if (!std::strcmp(key, "--interval")) o.interval = std::strtod(value, &end);
        else return false;
        if (end && *end) return false;
    }
    return argc % 2 == 1 && o.grid >= 1 && o.grid <= 64 && o.spacing > 0 && o.count >= 0 &&
           o.interval >= 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: height_server [--resources DIR] [--grid N] "
                             "[--spacing METRES] [--count K] [--interval SECONDS]\n");
        return 2;
    }

    // A server has no console to spare: keep the library's messages for failures only.
    Utils::SetDebugMsgCB([](const char*) {});

    ResourceLoader loader(o.resources.c_str());
    Environment env;
    if (env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false) != INIT_OK) {
        std::fprintf(stderr, "height_server: no environment (resources %s)\n",
                     o.resources.c_str());
        return 1;
    }
    env.SimulateSeaState(5, 0.0);  // Beaufort 5, wind from the north

    Ocean* ocean = Ocean::Create(&env, JONSWAP, true, false);
    if (!ocean) {
        std::fprintf(stderr, "height_server: no ocean\n");
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    for (long report = 0; o.count == 0 || report < o.count; ++report) {
        const double t = report * (o.interval > 0 ? o.interval : 1.0);
        ocean->UpdateSimulation(t);
        std::printf("t=%.1f s\n", t);
        for (int row = 0; row < o.grid; ++row) {
            for (int col = 0; col < o.grid; ++col) {
                const Vector3 point(col * o.spacing, row * o.spacing, 100.0);
                float height = 0;
                Vector3 normal;
                // The physics form: the true sea at any distance, wakes included.
                if (ocean->GetHeight(point, Vector3(0, 0, -1), height, normal, false))
                    std::printf(" %+7.3f", height);
                else
                    std::printf("     n/a");
            }
            std::printf("\n");
        }
        std::fflush(stdout);
        if (o.interval > 0)
            std::this_thread::sleep_until(
                start + std::chrono::duration<double>(o.interval * (report + 1)));
    }
    delete ocean;
    return 0;
}
