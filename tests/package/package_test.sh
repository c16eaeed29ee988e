#!/usr/bin/env bash
# The Debian package: built with scripts/package (or the one given), unpacked
# into a scratch folder, its files checked, its desktop entry validated, and the
# unpacked program run headless in a home folder of its own and as a converter.
#
# usage: package_test.sh [PACKAGE.deb]
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
for tool in dpkg-deb desktop-file-validate groff jq cmp xmllint update-mime-database update-desktop-database \
  xdg-mime mimetype gio lintian appstreamcli git; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is not installed" >&2
    exit 1
  fi
done

if [[ $# -ge 1 ]]; then
  deb=$(realpath "$1")
else
  deb=$(bash "$root/scripts/package") || { echo "FAIL: scripts/package failed" >&2; exit 1; }
fi
[[ -f "$deb" ]] || { echo "FAIL: no package at $deb" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# ---- The package and its files ----
# Its size as docs/install.md gives it ("about N KiB"), to 5 %.
readme_kib=$(grep -o 'The package (about [0-9]* KiB' "$root/docs/install.md" | grep -o '[0-9]*')
deb_kib=$(($(stat -c %s "$deb") / 1024))
if [[ -z "$readme_kib" ]]; then
  fail "docs/install.md does not give the package's size"
elif ((deb_kib * 100 < readme_kib * 95 || deb_kib * 100 > readme_kib * 105)); then
  fail "the package is $deb_kib KiB, docs/install.md says about $readme_kib KiB"
fi
[[ "$(dpkg-deb -f "$deb" Package)" == orbitaliscope ]] || fail "the package is not named orbitaliscope"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libassimp libmeshoptimizer libsdl2 libpng libgif libcairo; do
  [[ "$depends" == *"$lib"* ]] || fail "the package does not depend on $lib: $depends"
done

unpacked=$work/root
dpkg-deb -x "$deb" "$unpacked" || { echo "FAIL: dpkg-deb -x failed" >&2; exit 1; }
bin=$unpacked/usr/bin/orbitaliscope
share=$unpacked/usr/share
desktop=$share/applications/orbitaliscope.desktop
[[ -x "$bin" ]] || fail "no program at usr/bin/orbitaliscope"
cmp -s "$share/orbitaliscope/pice.3d" "$root/assets/pice.3d" || fail "usr/share/orbitaliscope/pice.3d is not the demonstration model"
for size in 48 128; do
  icon=$share/icons/hicolor/${size}x${size}/apps/orbitaliscope.png
  if [[ ! -f "$icon" ]]; then
    fail "no icon of $size pixels"
    continue
  fi
  # The signature, then the IHDR chunk: width and height, colour type 6 (RGBA).
  header=$(head -c 26 "$icon" | od -An -tx1 | tr -d ' \n')
  expected=$(printf '89504e470d0a1a0a0000000d49484452%08x%08x0806' "$size" "$size")
  [[ "$header" == "$expected" ]] || fail "the $size-pixel icon is not a ${size}x${size} RGBA PNG"
done
man_page=$share/man/man1/orbitaliscope.1.gz
if [[ -f "$man_page" ]]; then
  warnings=$(gzip -dc "$man_page" | groff -man -Tutf8 -ww -z 2>&1)
  [[ -z "$warnings" ]] || fail "the manual page does not format cleanly: $warnings"
else
  fail "no manual page at usr/share/man/man1/orbitaliscope.1.gz"
fi

# ---- The desktop entry ----
if [[ -f "$desktop" ]]; then
  if ! out=$(desktop-file-validate "$desktop" 2>&1); then
    fail "desktop-file-validate refused the entry: $out"
  elif [[ -n "$out" ]]; then
    fail "desktop-file-validate: $out"
  fi
  grep -qx 'Exec=orbitaliscope --home %f' "$desktop" || fail "the desktop entry does not start orbitaliscope --home %f"
  desktop_types=$(sed -n 's/^MimeType=//p' "$desktop")
  for type in model/x-orbitaliscope model/obj model/stl model/gltf-binary model/gltf+json model/vnd.collada+xml \
    model/x-ply model/x-off model/3mf image/x-3ds model/x-fbx; do
    [[ ";$desktop_types" == *";$type;"* ]] || fail "the desktop entry does not declare $type: $desktop_types"
  done
  grep -qx 'Icon=orbitaliscope' "$desktop" || fail "the desktop entry does not name the icon"
else
  fail "no desktop entry at usr/share/applications/orbitaliscope.desktop"
fi

# ---- File types, as the package's triggers leave them in a scratch data folder:
# the shared MIME database with the package's description, the desktop entries' cache ----
models=/usr/share/assimp/models
mime_xml=$share/mime/packages/orbitaliscope.xml
if [[ -f "$mime_xml" && -f "$desktop" ]]; then
  out=$(xmllint --noout "$mime_xml" 2>&1) || fail "xmllint refused the type description: $out"
  data=$work/data
  mkdir -p "$data/mime/packages" "$data/applications"
  cp /usr/share/mime/packages/freedesktop.org.xml "$mime_xml" "$data/mime/packages/"
  cp "$desktop" "$data/applications/"
  out=$(update-mime-database "$data/mime" 2>&1) || fail "update-mime-database failed: $out"
  out=$(update-desktop-database "$data/applications" 2>&1) || fail "update-desktop-database failed: $out"
  # Only the scratch folder; the program on the PATH, as GIO wants for an application.
  scratch() { env XDG_DATA_HOME="$work/no-data" XDG_DATA_DIRS="$data" PATH="$unpacked/usr/bin:$PATH" "$@"; }
  printf '\x00\x00' >"$work/empty.3d"
  cp "$root/assets/pice.3d" "$work/pice.3d"
  for entry in "$work/empty.3d model/x-orbitaliscope" "$work/pice.3d model/x-orbitaliscope" \
    "$models/OBJ/spider.obj model/obj" "$models/STL/Spider_ascii.stl model/stl" \
    "$models/STL/Spider_binary.stl model/stl" "$models/3MF/box.3mf model/3mf" "$models/3DS/fels.3ds image/x-3ds" \
    "$models/FBX/box.fbx model/x-fbx" "$models/FBX/boxWithCompressedCTypeArray.FBX model/x-fbx"; do
    model=${entry% *}
    type=${entry##* }
    name=$(basename "$model")
    # xdg-mime outside GNOME and KDE reads the database with File::MimeInfo, in GNOME through GIO.
    by_xdg=$(scratch env XDG_CURRENT_DESKTOP= xdg-mime query filetype "$model" 2>&1)
    by_gio=$(scratch gio info -a standard::content-type "$model" 2>&1 | sed -n 's/^ *standard::content-type: //p')
    by_gnome=$(scratch env XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$model" 2>&1)
    [[ "$by_xdg" == "$type" ]] || fail "xdg-mime names $name $by_xdg, not $type"
    [[ "$by_gio" == "$type" ]] || fail "gio info names $name ${by_gio:-nothing}, not $type"
    [[ "$by_gnome" == "$type" ]] || fail "xdg-mime in GNOME names $name $by_gnome, not $type"
  done
  for type in $(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' '); do
    scratch gio mime "$type" 2>&1 | grep -qx $'\torbitaliscope.desktop' ||
      fail "gio mime $type does not list orbitaliscope.desktop among its applications"
  done
else
  fail "no type description at usr/share/mime/packages/orbitaliscope.xml"
fi

# ---- The thumbnailer, run as a file manager runs it ----
thumbnailer=$share/thumbnailers/orbitaliscope.thumbnailer
ascii_stl=/usr/share/assimp/models/STL/Spider_ascii.stl
if [[ -f "$thumbnailer" ]]; then
  thumb_types=$(sed -n 's/^MimeType=//p' "$thumbnailer")
  [[ "$thumb_types" == "$desktop_types" ]] || fail "the thumbnailer's types are not the desktop entry's: $thumb_types"
  exec_line=$(sed -n 's/^Exec=//p' "$thumbnailer")
  for size in 128 256 512; do
    for model in "$work/pice.3d" "$ascii_stl"; do
      png="$work/thumb $size.png"
      rm -f "$png"
      line=${exec_line//%i/\'$model\'}
      line=${line//%o/\'$png\'}
      line=${line//%s/$size}
      (cd "$work" && PATH="$unpacked/usr/bin:$PATH" sh -c "$line" >/dev/null 2>"$work/thumb.err") ||
        fail "the thumbnailer failed on $(basename "$model") at $size: $(cat "$work/thumb.err")"
      header=$(head -c 24 "$png" 2>/dev/null | od -An -tx1 | tr -d ' \n')
      expected=$(printf '89504e470d0a1a0a0000000d49484452%08x%08x' "$size" "$size")
      [[ "$header" == "$expected" ]] || fail "the thumbnail of $(basename "$model") is not a ${size}x${size} PNG"
    done
  done
else
  fail "no thumbnailer at usr/share/thumbnailers/orbitaliscope.thumbnailer"
fi

# ---- The unpacked program, headless, in a home folder of its own ----
run=$work/run
mkdir -p "$run"
printf 'line\nkeys kj1\n' >"$run/session.txt"
version=$(dpkg-deb -f "$deb" Version)
[[ "$("$bin" --version)" == "orbitaliscope $version" ]] || fail "--version does not say $version"
(cd "$run" && env -u XDG_DATA_HOME HOME="$work/home" "$bin" --home --headless --script session.txt \
  --dump state.json --screenshot screen.png >out.log 2>err.log)
status=$?
[[ $status -eq 0 ]] || fail "the headless run ended with status $status: $(cat "$run/err.log")"
folder=$work/home/.local/share/orbitaliscope
cmp -s "$folder/pice.3d" "$root/assets/pice.3d" || fail "--home did not copy the demonstration model into $folder"
points=$(od -An -tu2 -N2 "$root/assets/pice.3d" | tr -d ' ')
[[ -s "$run/state.json" ]] && [[ "$(jq .PointCount "$run/state.json")" == "$((points + 1))" ]] ||
  fail "the program in its home folder did not load the demonstration model"
[[ -s "$run/screen.png" ]] || fail "the screenshot named on the command line was not written where the program started"
# A model of the user's own stays as it is at the next start.
printf '\x00\x00' >"$folder/pice.3d"
(cd "$run" && env XDG_DATA_HOME="$work/home/.local/share" "$bin" --home --headless --script session.txt \
  --dump again.json >out.log 2>err.log)
[[ "$(jq .PointCount "$run/again.json" 2>/dev/null)" == 1 ]] || fail "--home replaced the user's own pice.3d"

# ---- The first start in an empty folder, without --home ----
first=$work/first
mkdir -p "$first"
printf 'line\nfkey 1\nkeys +\\e1\n' >"$work/save.txt"
(cd "$first" && env -u XDG_DATA_HOME HOME="$work/nohome" "$bin" --headless --script "$work/save.txt" \
  --dump "$work/first.json" >"$work/first.out" 2>"$work/first.err")
status=$?
[[ $status -eq 0 ]] || fail "the first start in an empty folder ended with status $status: $(cat "$work/first.err")"
[[ "$(jq .PointCount "$work/first.json" 2>/dev/null)" == "$((points + 1))" ]] ||
  fail "the first start in an empty folder did not show the demonstration model"
grep -qx "orbitaliscope: no pice.3d in this folder: showing the demonstration model $share/orbitaliscope/pice.3d (a save writes pice.3d here)" \
  "$work/first.err" || fail "the first start did not say where the demonstration model came from: $(cat "$work/first.err")"
[[ "$(wc -l <"$work/first.err")" -eq 1 ]] || fail "the first start wrote more than one line on stderr: $(cat "$work/first.err")"
cmp -s "$first/pice.3d" "$root/assets/pice.3d" || fail "a save at the first start did not write pice.3d in the current folder"
cmp -s "$share/orbitaliscope/pice.3d" "$root/assets/pice.3d" || fail "the first start changed the installed demonstration model"

# The desktop entry's command with a model of another program, as a double-click gives it.
desktop_exec=$(sed -n 's/^Exec=//p' "$desktop")
line=${desktop_exec//%f/\'$ascii_stl\'}
(cd "$run" && PATH="$unpacked/usr/bin:$PATH" env HOME="$work/home" sh -c "$line --headless --script session.txt \
  --dump opened.json" >out.log 2>err.log)
status=$?
[[ $status -eq 0 ]] || fail "the desktop entry's command ended with status $status: $(cat "$run/err.log")"
[[ "$(jq -r .MainFileName "$run/opened.json" 2>/dev/null)" == Spider_ascii.3d ]] &&
  [[ "$(jq .PointCount "$run/opened.json")" -gt 1 ]] ||
  fail "the desktop entry's command did not open $ascii_stl as Spider_ascii.3d"

# ---- Debian's checker, and the metadata for software centres ----
readme=$root/docs/install.md
# The info tags that stay must be listed in docs/install.md with why (as `tag`).
listed() { grep -q "\`$1\`" "$readme" || fail "$2 $1 is not listed in docs/install.md"; }
lintian --no-cfg --info --fail-on error,warning "$deb" >"$work/lintian.out" 2>&1 ||
  fail "lintian found errors or warnings: $(grep -v 'running with root privileges' "$work/lintian.out")"
lintian_out=$(cat "$work/lintian.out")
for tag in $(sed -n 's/^I: orbitaliscope: \([a-z0-9-]*\).*/\1/p' <<<"$lintian_out" | sort -u); do
  listed "$tag" "the lintian info tag"
done
[[ -f "$share/doc/orbitaliscope/copyright" ]] &&
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$share/doc/orbitaliscope/copyright" &&
  grep -q 'console-setup' "$share/doc/orbitaliscope/copyright" ||
  fail "usr/share/doc/orbitaliscope/copyright is not a machine-readable copyright file naming the fonts' source"
metainfo=$share/metainfo/orbitaliscope.metainfo.xml
if [[ -f "$metainfo" ]]; then
  if ! out=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1); then
    fail "appstreamcli validate --pedantic refused the metadata: $out"
  fi
  for tag in $(sed -n 's/^[IP]: [^ ]* \([a-z0-9-]*\).*/\1/p' <<<"$out" | sort -u); do
    listed "$tag" "the AppStream issue"
  done
  [[ "$(xmllint --xpath 'string(//releases/release[1]/@version)' "$metainfo")" == "$version" ]] ||
    fail "the metadata's release is not the package's version $version"
  [[ "$(xmllint --xpath 'string(//launchable)' "$metainfo")" == orbitaliscope.desktop ]] ||
    fail "the metadata does not launch orbitaliscope.desktop"
  for type in $(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' '); do
    [[ "$(xmllint --xpath "count(//provides/mediatype[text()='$type'])" "$metainfo")" == 1 ]] ||
      fail "the metadata does not say it opens $type"
  done
  # The screenshot is the program's own: its headless run of the session, 640 x 480.
  shot_png=$share/orbitaliscope/screenshots/main-screen.png
  (cd "$work" && "$bin" --headless --mute --script "$root/packaging/screenshot_session.txt" \
    --screenshot again.png >/dev/null 2>&1)
  cmp -s "$shot_png" "$work/again.png" || fail "the packaged screenshot is not the program's screen of its session"
  [[ "$(xmllint --xpath 'string(//screenshot[@type="default"]/image)' "$metainfo")" == */main-screen.png ]] ||
    fail "the metadata's screenshot is not main-screen.png"
else
  fail "no AppStream metadata at usr/share/metainfo/orbitaliscope.metainfo.xml"
fi

# ---- The unpacked program as a converter ----
(cd "$run" && "$bin" convert "$root/assets/pice.3d" pice.obj >/dev/null && "$bin" convert pice.obj pice.3d >/dev/null)
status=$?
[[ $status -eq 0 ]] || fail "convert .3d -> .obj -> .3d ended with status $status"
[[ -s "$run/pice.3d" ]] || fail "convert wrote no pice.3d"

# ---- The same bytes from the same commit, built in another folder and later ----
if git -C "$root" rev-parse -q --verify HEAD >/dev/null; then
  again=$work/again
  git clone -q "$root" "$again" || fail "cannot clone the source tree"
  # Changes not committed yet go along, so the two builds have the same source.
  (cd "$root" && git ls-files -z -m -o --exclude-standard -- . ':!build') |
    (cd "$root" && xargs -0 -r cp -a --parents -t "$again" 2>/dev/null)
  (cd "$root" && git ls-files -z -d) | (cd "$again" && xargs -0 -r rm -f)
  sleep 1  # a second apart at least: a time of the build would show
  if deb_again=$(bash "$again/scripts/package" 2>"$work/again.err"); then
    if ! cmp -s "$deb" "$deb_again"; then
      fail "two builds of the same source differ:"
      diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$deb_again") | head -n 10 >&2
      diff <(dpkg-deb -I "$deb") <(dpkg-deb -I "$deb_again") | head -n 10 >&2
    fi
  else
    fail "scripts/package failed in a second folder: $(tail -n 5 "$work/again.err")"
  fi
fi

if ((failures > 0)); then
  echo "package test: $failures check(s) failed" >&2
  exit 1
fi
echo "package test: passed ($(basename "$deb"))"
