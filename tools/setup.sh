#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need; skips what is present.
set -euo pipefail
pkgs=(
  cmake ninja-build ccache g++ clang libclang-rt-14-dev pkg-config
  libsdl2-dev libsdl2-mixer-dev libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libgl-dev libegl-dev libgl1-mesa-dri libgtest-dev libgmock-dev libbenchmark-dev libexpat1-dev
  fonts-ipafont-gothic python3
  xvfb x11-utils
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
