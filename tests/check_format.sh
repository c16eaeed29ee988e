#!/usr/bin/env bash
# Fails when a C++ source of the project is not as clang-format lays it out.
# Usage: check_format.sh ROOT
set -euo pipefail
root=${1:?usage: check_format.sh ROOT}
cd "$root"
mapfile -t files < <(find src tests bench tools -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
if clang-format --dry-run -Werror "${files[@]}"; then
  echo "${#files[@]} files as clang-format lays them out"
else
  echo "run clang-format -i on the files above"
  exit 1
fi
