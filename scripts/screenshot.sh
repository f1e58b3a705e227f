#!/usr/bin/env bash
# Takes the README's picture of the main window, docs/main-window.png, so it
# can be made again after the window changes:
#
#   scripts/screenshot.sh [OUTPUT.png]
#
# Runs Vantel on a private X server (Xvfb, no window manager) with a fresh
# home folder, a private runtime folder and, when jackd is there, a private
# JACK server with the dummy driver for its MIDI ports; nothing of the user's
# own settings, display or sound is touched. Uses the build in $VANTEL_BUILD
# (default build/); with the virtual card built there the picture shows
# manager mode, else reduced mode.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VANTEL_BUILD:-$root/build}
program=$build/bin/vantel
output=${1:-$root/docs/main-window.png}
[[ $output = /* ]] || output=$PWD/$output

if [[ ! -x $program ]]; then
  echo "screenshot: $program is not built (run ./vantel.sh or cmake --build first)" >&2
  exit 1
fi
command -v Xvfb >/dev/null || { echo "screenshot: Xvfb is missing (apt-get install xvfb)" >&2; exit 1; }

work=$(mktemp -d)
chmod 700 "$work"
xvfb_pid=
cleanup() {
  # The card the program started for itself lives under the private runtime
  # folder; it goes with the picture.
  pkill -TERM -f -- "--socket $work/" 2>/dev/null || true
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  if declare -F vantel_stop_services >/dev/null; then vantel_stop_services; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number, chosen by the server itself.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.05
done
[[ -s $work/display ]] || { echo "screenshot: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
display=:$(tr -d '[:space:]' <"$work/display")

midi=loopback
# shellcheck source=scripts/services.sh
source "$root/scripts/services.sh"
vantel_start_services
if [[ -n ${VANTEL_TEST_JACK:-} ]]; then midi=jack; fi

mkdir -p "$(dirname "$output")" "$work/runtime"
chmod 700 "$work/runtime"
env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" \
  VANTEL_MIDI="$midi" "$program" --home "$work/home" --screenshot "$output"
echo "screenshot: $output"
