#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# On a machine where all of them are installed it does nothing: no apt-get, no root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev
  libqt6opengl6-dev libgl-dev
  qt6-qpa-plugins
  libsqlite3-dev sqlite3
  libcurl4-openssl-dev libgumbo-dev zlib1g-dev
  libhunspell-dev hunspell-en-us
  fonts-liberation
  python3 python3-aiosmtpd python3-html5lib tinyproxy
  nodejs
  iproute2
  poppler-utils
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
    echo "Run scripts/install-deps.sh as root, or install them with apt-get." >&2
    exit 1
  fi
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
