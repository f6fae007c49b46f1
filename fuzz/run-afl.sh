#!/usr/bin/env bash
# Builds the manifest fuzz target with AFL++ in its classic GCC mode (in
# build-afl/) and fuzzes it for a bounded time, starting from the committed
# corpus. Exits non-zero when a crash was found; the crashing inputs are left
# in build-afl/afl-out/default/crashes/.
#
#   bash fuzz/run-afl.sh [SECONDS]     (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build_dir=build-afl
out_dir="$build_dir/afl-out"

# Debian's GCC plugin for AFL++ does not load and clang 14 cannot compile
# libstdc++'s std::expected, hence the classic assembler instrumentation. The
# input goes through a file (@@): the driver's shared-memory input needs the
# compiler support that this mode lacks.
export AFL_CC_COMPILER=GCC
export AFL_QUIET=1
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=afl-gcc -DCMAKE_CXX_COMPILER=afl-g++ \
  -DVAELMOOR_FUZZ_AFL=ON -DVAELMOOR_BUILD_TESTS=OFF -DVAELMOOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" --target fuzz_manifest -j 4

# afl-fuzz passes over seeds that crash, so they are run once on their own.
"$build_dir/fuzz/fuzz_manifest" fuzz/corpus/manifest/* >/dev/null

rm -rf "$out_dir"
AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 \
  afl-fuzz -V "$seconds" -m none -i fuzz/corpus/manifest -x fuzz/manifest.dict -o "$out_dir" \
  -- "$build_dir/fuzz/fuzz_manifest" @@

crashes=$(find "$out_dir" -path '*/crashes/id:*' -type f | wc -l)
if [ "$crashes" -ne 0 ]; then
  echo "run-afl: $crashes crashing input(s) in $out_dir/default/crashes" >&2
  exit 1
fi
echo "run-afl: no crashes in ${seconds}s"
