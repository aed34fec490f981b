#!/usr/bin/env bash
# Checks that every C++ source (tracked or new) under src/ tests/ tools/ bench/ fuzz/ (src/third_party
# excepted) is formatted as .clang-format says, and that the interface's sources (ui/src, ui/scripts,
# resources/client_packages) are formatted as .prettierrc.json says. Lists the files that differ and
# exits 1; with --fix, formats those files in place instead. CLANG_FORMAT names another binary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
clang_format=${CLANG_FORMAT:-clang-format-16}
fix=0
case "${1:-}" in
  "") ;;
  --fix) fix=1 ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac
if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "$clang_format not found (tools/setup/setup.sh installs it)" >&2
  exit 2
fi

# Tracked files and new ones not yet added (a check before `git add` must see them too).
mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- \
  'src/*.cpp' 'src/*.hpp' 'src/*.h' 'tests/*.cpp' 'tests/*.hpp' 'tests/*.h' \
  'tools/*.cpp' 'tools/*.hpp' 'tools/*.h' 'bench/*.cpp' 'bench/*.hpp' 'bench/*.h' \
  'fuzz/*.cpp' 'fuzz/*.hpp' 'fuzz/*.h' ':!:src/third_party/*')
if [ "${#files[@]}" -eq 0 ]; then
  echo "no sources found under $root" >&2
  exit 2
fi

# The interface's sources, with the Prettier the lockfile pins (set-up installs it).
prettier=$root/ui/node_modules/.bin/prettier
if [ ! -x "$prettier" ]; then
  echo "$prettier not found (tools/setup/setup.sh installs it)" >&2
  exit 2
fi
prettier_paths=(src scripts ../resources/client_packages)

if [ "$fix" -eq 1 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 32 -P "$(nproc)" "$clang_format" -i --style=file
  (cd "$root/ui" && "$prettier" --log-level warn --write "${prettier_paths[@]}")
  exit 0
fi

status=0
if ! unformatted=$(cd "$root/ui" && "$prettier" --list-different "${prettier_paths[@]}"); then
  if [ -n "$unformatted" ]; then
    printf '%s\n' "$unformatted" | sed 's|^\.\./||; t; s|^|ui/|'
    echo "$(printf '%s\n' "$unformatted" | wc -l) interface files differ from .prettierrc.json; tools/check-format.sh --fix formats them" >&2
  else
    echo "prettier failed" >&2
  fi
  status=1
else
  echo "all interface sources are formatted"
fi

# One line per file that differs from its formatted form (a file clang-format refuses counts too).
export clang_format
differing=$(printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(nproc)" sh -c '
  for file do
    "$clang_format" --style=file "$file" | cmp -s - "$file" || printf "%s\n" "$file"
  done' sh | sort)
if [ -n "$differing" ]; then
  printf '%s\n' "$differing"
  echo "$(printf '%s\n' "$differing" | wc -l) of ${#files[@]} files differ from .clang-format; tools/check-format.sh --fix formats them" >&2
  exit 1
fi
echo "all ${#files[@]} C++ files are formatted"
exit "$status"
