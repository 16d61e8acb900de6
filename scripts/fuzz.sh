#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang++, AddressSanitizer + UndefinedBehaviorSanitizer)
# in build-fuzz and runs each one for a bounded time from its seed corpus, one target per core at a time.
#   FUZZ_SECONDS  seconds per target (default 15)
#   FUZZ_TARGETS  the targets to run, e.g. "http_get zip_extraction" (default: all)
# The corpus grown by a run stays in build-fuzz/corpus/<target> for the next one; inputs that
# crash, leak or hang go to build-fuzz/artifacts/. Exit status 1 when any target found one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-15}"
shared_rar="$root/../shared/fixtures/rar"

if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<< "$FUZZ_TARGETS"
else
  targets=()
  for source in "$root"/fuzz/*.cpp; do
    name="$(basename "$source" .cpp)"
    [ "$name" = FuzzSupport ] || targets+=("$name")
  done
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DONDRAVEL_BUILD_FUZZERS=ON -DONDRAVEL_BUILD_TESTS=OFF \
  -DONDRAVEL_SANITIZE=address,undefined > /dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/artifacts" "$build/run"
# The targets' scratch directories, removed even after a target aborted.
scratch="$(mktemp -d /dev/shm/ondravel-fuzz-run-XXXXXX 2> /dev/null || mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export FUZZ_SCRATCH_DIR="$scratch"
# fuzz_one TARGET: runs one target; its lines for the report go to artifacts/TARGET.summary.
fuzz_one() {
  local target="$1" corpus="$build/corpus/$1" summary="$build/artifacts/$1.summary"
  mkdir -p "$corpus"
  local seeds=("$root/fuzz/corpus/$target")
  # The real RAR files beside the project are read from there, never copied.
  if [ "$target" = rar_calls ] && [ -d "$shared_rar" ]; then seeds+=("$shared_rar"); fi
  echo "== fuzz_$target: $seconds s" > "$summary"
  # libarchive and the 7-Zip engine ask malloc for sizes read from the archive and handle its
  # refusal; operator new still reports an allocation it cannot make.
  if (cd "$build/run" &&
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
        "$corpus" "${seeds[@]}" > "$build/artifacts/$target.log" 2>&1); then
    { grep -E '^(stat::number_of_executed_units|stat::new_units_added)|DONE' "$build/artifacts/$target.log" | tr '\n' ' '
      echo; } >> "$summary"
  else
    { echo "fuzz_$target FAILED: see $build/artifacts/$target.log"
      grep -E -A12 'ERROR: |fuzz check failed|runtime error' "$build/artifacts/$target.log" | head -40 || true; } >> "$summary"
    return 1
  fi
}

# One target per core at a time: each is a single process that keeps one core busy.
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait
failed=()
for target in "${targets[@]}"; do
  cat "$build/artifacts/$target.summary"
  if grep -q "^fuzz_$target FAILED" "$build/artifacts/$target.summary"; then failed+=("$target"); fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "fuzzing: no fault found in ${#targets[@]} targets"
