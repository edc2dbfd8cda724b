#!/usr/bin/env bash
# Installs the Debian packages the client needs to build, run and test.
# Idempotent: only packages that are missing are installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ca-certificates python3 ccache
  qt6-base-dev libcurl4-openssl-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev
  libssl-dev libsdl2-mixer-dev libx11-dev libxcb-keysyms1-dev libsecret-1-dev libxml2-dev libseccomp-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev rapidjson-dev
  fonts-wqy-microhei xvfb xauth clang clang-format lld
  xdotool jwm imagemagick x11-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
