#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and CI need.
# Idempotent: quiet and quick when everything is already present.
# It unpacks the SVG rasteriser (nanosvg, from the source of Debian's
# wxwidgets3.2) into .cache/. With --windows it also installs the cross-build
# for Windows (mingw-w64, Wine, libgcrypt for mingw) and unpacks into .cache/
# the sources the mingw build compiles: the server library, and Dear ImGui,
# GLFW and FreeType of the versions of the installed Linux packages.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git clang-format
  libimgui-dev libglfw3-dev libgl-dev libx11-dev libfreetype-dev libstb-dev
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
  packages+=(mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 libgcrypt-mingw-w64-dev dpkg-dev zip unzip)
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

# Source packages come through a deb-src entry for bookworm, added once.
source_entry_checked=0
ensure_source_entry() {
  [ "$source_entry_checked" -eq 0 ] || return 0
  source_entry_checked=1
  apt-get source --print-uris "$1" >/dev/null 2>&1 && return 0
  as_root "no source entry for $1"
  local sources=/etc/apt/sources.list.d/vaelmoor-src.sources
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
}

# Unpacks source package $2 of version $3 into .cache/$1, kept while the
# version stays ("version" there names it).
fetch_source() {
  local dir=.cache/$1 package=$2 version=$3
  [ -f "$dir/version" ] && [ "$(cat "$dir/version")" = "$version" ] && return 0
  ensure_source_entry "$package"
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && apt-get source -qq "$package=$version" >/dev/null 2>&1) ||
    { echo "setup: cannot fetch the source of $package $version" >&2; exit 1; }
  rm -f "$dir"/*.tar.* "$dir"/*.dsc
  echo "$version" >"$dir/version"
}

# Version of the source package a binary package was built from.
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }

# nanosvg (two headers, zlib licence) is not packaged on its own; the
# wxWidgets source carries it. Only that folder is kept.
if [ ! -f .cache/nanosvg/src/nanosvg.h ]; then
  ensure_source_entry wxwidgets3.2
  rm -rf .cache/nanosvg .cache/wxwidgets && mkdir -p .cache/wxwidgets
  (cd .cache/wxwidgets && apt-get source --download-only -qq wxwidgets3.2 >/dev/null 2>&1) ||
    { echo "setup: cannot fetch the source of wxwidgets3.2" >&2; exit 1; }
  tar -xJf .cache/wxwidgets/wxwidgets3.2_*.orig.tar.xz -C .cache/wxwidgets --wildcards '*/3rdparty/nanosvg/*'
  mv .cache/wxwidgets/wxWidgets-*/3rdparty/nanosvg .cache/nanosvg
  ls .cache/wxwidgets/*.dsc | sed 's/.*_\(.*\)\.dsc/\1/' >.cache/nanosvg/version
  rm -rf .cache/wxwidgets
fi

[ "$windows" -eq 1 ] || exit 0

# Debian ships Dear ImGui (with its FreeType font builder only in the source
# package), GLFW and FreeType for Linux alone; the mingw build compiles their
# sources, of exactly the versions the Linux build uses.
fetch_source imgui imgui "$(source_version libimgui-dev)"
fetch_source glfw3 glfw3 "$(source_version libglfw3-dev)"
fetch_source freetype freetype "$(source_version libfreetype-dev)"

# The Debian header of the server library is the split form whose
# implementation is a Linux shared library; the mingw build compiles the
# implementation file from the source package instead.
httplib_cache=.cache/cpp-httplib
if ! ls "$httplib_cache"/*/split.py >/dev/null 2>&1; then
  ensure_source_entry cpp-httplib
  mkdir -p "$httplib_cache"
  (cd "$httplib_cache" && apt-get source -qq cpp-httplib >/dev/null 2>&1)
fi
