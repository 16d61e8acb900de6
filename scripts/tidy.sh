#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the library's sources (Src/) and the host
# program's (tools/), with the compile commands of a configured build directory (build/ by default).
# Any finding fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
[ -f "$build/compile_commands.json" ] || cmake -S "$root" -B "$build" > /dev/null
echo "== clang-tidy over Src/ and tools/"
run-clang-tidy -p "$build" -j "$(nproc)" -quiet "$root/Src/" "$root/tools/" > "$build/tidy.log" 2>&1 || {
  grep -E "(warning|error):" "$build/tidy.log" | sort -u
  echo "clang-tidy: findings above (whole output in $build/tidy.log)"
  exit 1
}
echo "clang-tidy: no finding"
