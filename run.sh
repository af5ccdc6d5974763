#!/usr/bin/env bash
# Sets up what is missing, builds (Release) and starts the emulator with the arguments.
# Without a display it runs the headless runner for a few emulated seconds instead, prints
# the text screen and writes the screen to kite2000-screen.png.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  cat <<TXT
Usage: ./run.sh [options] [statefile]
With a display, starts the desktop program Kite2000QR (a state file argument is loaded once
the machine runs). Without one, runs kite2000-headless with these options:

TXT
fi

"$here/scripts/install-deps.sh"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! (cd "$here" && cmake --preset release && cmake --build --preset release -j "$(nproc)") \
    >"$log" 2>&1; then
  cat "$log" >&2
  echo "run.sh: the build failed" >&2
  exit 1
fi
bin="$here/build/release/bin"

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  exec "$bin/kite2000-headless" --help
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/Kite2000QR" "$@"
fi

echo "run.sh: no display; running the headless runner for 3 emulated seconds" >&2
exec "$bin/kite2000-headless" --seconds 3 --text --screenshot kite2000-screen.png "$@"
