#!/usr/bin/env bash
# The README stays short and every link of it and of docs/ leads somewhere: a file of the
# clone and, for a link with #, a heading of that file. Its pictures are the program's own:
# the main screen the build draws for the package, and the turn the program draws.
# usage: check_readme.sh SOURCE_DIR BUILT_MAIN_SCREEN_PNG PROGRAM
set -euo pipefail
root=${1:?usage: check_readme.sh SOURCE_DIR BUILT_MAIN_SCREEN_PNG PROGRAM}
built=${2:?usage: check_readme.sh SOURCE_DIR BUILT_MAIN_SCREEN_PNG PROGRAM}
program=${3:?usage: check_readme.sh SOURCE_DIR BUILT_MAIN_SCREEN_PNG PROGRAM}
python3 - "$root" <<'PY'
import glob, os, re, sys
root = sys.argv[1]
failures = []
readme = os.path.join(root, "README.md")
lines = open(readme, encoding="utf-8").read().count("\n")
if lines > 250:
    failures.append(f"README.md has {lines} lines, more than 250")

def slug(heading):
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")

def anchors(path):
    text = open(path, encoding="utf-8").read()
    text = re.sub(r"^(    |\t).*$", "", text, flags=re.M)  # code blocks hold no headings
    return {slug(h) for h in re.findall(r"^#+ (.*)$", text, flags=re.M)}

docs = sorted(glob.glob(os.path.join(root, "docs", "*.md")))
linked = set()
for path in [readme] + docs:
    text = open(path, encoding="utf-8").read()
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"[a-z]+:", target):
            continue
        file, _, anchor = target.partition("#")
        dest = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
        where = os.path.relpath(path, root)
        if not os.path.exists(dest):
            failures.append(f"{where}: the link {target} leads to no file")
            continue
        linked.add(os.path.normpath(dest))
        if anchor and dest.endswith(".md") and anchor not in anchors(dest):
            failures.append(f"{where}: the link {target} leads to no heading of {os.path.relpath(dest, root)}")
for path in docs:
    if os.path.normpath(path) not in linked:
        failures.append(f"{os.path.relpath(path, root)} is linked from nowhere")
for f in failures:
    print("FAIL:", f, file=sys.stderr)
sys.exit(1 if failures else 0)
PY
cmp -s "$root/assets/pictures/main-screen.png" "$built" || {
  echo "FAIL: assets/pictures/main-screen.png is not the main screen the program draws (scripts/make_pictures.sh draws it)" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
timeout 60 "$program" turntable --size 320x240 "$root/assets/pice.3d" "$work/turn.gif"
cmp -s "$root/assets/pictures/turntable.gif" "$work/turn.gif" || {
  echo "FAIL: assets/pictures/turntable.gif is not the turn the program draws (scripts/make_pictures.sh draws it)" >&2
  exit 1
}
