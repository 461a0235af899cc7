#pragma once
// The sources of disturbances that the wake system reads: ship wake generators (public,
// WakeGenerator.h) and the state of tidal streams that the wake manager looks at.

#include "MemAlloc.h"
#include "Vector3.h"
#include "WakeGenerator.h"

namespace Zelmar {

/// The wake of a fixed object in a current, as the wake system sees it.
class TidalStreamWake : public MemObject {
public:
    bool IsRegisteredWithManager() const { return registeredWithManager; }
    void SetRegisteredWithManager(bool r) { registeredWithManager = r; }

private:
    bool registeredWithManager = false;
};

} // namespace Zelmar
