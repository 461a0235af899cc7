// Includes the library the recommended way, beside a header of its own named like one of
// the library's.
#include <Utils.h>
#include <Zelmar/Ocean.h>
#include "Zelmar.h"

static_assert(PARENT_OWN_UTILS_H, "the application's Utils.h was shadowed");

int ParentUsesTheOcean(Zelmar::Ocean* ocean) { return ocean ? 1 : 0; }
