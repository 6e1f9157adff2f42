#!/usr/bin/env bash
# The editor does not link the web engine, directly or through a library it
# needs; the live preview's plugin does, and says it is ours.
set -euo pipefail
program=$1 plugin=$2
status=0
if ldd "$program" | grep -i webengine; then
  echo "$program links the web engine (above)"; status=1
fi
readelf -d "$plugin" | grep -q 'NEEDED.*libQt6WebEngineWidgets' || { echo "$plugin does not link the web engine"; status=1; }
grep -aq 'example.orvane.HtmlEditor.LivePreviewFactory' "$plugin" || { echo "$plugin has not the factory's interface"; status=1; }
[ "$status" -eq 0 ] && echo "the editor links no web engine; its plugin does"
exit "$status"
