#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the GUI and the boards need.
# Idempotent and non-interactive; does nothing (quickly) when everything is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build g++ pkg-config git
  qt6-base-dev libqt6opengl6-dev
  libsdl2-dev libpng-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev valgrind python3
  clang libclang-rt-14-dev
  pasmo
  xvfb xauth imagemagick
  unifont console-setup-linux
  libcups2-dev cups cups-bsd cups-daemon libcairo2-dev libpango1.0-dev poppler-utils
  librtmidi-dev libasound2-dev libfluidsynth-dev timgm6mb-soundfont
  librsvg2-bin dpkg-dev man-db lintian appstream desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
