#!/usr/bin/env bash
# Runs the program headless on random sessions: for each seed, orb_random_session
# writes a folder of random, truncated and broken model files and a script of
# random input, and the program plays it from there.  Every run must end with
# status 0 (a quit) or 3 (the script used up), within its time, and without a
# report of the sanitizers.  Some seeds run under a file-size limit, where saves
# must fail and the program go on.
#
# usage: random_sessions.sh BUILD_DIR [SEED...]
# Without seeds it runs the fixed seeds 1 to ORB_RANDOM_SESSIONS (default 8).
# ORB_RANDOM_EVENTS: input events per session (default 3000).
# A failing seed is printed with the command that replays it; its folder is kept.
set -u

if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD_DIR [SEED...]" >&2
  exit 2
fi
build=$(realpath "$1")
shift
bin=$build/orbitaliscope
gen=$build/tests/random/orb_random_session
events=${ORB_RANDOM_EVENTS:-3000}
for exe in "$bin" "$gen"; do
  [[ -x "$exe" ]] || { echo "FAIL: $exe is not built" >&2; exit 1; }
done
if [[ $# -gt 0 ]]; then
  seeds=("$@")
else
  seeds=($(seq 1 "${ORB_RANDOM_SESSIONS:-8}"))
fi

work=$(mktemp -d)
keep=""
cleanup() { [[ -z "$keep" ]] && rm -rf "$work"; }
trap cleanup EXIT

failures=0
start=$SECONDS
for seed in "${seeds[@]}"; do
  folder=$work/seed-$seed
  "$gen" "$seed" "$folder" "$events" || { echo "FAIL: seed $seed: the generator failed" >&2; exit 1; }
  limit=unlimited
  ((seed % 3 == 0)) && limit=2  # KiB: saves of models over 340 points fail
  (
    cd "$folder" && ulimit -f "$limit" &&
      exec timeout -k 5 120 "$bin" --headless --script session.txt pice.3d <stdin.bin >/dev/null 2>stderr.txt
  )
  status=$?
  problem=""
  if [[ $status -ne 0 && $status -ne 3 ]]; then
    problem="status $status"
    [[ $status -eq 124 ]] && problem="no end within 120 s"
  fi
  if grep -qE 'Sanitizer|runtime error:' "$folder/stderr.txt"; then
    problem="${problem:+$problem, }a sanitizer report"
  fi
  if [[ -n "$problem" ]]; then
    failures=$((failures + 1))
    keep=1
    echo "FAIL: seed $seed ($problem); its folder: $folder" >&2
    head -n 30 "$folder/stderr.txt" >&2
    echo "replay: $0 $build $seed" >&2
  fi
done
echo "random sessions: ${#seeds[@]} of $events events in $((SECONDS - start)) s, $failures failed"
((failures == 0))
