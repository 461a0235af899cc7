#!/usr/bin/env bash
# Builds the libFuzzer targets (settings parser, TGA decoder) with clang under ASan and
# UBSan in build/fuzz and runs each for a bounded time, starting from the seed corpus in
# fuzz/corpus. New inputs and any crash reproducer stay in build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/../.."

dir=build/fuzz
seconds=${ZELMAR_FUZZ_SECONDS:-25}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELMAR_FUZZ=ON -DZELMAR_SANITIZE=address,undefined \
  -DZELMAR_BUILD_TESTS=OFF -DZELMAR_BUILD_BENCH=OFF -DZELMAR_BUILD_TOOLS=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target fuzz_settings fuzz_tga

# Each fuzzer is one thread: the two run side by side, each for the whole time.
targets=(settings tga)
pids=()
for target in "${targets[@]}"; do
  work="$dir/corpus-$target"
  rm -rf "$work"
  mkdir -p "$work"
  # The delivered settings file is a realistic seed too.
  [ "$target" = settings ] && cp Resources/Zelmar.config "$work/"
  echo "fuzz: $target for ${seconds}s"
  "$dir/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/crash-$target-" \
    "$work" "fuzz/corpus/$target" >"$dir/fuzz-$target.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$dir/fuzz-$target.log"
    echo "fuzz: $target failed (exit $status); reproducer in $dir/crash-$target-*"
    failed=$status
    continue
  fi
  echo "fuzz: $target"
  grep -E '^(Done|stat::new_units_added)' "$dir/fuzz-$target.log" || true
done
[ "$failed" -eq 0 ] || exit "$failed"
echo "fuzz: done"
