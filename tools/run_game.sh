#!/usr/bin/env bash
# Sets up the machine, builds, writes the synthetic data set and runs the game.
# With no display it runs headless for a few seconds and ends by itself.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
./tools/build.sh release
root=$PWD/build/release/install
rm -rf "$root"
mkdir -p "$root/bin"
./build/release/tools/datakit/datakit --out "$root"
cp build/release/soft/game/halbern "$root/bin/"
export HB_STATE_DIR=${HB_STATE_DIR:-$root/state}
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
  export HB_FRAMES=${HB_FRAMES:-900}  # past the boot load into the attract
  echo "run_game: no display, running headless for $HB_FRAMES frames"
fi
cd "$root/bin"
./halbern "$@"
echo "run_game: log in $HB_STATE_DIR and $root/bin/LOG"
