#pragma once
// The sources of disturbances that the wake system reads: ship wake generators and tidal
// streams (public headers).

#include "TidalStreamWake.h"
#include "WakeGenerator.h"
