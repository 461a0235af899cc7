#!/usr/bin/env bash
# ThreadSanitizer run of the ocean stress test: height queries on four threads while the
# main thread advances the sea. Builds only that test, in build/tsan.
set -euo pipefail
cd "$(dirname "$0")/../.."

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMAR_WERROR=ON \
  -DZELMAR_SANITIZE=thread -DZELMAR_BUILD_BENCH=OFF -DZELMAR_BUILD_TOOLS=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target zelmar_ocean_stress_tests
export ZELMAR_TEST_ROOT="${ZELMAR_TEST_ROOT:-$(pwd)}"
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  build/tsan/tests/zelmar_ocean_stress_tests
