#!/usr/bin/env bash
# `make run` on a fresh build folder builds the editor alone (the tests and
# benchmarks wait for `make test`) and starts it, here without a display, on
# Xvfb.
set -euo pipefail
source=$1
scratch=$(mktemp -d)
build=$scratch/build
runner=
cleanup() {
  if [ -n "$runner" ]; then
    # The editor first, so that xvfb-run sees it end and removes its own
    # folder; then whatever is left of the group.
    pkill -f -- "^$build/orvane-html\$" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$runner" 2>/dev/null || break; sleep 0.1; done
    kill -- -"$runner" 2>/dev/null || true
    wait "$runner" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# Not this suite's make: no jobserver or level of ours reaches the one tested.
env -u DISPLAY -u WAYLAND_DISPLAY -u MAKEFLAGS -u MFLAGS -u MAKELEVEL \
  setsid make -C "$source" run BUILD_DIR="$build" > "$scratch/log" 2>&1 &
runner=$!
started=no
for _ in $(seq 4000); do
  if pgrep -f -- "^$build/orvane-html\$" > /dev/null; then started=yes; break; fi
  kill -0 "$runner" 2>/dev/null || break
  sleep 0.1
done
status=0
if [ "$started" != yes ]; then
  echo "the editor did not start; make run said:"; tail -n 30 "$scratch/log"; status=1
fi

# Every program the build linked, outside CMake's own probes.
built=$(find "$build" -path "$build/CMakeFiles" -prune -o -type f -perm -u+x -print 2>/dev/null |
  while read -r file; do
    if [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ]; then echo "${file#"$build"/}"; fi
  done | sort)
if [ "$built" != orvane-html ]; then
  echo "make run built more than the editor:"; echo "$built" | head -n 20
  echo "($(echo "$built" | grep -c '') programs)"; status=1
fi
exit "$status"
