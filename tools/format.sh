#!/usr/bin/env bash
# Lays out every C++ file of the tree as .clang-format says, with clang-format 14: another version
# lays some lines out otherwise, so the check and the layout it asks for must come from one.
# With --check it changes nothing: it shows what it would change and fails (tools/test.sh runs it).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
format=clang-format-14
command -v "$format" >/dev/null || bash tools/deps.sh

# The files of the tree: tracked and new ones, not the build folders (.gitignore).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi

if [ "${1:-}" != --check ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
# One run over every file finds the files it would change ("FILE:LINE:COL: error: ..."), then each
# of those is shown as a diff.
status=0
report=$("$format" --dry-run --Werror "${files[@]}" 2>&1) || status=$?
mapfile -t off < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$report" | sort -u)
if ((status != 0 && ${#off[@]} == 0)); then
  echo "$report" >&2 # it failed for another reason: .clang-format, a file it cannot read
  exit 1
fi
for f in "${off[@]}"; do
  "$format" "$f" | diff -u --label "$f" --label "$f (clang-format)" "$f" - || true
done
if ((${#off[@]})); then
  echo "== Not laid out as .clang-format says: ${off[*]} (bash tools/format.sh mends them)" >&2
  exit 1
fi
echo "== clang-format: ${#files[@]} files as .clang-format lays them out"
