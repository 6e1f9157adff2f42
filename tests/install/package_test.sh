#!/usr/bin/env bash
# The Debian packages of `make deb` (the editor, and the live preview's
# plugin in one of its own) hold what `make install` installs under /usr,
# the same bytes (the manual page compressed, the program and the plugin
# stripped), plus the two documents every package carries. Skipped without a package at
# least as new as the build: building one takes half a minute or more, longer
# than all the other install checks, and would be repeated by every run of
# the suite, so CI builds it once (`make deb`) and runs this test on it.
set -euo pipefail
build=$1
version=$2
deb=$build/deb/orvane-html_${version}_$(dpkg --print-architecture).deb
preview_deb=$build/deb/orvane-html-preview_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
  echo "no package at $deb: run 'make deb' first (CI does)"
  # CI, having just built it, asks for a failure rather than a skip.
  [ -n "${ORVANE_REQUIRE_PACKAGE:-}" ] && exit 1
  exit 77
fi
scratch=$(mktemp -d)
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp "$manifest" "$scratch/real_manifest"
restore() { if [ -f "$scratch/real_manifest" ]; then cp "$scratch/real_manifest" "$manifest"; else rm -f "$manifest"; fi; }
trap 'restore; rm -rf "$scratch"' EXIT
DESTDIR=$scratch/installed cmake --install "$build" --prefix /usr > /dev/null
# The manifest ends without a line break.
{ cat "$manifest"; echo; } | grep . > "$scratch/install_manifest.txt"
# A package made before the files it would hold were last built or edited
# shows an older state, not a fault. (The install keeps their times.)
newer=$(find "$scratch/installed" -type f -newer "$deb" | sed "s|^$scratch/installed||")
if [ -n "$newer" ]; then
  echo "the package at $deb is older than $(head -n 1 <<< "$newer") (and $(grep -c . <<< "$newer") files in all): run 'make deb' again"
  [ -n "${ORVANE_REQUIRE_PACKAGE:-}" ] && exit 1
  exit 77
fi
status=0
dpkg-deb -x "$deb" "$scratch/package"
if [ -f "$preview_deb" ]; then
  dpkg-deb -x "$preview_deb" "$scratch/package"
else
  echo "no live preview package at $preview_deb"; status=1
fi

# The package's files, and make install's as the package would hold them.
(cd "$scratch/package" && find . ! -type d | sed 's|^\.||' | sort) > "$scratch/package.list"
{
  sed 's|^\(/usr/share/man/.*\)$|\1.gz|' "$scratch/install_manifest.txt"
  for package in orvane-html orvane-html-preview; do
    printf '%s\n' /usr/share/doc/$package/copyright /usr/share/doc/$package/changelog.gz
  done
} | sort > "$scratch/install.list"
if ! diff -u "$scratch/install.list" "$scratch/package.list"; then
  echo "the package's files (+) differ from make install's (-)"; status=1
fi

while read -r file; do
  case $file in
    /usr/share/doc/*) continue ;;
    /usr/bin/* | *.so) continue ;;
    *.gz) zcat "$scratch/package$file" | cmp -s - "$scratch/installed${file%.gz}" ;;
    *) cmp -s "$scratch/package$file" "$scratch/installed$file" ;;
  esac || { echo "$file: the package's bytes differ from make install's"; status=1; }
done < "$scratch/package.list"

[ "$("$scratch/package/usr/bin/orvane-html" --version)" = "orvane-html $version" ] ||
  { echo "the packaged program does not say 'orvane-html $version'"; status=1; }
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "package version $(dpkg-deb -f "$deb" Version)"; status=1; }
# Computed from the libraries the program links, plus the plugins Qt loads.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',' '\n' <<< "$depends" | sed 's/^ *//; s/ .*//')
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libre2-9 libstdc++6 libc6 libqt6svg6 qt6-qpa-plugins; do
  grep -qxF "$library" <<< "$names" || { echo "Depends lacks $library: $depends"; status=1; }
done
# The editor's package needs no web engine; the plugin's does, and the editor.
if grep -qi webengine <<< "$names"; then echo "the editor's package depends on the web engine: $depends"; status=1; fi
if [ -f "$preview_deb" ]; then
  preview_depends=$(dpkg-deb -f "$preview_deb" Depends)
  grep -q 'libqt6webenginewidgets6' <<< "$preview_depends" || { echo "the preview's Depends lacks the web engine: $preview_depends"; status=1; }
  grep -q "orvane-html (= $version)" <<< "$preview_depends" || { echo "the preview's Depends lacks the editor: $preview_depends"; status=1; }
fi
exit $status
