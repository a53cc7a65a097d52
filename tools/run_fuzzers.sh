#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) and runs each for a bounded time
# (FUZZ_SECONDS, default 20). A finding fails the run and leaves its crash file in build/fuzz/crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${FUZZ_SECONDS:-20}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzzers -j "$(nproc)"
mkdir -p build/fuzz/crashes
status=0
while read -r name seeds; do
  [ -n "$name" ] || continue
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  args=("$corpus")
  [ -n "${seeds:-}" ] && [ -d "$seeds" ] && args+=("$seeds")
  echo "fuzz: $name for ${secs}s"
  if ! "build/fuzz/fuzz/$name" -max_total_time="$secs" -close_fd_mask=1 -print_final_stats=0 \
       -artifact_prefix=build/fuzz/crashes/"$name"- "${args[@]}" > "build/fuzz/$name.log" 2>&1; then
    echo "fuzz: $name FOUND A FAULT"; tail -40 "build/fuzz/$name.log"; status=1
  fi
done < build/fuzz/fuzz/fuzzers.txt
exit $status
