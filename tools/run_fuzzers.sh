#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) and runs each for a bounded time
# (FUZZ_SECONDS, default 20), FUZZ_JOBS at a time (default one per processor). A finding fails
# the run and leaves its crash file in build/fuzz/crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${FUZZ_SECONDS:-20}
jobs=${FUZZ_JOBS:-$(nproc)}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzzers -j "$(nproc)"
mkdir -p build/fuzz/crashes

# One target: its corpus folder, its seeds when present; the status file tells a finding.
run_one() {
  local name=$1 seeds=${2:-}
  local corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  local args=("$corpus")
  [ -n "$seeds" ] && [ -d "$seeds" ] && args+=("$seeds")
  echo "fuzz: $name for ${secs}s"
  if ! "build/fuzz/fuzz/$name" -max_total_time="$secs" -close_fd_mask=1 -print_final_stats=0 \
       -artifact_prefix=build/fuzz/crashes/"$name"- "${args[@]}" > "build/fuzz/$name.log" 2>&1; then
    echo "fuzz: $name FOUND A FAULT"; tail -40 "build/fuzz/$name.log"
    touch "build/fuzz/$name.failed"
  fi
}

rm -f build/fuzz/*.failed
running=0
while read -r name seeds; do
  [ -n "$name" ] || continue
  run_one "$name" "${seeds:-}" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
done < build/fuzz/fuzz/fuzzers.txt
wait
if compgen -G "build/fuzz/*.failed" > /dev/null; then exit 1; fi
exit 0
