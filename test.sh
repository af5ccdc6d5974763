#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test; exits non-zero on any failure.
#   KITE_SKIP_ASAN=1 ./test.sh   skips the AddressSanitizer/UBSan stage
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
