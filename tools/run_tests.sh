#!/usr/bin/env bash
# Sets up the machine, builds and runs every test (release build).
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
./tools/build.sh release
ctest --preset release -j "$(nproc)"
