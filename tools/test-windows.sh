#!/usr/bin/env bash
# The Windows build (mingw-w64, build-windows/) and its tests under Wine, in
# a fresh Wine prefix of its own with the null graphics driver (no X server).
# The wineserver is started once for the whole run, so that each test does
# not pay for starting one, and stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh --windows

jobs=${VAELMOOR_JOBS:-$(nproc)}
build_dir=build-windows
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAELMOOR_WERROR=ON >/dev/null
cmake --build "$build_dir" -j "$jobs"

WINEPREFIX="$(mktemp -d /tmp/vaelmoor-wine-XXXXXX)"
export WINEPREFIX
export WINEDEBUG=-all
# No prompts to install Wine's .NET and HTML engines into the new prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT
# The first program makes the prefix; the null driver needs no X server.
# Wine's background processes keep the output streams they are started
# with: give them none.
tools/wine-run.sh reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f </dev/null >/dev/null 2>&1
# Restarted, the prefix's desktop comes up on that driver; kept running, the
# server spares each test its start.
wineserver -k >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1
# Brings the prefix's services back up here, not under a test whose output
# they would hold open.
tools/wine-run.sh wineboot </dev/null >/dev/null 2>&1
# Under parallel load Wine now and then loses a test process at its start
# (a failure in a hundredth of a second, no output); such a test gets one
# more run, and a real failure fails both; the end of the output names each
# test that needed it.
bash tools/ctest-with-rerun.sh --test-dir "$build_dir" --output-on-failure -j "$jobs"
