#!/usr/bin/env bash
# The Windows build against the Linux build on this machine: the core test programs run
# under Wine against natively, then the LAZ decode (laz_bench) and the ground tool
# (filter_bench ground) of both builds. Goal: the Windows build's LAZ decode and ground
# tool within 1.3x of the Linux build's. Each figure is the program's own; the ratio is
# Windows / Linux.
#   bench/wine_vs_native.sh [laz points (default 5000000)] [ground points (default 3000000)]
# Needs build/ (Linux) and build-win/ (scripts/test-windows.sh, then configured with
# -DZELPHAR_BUILD_BENCH=ON); builds what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
laz_points=${1:-5000000}
ground_points=${2:-3000000}
goal=1.3
jobs=${ZELPHAR_JOBS:-4}

cmake -S . -B build-win -DZELPHAR_BUILD_BENCH=ON >/dev/null
ninja -C build-win -j "$jobs" core_tests laz_bench filter_bench >/dev/null
ninja -C build -j "$jobs" core_tests laz_bench filter_bench >/dev/null
build-win/wine-run --start-server
trap 'build-win/wine-run --stop-server' EXIT

ratio() { awk -v w="$1" -v l="$2" 'BEGIN { printf "%.2f", w / l }'; }
timed() {
  local t0=$SECONDS
  "$@" >/dev/null 2>&1 || true
  echo $((SECONDS - t0))
}

# The test programs of the core, whole, on all cores (Wine's start-up included).
native=$(cd build/core && timed ./core_tests)
wine=$(cd build-win/core && timed ../wine-run ./core_tests.exe)
echo "core_tests: native ${native} s, under Wine ${wine} s = $(ratio "$wine" "$((native > 0 ? native : 1))")x"

# One-thread LAZ decode of point format 3, and the ground tool on all cores.
laz_decode() { sed -n 's/^  LAZ decode, one thread *\([0-9.]*\) s.*/\1/p' | head -1; }
l_laz=$(build/bench/laz_bench "$laz_points" | laz_decode)
w_laz=$(cd build-win/bench && ../wine-run ./laz_bench.exe "$laz_points" | tr -d '\r' | laz_decode)
echo "LAZ decode, one thread, $laz_points points: Linux $l_laz s, Windows under Wine $w_laz s" \
  "= $(ratio "$w_laz" "$l_laz")x (goal <= ${goal}x)"

ground() { sed -n 's/^f_ground .* \([0-9.]*\) s (.*/\1/p' | head -1; }
l_ground=$(build/bench/filter_bench "$ground_points" profile | ground)
w_ground=$(cd build-win/bench && ../wine-run ./filter_bench.exe "$ground_points" profile | tr -d '\r' | ground)
echo "ground tool, all cores, $ground_points points: Linux $l_ground s, Windows under Wine $w_ground s" \
  "= $(ratio "$w_ground" "$l_ground")x (goal <= ${goal}x)"
