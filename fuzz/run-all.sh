#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while, several at once, and prints one line
# per target: executions, coverage (cov and ft of libFuzzer's last status line), speed and
# the inputs it kept as findings (crashes, leaks, timeouts, out-of-memory, UB reports).
#
#   fuzz/run-all.sh SECONDS [AT_ONCE=4] [BUILD=build-fuzz] [NAME...]
#
# With names (laz tiff ...) only those targets run.
# The build is the one of scripts/test.sh's fuzz stage. New inputs go to BUILD/fuzz/work/<name>,
# findings to BUILD/fuzz/findings/<name>, each target's log to BUILD/fuzz/logs/<name>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run-all.sh SECONDS [AT_ONCE] [BUILD]}
at_once=${2:-4}
build=${3:-build-fuzz}
out="$build/fuzz"
shopt -s nullglob
targets=("$out"/*_fuzz)
if [ $# -gt 3 ]; then
  targets=()
  for name in "${@:4}"; do targets+=("$out/${name}_fuzz"); done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $out: build them first (scripts/test.sh, stage fuzz)" >&2
  exit 1
fi
mkdir -p "$out/logs"

run_one() {
  local program=$1 seconds=$2 out=$3
  local name corpus
  name=$(basename "$program" _fuzz)
  corpus="fuzz/corpus/$name"
  mkdir -p "$out/work/$name" "$out/findings/$name"
  local seeds=()
  [ -d "$corpus" ] && seeds=("$corpus")
  "$program" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$out/findings/$name/" "$out/work/$name" "${seeds[@]}" >"$out/logs/$name.log" 2>&1 || true
}
export -f run_one

before=$(find "$out/findings" -type f 2>/dev/null | wc -l || true)
printf '%s\n' "${targets[@]}" | xargs -P "$at_once" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$out"

printf '%-10s %12s %8s %8s %10s %9s  %s\n' target execs cov ft execs/s findings ">=1e6"
for program in "${targets[@]}"; do
  name=$(basename "$program" _fuzz)
  log="$out/logs/$name.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  status=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$status")
  findings=$(ls -1 "$out/findings/$name" 2>/dev/null | wc -l)
  execs=${execs:-0}
  printf '%-10s %12s %8s %8s %10s %9s  %s\n' "$name" "$execs" "${cov:--}" "${ft:--}" \
    $((execs / seconds)) "$findings" "$([ "$execs" -ge 1000000 ] && echo yes || echo no)"
done
after=$(find "$out/findings" -type f | wc -l)
echo "findings kept in $out/findings: $after ($((after - before)) new)"
