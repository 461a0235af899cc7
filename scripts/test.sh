#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first a normal build, then the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer. GL tests need an X
# display, so the whole run sits under xvfb-run. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8  # the machine is shared
# -noreset: an X server resets whenever its last client leaves, and a GL test that connects
# during that reset fails to open the display (seen between tests on a loaded machine).
xvfb=(xvfb-run -a -s "-screen 0 1024x768x24 -noreset")
export ZELMAR_TEST_ROOT="$root"

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DZELMAR_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && "${xvfb[@]}" ctest --output-on-failure -j "$jobs" --timeout 600)
}

echo "== release build and tests"
# Optimised as released, without debug information (a third of the compile time on two
# cores); the sanitizer build below keeps the line tables its reports need.
run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"

echo "== sanitizer build (address, undefined) and tests"
# intercept_tls_get_addr=0: this runtime takes a dlopen'ed library's thread-local block
# that happens to sit 16 bytes past a page boundary (Mesa's and LLVM's, now and then) for
# an old C library's block with a header in front, reads garbage bounds from the
# allocator's chunk header, and the leak check then crashes scanning them ("Tracer caught
# signal 11"). Without it only those libraries' dynamic thread-locals go unscanned.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# -g1: file and line in every report (the sanitizers name variables from their own
# tables); full debug information was a quarter of this build's compile time.
run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DZELMAR_SANITIZE=address,undefined \
  -DZELMAR_BUILD_BENCH=OFF

for extra in scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $extra"
  bash "$extra"
done

echo "== all tests passed"
