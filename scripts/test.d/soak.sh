#!/usr/bin/env bash
# Soak run: an ocean with ships, a hovering rotor and a tidal stream on a real GL context,
# 100000 frames updated and queried with the time advancing, every 100th drawn (a draw on
# llvmpipe costs about 35 ms, the rest of a frame well under 0.1 ms), cameras created and
# destroyed, the quality changed and the shaders reloaded now and then. Fails on a GL error,
# a query answering with a number that is not finite, or resident memory growing after
# warm-up. About 2 minutes on 2 cores. Uses the release build of scripts/test.sh (build/test),
# building the program when it is missing; the test suites (the AddressSanitizer one
# included) run the same test for 3000 frames.
set -euo pipefail
cd "$(dirname "$0")/../.."

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMAR_WERROR=ON >/dev/null
cmake --build build/test -j "$jobs" --target zelmar_ocean_soak_tests
ZELMAR_SOAK_FRAMES=100000 ZELMAR_SOAK_DRAW_EVERY=100 \
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
  build/test/tests/zelmar_ocean_soak_tests
