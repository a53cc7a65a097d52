#!/usr/bin/env bash
# Configures and builds one preset (default: release); HB_BUILD_JOBS sets the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "${HB_BUILD_JOBS:-$(nproc)}"
