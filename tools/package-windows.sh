#!/usr/bin/env bash
# What a studio ships to Windows players, in one zip: the folder "Vaelmoor"
# with the launcher as Vaelmoor.exe (stripped) and the licence texts of every
# library and font compiled into it (licences/).
#
#   tools/package-windows.sh [-o FILE.zip] [--build-dir DIR] [-- CMAKE-ARGUMENTS...]
#
# Without --build-dir it makes a Release build without tests or benchmarks in
# build-windows-release/; the studio's addresses and release key go in as
# CMake arguments after "--" (see "Build settings" in the README). With
# --build-dir it packs the launcher of a Windows build made before.
set -euo pipefail
cd "$(dirname "$0")/.."

out=
build_dir=
cmake_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    -o) out=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --) shift; cmake_args=("$@"); break ;;
    *) echo "usage: $0 [-o FILE.zip] [--build-dir DIR] [-- CMAKE-ARGUMENTS...]" >&2; exit 2 ;;
  esac
done

if [ -z "$build_dir" ]; then
  bash tools/setup.sh --windows
  build_dir=build-windows-release
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DVAELMOOR_BUILD_TESTS=OFF -DVAELMOOR_BUILD_BENCH=OFF "${cmake_args[@]}" >/dev/null
  cmake --build "$build_dir" -j "${VAELMOOR_JOBS:-$(nproc)}" --target vaelmoor-launcher
fi
launcher="$build_dir/launcher/vaelmoor-launcher.exe"
[ -f "$launcher" ] || { echo "package-windows: $launcher is not built" >&2; exit 1; }
out=${out:-$build_dir/Vaelmoor-windows.zip}
out=$(realpath -m "$out")

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/Vaelmoor"
x86_64-w64-mingw32-strip -o "$stage/Vaelmoor/Vaelmoor.exe" "$launcher"
cp -r "$build_dir/launcher/licences" "$stage/Vaelmoor/licences"
rm -f "$out"
(cd "$stage" && zip -qr -X "$out" Vaelmoor)
echo "package-windows: $out"
unzip -l "$out"
