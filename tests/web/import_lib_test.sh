#!/usr/bin/env bash
# Two builds of the page's import library at once, into an empty cache of their own: the
# second, started while the first is building, must wait for it, and both must end well
# and name the same complete folder, with nothing of the build left beside it.
#
# usage: import_lib_test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cache=$(mktemp -d)
trap 'rm -rf "$cache"' EXIT
export ORB_WASM_CACHE="$cache"
# A cold build: all the cores make it short.
export ORB_JOBS="${ORB_JOBS:-$(nproc)}"
status=0
fail() { echo "FAIL import library: $*"; status=1; }

timeout 1200 bash "$root/scripts/web-import-lib" >"$cache/a.out" 2>"$cache/a.err" &
a=$!
# The second starts once the first is building.
for _ in $(seq 1 6000); do
  compgen -G "$cache/work-*/src/*" >/dev/null && break
  kill -0 "$a" 2>/dev/null || break
  sleep 0.1
done
compgen -G "$cache/work-*/src/*" >/dev/null || fail "the first build never began"
timeout 1200 bash "$root/scripts/web-import-lib" >"$cache/b.out" 2>"$cache/b.err" &
b=$!
wait "$a" || fail "the first build ended with $?: $(tail -n 5 "$cache/a.err")"
wait "$b" || fail "the second build ended with $?: $(tail -n 5 "$cache/b.err")"

grep -q '^Waiting for another build' "$cache/b.err" || fail "the second build did not wait for the first"
grep -q '^Building assimp' "$cache/b.err" && fail "the second build built the library again"
out_a=$(tail -n 1 "$cache/a.out")
out_b=$(tail -n 1 "$cache/b.out")
[ "$out_a" = "$out_b" ] || fail "the builds name different folders: $out_a and $out_b"
case "$out_a" in "$cache"/*) ;; *) fail "the folder $out_a is not in the cache" ;; esac
for f in done versions.txt include/assimp/Importer.hpp include/zlib.h include/minizip/unzip.h \
  lib/libassimp.a lib/libdraco.a lib/libmeshoptimizer.a lib/libminizip.a lib/libz.a; do
  [ -s "$out_a/$f" ] || [ "$f" = done -a -f "$out_a/$f" ] || fail "the folder has no $f"
done
left=$(find "$cache" -mindepth 1 -maxdepth 1 -not -name '*.lock' -not -name '[ab].*' -not -path "$out_a")
[ -z "$left" ] || fail "left beside the folder: $left"
if grep -rqF "$cache/new-" "$out_a/lib"; then fail "the folder's files name the folder it was built in"; fi
[ "$status" = 0 ] && echo "PASS import library: two builds at once, one waits for the other; the folder is complete"
exit $status
