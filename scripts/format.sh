#!/usr/bin/env bash
# Formats the C and C++ sources of the project with .clang-format; with --check, changes nothing and
# fails when a file is not formatted.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mapfile -t files < <(cd "$root" && git ls-files -- 'Src/*.cpp' 'Src/*.h' 'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' \
  'tests/*.h' 'tests/*.c' 'fuzz/*.cpp' 'fuzz/*.h' 'bench/*.cpp' 'examples/*.c' 'examples/*.cpp')
cd "$root"
if [ "${1:-}" = "--check" ]; then
  echo "== clang-format check"
  clang-format --dry-run -Werror "${files[@]}"
  echo "clang-format: every file formatted"
else
  clang-format -i "${files[@]}"
fi
