#!/usr/bin/env bash
# orbitaliscope thumbnail beside f3d on Debian's test models, as the programs a
# file manager runs: the fastest of N runs of each (wall time, process start
# included), at 256 x 256, and their ratio.  Not part of CI: it needs f3d
# (apt-get install f3d) and Xvfb, which f3d's offscreen rendering draws into.
#
#   bench/thumbnail_f3d.sh PROGRAM [RUNS]
set -euo pipefail
program=${1:?usage: thumbnail_f3d.sh PROGRAM [RUNS]}
runs=${2:-10}
models=${ORB_ASSIMP_MODELS:-/usr/share/assimp/models}
command -v f3d >/dev/null || { echo "f3d is not installed" >&2; exit 1; }
work=$(mktemp -d)
xvfb=
cleanup() {
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
if [[ -z "${DISPLAY:-}" ]]; then
  Xvfb :93 -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:93
  sleep 1
fi

# The fastest of the runs that succeed, in ms (f3d now and then crashes on leaving).
fastest() {
  local best=
  for ((i = 0; i < runs; i++)); do
    local t0 t1
    t0=$(date +%s%N)
    if ! "$@" >/dev/null 2>&1; then
      echo "failed, not counted: $*" >&2
      continue
    fi
    t1=$(date +%s%N)
    local us=$(((t1 - t0) / 1000))
    [[ -z "$best" || $us -lt $best ]] && best=$us
  done
  [[ -n "$best" ]] || return 1
  printf '%d.%01d' $((best / 1000)) $((best % 1000 / 100))
}

# f3d's build in Debian crashes on the spider's OBJ (its material's texture): its binary STL.
printf '| model | orbitaliscope ms | f3d ms | ratio |\n|---|---|---|---|\n'
for model in STL/Spider_binary.stl Collada/duck.dae OBJ/WusonOBJ.obj \
  glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb 3DS/fels.3ds; do
  ours=$(fastest "$program" thumbnail --size 256 "$models/$model" "$work/ours.png")
  theirs=$(fastest f3d --output "$work/f3d.png" --resolution 256,256 "$models/$model")
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.3f", a / b }')
  printf '| %s | %s | %s | %s |\n' "$(basename "$model")" "$ours" "$theirs" "$ratio"
done
