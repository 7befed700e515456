#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run and test.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PACKAGES=(
  build-essential cmake ninja-build pkg-config clang clang-format clang-tools
  libgtest-dev libgmock-dev libtbb-dev zlib1g-dev libtiff-dev libcgal-dev
  libsdl2-dev libimgui-dev libstb-dev libepoxy-dev libgl-dev libegl-dev libgl1-mesa-dri
  fonts-noto-cjk fonts-ipaexfont-gothic fonts-materialdesignicons-webfont zenity xvfb xauth xfonts-base
  libxml2-utils libclang-rt-14-dev python3-ezdxf gdal-bin pandoc
)
# The LAZ reference reader runs on Node.js; a Node installed some other way is left alone.
command -v node > /dev/null || PACKAGES+=(nodejs)
command -v npm > /dev/null || PACKAGES+=(npm)
PACKAGES+=("$@")  # what a caller needs beyond these (scripts/windows-deps.sh)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
