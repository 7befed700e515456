#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite, one stage after
# another: the normal build and all its tests; the GUI-free tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer; the app tests under ThreadSanitizer; the fuzz targets for a
# short while; the Windows cross-build and its tests under Wine; last, the format check and
# the check for paths made from narrow text. Warnings are errors in every build. Each stage
# is a function below; the time of each is printed at the end. The Windows libraries and
# the path check run beside the other stages (start_beside).
#
# ZELPHAR_SHARED_DIR: the shared folder (testdata/, tools/); default ../shared beside the checkout.
# ZELPHAR_JOBS: parallel compile and test jobs; default all cores.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${ZELPHAR_JOBS:-$(nproc)}
shared_dir=$(realpath -m "${ZELPHAR_SHARED_DIR:-../shared}")

stage_install() {
  ./scripts/install-deps.sh
}

# The independent LAZ reader the codec's tests compare with (Node.js over laz-perf).
stage_lazref() {
  local tool="$shared_dir/tools/lazref"
  if [ ! -d build/lazref/node_modules ]; then
    if [ ! -f "$tool/package-lock.json" ]; then
      echo "the LAZ reference reader is missing: $tool (set ZELPHAR_SHARED_DIR to the shared folder)"
      return 1
    fi
    mkdir -p build
    rm -rf build/lazref
    cp -r "$tool" build/lazref
    chmod -R u+w build/lazref
    (cd build/lazref && npm ci --no-audit --no-fund)
  fi
}

configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DZELPHAR_WERROR=ON -DZELPHAR_SHARED_DIR="$shared_dir" "$@"
}

# Without debug information: the builds here are for running the tests once, and the
# information would more than double the disk they take.
stage_build() {
  configure build -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
  ninja -C build -j "$jobs"
}

stage_tests() {
  ctest --test-dir build --output-on-failure -j "$jobs"
}

# Each stage after the first removes its build when done: a clean machine's disk holds one
# build beside the first, not five.
# Core, platform and the app's window-free tests (the window's code is built, warnings and
# all, by the first stage). Line tables are enough for the sanitizers' reports.
stage_asan() {
  configure build-asan -DCMAKE_BUILD_TYPE=Debug -DZELPHAR_SANITIZE=ON -DZELPHAR_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1"
  ninja -C build-asan -j "$jobs" core_tests las_tests os_tests dialogs_tests dxf_tests app_tests
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -L 'core|platform|app'
  rm -rf build-asan
}

# The jobs, channel and display-subset tests start threads of their own. Debian's TBB is not
# built with ThreadSanitizer, which then takes TBB's hand-over of work between its threads for
# races; on one processor TBB starts no threads of its own, while ours still run and are checked.
# This build has no precompiled headers, so that warnings in the shared headers still fail it.
stage_tsan() {
  configure build-tsan -DCMAKE_BUILD_TYPE=Debug -DZELPHAR_TSAN=ON -DZELPHAR_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DZELPHAR_PCH=OFF
  ninja -C build-tsan -j "$jobs" app_tests
  local cpu
  cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
  TSAN_OPTIONS="second_deadlock_stack=1" \
    taskset -c "$cpu" ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L app
  rm -rf build-tsan
}

# The readers of outside input under libFuzzer, each for a short while.
stage_fuzz() {
  CC=clang CXX=clang++ configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELPHAR_FUZZ=ON \
    -DZELPHAR_BUILD_APP=OFF -DZELPHAR_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
  ninja -C build-fuzz -j "$jobs" fuzz_targets
  ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz
  rm -rf build-fuzz
}

# The Windows cross-build and its tests under Wine, once its libraries (started beside the
# first stages) are built.
stage_windows() {
  wait_beside windows_deps
  ZELPHAR_WIN_BUILD_TYPE=Release ./scripts/test-windows.sh
  rm -rf build-win
}

# The format, and no path made from narrow text (scripts/check-path-text.sh, started beside
# the stages after the build).
stage_format() {
  ./scripts/check-format.sh
  wait_beside path_check
}

# Work that keeps few cores busy for long (the Windows libraries' configure steps) or that
# only reads the first build (the path check) runs beside the stages and is waited for
# later; its output is shown then.
beside_pids=()
start_beside() {
  local name=$1
  shift
  mkdir -p build
  "$@" > "build/$name.log" 2>&1 &
  declare -g "${name}_pid=$!"
  beside_pids+=($!)
}
wait_beside() {
  local pid_var="${1}_pid"
  if ! wait "${!pid_var}"; then
    cat "build/$1.log"
    echo "$1 failed"
    return 1
  fi
  cat "build/$1.log"
}

times=()
current=""
report() {
  local status=$?
  if [ ${#times[@]} -gt 0 ]; then printf 'stage times:\n'; printf '  %s\n' "${times[@]}"; fi
  if [ "$status" -ne 0 ] && [ -n "$current" ]; then echo "FAILED in stage $current"; fi
  if [ ${#beside_pids[@]} -gt 0 ]; then kill "${beside_pids[@]}" 2> /dev/null || true; fi
}
trap report EXIT
run() {
  local start=$SECONDS
  current=$1
  echo "=== $current"
  "stage_$current"
  times+=("$(printf '%-8s %4d s' "$current" $((SECONDS - start)))")
  current=""
}

run install
start_beside windows_deps env ZELPHAR_JOBS="$jobs" ./scripts/windows-deps.sh build-win
run lazref
run build
start_beside path_check env ZELPHAR_JOBS=$(((jobs + 1) / 2)) ./scripts/check-path-text.sh build
run tests
run asan
run tsan
run fuzz
run windows
run format
echo "all tests passed"
