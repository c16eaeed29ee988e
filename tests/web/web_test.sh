#!/usr/bin/env bash
# The page in headless Chromium against the native program headless: the same
# scripts must end with the same state dump and the same screen (page_test.mjs),
# and models of other programs opened in the page as the native convert writes
# them (import_test.mjs).
# It builds the page first (scripts/web, which installs Emscripten and Chromium
# when they are missing), then, while it tests the page, tries two builds at once
# of the import library (import_lib_test.sh).
#
# usage: web_test.sh PATH/TO/orbitaliscope
set -euo pipefail
if [[ $# -ne 1 ]]; then
  echo "usage: $0 PATH/TO/orbitaliscope" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$(realpath "$1")
[[ -x "$bin" ]] || { echo "FAIL: $bin is not an executable" >&2; exit 1; }

status=0
bash "$root/scripts/web" --with-browser
for tool in node python3 chromium; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done
# Two builds of the import library at once, in a cache of their own, while the page is tested
# (everything they need is installed by now); said at the end.
lib_log=$(mktemp)
trap 'rm -f "$lib_log"' EXIT
ORB_JOBS="${ORB_JOBS:-4}" timeout 1500 bash "$here/import_lib_test.sh" >"$lib_log" 2>&1 &
lib=$!
timeout 600 node "$here/page_test.mjs" "$bin" "$root/build/web" "$(command -v chromium)" || status=1
# Models of other programs through the page's importer, against the native convert.
timeout 600 node "$here/import_test.mjs" "$bin" "$root/build/web" "$(command -v chromium)" || status=1
wait "$lib" || status=1
cat "$lib_log"
exit $status
