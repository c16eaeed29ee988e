#!/usr/bin/env bash
# Draws the README's pictures with the program: one turn of the demonstration model, the
# main screen as the package's
# screenshot shows it, and two of Debian's assimp test models converted, then
# shown headless, turned a little about a vertical axle.
# usage: scripts/make_pictures.sh PATH/TO/orbitaliscope [MODELS_FOLDER]
set -euo pipefail
bin=$(realpath "${1:?usage: make_pictures.sh PATH/TO/orbitaliscope [MODELS_FOLDER]}")
models=${2:-/usr/share/assimp/models}
docs=$(cd "$(dirname "${BASH_SOURCE[0]}")/../assets/pictures" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Past the splash screen, an axle parallel to y through the model's centre, four
# steps of 0.1 radians, the menu bar drawn again over the typed axle, then quit.
printf 'line\nkeys 5\nline 320 0 12\nkeys 0000w1\n' >"$work/session.txt"
for model in OBJ/spider.obj Collada/duck.dae; do
  name=$(basename "${model%.*}")
  (cd "$work" && "$bin" convert "$models/$model" "$name.3d" &&
    "$bin" --headless --mute --script session.txt --screenshot "$docs/$name.png" "$name.3d")
done
(cd "$work" && "$bin" --headless --mute --script "$docs/../../packaging/screenshot_session.txt" \
  --screenshot "$docs/main-screen.png")
# The README's top: one turn of the demonstration model.
"$bin" turntable --force --size 320x240 "$docs/../pice.3d" "$docs/turntable.gif"
