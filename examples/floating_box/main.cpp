// A box floating on the sea: every step it asks the ocean for the height at its four corners
// and takes its heave from their mean, its pitch from bow against stern and its roll from
// port against starboard. The motion is eased towards that pose with a first-order lag of
// `response` seconds, a stand-in for the box's inertia.
//
//   floating_box [--resources DIR] [--steps N] [--length METRES] [--beam METRES]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <Zelmar/Zelmar.h>

#ifndef EXAMPLE_RESOURCES_DIR
#define EXAMPLE_RESOURCES_DIR "Resources"
#endif

using namespace Zelmar;

namespace {

const double kPi = 3.14159265358979323846;

struct Box {
    double x = 0, y = 0;             // centre on the sea, metres (z up)
    double heading = 0;              // radians, 0 = north (+y), clockwise
    double length = 12, beam = 5;    // metres
    double heave = 0, pitch = 0, roll = 0;  // metres, radians (bow up, starboard down)
};

// Height of the sea at (x, y); false where there is no answer (over land, far off).
bool SeaHeight(Ocean& ocean, double x, double y, double& height) {
    float h = 0;
    Vector3 normal;
    // matchDrawnSurface = false: the physical sea, not faded with distance from the camera.
    if (!ocean.GetHeight(Vector3(x, y, 100.0), Vector3(0, 0, -1), h, normal, false))
        return false;
    height = h;
    return true;
}

// The pose the four corners give, eased towards with time constant `response`.
bool Float(Ocean& ocean, Box& box, double dt, double response) {
    const double fx = std::sin(box.heading), fy = std::cos(box.heading);  // forward
    const double sx = fy, sy = -fx;                                        // starboard
    const double hl = box.length / 2, hb = box.beam / 2;
    double bowPort, bowStbd, sternPort, sternStbd;
    if (!SeaHeight(ocean, box.x + fx * hl - sx * hb, box.y + fy * hl - sy * hb, bowPort) ||
        !SeaHeight(ocean, box.x + fx * hl + sx * hb, box.y + fy * hl + sy * hb, bowStbd) ||
        !SeaHeight(ocean, box.x - fx * hl - sx * hb, box.y - fy * hl - sy * hb, sternPort) ||
        !SeaHeight(ocean, box.x - fx * hl + sx * hb, box.y - fy * hl + sy * hb, sternStbd))
        return false;
    const double heave = (bowPort + bowStbd + sternPort + sternStbd) / 4;
    const double pitch = std::atan2((bowPort + bowStbd - sternPort - sternStbd) / 2, box.length);
    const double roll = std::atan2((bowPort + sternPort - bowStbd - sternStbd) / 2, box.beam);
    const double k = 1.0 - std::exp(-dt / response);
    box.heave += (heave - box.heave) * k;
    box.pitch += (pitch - box.pitch) * k;
    box.roll += (roll - box.roll) * k;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string resources = EXAMPLE_RESOURCES_DIR;
    int steps = 300;
    Box box;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--resources")) resources = argv[i + 1];
        else if (!std::strcmp(argv[i], "--steps")) steps = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--length")) box.length = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--beam")) box.beam = std::atof(argv[i + 1]);
        else {
            std::fprintf(stderr, "floating_box: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (argc % 2 == 0 || steps < 1 || !(box.length > 0) || !(box.beam > 0)) {
        std::fprintf(stderr, "usage: floating_box [--resources DIR] [--steps N] "
                             "[--length METRES] [--beam METRES]\n");
        return 2;
    }

    Utils::SetDebugMsgCB([](const char*) {});  // quiet unless something fails below

    ResourceLoader loader(resources.c_str());
    Environment env;
    if (env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false) != INIT_OK) {
        std::fprintf(stderr, "floating_box: no environment (resources %s)\n", resources.c_str());
        return 1;
    }
    env.SimulateSeaState(6, 0.0);
    Ocean* ocean = Ocean::Create(&env, JONSWAP, true, false);
    if (!ocean) {
        std::fprintf(stderr, "floating_box: no ocean\n");
        return 1;
    }

    const double dt = 1.0 / 30, response = 0.5;
    box.heading = 30 * kPi / 180;  // quartering the wind-driven sea
    std::printf("    t      heave     pitch      roll\n");
    int failures = 0;
    for (int step = 0; step < steps; ++step) {
        const double t = step * dt;
        ocean->UpdateSimulation(t);
        if (!Float(*ocean, box, dt, response)) ++failures;
        if (step % 30 == 0)
            std::printf("%5.1f s %+7.3f m %+7.2f deg %+7.2f deg\n", t, box.heave,
                        box.pitch * 180 / kPi, box.roll * 180 / kPi);
    }
    delete ocean;
    if (failures) std::fprintf(stderr, "floating_box: %d step(s) without a sea\n", failures);
    return failures ? 1 : 0;
}
