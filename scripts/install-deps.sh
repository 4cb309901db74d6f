#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libboost-dev libboost-thread-dev libboost-date-time-dev libboost-regex-dev
  libboost-system-dev libboost-filesystem-dev
  libcurl4-openssl-dev libssl-dev openssl
  libprotobuf-dev protobuf-compiler
  libjsoncpp-dev libpugixml-dev
  libsbc-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libreplaygain-dev
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools libqt6opengl6-dev
  libgl-dev libxkbcommon-dev libx11-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libcpp-httplib-dev
  xvfb xauth stunnel4 tinyproxy ffmpeg sbc-tools unzip zip fonts-lato fonts-wqy-zenhei zlib1g-dev python3
  iproute2 util-linux procps curl xdg-utils dbus-daemon gdb
  clang-14 libclang-rt-14-dev lld
)

# One query for all of them: a start with nothing to install stays quick.
installed=$(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${packages[@]}" 2>/dev/null || true)
declare -A present=()
while read -r status name; do
  [ "$status" = installed ] && present[$name]=1
done <<<"$installed"
missing=()
for p in "${packages[@]}"; do
  [ -n "${present[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "install-deps: installing ${missing[*]}" >&2

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
