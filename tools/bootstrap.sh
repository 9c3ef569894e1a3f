#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need.
# Idempotent: does nothing when every package is present.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config
  # libraries the game links
  zlib1g-dev libvorbis-dev libogg-dev
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri libglx-mesa0
  libfreetype-dev libfontconfig-dev fonts-dejavu-core libstb-dev libcurl4-openssl-dev
  # tests, fuzzing, benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev rapidjson-dev
  clang libclang-rt-14-dev python3
  # a decimal-comma locale, so number parsing is tested against one
  locales-all
  # whole-program tests under a virtual display
  xvfb xauth xdotool imagemagick
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
