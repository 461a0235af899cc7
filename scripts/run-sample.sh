#!/usr/bin/env bash
# Installs what is missing, builds zelmar-sim and runs it on a Beaufort 6 sea with the
# delivered resources. The shaded height field goes to build/sample/zelmar-sim-beaufort6.png
# (or to the file given as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-$root/build/sample/zelmar-sim-beaufort6.png}

scripts/install-deps.sh

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B build/sample -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZELMAR_BUILD_TESTS=OFF -DZELMAR_BUILD_BENCH=OFF >/dev/null
cmake --build build/sample -j "$jobs" --target zelmar-sim
mkdir -p "$(dirname "$out")"
build/sample/tools/zelmar-sim/zelmar-sim --resources "$root/Resources" --beaufort 6 \
  --frames 30 --png "$out" --png-extent 1024
echo "run-sample: the height field image is $out"
