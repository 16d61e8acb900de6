#!/usr/bin/env bash
# Checks the format, then builds and runs the whole suite: the default build (then clang-tidy over
# Src/ and tools/), AddressSanitizer with UndefinedBehaviorSanitizer, and ThreadSanitizer (ONDRAVEL_TSAN=0 leaves
# it out); then every fuzz target for a bounded time (FUZZ_SECONDS each, 15 by default; ONDRAVEL_FUZZ=0
# leaves it out).
#
# Every stage runs even when an earlier one failed (but the tests of a build that failed), and the
# time and outcome of each are printed at the end; the exit status is 1 when any stage failed.
#
# Every build compiles through ccache, whose cache lives outside the clone (~/.cache/ccache unless
# CCACHE_DIR says otherwise), so that a fresh clone compiles only what changed since the last run.
# CCACHE_BASEDIR is the clone: paths inside it are hashed relative to it.
#
# The ThreadSanitizer stage builds and runs only the test programs labelled "threads" (the target
# thread_tests, tests/CMakeLists.txt): those whose tests run the component's code on two threads at
# once. A data race needs two threads of one process. The component starts one thread of its own, the
# download thread, at downloadUntil; every integration program runs it (through the exports, in the
# test process or in the host program a test starts) but install_tests, whose sample host makes the
# same calls as the hosts of api_tests and host_tests. The unit programs of base, config, platform,
# http, procedures, tls and archive start threads beside the code they test (logging threads, a stop
# or a signal from another thread, the loopback fault server, the ZIP unpacking's threads). The other unit programs run the component's
# code on the test's only thread, where no race can occur; the same code runs on the download thread
# in the integration programs.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

export CCACHE_BASEDIR="$root"
# The precompiled header of the test programs: ccache caches the compilations that use it only with
# this sloppiness (its own check of the header's time stamps stands in for the compiler's).
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache

stage_names=()
stage_results=()
stage_seconds=()
failed=0

# stage NAME COMMAND...: runs the command and records its time and outcome.
stage() {
  local name="$1" start="$SECONDS" result=ok
  shift
  echo "==== $name"
  "$@" || { result=FAILED; failed=1; }
  stage_names+=("$name")
  stage_results+=("$result")
  stage_seconds+=($((SECONDS - start)))
}

skip() {
  stage_names+=("$1")
  stage_results+=("skipped: $2")
  stage_seconds+=(0)
}

report() {
  echo "==== stages"
  local i
  for i in "${!stage_names[@]}"; do
    printf '%-28s %3dm%02ds  %s\n' "${stage_names[$i]}" $((stage_seconds[i] / 60)) $((stage_seconds[i] % 60)) \
      "${stage_results[$i]}"
  done
  printf '%-28s %3dm%02ds\n' total $((SECONDS / 60)) $((SECONDS % 60))
}
trap report EXIT

# build DIR SANITIZE [TARGET]: configures and builds DIR (everything, or TARGET).
# The builds keep line tables only (-g1): a failure's backtrace still names every function, file
# and line, and the compiler writes a third less.
build() {
  local target_option=()
  [ -z "${3:-}" ] || target_option=(--target "$3")
  cmake -S "$root" -B "$root/$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDRAVEL_SANITIZE="$2" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache > /dev/null &&
    cmake --build "$root/$1" -j "$jobs" "${target_option[@]}"
}

# tests DIR [CTEST ARGUMENT...]: two tests per core, since most of them spend their time waiting for
# a server, a child process or a stall at the gateway (the tests wait for events, not for time, so
# a busier core slows them without failing them).
tests() {
  local dir="$1"
  shift
  (cd "$root/$dir" && ctest -j "$((jobs * 2))" --output-on-failure --timeout 600 "$@")
}

# suite NAME DIR SANITIZE [TARGET LABEL]: the build stage, then the test stage when it built.
suite() {
  local name="$1" dir="$2" sanitize="$3" target="${4:-}" label_option=()
  [ -z "${5:-}" ] || label_option=(-L "$5")
  stage "build ($name)" build "$dir" "$sanitize" "$target"
  if [ "${stage_results[-1]}" = ok ]; then
    stage "tests ($name)" tests "$dir" "${label_option[@]}"
  else
    skip "tests ($name)" "the build failed"
  fi
}

stage setup "$root/scripts/setup.sh"
[ "${stage_results[-1]}" = ok ] || exit 1
stage "format check" "$root/scripts/format.sh" --check
suite default build ""
stage clang-tidy "$root/scripts/tidy.sh" "$root/build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  suite "asan+ubsan" build-asan "address,undefined"
if [ "${ONDRAVEL_TSAN:-1}" = "1" ]; then
  TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/tsan.supp" \
    suite "tsan, threads" build-tsan "thread" thread_tests threads
fi
if [ "${ONDRAVEL_FUZZ:-1}" = "1" ]; then
  stage fuzzers "$root/scripts/fuzz.sh"
fi
exit "$failed"
