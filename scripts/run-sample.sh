#!/usr/bin/env bash
# Installs what is missing, builds zelmar-opengl-sample (in build/sample) and runs it: in a
# window when there is an X display, otherwise on a virtual one under xvfb-run for a few
# seconds of sea, writing the last frame to build/sample/zelmar-opengl-sample.png (or to
# the file given as the first argument) and printing its path.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-$root/build/sample/zelmar-opengl-sample.png}
case "$out" in /*) ;; *) out=$root/$out ;; esac

scripts/install-deps.sh

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B build/sample -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZELMAR_BUILD_TESTS=OFF -DZELMAR_BUILD_BENCH=OFF >/dev/null
cmake --build build/sample -j "$jobs" --target zelmar-opengl-sample

# The sample finds the resources (../../Resources/) and the sky boxes (../media/skyboxes/)
# relative to its own folder.
cd build/sample/sample/bin
if [ -n "${DISPLAY:-}" ]; then
  echo "run-sample: keys a/d pitch, q/e yaw, w/s roll, r/f height, c next sky, Escape quits"
  ./zelmar-opengl-sample
else
  mkdir -p "$(dirname "$out")"
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
    ./zelmar-opengl-sample --frames 150 --step 0.04 --screenshot "$out"
  echo "run-sample: the picture is $out"
fi
