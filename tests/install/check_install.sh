#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop finds
# there: every file in its place, the desktop entry and the AppStream metainfo
# valid, icons of the sizes their folders claim, manual pages that format
# cleanly, and programs that run from the prefix.
#   check_install.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
BUILD="$1" SRC="$2" VERSION="$3"
ID=org.velmora.Velmora
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in desktop-file-validate appstreamcli groff file; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing; install the packages of scripts/deps.txt"
    exit 77
  fi
done

PREFIX="$(mktemp -d)"
trap 'rm -rf "$PREFIX"' EXIT
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }

expected=(
  bin/velmora bin/velmora-tags
  share/applications/$ID.desktop
  share/metainfo/$ID.metainfo.xml
  share/icons/hicolor/scalable/apps/$ID.svg
  share/man/man1/velmora.1.gz share/man/man1/velmora-tags.1.gz
)
sizes=(16 32 48 64 128 256 512)
for s in "${sizes[@]}"; do expected+=("share/icons/hicolor/${s}x${s}/apps/$ID.png"); done
for f in "${expected[@]}"; do
  [[ -f "$PREFIX/$f" ]] || fail "$f is not installed"
done
for f in bin/velmora bin/velmora-tags; do
  [[ -x "$PREFIX/$f" ]] || fail "$f is not executable"
done
# Nothing beyond the list: a stray file would ship in the package too.
while read -r f; do
  printf '%s\n' "${expected[@]}" | grep -qxF "$f" || fail "unexpected file $f"
done < <(cd "$PREFIX" && find . -type f | sed 's|^\./||')

for s in "${sizes[@]}"; do
  f="$PREFIX/share/icons/hicolor/${s}x${s}/apps/$ID.png"
  [[ -f "$f" ]] && ! file -b "$f" | grep -q "PNG image data, $s x $s," && fail "$f is $(file -b "$f")"
done

# Hints count too: the entry is ours to keep clean.
out="$(desktop-file-validate "$PREFIX/share/applications/$ID.desktop" 2>&1)"
[[ $? -eq 0 && -z "$out" ]] || fail "desktop-file-validate: $out"
out="$(appstreamcli validate --no-net --strict "$PREFIX/share/metainfo/$ID.metainfo.xml" 2>&1)" ||
  fail "appstreamcli validate: $out"

# The metainfo offers the MIME types that the desktop entry opens, one by one.
metainfo="$PREFIX/share/metainfo/$ID.metainfo.xml"
desktop_types="$(sed -n 's/^MimeType=//p' "$PREFIX/share/applications/$ID.desktop" | tr ';' '\n' | sed '/^$/d' | sort)"
metainfo_types="$(sed -n 's|.*<mediatype>\(.*\)</mediatype>.*|\1|p' "$metainfo" | sort)"
[[ -n "$desktop_types" && "$desktop_types" == "$metainfo_types" ]] ||
  fail "MIME types differ: desktop entry [$(echo $desktop_types)] metainfo [$(echo $metainfo_types)]"
grep -q "<release version=\"$VERSION\"" "$metainfo" || fail "metainfo has no release $VERSION"
# Every screenshot it names is one of ours.
while read -r shot; do
  [[ -f "$SRC/docs/screenshots/$shot" ]] || fail "metainfo names $shot, missing from docs/screenshots"
done < <(sed -n 's|.*<image[^>]*>.*/\([^/<]*\)</image>.*|\1|p' "$metainfo")

for page in velmora velmora-tags; do
  out="$(zcat "$PREFIX/share/man/man1/$page.1.gz" | groff -man -ww -z -Tutf8 2>&1)"
  [[ -z "$out" ]] || fail "$page.1: $out"
done

# The installed programs run from the prefix, without the build tree.
version="$("$PREFIX/bin/velmora" --version 2>/dev/null)"
[[ "$version" == "Velmora $VERSION" ]] || fail "velmora --version says '$version'"
if [[ -n "${VELMORA_FIXTURES_DIR:-}" && -f "$VELMORA_FIXTURES_DIR/sample.flac" ]]; then
  "$PREFIX/bin/velmora-tags" show "$VELMORA_FIXTURES_DIR/sample.flac" | grep -q '"Title": "Sample Title"' ||
    fail "velmora-tags show from the prefix"
fi
for f in bin/velmora bin/velmora-tags; do
  readelf -d "$PREFIX/$f" | grep -qE 'R(UN)?PATH' && fail "$f keeps a library search path into the build tree"
done

((failures == 0)) && echo "install tree: ${#expected[@]} files checked" || exit 1
