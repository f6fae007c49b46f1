#!/usr/bin/env bash
# Builds and runs every test. With --sanitize the build is the
# AddressSanitizer + UndefinedBehaviorSanitizer configuration (build-asan/).
# With --windows it is the Windows build, tested under Wine (tools/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${1:-}" = "--windows" ] && exec bash tools/test-windows.sh

bash tools/setup.sh

build_dir=build
cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVAELMOOR_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-asan
  cmake_args+=(-DVAELMOOR_SANITIZE=ON -DVAELMOOR_BUILD_BENCH=OFF)
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
  export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:${LSAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
fi

# VAELMOOR_JOBS caps the parallel build and test jobs on a shared machine.
jobs=${VAELMOOR_JOBS:-$(nproc)}
cmake -S . -B "$build_dir" "${cmake_args[@]}" >/dev/null
cmake --build "$build_dir" -j "$jobs"
# Under full parallel load an X client of the shared test display now and then
# fails to connect (seen a few times in a hundred runs, never alone); such a
# test gets one more run, and a real failure fails both; the end of the output
# names each test that needed it.
bash tools/with-test-session.sh bash tools/ctest-with-rerun.sh --test-dir "$build_dir" --output-on-failure -j "$jobs"
