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

# The bombs as the child would send them: triangles (1 2 3) and (2 1 4), flat,
# on one edge, 64 of each; and one triangle 256 times.
le16() { words "$1"; }
four_vertices() {
  le32 4
  zero32 && zero32 && zero32
  printf '\000\000\000\100' && zero32 && zero32
  one32 && one32 && zero32
  one32 && printf '\000\000\200\277' && zero32
}
{
  printf 'ORB\001\000\000'
  le32 0 && le32 0 && le32 0 && le32 0 && le32 0 && le32 0
  le32 1
  le32 5 && printf 'pairs'
  four_vertices
  le32 128
  k=0
  while [ $k -lt 64 ]; do
    printf '\003' && le32 0 && le32 1 && le32 2
    printf '\003' && le32 1 && le32 0 && le32 3
    k=$((k + 1))
  done
} >"$corpus/import_reply/pairs_on_one_edge.bin"
{
  printf 'ORB\001\000\000'
  le32 0 && le32 0 && le32 0 && le32 0 && le32 0 && le32 0
  le32 1
  le32 6 && printf 'copies'
  four_vertices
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
