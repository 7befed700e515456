#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: first the
# normal build, then the core and platform tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)

# The independent LAZ reader the codec's tests compare with (Node.js over laz-perf).
shared_tools=../shared/tools
[ -d "$shared_tools/lazref" ] || shared_tools=/work/shared/tools
if [ ! -d build/lazref/node_modules ]; then
  mkdir -p build
  rm -rf build/lazref
  cp -r "$shared_tools/lazref" build/lazref
  chmod -R u+w build/lazref
  (cd build/lazref && npm ci --no-audit --no-fund)
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELPHAR_SANITIZE=ON \
  -DZELPHAR_BUILD_APP=OFF -DZELPHAR_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="-O1"
ninja -C build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L 'core|platform'
# The readers of outside input under libFuzzer, each for a short while.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELPHAR_FUZZ=ON \
  -DZELPHAR_BUILD_APP=OFF -DZELPHAR_BUILD_BENCH=OFF
ninja -C build-fuzz -j "$jobs" fuzz_targets
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz
# The Windows cross-build, its tests under Wine.
./scripts/test-windows.sh
echo "all tests passed"
