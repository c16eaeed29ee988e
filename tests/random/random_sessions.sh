#!/usr/bin/env bash
# Runs the program headless on random sessions: for each seed, orb_random_session
# writes a folder of random, truncated and broken model files and a script of
# random input, and the program plays it from there.  Every run must end with
# status 0 (a quit) or 3 (the script used up), within its time, and without a
# report of the sanitizers.  Some seeds run under a file-size limit, where saves
# must fail and the program go on.
#
# Each session is played three times, each time from a fresh copy of its folder
# at the same place and with the same standard input: once recording its input
# with --record, once more from its script, and once from the recording.  The
# three must end with the same status, the same state dump and the same files.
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

# Plays one session in a fresh copy of the generated folder, always at the same
# place: play SEED_DIR LIMIT SCRIPT OUT [RECORD].  The folder is kept as
# OUT.folder; the dump (OUT.json) and the recording go through FIFOs, which the
# file-size limit does not reach.  Sets status.
play() {
  local seed_dir=$1 limit=$2 script=$3 out=$4 record=${5:-}
  rm -rf "$seed_dir/run" && cp -a "$seed_dir/start" "$seed_dir/run"
  local fifos=("$out.dump.fifo") outputs=("$out.json")
  local args=(--dump "$out.dump.fifo")
  if [[ -n "$record" ]]; then
    fifos+=("$out.record.fifo")
    outputs+=("$record")
    args+=(--record "$out.record.fifo")
  fi
  rm -f "${fifos[@]}" "${outputs[@]}" && mkfifo "${fifos[@]}"
  local readers=() i fd
  for i in "${!fifos[@]}"; do
    cat "${fifos[$i]}" >"${outputs[$i]}" &
    readers+=($!)
  done
  (
    cd "$seed_dir/run" && ulimit -f "$limit" &&
      exec timeout -k 5 120 "$bin" --headless --script "$script" "${args[@]}" pice.3d \
        <stdin.bin >/dev/null 2>"$out.stderr.txt"
  )
  status=$?
  # A reader whose FIFO the program never opened gets a writer and an end here
  # (an open for reading and writing does not wait).
  for i in "${!fifos[@]}"; do
    exec {fd}<>"${fifos[$i]}"
    exec {fd}>&-
  done
  wait "${readers[@]}"
  rm -f "${fifos[@]}"
  rm -rf "$out.folder" && mv "$seed_dir/run" "$out.folder"
}

# Why a run went wrong, or nothing: problem_of STATUS STDERR_FILE.
problem_of() {
  local problem=""
  if [[ $1 -ne 0 && $1 -ne 3 ]]; then
    problem="status $1"
    [[ $1 -eq 124 ]] && problem="no end within 120 s"
  fi
  if grep -qE 'Sanitizer|runtime error:' "$2"; then
    problem="${problem:+$problem, }a sanitizer report"
  fi
  echo "$problem"
}

failures=0
start=$SECONDS
for seed in "${seeds[@]}"; do
  seed_dir=$work/seed-$seed
  "$gen" "$seed" "$seed_dir/start" "$events" || { echo "FAIL: seed $seed: the generator failed" >&2; exit 1; }
  mv "$seed_dir/start/session.txt" "$seed_dir/session.txt"
  limit=unlimited
  ((seed % 3 == 0)) && limit=2  # KiB: saves of models over 340 points fail

  play "$seed_dir" "$limit" "$seed_dir/session.txt" "$seed_dir/first" "$seed_dir/recorded.txt"
  first=$status
  problem=$(problem_of "$first" "$seed_dir/first.stderr.txt")
  [[ -z "$problem" && ! -s "$seed_dir/first.json" ]] && problem="no state dump"
  for other in again replay; do
    [[ -n "$problem" ]] && break
    script=$seed_dir/session.txt
    [[ $other == replay ]] && script=$seed_dir/recorded.txt
    play "$seed_dir" "$limit" "$script" "$seed_dir/$other"
    problem=$(problem_of "$status" "$seed_dir/$other.stderr.txt")
    [[ -n "$problem" ]] && problem="$other: $problem"
    if [[ -z "$problem" ]] && { [[ $status -ne $first ]] || ! cmp -s "$seed_dir/first.json" "$seed_dir/$other.json" ||
      ! diff -rq --no-dereference "$seed_dir/first.folder" "$seed_dir/$other.folder" >/dev/null; }; then
      case $other in
        again) problem="played again from its script, it ended otherwise" ;;
        replay) problem="replayed from its recording, it ended otherwise" ;;
      esac
      problem+=" (status $first, then $status; see first.json, $other.json and their folders)"
    fi
  done
  if [[ -n "$problem" ]]; then
    failures=$((failures + 1))
    keep=1
    echo "FAIL: seed $seed ($problem); its folder: $seed_dir" >&2
    for run in first again replay; do
      [[ -s "$seed_dir/$run.stderr.txt" ]] && head -n 30 "$seed_dir/$run.stderr.txt" >&2
    done
    for other in again replay; do
      [[ -s "$seed_dir/$other.json" ]] && diff "$seed_dir/first.json" "$seed_dir/$other.json" | head -n 20 >&2
    done
    echo "replay: $0 $build $seed" >&2
  fi
done
echo "random sessions: ${#seeds[@]} of $events events in $((SECONDS - start)) s, $failures failed"
((failures == 0))
