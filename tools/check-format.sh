#!/usr/bin/env bash
# Checks that C++ files are formatted as .clang-format says: the files given, or every tracked .h and .cpp file.
# Prints each file that differs and exits 1 when any does; `clang-format -i FILE...` formats them. The style
# was settled with clang-format 14 (Debian 12: apt-get install clang-format); other versions may differ in
# details.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
  echo "clang-format is not installed (Debian: apt-get install clang-format)" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.h' '*.cpp')
fi

differ=0
for file in "${files[@]}"; do
  if ! clang-format --style=file --dry-run --Werror "$file" >/dev/null 2>&1; then
    lines=$(clang-format --style=file "$file" | diff "$file" - | grep -c '^[<>]' || true)
    echo "$file: $lines lines differ"
    differ=$((differ + 1))
  fi
done
if [ "$differ" -gt 0 ]; then
  echo "$differ of ${#files[@]} files are not formatted as .clang-format says" >&2
  exit 1
fi
echo "${#files[@]} files formatted as .clang-format says"
