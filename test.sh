#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test; exits non-zero on any failure.
#   KITE_SKIP_ASAN=1 ./test.sh   skips the AddressSanitizer/UBSan stage
#   KITE_SKIP_TSAN=1 ./test.sh   skips the ThreadSanitizer stage
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc 2>/dev/null || echo 2)
timings=()
stage() {
  local name=$1
  shift
  local start=$SECONDS
  echo "== $name"
  "$@"
  timings+=("$(printf '%-28s %4d s' "$name" $((SECONDS - start)))")
}

print_timings() {
  echo
  echo "== stage times"
  printf '%s\n' "${timings[@]}"
}
trap print_timings EXIT

stage "install dependencies" ./scripts/install-deps.sh
stage "configure (release)" cmake --preset release >/dev/null
stage "build (release)" cmake --build --preset release -j "$jobs"
stage "test (release)" ctest --preset release -j "$jobs"

if [ "${KITE_SKIP_ASAN:-0}" != "1" ]; then
  stage "configure (asan)" cmake --preset asan >/dev/null
  stage "build (asan)" cmake --build --preset asan -j "$jobs"
  # Long-running exercisers (label "slow") are left to the release stage.
  stage "test (asan)" ctest --preset asan -j "$jobs" -LE slow
fi

# The suites whose tests start threads (processor and timer, drivers, tape and disk ticks,
# sound, presentation, paste, states, menus, boards, the printer spooler, the debugger window) under
# ThreadSanitizer. Only their test programs (and the runner the emulation suite starts) are
# built: the sanitizer build of everything would double the stage for nothing it checks.
if [ "${KITE_SKIP_TSAN:-0}" != "1" ]; then
  tsan_suites=(cpu machine emulation tape disk sound display ui status paste state menus boards prnboard
    musicbox midiboard debug_qt)
  tsan_targets=(kite2000-headless)
  for suite in "${tsan_suites[@]}"; do tsan_targets+=("kite_test_$suite"); done
  tsan_labels="^($(IFS='|'; echo "${tsan_suites[*]}"))\$"
  stage "configure (tsan)" cmake --preset tsan >/dev/null
  stage "build (tsan)" cmake --build --preset tsan -j "$jobs" --target "${tsan_targets[@]}"
  stage "test (tsan)" ctest --preset tsan -j "$jobs" -LE slow -L "$tsan_labels"
fi
