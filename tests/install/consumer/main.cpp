// Uses the installed library the way an application does: loader, environment, camera.
// Usage: app [resources folder] (default: the folder the CMake package named at build time)

#include <Camera.h>  // the application's own, never the library's

#include <cmath>
#include <cstdio>
#include <cstring>

#include <Zelmar/Ocean.h>
#include "Zelmar.h"  // the umbrella by its bare name keeps working

static_assert(CONSUMER_OWN_CAMERA_H, "the application's Camera.h was shadowed");
static_assert(ZELMAR_VERSION_MAJOR >= 0 && ZELMAR_VERSION_MINOR >= 0, "version macros");

using namespace Zelmar;

namespace {
int Fail(const char* what) {
    std::fprintf(stderr, "consumer: %s\n", what);
    return 1;
}
} // namespace

int main(int argc, char** argv) {
#ifdef CONSUMER_RESOURCES
    const char* resources = argc > 1 ? argv[1] : CONSUMER_RESOURCES;
#else
    if (argc < 2) return Fail("no resources folder given");
    const char* resources = argv[1];
#endif
    ResourceLoader loader(resources);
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

    // The library linked is the one the headers describe.
    int major = -1, minor = -1, patch = -1;
    GetVersion(major, minor, patch);
    if (major != ZELMAR_VERSION_MAJOR || minor != ZELMAR_VERSION_MINOR ||
        patch != ZELMAR_VERSION_PATCH || std::strcmp(GetVersionString(), ZELMAR_VERSION_STRING))
        return Fail("library version differs from the headers'");

    ConsumerCamera own;
    std::printf("consumer: ok (Zelmar %s, own camera fov %.0f)\n", GetVersionString(),
                own.fieldOfView);
    return 0;
}
