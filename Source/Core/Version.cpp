#include "ZelmarVersion.h"

namespace Zelmar {

// Compiled into the library, so an application can compare these with the macros it saw.
void GetVersion(int& major, int& minor, int& patch) {
    major = ZELMAR_VERSION_MAJOR;
    minor = ZELMAR_VERSION_MINOR;
    patch = ZELMAR_VERSION_PATCH;
}

const char* GetVersionString() { return ZELMAR_VERSION_STRING; }

} // namespace Zelmar
