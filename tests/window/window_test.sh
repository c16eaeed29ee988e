#!/usr/bin/env bash
# The program in a real window on a virtual X display: keys and mouse typed
# with xdotool, the model saved, a screenshot taken, then the recorded session
# replayed headless must end in the same state and save the same model.
#
# usage: window_test.sh PATH/TO/orbitaliscope [PATH/TO/MODEL]
# The model defaults to assets/pice.3d of this source tree.
# WINDOW_TEST_CPU_SECONDS: how long to measure the idle CPU (0: not at all).
set -u

if [[ -z "${WINDOW_TEST_ON_XVFB:-}" ]]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "FAIL: xvfb-run is not installed" >&2
    exit 1
  fi
  # The screen is also kept as an XWD file in this folder, so the test can read its pixels.
  fbdir=$(mktemp -d)
  env WINDOW_TEST_ON_XVFB=1 WINDOW_TEST_FBDIR="$fbdir" xvfb-run -a -s "-screen 0 1280x1024x24 -fbdir $fbdir" \
    bash "$0" "$@"
  status=$?
  rm -rf "$fbdir"
  exit "$status"
fi

if [[ $# -lt 1 ]]; then
  echo "usage: $0 PATH/TO/orbitaliscope [PATH/TO/MODEL]" >&2
  exit 2
fi
for tool in xdotool jq cmp timeout python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is not installed" >&2
    exit 1
  fi
done

bin=$(realpath "$1")
model_src=$(realpath "${2:-$(dirname "$0")/../../assets/pice.3d}")
root=$(cd "$(dirname "$0")/../.." && pwd)
cpu_seconds=${WINDOW_TEST_CPU_SECONDS:-10}
title="ORBITALISCOPE 3D"
model=pice.3d

[[ -x "$bin" ]] || { echo "FAIL: $bin is not an executable" >&2; exit 1; }
[[ -f "$model_src" ]] || { echo "FAIL: no model at $model_src" >&2; exit 1; }

work=$(mktemp -d)
# The copies of unsaved work go into the test's own state folder.
export XDG_STATE_HOME=$work/state
copies=$XDG_STATE_HOME/orbitaliscope
pid=""
cleanup() {
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Ends the test at once, with the logs of the run in FOLDER.
abort() {
  local folder=$1
  shift
  echo "FAIL: $*" >&2
  for log in "$folder"/out.log "$folder"/err.log; do
    [[ -s "$log" ]] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

# Waits up to $2 seconds for process $1 to end; its exit status in $status.
wait_exit() {
  local p=$1 limit=$2 i
  for ((i = 0; i < limit * 10; ++i)); do
    kill -0 "$p" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$p" 2>/dev/null; then
    kill -9 "$p" 2>/dev/null
    wait "$p" 2>/dev/null
    return 1
  fi
  wait "$p"
  status=$?
  return 0
}

# A digest of the window's pixels on the virtual screen (Xvfb's XWD file, 32 bits a pixel).
window_pixels() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  python3 - "$WINDOW_TEST_FBDIR/Xvfb_screen0" "$X" "$Y" "$WIDTH" "$HEIGHT" <<'PY'
import hashlib, struct, sys
path, x, y, w, h = sys.argv[1], *map(int, sys.argv[2:])
data = open(path, "rb").read()
head = struct.unpack(">25I", data[:100])
start, per_line, per_pixel = head[0] + 12 * head[19], head[12], head[11] // 8
digest = hashlib.sha1()
for row in range(y, y + h):
    at = start + row * per_line + x * per_pixel
    digest.update(data[at:at + w * per_pixel])
print(digest.hexdigest())
PY
}

start_window() {  # folder, then the program's arguments; standard input from $window_input
  local folder=$1
  shift
  (cd "$folder" && exec "$bin" "$@" <"${window_input:-/dev/null}" >out.log 2>err.log) &
  pid=$!
  wid=$(timeout 20 xdotool search --sync --name "$title" | head -n 1)
  [[ -n "$wid" ]] || abort "$folder" "no window titled \"$title\" appeared within 20 s"
  # No window manager: the pointer over the window gives it the keyboard.
  xdotool mousemove --window "$wid" 640 480
  timeout 5 xdotool windowfocus --sync "$wid" 2>/dev/null || true
}

# The window's title is "$1 — ORBITALISCOPE 3D" (with a leading * while the work is unsaved).
expect_title() {  # name, when, seconds to wait (default 2)
  local expected="$1 — $title" when=$2 tries=$((${3:-2} * 10)) name=""
  for ((i = 0; i < tries; ++i)); do
    name=$(xdotool getwindowname "$wid" 2>/dev/null)
    [[ "$name" == "$expected" ]] && return 0
    sleep 0.1
  done
  fail "$when the window is titled \"$name\", expected \"$expected\""
}

# ---- A session in the window ----
win=$work/window
replay=$work/replay
mkdir -p "$win" "$replay"
cp "$model_src" "$win/$model"
cp "$model_src" "$replay/$model"
cp "$model_src" "$work/original.3d"
touch -d "2000-01-01 00:00" "$win/$model"

start_window "$win" --mute --record rec.txt --dump window.json "$model"

eval "$(xdotool getwindowgeometry --shell "$wid")"
if [[ "${WIDTH:-}x${HEIGHT:-}" != "1280x960" ]]; then
  fail "window is ${WIDTH:-?}x${HEIGHT:-?}, expected 1280x960 (640x480 at scale 2 on a 1280x1024 screen)"
fi

sleep 1
xdotool key Return  # past the splash screen; the demonstration follows
sleep 8             # the demonstration is over: the program idles in its main loop
expect_title "$model" "after the start"

if ((cpu_seconds > 0)); then
  ticks_per_second=$(getconf CLK_TCK)
  cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
  before=$(cpu_ticks)
  sleep "$cpu_seconds"
  after=$(cpu_ticks)
  awk -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$cpu_seconds" \
    'BEGIN { printf "idle CPU of the main loop: %.1f%% of a core over %d s\n", 100 * t / hz / s, s }'
fi

# Fullscreen and back: the window has its size again, the picture in it is where it
# was, and the drag below still lands where the picture is (the replay must reach the
# same state).
before=$(window_pixels)
xdotool key F11
sleep 0.7
xdotool key F11
sleep 0.7
eval "$(xdotool getwindowgeometry --shell "$wid")"
[[ "${WIDTH:-}x${HEIGHT:-}" == "1280x960" ]] ||
  fail "after F11 twice the window is ${WIDTH:-?}x${HEIGHT:-?}, expected 1280x960"
after=$(window_pixels)
[[ -n "$before" && "$before" == "$after" ]] ||
  fail "after F11 twice the picture in the window is not where it was (digests ${before:-none} and ${after:-none})"

xdotool key k
sleep 0.3
expect_title "*$model" "after a key that moved the model"
# A drag with the left button turns the model.
xdotool mousemove --window "$wid" 600 500
sleep 0.3
xdotool mousedown 1
sleep 0.2
xdotool mousemove --window "$wid" 700 500
sleep 0.2
xdotool mousemove --window "$wid" 800 540
sleep 0.2
xdotool mouseup 1
sleep 0.3
xdotool key F12  # screenshot; the program does not see this key
sleep 0.5
xdotool key shift+F12  # the view as a drawing
sleep 0.5
xdotool key shift+F11  # one turn as a GIF
sleep 1.5
xdotool key F1  # the File menu
sleep 0.5
xdotool key plus  # its first entry saves the model
sleep 1
expect_title "$model" "after the save"
xdotool key Escape
sleep 0.5
xdotool key 1  # quit

if ! wait_exit "$pid" 30; then
  pid=""
  abort "$win" "the program did not end within 30 s of the key \"1\""
fi
pid=""
[[ $status -eq 0 ]] || abort "$win" "the window run ended with status $status, expected 0"

[[ -s "$win/rec.txt" ]] || abort "$win" "no recording written"
# Enter, k, Shift+F12 (0 then 0x88), Shift+F11 (0 then 0x87), F1 (0 then 59), +, Escape,
# 1; F12 is not among them.
typed=$(sed -n 's/^keys //p' "$win/rec.txt" | tr -d '\n')
expected='\nk\x00\x88\x00\x87\x00;+\e1'
[[ "$typed" == "$expected" ]] || fail "the program got the keys '$typed', expected '$expected'"
grep -q '^mouse buttons 1' "$win/rec.txt" || fail "the recording holds no press of the left button"
grep -q '^mouse move ' "$win/rec.txt" || fail "the recording holds no mouse motion"
[[ -s "$win/window.json" ]] || abort "$win" "no state dump written at exit"
if [[ ! "$win/$model" -nt "$work/original.3d" ]]; then
  fail "the model file was not written (its time did not change)"
elif cmp -s "$win/$model" "$work/original.3d"; then
  fail "the saved model is the same as the one loaded, though the model was moved"
fi
shot=$win/orbitaliscope-0000.png
if [[ ! -s "$shot" ]]; then
  fail "F12 wrote no orbitaliscope-0000.png"
elif [[ "$(head -c 8 "$shot" | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ]]; then
  fail "orbitaliscope-0000.png is not a PNG file"
fi
grep -q '<svg' "$win/orbitaliscope-0000.svg" 2>/dev/null || fail "Shift+F12 wrote no drawing orbitaliscope-0000.svg"
[[ "$(head -c 6 "$win/orbitaliscope-0000.gif" 2>/dev/null)" == "GIF89a" ]] ||
  fail "Shift+F11 wrote no turning picture orbitaliscope-0000.gif"

# ---- The recording replayed headless ----
cp "$win/rec.txt" "$replay/rec.txt"
(cd "$replay" && "$bin" --headless --script rec.txt --dump replay.json "$model" >out.log 2>err.log)
status=$?
[[ $status -eq 0 ]] || abort "$replay" "the headless replay ended with status $status, expected 0"
[[ -s "$replay/replay.json" ]] || abort "$replay" "the replay wrote no state dump"
normal() { jq -S 'del(.. | .beeps?)' "$1"; }
if ! diff <(normal "$win/window.json") <(normal "$replay/replay.json") >"$work/dump.diff"; then
  fail "the replayed state differs from the window's (window <, replay >):"
  head -n 40 "$work/dump.diff" >&2
fi
cmp -s "$win/$model" "$replay/$model" || fail "the replay saved a different model from the window run"

# ---- A quit request (as closing the window sends) ends the program with status 0 ----
quit=$work/quit
mkdir -p "$quit"
cp "$model_src" "$quit/$model"
start_window "$quit" --mute --record rec.txt "$model"
sleep 1
kill -TERM "$pid"
if ! wait_exit "$pid" 10; then
  pid=""
  abort "$quit" "the program did not end within 10 s of a quit request"
fi
pid=""
[[ $status -eq 0 ]] || fail "a quit request ended the program with status $status, expected 0"
grep -q '^# recorded session' "$quit/rec.txt" 2>/dev/null || fail "the recording was not written on quit"

# ---- A file dropped on the window (by the script's drop line): the title names it ----
dropped=$work/dropped
mkdir -p "$dropped"
cp "$model_src" "$dropped/$model"
cp "$model_src" "$dropped/other.3d"
# The drop over unsaved work asks first: y.
printf 'line\nkeys 3\ndrop other.3d\nkeys y\n' >"$dropped/drop.txt"
start_window "$dropped" --mute --script drop.txt "$model"
expect_title "other.3d" "after a drop on unsaved work" 20  # past the splash and the demonstration
kill -TERM "$pid"
wait_exit "$pid" 10 || true
pid=""

# ---- Ctrl+Z undoes a key that changed the model; the copy of unsaved work on each end ----
undo=$work/undo
mkdir -p "$undo"
cp "$model_src" "$undo/$model"
printf 'line\nkeys 1\n' >"$undo/plain.txt"
(cd "$undo" && "$bin" --headless --script plain.txt --dump before.json "$model" >out.log 2>err.log) ||
  abort "$undo" "the headless run for the state before the key failed"
start_window "$undo" --mute --record rec.txt --dump undo.json "$model"
sleep 1
xdotool key Return
sleep 8
xdotool key 3  # the surface over slots 1 to 880
sleep 1
xdotool key ctrl+z
sleep 0.5
# Ctrl+O, the down arrow and Esc: the file browser comes and goes, the picture as it was.
picture=$(window_pixels)
xdotool key ctrl+o
sleep 0.5
xdotool key Down
sleep 0.3
xdotool key Escape
sleep 0.5
[[ "$(window_pixels)" == "$picture" ]] || fail "after Ctrl+O and Esc the window shows another picture"
xdotool key 1
if ! wait_exit "$pid" 30; then
  pid=""
  abort "$undo" "the program did not end within 30 s of the key \"1\" after Ctrl+Z"
fi
pid=""
[[ $status -eq 0 ]] || abort "$undo" "the run with Ctrl+Z ended with status $status, expected 0"
model_of() { jq -c '[.PointCount, .PointX, .PointY, .PointZ, .PointRadius, .PointAngle, .ObjectCount]' "$1"; }
[[ "$(model_of "$undo/undo.json")" == "$(model_of "$undo/before.json")" ]] ||
  fail "after \"3\" and Ctrl+Z the model is not the one before \"3\""
grep -qx 'undo' "$undo/rec.txt" || fail "the recording holds no undo line for Ctrl+Z"
grep -q '^keys .*\\x0F\\x00P\\e' "$undo/rec.txt" || fail "the recording holds no Ctrl+O, down arrow, Esc"
mkdir -p "$undo/replay"
cp "$model_src" "$undo/replay/$model"
(cd "$undo/replay" && "$bin" --headless --script ../rec.txt --dump replay.json "$model" >out.log 2>err.log) ||
  fail "the replay of the session with Ctrl+Z failed"
diff <(normal "$undo/undo.json") <(normal "$undo/replay/replay.json") >/dev/null ||
  fail "the replayed session with Ctrl+Z ends in another state than the window's"
[[ -z "$(ls -A "$copies" 2>/dev/null | grep '^unsaved-')" ]] ||
  fail "a copy of unsaved work was kept although the work was as loaded"

# A quit request (SIGTERM, as closing the window) and SIGHUP with unsaved work: a copy is kept.
for sig in TERM HUP; do
  rm -rf "$copies"
  start_window "$undo" --mute --dump "sig-$sig.json" "$model"
  sleep 1
  xdotool key Return
  sleep 8
  xdotool key 3
  sleep 1
  kill -"$sig" "$pid"
  if ! wait_exit "$pid" 10; then
    pid=""
    abort "$undo" "the program did not end within 10 s of SIG$sig"
  fi
  pid=""
  expected_status=0
  [[ $sig == HUP ]] && expected_status=129
  [[ $status -eq $expected_status ]] || fail "SIG$sig ended the program with status $status, expected $expected_status"
  n=$(ls "$copies" 2>/dev/null | grep -c '^unsaved-.*\.work$')
  [[ $n -eq 1 ]] || fail "SIG$sig with unsaved work left $n copies in $copies, expected 1"
  # --recover gives back the window's work: every field undo restores.
  printf 'line\ndump back.json\n' >"$undo/back.txt"
  (cd "$undo" && "$bin" --headless --script back.txt --recovery-dir "$copies" --recover >/dev/null 2>&1)
  work_of() { jq -S 'del(.LastKey, .MouseX, .MouseY, .MouseButtons, .beeps, .redraws, .screen,
    .QuadX, .QuadY)' "$1"; }
  [[ -s "$undo/back.json" && "$(work_of "$undo/back.json")" == "$(work_of "$undo/sig-$sig.json")" ]] ||
    fail "--recover after SIG$sig did not give back the work of the window"
done
# The next start says where the work is.
start_window "$undo" --mute "$model"
sleep 1
kill -TERM "$pid"
wait_exit "$pid" 10 || true
pid=""
grep -q 'unsaved work from .* is kept in .*; --recover opens it' "$undo/err.log" ||
  fail "the start after unsaved work did not say where it is kept"

# Keys typed ahead through the splash and the demonstration (a d among them) do not answer the
# question after it: the copy is still offered, and the r pressed once it shows recovers it.
start_window "$undo" --mute --dump ahead.json "$model"
sleep 1
xdotool key --delay 150 Return Return d Return
sleep 10
xdotool key r
sleep 1
xdotool key 1
wait_exit "$pid" 10 || fail "the program did not end after the question and the key 1"
pid=""
[[ -s "$undo/ahead.json" && "$(work_of "$undo/ahead.json")" == "$(work_of "$undo/sig-HUP.json")" ]] ||
  fail "keys typed before the question answered it (the work of the copy was not recovered)"
rm -rf "$copies"  # the starts below are asked nothing

# A kill in the wait of a failed load, after the copy's minute: the copy is of the work before the
# load, not the emptied model the load has in hand.
start_window "$undo" --mute "$model"
sleep 1
xdotool key Return
sleep 8
xdotool key 3 F1 m m plus
sleep 1
xdotool type --delay 50 'none.3d'
xdotool key Return
sleep 1
xdotool key i plus  # Load main file: it fails and waits for a key
sleep 65
kill -KILL "$pid"
wait "$pid" 2>/dev/null
pid=""
printf 'line\nkeys 3\nfkey 1\nkeys mm+\nline none.3d\nkeys \\e\n' >"$undo/whole.txt"
(cd "$undo" && "$bin" --headless --script whole.txt --dump whole.json >/dev/null 2>&1)
printf 'line\ndump back.json\n' >"$undo/back.txt"
(cd "$undo" && "$bin" --headless --script back.txt --recovery-dir "$copies" --recover >/dev/null 2>&1)
points_of() { jq -c '[.PointCount, .PointX, .PointY, .PointZ, .MainFileName]' "$1" 2>/dev/null; }
[[ -s "$undo/back.json" && "$(points_of "$undo/back.json")" == "$(points_of "$undo/whole.json")" ]] ||
  fail "a kill in the wait of a failed load did not leave the work from before the load"
rm -rf "$copies"

# ---- A named pipe as the model: refused at once, and the window closes as always ----
piped=$work/piped
mkdir -p "$piped"
mkfifo "$piped/pipe.3d"
start_window "$piped" --mute pipe.3d
sleep 1
xdotool key Return  # past the splash: the demonstration's load of the pipe fails at once
sleep 2
xdotool key x  # its "press a key"
sleep 1
t0=$(date +%s%N)
kill -TERM "$pid"
wait_exit "$pid" 5 || fail "with a named pipe as the model the window did not close within 5 s"
pid=""
ms=$((($(date +%s%N) - t0) / 1000000))
((ms <= 500)) || fail "with a named pipe as the model the window closed $ms ms after the request, expected at most 500"
grep -q 'cannot open pipe.3d: it is not a regular file' "$piped/err.log" ||
  fail "a named pipe as the model was not refused as \"not a regular file\""

# ---- Sound and scale: the libraries stay quiet, a scale too large is cut to fit ----
quiet=$work/quiet
mkdir -p "$quiet"
cp "$model_src" "$quiet/$model"
printf 'line\nkeys 1\n' >"$quiet/quit.txt"
(cd "$quiet" && exec "$bin" --scale 16 --script quit.txt "$model" >out.log 2>err.log) &
pid=$!
if ! wait_exit "$pid" 60; then
  pid=""
  abort "$quiet" "the program did not end within 60 s of its script"
fi
pid=""
[[ $status -eq 0 ]] || abort "$quiet" "the run ended with status $status, expected 0"
grep -q 'scale 16 does not fit the desktop.*using 2' "$quiet/err.log" ||
  fail "no warning that --scale 16 does not fit the 1280x1024 desktop"
if grep -v '^orbitaliscope: ' "$quiet/err.log" | grep -q .; then
  fail "lines that are not the program's own reached the terminal:"
  grep -v '^orbitaliscope: ' "$quiet/err.log" | head -n 5 >&2
fi
sound_lines=$(grep -c 'sound' "$quiet/err.log")
((sound_lines <= 1)) || fail "the missing sound device was reported $sound_lines times"

# ---- Reading the standard input keeps the window live ----
# The empty model name makes start-up read the model from the standard input:
# here a pipe held open with nothing in it, so the program waits there.
reading=$work/reading
mkdir -p "$reading"
mkfifo "$reading/input"
exec 3<>"$reading/input"
printf 'line\n' >"$reading/splash.txt"
window_input=$reading/input start_window "$reading" --mute --script splash.txt --dump reading.json ""
sleep 4  # past the splash: the program waits for its input
xdotool key F12
for ((i = 0; i < 50; ++i)); do
  [[ -s "$reading/orbitaliscope-0000.png" ]] && break
  sleep 0.1
done
[[ -s "$reading/orbitaliscope-0000.png" ]] || fail "F12 wrote no screenshot while the program read its standard input"
kill -TERM "$pid"
if ! wait_exit "$pid" 10; then
  pid=""
  exec 3>&-
  abort "$reading" "the program did not end on a quit request while it read its standard input"
fi
pid=""
exec 3>&-
[[ $status -eq 0 ]] || fail "a quit request while reading the standard input ended with status $status, expected 0"
# It was still in the load: the 40-column screen of the loader, nothing loaded.
[[ "$(jq -r '.screen.mode, .PointCount' "$reading/reading.json" 2>/dev/null | tr '\n' ' ')" == "text40 1 " ]] ||
  fail "the program was not reading its standard input when it was asked to quit"

# Standard input at its end: both start-up loads say so and wait for a key; the program goes on.
ended=$work/ended
mkdir -p "$ended"
printf 'line\nkeys x\nkeys x\nkeys 1\n' >"$ended/keys.txt"
(cd "$ended" && exec "$bin" --mute --script keys.txt --dump ended.json "" </dev/null >out.log 2>err.log) &
pid=$!
if ! wait_exit "$pid" 30; then
  pid=""
  abort "$ended" "the program did not end within 30 s with its standard input at its end"
fi
pid=""
[[ $status -eq 0 ]] || fail "with its standard input at its end the program ended with status $status, expected 0"
[[ "$(jq -r '.PointCount, .LastKey' "$ended/ended.json" 2>/dev/null | tr '\n' ' ')" == "1 49 " ]] ||
  fail "with its standard input at its end the program did not go on to its main loop with an empty model"

# ---- Closing the window while a dropped model is read: the child is killed, the work kept ----
# A script drops a model (xdotool cannot drop) after "3" made unsaved work: a damaged PLY
# whose read hangs, so the quit request surely comes while the importer's child runs.
dropping=$work/dropping
mkdir -p "$dropping"
cp "$model_src" "$dropping/$model"
cp "$root/tests/fixtures/damaged/broken_element.ply" "$dropping/hang.ply"
# The drop over unsaved work asks first: y.
printf 'line\nkeys 3\ndump before.json\ndrop hang.ply\nkeys y\n' >"$dropping/drop.txt"
rm -rf "$copies"
start_window "$dropping" --mute --script drop.txt --dump dropped.json "$model"
child=""
for ((i = 0; i < 600; ++i)); do
  child=$(pgrep -P "$pid" | head -n 1)
  [[ -n "$child" ]] && break
  sleep 0.05
done
if [[ -z "$child" ]]; then
  fail "no importer child appeared within 30 s of the drop"
  kill -TERM "$pid"
  wait_exit "$pid" 10 || true
else
  t0=$(date +%s%N)
  kill -TERM "$pid"
  for ((i = 0; i < 500; ++i)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  t1=$(date +%s%N)
  ms=$(((t1 - t0) / 1000000))
  if kill -0 "$pid" 2>/dev/null; then
    fail "the program did not end within 5 s of a quit request during an import"
    kill -9 "$pid"
  fi
  wait "$pid"
  status=$?
  ((ms <= 500)) || fail "the program ended $ms ms after a quit request during an import, expected at most 500"
  [[ $status -eq 0 ]] || fail "a quit request during an import ended the program with status $status, expected 0"
  kill -0 "$child" 2>/dev/null && fail "the importer child $child outlived the program"
fi
pid=""
points() { jq -c '[.PointCount, .PointX, .PointY, .PointZ, .MainFileName]' "$1"; }
[[ -s "$dropping/before.json" && "$(points "$dropping/dropped.json")" == "$(points "$dropping/before.json")" ]] ||
  fail "the model at the quit during the import is not the one before the drop"
n=$(ls "$copies" 2>/dev/null | grep -c '^unsaved-.*\.work$')
if [[ $n -ne 1 ]]; then
  fail "a quit during an import left $n copies of unsaved work, expected 1"
else
  printf 'line\nidle 1\n' >"$dropping/look.txt"
  (cd "$dropping" && "$bin" --headless --recover --recovery-dir "$copies" --script look.txt --dump recovered.json \
    >recover.log 2>&1)
  model_points() { jq -c '(.PointCount - 1) as $n | [$n, .PointX[:$n], .PointY[:$n], .PointZ[:$n]]' "$1" 2>/dev/null; }
  [[ -n "$(model_points "$dropping/before.json")" &&
    "$(model_points "$dropping/recovered.json")" == "$(model_points "$dropping/before.json")" ]] ||
    fail "the copy of unsaved work left by a quit during an import is not the model from before the drop"
fi

if ((failures > 0)); then
  echo "window test: $failures check(s) failed" >&2
  exit 1
fi
echo "window test: passed"
