#!/bin/bash
# Runs each fuzz target for SECONDS (default 30) on a copy of the seed corpus
# and prints how many inputs it ran.  Exits non-zero when a target fails; its
# crash inputs are kept in BUILD_DIR/fuzz-artifacts.
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
build=$1
seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"

status=0
for name in main_file objects_file script import_reply work_file; do
  exe=$build/tests/fuzz/fuzz_$name
  if [ ! -x "$exe" ]; then
    echo "fuzz_$name: not built ($exe)" >&2
    status=1
    continue
  fi
  mkdir -p "$work/$name"
  cp "$here/corpus/$name"/* "$work/$name"/
  log=$work/$name.log
  "$exe" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/$name-" \
    "$work/$name" >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
  if [ -z "$runs" ]; then
    runs=$(sed -n 's/^#\([0-9]*\).*DONE.*/\1/p' "$log" | tail -n 1)
  fi
  if [ $rc -ne 0 ]; then
    echo "fuzz_$name: FAILED (exit $rc) after ${runs:-?} executions"
    tail -n 40 "$log"
    status=1
  else
    echo "fuzz_$name: ${runs:-?} executions in $seconds s"
  fi
done
exit $status
