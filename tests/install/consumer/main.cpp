// Uses the installed library the way an application does: loader, environment, camera.
// Usage: app <resources folder>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Zelmar.h"

using namespace Zelmar;

namespace {
int Fail(const char* what) {
    std::fprintf(stderr, "consumer: %s\n", what);
    return 1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Fail("no resources folder given");

    ResourceLoader loader(argv[1]);
    char* data = nullptr;
    unsigned int size = 0;
    if (!loader.LoadResource("Zelmar.config", data, size, true)) return Fail("Zelmar.config not installed");
    const bool hasSettings = std::strstr(data, "enable-debug-messages") != nullptr;
    loader.FreeResource(data);
    if (!hasSettings) return Fail("the installed Zelmar.config is not the library's");

    Environment env;
    if (env.Initialize(FLAT_Z_UP, SIMULATION_ONLY, &loader, nullptr, false) != INIT_OK)
        return Fail("Environment::Initialize failed");

    Camera cam(FLAT_Z_UP);
    const double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1};
    cam.SetCameraMatrix(view);
    if (std::fabs(cam.GetCameraPosition()[2] - 3) > 1e-9) return Fail("camera position");

    // Referencing the ocean factory links the whole simulation into the application, so a
    // dependency missing from the package shows up here.
    Ocean* (*volatile create)(Environment*, WaterModelTypes, bool, bool, OceanQuality) = &Ocean::Create;
    if (!create) return Fail("no ocean factory");

    std::printf("consumer: ok\n");
    return 0;
}
