#!/usr/bin/env bash
# Builds the Debian package from this build tree and checks its control
# fields and contents: the same files as `cmake --install`, under /usr,
# stripped, with dependencies found from the linked libraries.
#   check_package.sh BUILD_DIR VERSION
set -uo pipefail
BUILD="$1" VERSION="$2"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in cpack dpkg-deb dpkg-shlibdeps file; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing; install the packages of scripts/deps.txt"
    exit 77
  fi
done

OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$OUT" >"$OUT/cpack.log" 2>&1 ||
  { cat "$OUT/cpack.log"; echo "FAIL: cpack"; exit 1; }
debs=("$OUT"/velmora_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || { ls "$OUT"; echo "FAIL: no single velmora_*.deb"; exit 1; }
deb="${debs[0]}"
arch="$(dpkg --print-architecture)"
[[ "$(basename "$deb")" == "velmora_${VERSION}_${arch}.deb" ]] || fail "file name $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == velmora ]] || fail "Package: $(field Package)"
[[ "$(field Version)" == "$VERSION" ]] || fail "Version: $(field Version)"
[[ "$(field Section)" == sound ]] || fail "Section: $(field Section)"
[[ "$(field Architecture)" == "$arch" ]] || fail "Architecture: $(field Architecture)"
depends="$(field Depends)"
# From dpkg-shlibdeps (libraries the binaries link) and from us (plugins).
for dep in libtag1v5 libqt6widgets6 libqt6core6 libicu72 libc6 gstreamer1.0-plugins-good; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

mkdir -p "$OUT/data" "$OUT/tree"
dpkg-deb -x "$deb" "$OUT/data"
outside="$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -vE '^\./(usr/.*)?$' || true)"
[[ -z "$outside" ]] || fail "files outside /usr: $outside"
cmake --install "$BUILD" --prefix "$OUT/tree/usr" >/dev/null
diff <(cd "$OUT/tree" && find . -type f | sort) <(cd "$OUT/data" && find . -type f | sort) ||
  fail "package contents differ from cmake --install"
for f in usr/bin/velmora usr/bin/velmora-tags; do
  file -b "$OUT/data/$f" | grep -q ', stripped' || fail "$f is not stripped"
done

((failures == 0)) && echo "package $(basename "$deb"): $(dpkg-deb -c "$deb" | grep -vc '/$') files" || exit 1
