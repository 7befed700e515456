#!/usr/bin/env bash
# The Windows build: installs and builds what it needs (scripts/windows-deps.sh),
# cross-builds platform/, the core and the program with their tests with MinGW-w64, runs
# the tests under Wine, then packages the program (scripts/package-windows.sh) and runs
# its window test under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
jobs=${ZELPHAR_JOBS:-$(nproc)}
ZELPHAR_JOBS=$jobs ./scripts/windows-deps.sh build-win
deps_done=$SECONDS

# With the program, it is packaged and its window tested too.
with_program=ON
# ZELPHAR_WIN_BUILD_TYPE: the build type; the test script asks for Release, without debug
# information, which would take most of the build's disk.
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE="${ZELPHAR_WIN_BUILD_TYPE:-RelWithDebInfo}" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DZELPHAR_BUILD_CORE=ON -DZELPHAR_BUILD_APP=$with_program -DZELPHAR_BUILD_BENCH=OFF
ninja -C build-win -j "$jobs"
built=$SECONDS

# ---- The program's window needs an X server: Wine's windows go to the display the
# Wine server was started with, so Xvfb comes first. The pointer starts on screen 0; the
# windows open on screen 1, away from it.
start_display() {
  local fd_file
  fd_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 640x480x24 -screen 1 1600x1200x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$fd_file" ] && break
    sleep 0.1
  done
  DISPLAY=":$(head -1 "$fd_file").1"
  export DISPLAY
  rm -f "$fd_file"
}
xvfb_pid=""
stop_all() {
  build-win/wine-run --stop-server || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
start_display
build-win/wine-run --start-server
trap stop_all EXIT
# Now and then a Wine process outlives its passed test and holds the test's output pipe, so
# ctest waits out the limit. A test that times out gets one more run; one that hangs twice
# still fails. The longest test takes about 30 s under Wine.
ctest --test-dir build-win --output-on-failure -j "$jobs" --timeout 120 --repeat after-timeout:2
tested=$SECONDS

# ---- The program: packaged, then its window beside the Linux build's.
window_test() {
  [ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  ninja -C build -j "$jobs" zelphar compare_pictures
  ZELPHAR_JOBS=$jobs ./scripts/package-windows.sh build-win
  local testdata
  testdata=$(sed -n 's/^ZELPHAR_TESTDATA_DIR:PATH=//p' build-win/CMakeCache.txt)
  [ -n "$testdata" ] || testdata="$(sed -n 's/^ZELPHAR_SHARED_DIR:PATH=//p' build-win/CMakeCache.txt)/testdata"
  ./scripts/windows/window_test.sh build build-win "$testdata/las/pdal/las/1.2-with-color.las"
}
[ "$with_program" = ON ] && window_test
echo "Windows stage: libraries $((deps_done - started)) s, build $((built - deps_done)) s," \
  "tests under Wine $((tested - built)) s, package and window test $((SECONDS - tested)) s"
