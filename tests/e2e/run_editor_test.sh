#!/usr/bin/env bash
# `make run` without a display: it says so and starts the editor on Xvfb.
set -euo pipefail
program=$1
log=$(mktemp)
trap 'rm -f "$log"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY setsid "$(dirname "$0")/../../scripts/run-editor" "$program" > "$log" 2>&1 &
runner=$!
status=1
for _ in $(seq 100); do
  if pgrep -f -- "^$program\$" > /dev/null; then status=0; break; fi
  sleep 0.1
done
# Still there a moment later: it found the virtual display.
sleep 1
pgrep -f -- "^$program\$" > /dev/null || status=1
grep -q '^No display found (DISPLAY and WAYLAND_DISPLAY are unset): starting the editor on a virtual X display (Xvfb)\.$' "$log" || { echo "no notice:"; cat "$log"; status=1; }
[ "$status" -eq 0 ] || echo "the editor did not start on Xvfb"
# The editor first, so that xvfb-run sees it end and removes its own folder;
# then whatever is left of the group.
pkill -f -- "^$program\$" 2>/dev/null || true
for _ in $(seq 50); do kill -0 "$runner" 2>/dev/null || break; sleep 0.1; done
kill -- -"$runner" 2>/dev/null || true
wait "$runner" 2>/dev/null || true
exit "$status"
