#!/bin/sh
# Writes the seed corpus of the fuzz targets into corpus/ beside this script.
set -eu
corpus=$(cd "$(dirname "$0")" && pwd)/corpus
mkdir -p "$corpus/main_file" "$corpus/objects_file" "$corpus/script"

# The arguments as little-endian 16-bit words (each byte an octal escape of the format).
# shellcheck disable=SC2059
words() {
  for v in "$@"; do
    v=$((v & 65535))
    printf "\\$(printf %03o $((v & 255)))\\$(printf %03o $((v >> 8)))"
  done
}

# Main files: a count, then x, y, z of each point.
words 0 >"$corpus/main_file/empty.3d"
words 5 100 100 0 200 100 0 200 200 0 100 200 0 150 150 -50 >"$corpus/main_file/five_points.3d"
words -1 >"$corpus/main_file/negative_count.3d"
words 3 100 100 0 >"$corpus/main_file/short.3d"
words 1 100 100 0 7 7 7 >"$corpus/main_file/trailing.3d"

# Objects files: PointCount, object count, the starts, x y z axis of each
# object, then the points.  Eight points in two objects: 72 bytes.
{
  words 9 2
  words 1 5
  words 150 150 0 3 400 300 20 1
  words 100 100 0 200 100 0 200 200 0 100 200 0
  words 350 250 20 450 250 20 450 350 20 350 350 20
} >"$corpus/objects_file/two_objects.obj"
words 1 0 >"$corpus/objects_file/empty.obj"
words 2 1 1 5 5 5 0 1 2 3 9 9 >"$corpus/objects_file/trailing.obj"

cat >"$corpus/script/session.txt" <<'SCRIPT'
# a short session
keys kjim\e
line 12
fkey 1
mouse move 10 -5
mouse buttons 1
mouse at 320 240
mouse buttons 0
idle 3
keys \x41\s\\az\b\n
dump state.json
screenshot shot.png
SCRIPT
printf 'keys ok\nkeys \\q\n' >"$corpus/script/bad_escape.txt"
printf 'keys k\nundo\nkeys 0\nredo\n' >"$corpus/script/undo_redo.txt"

# Import replies: "ORB" 1, the kind (0 a model, 1 an error), then for a model the
# axes flag, three 64-bit counts, the meshes: name, vertices (three floats
# each), faces (the corner count, then 32-bit corners).
mkdir -p "$corpus/import_reply"
le32() { words $(($1 & 65535)) $(($1 >> 16)); }
zero32() { printf '\000\000\000\000'; }
one32() { printf '\000\000\200\077'; }
{
  printf 'ORB\001\000\000'
  le32 2 && le32 0 && le32 0 && le32 0 && le32 0 && le32 0
  le32 1
  le32 4 && printf 'quad'
  le32 4
  zero32 && zero32 && zero32
  one32 && zero32 && zero32
  one32 && one32 && zero32
  zero32 && one32 && zero32
  le32 2
  printf '\003' && le32 0 && le32 1 && le32 2
  printf '\004' && le32 0 && le32 1 && le32 2 && le32 3
} >"$corpus/import_reply/quad.bin"
{
  printf 'ORB\001\001'
  le32 18 && printf 'unexpected token x'
} >"$corpus/import_reply/error.bin"
# A mesh name with a C1 control (U+009B, a terminal's CSI): refused by the reader.
{
  printf 'ORB\001\000\000'
  le32 0 && le32 0 && le32 0 && le32 0 && le32 0 && le32 0
  le32 1
  le32 4 && printf 'q\302\2332'
  le32 3
  zero32 && zero32 && zero32
  one32 && zero32 && zero32
  zero32 && one32 && zero32
  le32 1
  printf '\003' && le32 0 && le32 1 && le32 2
} >"$corpus/import_reply/c1_name.bin"

# Model files for the import: a glTF whose 17 nodes each name the next twice,
# the last one mesh of one triangle (131,072 copies once expanded).
mkdir -p "$corpus/models"
{
  printf '{"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":['
  i=0
  while [ $i -lt 17 ]; do
    printf '{"children":[%d,%d]},' $((i + 1)) $((i + 1))
    i=$((i + 1))
  done
  printf '{"mesh":0}],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],'
  printf '"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],'
  printf '"bufferViews":[{"buffer":0,"byteLength":36}],"buffers":[{"byteLength":36,'
  printf '"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}]}\n'
} >"$corpus/models/instances.gltf"

