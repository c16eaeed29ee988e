#!/usr/bin/env bash
# Fails when a file under SRC includes a header of a folder above its own, or
# when SDL is included outside the platform folder.  Usage: check_layers.sh SRC
set -euo pipefail
src=${1:?usage: check_layers.sh SRC}
layers=(machine platform services core transform model convert ui session shell)
rank() {
  local i
  for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = "$1" ]; then
      echo "$i"
      return
    fi
  done
  echo -1
}
status=0
while IFS= read -r file; do
  rel=${file#"$src"/}
  own=${rel%%/*}
  own_rank=$(rank "$own")
  if [ "$own_rank" -lt 0 ]; then
    echo "$rel: folder $own is not a layer"
    status=1
    continue
  fi
  while IFS= read -r line; do
    target=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)\/.*/\1/p' <<<"$line")
    [ -n "$target" ] || continue
    target_rank=$(rank "$target")
    if [ "$target_rank" -lt 0 ]; then
      echo "$rel: includes from $target, which is not a layer: $line"
      status=1
    elif [ "$target_rank" -gt "$own_rank" ]; then
      echo "$rel: $own includes from $target, a layer above it: $line"
      status=1
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  if [ "$own" != platform ] && grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]SDL' "$file"; then
    echo "$rel: includes SDL outside the platform folder"
    status=1
  fi
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
[ "$status" -eq 0 ] && echo "includes follow the layers"
exit "$status"
