#!/usr/bin/env bash
# Checks the format, then builds and runs the whole suite: the default build (then clang-tidy over
# Src/), AddressSanitizer with UndefinedBehaviorSanitizer, and ThreadSanitizer (ONDRAVEL_TSAN=0 leaves
# it out); then every fuzz target for a bounded time (FUZZ_SECONDS each, 15 by default; ONDRAVEL_FUZZ=0
# leaves it out).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

run_suite() {
  local dir="$1" sanitize="$2"
  cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDRAVEL_SANITIZE="$sanitize" > /dev/null
  cmake --build "$root/$dir" -j "$jobs"
  (cd "$root/$dir" && ctest -j "$jobs" --output-on-failure --timeout 600)
}

"$root/scripts/setup.sh"
"$root/scripts/format.sh" --check
run_suite build ""
"$root/scripts/tidy.sh" "$root/build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan "address,undefined"
if [ "${ONDRAVEL_TSAN:-1}" = "1" ]; then
  TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/tsan.supp" run_suite build-tsan "thread"
fi
if [ "${ONDRAVEL_FUZZ:-1}" = "1" ]; then
  "$root/scripts/fuzz.sh"
fi
