#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and CI need.
# Idempotent: quiet and quick when everything is already present.
# With --windows it also installs the cross-build for Windows (mingw-w64,
# Wine, libgcrypt for mingw) and unpacks the server library's source into
# .cache/ for the mingw build.
set -euo pipefail
cd "$(dirname "$0")/.."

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
  nginx
)
windows=0
if [ "${1:-}" = "--windows" ]; then
  windows=1
  packages+=(mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 libgcrypt-mingw-w64-dev dpkg-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

as_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: $1; run this script as root" >&2
    exit 1
  fi
}

export DEBIAN_FRONTEND=noninteractive
updated=0
if [ ${#missing[@]} -gt 0 ]; then
  as_root "missing packages: ${missing[*]}"
  apt-get update -qq >/dev/null
  updated=1
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
[ "$windows" -eq 1 ] || exit 0

# The Debian header of the server library is the split form whose
# implementation is a Linux shared library; the mingw build compiles the
# implementation file from the source package instead.
httplib_cache=.cache/cpp-httplib
if ! ls "$httplib_cache"/*/split.py >/dev/null 2>&1; then
  if ! apt-get source --print-uris cpp-httplib >/dev/null 2>&1; then
    as_root "no source entry for cpp-httplib"
    sources=/etc/apt/sources.list.d/vaelmoor-src.sources
    if [ ! -f "$sources" ]; then
      cat >"$sources" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    fi
    apt-get update -qq >/dev/null
  fi
  mkdir -p "$httplib_cache"
  (cd "$httplib_cache" && apt-get source -qq cpp-httplib >/dev/null 2>&1)
fi