# A COLLADA polygon of 2,000 corners that 12 nodes place 4,096 times (8 million corners in 4,096
# faces), and an OBJ of 2,000 triangles on one edge (the careful simplifier's worst shape).
{
  printf '<?xml version="1.0"?><COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">'
  printf '<library_geometries><geometry id="g"><mesh><source id="p"><float_array id="pa" count="6000">'
  awk 'BEGIN { for (k = 0; k < 2000; k++) printf "%.4f %.4f 0 ", cos(6.2831853 * k / 2000), sin(6.2831853 * k / 2000) }'
  printf '</float_array><technique_common><accessor source="#pa" count="2000" stride="3"><param name="X" type="float"/>'
  printf '<param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>'
  printf '<vertices id="v"><input semantic="POSITION" source="#p"/></vertices><polylist count="1">'
  printf '<input semantic="VERTEX" source="#v" offset="0"/><vcount>2000</vcount><p>'
  awk 'BEGIN { for (k = 0; k < 2000; k++) printf "%d ", k }'
  printf '</p></polylist></mesh></geometry></library_geometries><library_nodes><node id="n0"><instance_geometry url="#g"/></node>'
  i=1
  while [ $i -le 12 ]; do
    printf '<node id="n%d"><instance_node url="#n%d"/><instance_node url="#n%d"/></node>' $i $((i - 1)) $((i - 1))
    i=$((i + 1))
  done
  printf '</library_nodes><library_visual_scenes><visual_scene id="s"><node id="root"><instance_node url="#n12"/></node>'
  printf '</visual_scene></library_visual_scenes><scene><instance_visual_scene url="#s"/></scene></COLLADA>\n'
} >"$corpus/models/corners.dae"
awk 'BEGIN { print "v 0 0 0"; print "v 0 0 1"
  for (k = 0; k < 2000; k++) printf "v %.4f %.4f 0.5\n", cos(6.2831853 * k / 2000), sin(6.2831853 * k / 2000)
  for (k = 0; k < 2000; k++) printf "f 1 2 %d\n", k + 3 }' >"$corpus/models/edge.obj"

# Copies of unsaved work are written by the program itself; with ORB_EXE naming it, a copy of the
# demonstration model turned, and one of it with the polar form and a terrain past the model.
if [ -n "${ORB_EXE:-}" ]; then
  mkdir -p "$corpus/work_file"
  work=$(mktemp -d)
  cp "$corpus/../../../assets/pice.3d" "$work/"
  for seed in turned:'keys 0' terrain:'keys 74c\nline 3'; do
    name=${seed%%:*}
    printf 'line\n%b\n' "${seed#*:}" >"$work/session.txt"
    rm -rf "$work/state"
    (cd "$work" && "$ORB_EXE" --headless --script session.txt --recovery-dir state >/dev/null 2>&1 || true)
    cp "$work"/state/unsaved-*.work "$corpus/work_file/$name.work"
  done
  head -c 2000 "$corpus/work_file/turned.work" >"$corpus/work_file/cut.work"
  rm -rf "$work"
fi

# The bombs as the child would send them: triangles (1 2 3) and (2 1 4), flat,
# on one edge, 64 of each; and one triangle 256 times.
le16() { words "$1"; }
# A reply of one mesh called $1, with four vertices.
mesh_of_four() {
  printf 'ORB\001\000\000'
  le32 0 && le32 0 && le32 0 && le32 0 && le32 0 && le32 0
  le32 1
  le32 ${#1} && printf '%s' "$1"
  le32 4
  zero32 && zero32 && zero32
  printf '\000\000\000\100' && zero32 && zero32
  one32 && one32 && zero32
  one32 && printf '\000\000\200\277' && zero32
}
{
  mesh_of_four pairs
  le32 128
  k=0
  while [ $k -lt 64 ]; do
    printf '\003' && le32 0 && le32 1 && le32 2
    printf '\003' && le32 1 && le32 0 && le32 3
    k=$((k + 1))
  done
} >"$corpus/import_reply/pairs_on_one_edge.bin"
{
  mesh_of_four copies
  le32 256
  k=0
  while [ $k -lt 256 ]; do
    printf '\003' && le32 0 && le32 1 && le32 2
    k=$((k + 1))
  done
} >"$corpus/import_reply/copies.bin"
# What the child sends once it converted such a model for the store (kind 2):
# ten 64-bit counts (the read's split, lines, points, meshes, faces; the
# store's faces before, quads kept, pairs, single triangles, left out), the
# simplified flag, the error, the objects: name, axle, points (16-bit x y z).
{
  printf 'ORB\001\002'
  for v in 0 0 0 1 256 256 0 0 1 0; do le32 "$v" && le32 0; done
  printf '\001'
  le32 0
  le32 1
  le32 5 && printf 'model'
  le16 320 && le16 240 && le16 12
  le32 4
  le16 171 && le16 240 && le16 12
  le16 469 && le16 240 && le16 12
  le16 320 && le16 91 && le16 12
  le16 320 && le16 91 && le16 12
} >"$corpus/import_reply/store.bin"
