#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a number of seconds, each on its
# seed corpus (tests/fuzz/corpus/<target>) plus the inputs it found in earlier
# runs of the same build folder. Any crash, hang or sanitizer report fails
# the run; its input is kept under <build>/fuzz-work/artifacts and the end of
# the target's log is printed.
#
#   run_fuzz.sh BUILD_DIR SECONDS [PARALLEL]
set -uo pipefail

build=$(cd "$1" && pwd)
seconds=$2
parallel=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
targets=()
for binary in "$build"/tests/fuzz/*_fuzz; do
  [ -x "$binary" ] && targets+=("$(basename "$binary" _fuzz)")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz target is built in $build" >&2
  exit 1
fi
# One input may take this long before it counts as a hang (two targets share
# the two cores, and the sanitizers slow everything down).
input_timeout=20
work=$build/fuzz-work
mkdir -p "$work/logs" "$work/artifacts"

run_target() {
  local target=$1
  local binary=$build/tests/fuzz/${target}_fuzz
  local log=$work/logs/$target.log
  local dict=()
  [ -f "$here/dict/$target.dict" ] && dict=(-dict="$here/dict/$target.dict")
  mkdir -p "$work/corpus/$target"
  nice -n 10 "$binary" -max_total_time="$seconds" -timeout="$input_timeout" -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/$target-" "${dict[@]}" \
    "$work/corpus/$target" "$here/corpus/$target" >"$log" 2>&1
  local status=$?
  echo "$status" >"$work/logs/$target.status"
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    echo "fuzz $target: ${runs:-0} runs in ${seconds}s, clean"
  else
    echo "fuzz $target: FAILED (exit $status) after ${runs:-?} runs; end of $log:"
    tail -n 60 "$log"
  fi
}

failed=0
rm -f "$work"/logs/*.status
for target in "${targets[@]}"; do
  run_target "$target" &
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
done
wait
for target in "${targets[@]}"; do
  [ -f "$work/logs/$target.status" ] || continue
  [ "$(cat "$work/logs/$target.status")" = 0 ] || failed=1
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: a target failed; inputs are in $work/artifacts"
  exit 1
fi
echo "fuzz: every target ran ${seconds}s without a finding"
