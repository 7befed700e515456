#!/usr/bin/env bash
# The Windows build: installs and builds what it needs (scripts/windows-deps.sh),
# cross-builds platform/ and the core with their tests with MinGW-w64, and runs the
# tests under Wine. The program follows once it no longer includes POSIX headers.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
jobs=${ZELPHAR_JOBS:-$(nproc)}
ZELPHAR_JOBS=$jobs ./scripts/windows-deps.sh build-win
deps_done=$SECONDS

cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELPHAR_BUILD_CORE=ON -DZELPHAR_BUILD_APP=OFF -DZELPHAR_BUILD_BENCH=OFF
ninja -C build-win -j "$jobs"
built=$SECONDS

build-win/wine-run --start-server
trap 'build-win/wine-run --stop-server' EXIT
ctest --test-dir build-win --output-on-failure -j "$jobs" --timeout 300
echo "Windows stage: libraries $((deps_done - started)) s, build $((built - deps_done)) s," \
  "tests under Wine $((SECONDS - built)) s"
