#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and CI need.
# Idempotent: quiet and quick when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang-format
  libimgui-dev libglfw3-dev libgl-dev libx11-dev libfreetype-dev libstb-dev librsvg2-dev
  libcurl4-openssl-dev libcpp-httplib-dev libsqlite3-dev zlib1g-dev libbrotli-dev nlohmann-json3-dev libssl-dev openssl curl
  libsecret-1-dev libsecret-tools gnome-keyring dbus dbus-bin dbus-daemon
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth x11-utils xdotool libgl1-mesa-dri
  afl++
  fonts-dejavu-core fonts-ebgaramond-extra fonts-klaudia-berenika fonts-open-sans
  librsvg2-bin imagemagick libspng-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}; run this script as root" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
