#!/usr/bin/env bash
# ThreadSanitizer runs: the ocean stress test (height queries on four threads while the
# main thread advances the sea) and the CPU back end's worker threads (models updated on
# several threads, compared with one). Builds only those tests, in build/tsan, whose test
# programs hold only the suites these runs check (ZELMAR_TSAN_SUITES in tests/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/../.."

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
# -g1: the line tables are all a report needs.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMAR_WERROR=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DZELMAR_SANITIZE=thread -DZELMAR_BUILD_BENCH=OFF -DZELMAR_BUILD_TOOLS=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target zelmar_ocean_stress_tests zelmar_waves_tests \
  zelmar_core_tests
source scripts/test.d/tsan-suites.bash
waves=$(suite_filter build/tsan/tests/zelmar_waves_tests PrecisionTest AllocationTest PrepareTest)
core=$(suite_filter build/tsan/tests/zelmar_core_tests OceanLocking ReaderWriterLock WorkerPool)
export ZELMAR_TEST_ROOT="${ZELMAR_TEST_ROOT:-$(pwd)}"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
build/tsan/tests/zelmar_ocean_stress_tests
build/tsan/tests/zelmar_waves_tests --gtest_filter="$waves"
build/tsan/tests/zelmar_core_tests --gtest_filter="$core"
