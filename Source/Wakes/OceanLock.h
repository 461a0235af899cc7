#pragma once
// Holds an ocean's lock (a no-op without "thread-safe") while the wake manager's lists
// change, so that height queries on other threads never walk them mid-change.

#include "Ocean.h"

namespace Zelmar {

class OceanLock {
public:
    explicit OceanLock(Ocean* o) : ocean(o) { ocean->Lock(); }
    ~OceanLock() { ocean->Unlock(); }
    OceanLock(const OceanLock&) = delete;
    OceanLock& operator=(const OceanLock&) = delete;

private:
    Ocean* ocean;
};

} // namespace Zelmar
