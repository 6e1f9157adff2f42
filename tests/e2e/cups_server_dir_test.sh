#!/usr/bin/env bash
# The tests' print server starts from a checkout user lp cannot enter (here
# under a 0700 mktemp folder, as under a private home folder).
set -euo pipefail
script=$1
if [ "$(id -u)" -ne 0 ]; then
  echo "the PDF printer's backend runs only as root"
  exit 77
fi
top=$(mktemp -d)
server=$top/checkout/build/cups-server
cleanup() {
  "$script" stop "$server" >/dev/null || true
  [ -L "$server" ] && rm -rf "$(readlink -f "$server")"
  rm -rf "$top"
}
trap cleanup EXIT

"$script" start "$server"
test -s "$server/server"
CUPS_SERVER=$(cat "$server/server") lpstat -p OrvaneTestPDF | grep -q enabled
runuser -u lp -- test -x "$(readlink -f "$server")/spool"
echo "print server ready from a private checkout"
