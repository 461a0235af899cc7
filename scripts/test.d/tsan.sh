#!/usr/bin/env bash
# ThreadSanitizer runs: the ocean stress test (height queries on four threads while the
# main thread advances the sea) and the CPU back end's worker threads (models updated on
# several threads, compared with one). Builds only those tests, in build/tsan.
set -euo pipefail
cd "$(dirname "$0")/../.."

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMAR_WERROR=ON \
  -DZELMAR_SANITIZE=thread -DZELMAR_BUILD_BENCH=OFF -DZELMAR_BUILD_TOOLS=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target zelmar_ocean_stress_tests zelmar_waves_tests \
  zelmar_core_tests
export ZELMAR_TEST_ROOT="${ZELMAR_TEST_ROOT:-$(pwd)}"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
build/tsan/tests/zelmar_ocean_stress_tests
build/tsan/tests/zelmar_waves_tests --gtest_filter='PrecisionTest.*:AllocationTest.*:PrepareTest.*'
build/tsan/tests/zelmar_core_tests --gtest_filter='OceanLocking.*:ReaderWriterLock.*'
