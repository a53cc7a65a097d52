#!/usr/bin/env bash
# Sets up the machine, builds and runs every test (release build).
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
./tools/build.sh release
# HB_BESIDE_TESTS: a command run at the lowest priority beside the test pass (CI builds the
# sanitizer trees there, on the processors the tests leave while the real-time whole runs go on).
beside=
if [ -n "${HB_BESIDE_TESTS:-}" ]; then
  nice -n 19 bash -c "$HB_BESIDE_TESTS" &
  beside=$!
fi
status=0
ctest --preset release -j "$(nproc)" || status=$?
if [ -n "$beside" ]; then wait "$beside" || { echo "run_tests: the command beside the tests failed" >&2; status=1; }; fi
exit $status
