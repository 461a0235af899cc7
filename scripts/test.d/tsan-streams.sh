#!/usr/bin/env bash
# ThreadSanitizer run of the stream tests: several threads recording into one deferred
# stream, played on the GL thread. Shares build/tsan with the other TSan run, whose test
# programs hold only the suites these runs check (ZELMAR_TSAN_SUITES in tests/CMakeLists.txt);
# needs an X display, so it runs under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/../.."

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
# -g1: the line tables are all a report needs.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMAR_WERROR=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DZELMAR_SANITIZE=thread -DZELMAR_BUILD_BENCH=OFF -DZELMAR_BUILD_TOOLS=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target zelmar_device_tests
source scripts/test.d/tsan-suites.bash
filter=$(suite_filter build/tsan/tests/zelmar_device_tests StreamTest StreamOperationsTest)
# llvmpipe's own rasteriser threads are not ours to check: run it single-threaded.
LP_NUM_THREADS=0 TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
  build/tsan/tests/zelmar_device_tests --gtest_filter="$filter"
