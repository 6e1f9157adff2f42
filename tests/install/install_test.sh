#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR, validates what a desktop reads,
# then removes it again through the install manifest.
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
prefix=/usr/local

# The install writes its manifest into the build folder: keep the one of a
# real `make install` safe meanwhile.
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp "$manifest" "$scratch/real_manifest"
restore() { if [ -f "$scratch/real_manifest" ]; then cp "$scratch/real_manifest" "$manifest"; else rm -f "$manifest"; fi; }
trap 'restore; rm -rf "$scratch"' EXIT
DESTDIR=$root cmake --install "$build" --prefix $prefix > /dev/null
cp "$manifest" "$scratch/install_manifest.txt"
restore

expect=(
  bin/orvane-html
  share/applications/example.orvane.HtmlEditor.desktop
  share/metainfo/example.orvane.HtmlEditor.metainfo.xml
  share/icons/hicolor/scalable/apps/orvane-html.svg
  share/man/man1/orvane-html.1
)
for size in 16 24 32 48 64 128 256; do
  expect+=("share/icons/hicolor/${size}x${size}/apps/orvane-html.png")
done
# The live preview's plugin, where the program looks for it, when the web
# engine was there to build it.
if [ -f "$build/plugins/orvane-livepreview.so" ]; then
  expect+=(lib/orvane-html/orvane-livepreview.so)
fi
status=0
for file in "${expect[@]}"; do
  if [ ! -s "$root$prefix/$file" ]; then
    echo "missing after install: $prefix/$file"; status=1
  fi
done
[ -x "$root$prefix/bin/orvane-html" ] || { echo "the program is not executable"; status=1; }
"$root$prefix/bin/orvane-html" --version | grep -q '^orvane-html ' || { echo "the installed program does not run"; status=1; }

desktop-file-validate "$root$prefix/share/applications/example.orvane.HtmlEditor.desktop" || status=1
appstreamcli validate --no-net "$root$prefix/share/metainfo/example.orvane.HtmlEditor.metainfo.xml" || status=1
grep -q '^Exec=orvane-html %F$' "$root$prefix/share/applications/example.orvane.HtmlEditor.desktop" || { echo "Exec line"; status=1; }
man --warnings -l "$root$prefix/share/man/man1/orvane-html.1" 2>&1 > /dev/null | grep . && { echo "the manual page has the warnings above"; status=1; }

# The metainfo's screenshots are the PNGs in data/screenshots, at the sizes it
# states, and its latest release is the program's version.
metainfo=$root$prefix/share/metainfo/example.orvane.HtmlEditor.metainfo.xml
shots=$(grep -o '<image type="source" width="[0-9]*" height="[0-9]*">[^<]*' "$metainfo" || true)
[ "$(grep -c . <<< "$shots")" -eq 2 ] || { echo "expected two screenshots: $shots"; status=1; }
while read -r width height url; do
  png=$source/data/screenshots/${url##*/}
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  size=$(od -An -tu1 -j16 -N8 "$png" 2>/dev/null | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}' || true)
  [ "$(head -c 8 "$png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] && [ "$size" = "$width $height" ] ||
    { echo "screenshot $url: no ${width}x$height PNG at $png (found: ${size:-none})"; status=1; }
done < <(sed 's/.*width="\([0-9]*\)" height="\([0-9]*\)">/\1 \2 /' <<< "$shots")
latest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d'"' -f2)
[ "orvane-html $latest" = "$("$root$prefix/bin/orvane-html" --version)" ] || { echo "latest release $latest is not the program's version"; status=1; }

installed=$scratch/install_manifest.txt
listed=$(grep -c '' "$installed")
[ "$listed" -eq "${#expect[@]}" ] || { echo "the manifest lists $listed files, expected ${#expect[@]}"; status=1; }
# The manifest lists the installed paths without DESTDIR, as `make uninstall` reads them.
sed "s|^|$root|" "$installed" | xargs -d '\n' rm -f --
left=$(find "$root" -type f | wc -l)
[ "$left" -eq 0 ] || { echo "$left files left after uninstall"; status=1; }
exit $status
