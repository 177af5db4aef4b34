#!/usr/bin/env bash
# Checks the Debian package the way a user meets it: a freshly bootstrapped
# minimal Debian 12 installs it with `apt install ./velmora_*.deb`, then a
# desktop launcher starts Velmora from its desktop entry on a virtual display
# and the window must appear.
#
#   ./scripts/check-deb.sh [--no-recommends] [PACKAGE.deb]
#
# The package defaults to the newest build/velmora_*.deb. --no-recommends
# installs without the recommended packages, to show that the dependencies
# alone start it.
#
# Runs as root (debootstrap, chroot, mounts) and needs the Debian mirror;
# Xvfb and xdotool run on this machine, the display socket is shared with the
# chroot. The bootstrapped system is cached as a tarball and unpacked afresh
# for every run (VELMORA_CHROOT_CACHE). A screenshot of the started window is
# left in build/check-deb.png.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
MIRROR="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
CACHE="${VELMORA_CHROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora/bookworm-minbase.tar}"
SHOT="$BUILD_DIR/check-deb.png"

say() { printf '\n== %s\n' "$*"; }
die() { printf 'check-deb: %s\n' "$*" >&2; exit 1; }

[[ $(id -u) -eq 0 ]] || die "run as root (debootstrap and chroot need it)"
install_deps "$ROOT/scripts/deps-desktop.txt"
APT_OPTS=""
if [[ "${1:-}" == --no-recommends ]]; then
  APT_OPTS="--no-install-recommends"
  shift
fi
DEB="${1:-$(ls -t "$BUILD_DIR"/velmora_*.deb 2>/dev/null | head -n1 || true)}"
[[ -n "$DEB" && -f "$DEB" ]] || die "no package: run ./scripts/package.sh first, or name the .deb"
DEB="$(cd "$(dirname "$DEB")" && pwd)/$(basename "$DEB")"

WORK="$(mktemp -d /var/tmp/velmora-check.XXXXXX)"
SYS="$WORK/root"
XVFB_PID=""
cleanup() {
  [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null || true
  for m in tmp/.X11-unix dev/pts dev proc; do
    mountpoint -q "$SYS/$m" 2>/dev/null && umount -l "$SYS/$m"
  done
  # Never delete through a mount that is still there: it is this machine's /dev.
  if grep -qF " $SYS/" /proc/mounts; then
    echo "check-deb: mounts under $SYS remain; not removing $WORK" >&2
  else
    rm -rf --one-file-system "$WORK"
  fi
}
trap cleanup EXIT
in_sys() { chroot "$SYS" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

say "a clean Debian 12"
if [[ ! -f "$CACHE" ]]; then
  mkdir -p "$(dirname "$CACHE")" "$WORK/boot"
  debootstrap --variant=minbase bookworm "$WORK/boot" "$MIRROR" >"$WORK/debootstrap.log" 2>&1 ||
    { tail -n 20 "$WORK/debootstrap.log"; die "debootstrap failed"; }
  tar -C "$WORK/boot" -cf "$CACHE" .
  rm -rf "${WORK:?}/boot"
fi
mkdir -p "$SYS"
tar -C "$SYS" -xf "$CACHE"
cat >"$SYS/etc/apt/sources.list" <<EOF
deb $MIRROR bookworm main
deb $MIRROR bookworm-updates main
deb ${DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security} bookworm-security main
EOF
cp /etc/resolv.conf "$SYS/etc/resolv.conf"
mount -t proc proc "$SYS/proc"
mount --bind /dev "$SYS/dev"
mount --bind /dev/pts "$SYS/dev/pts"
mkdir -p "$SYS/tmp/.X11-unix" /tmp/.X11-unix
mount --bind /tmp/.X11-unix "$SYS/tmp/.X11-unix"
before="$(in_sys dpkg-query -W -f='${Package}\n' | wc -l)"
echo "Debian $(in_sys cat /etc/debian_version), minimal: $before packages"

say "apt install $APT_OPTS${APT_OPTS:+ }./$(basename "$DEB")"
mkdir -p "$SYS/tmp/pkg"
cp "$DEB" "$SYS/tmp/pkg/"
in_sys apt-get update -q >/dev/null
in_sys sh -c "cd /tmp/pkg && DEBIAN_FRONTEND=noninteractive apt install -y -q $APT_OPTS ./$(basename "$DEB")" \
  >"$WORK/apt.log" 2>&1 || { tail -n 30 "$WORK/apt.log"; die "apt install failed"; }
grep -E '^(Setting up velmora|[0-9]+ upgraded)' "$WORK/apt.log"
echo "$(in_sys dpkg-query -W -f='${Package}\n' | wc -l) packages now"

say "installed files and libraries"
in_sys dpkg -L velmora | grep -E '^/usr/(bin|share/(applications|metainfo|man/man1)|share/icons/hicolor/(scalable|512x512))/.' | grep -v '/apps$' 
missing="$(in_sys sh -c 'ldd /usr/bin/velmora /usr/bin/velmora-tags' | grep 'not found' || true)"
[[ -z "$missing" ]] || die "libraries not found: $missing"
in_sys env QT_QPA_PLATFORM=offscreen velmora --version
cp "$BUILD_DIR/fixtures/sample.flac" "$SYS/tmp/pkg/" || die "no build/fixtures/sample.flac: build first"
in_sys velmora-tags show /tmp/pkg/sample.flac | grep '"Title"' || die "velmora-tags show read no title"

say "start it from its desktop entry"
# gio (GLib's launcher, as the desktops use it) runs the entry's Exec line.
in_sys sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends libglib2.0-bin' >/dev/null
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do [[ -s "$WORK/display" ]] && break; sleep 0.2; done
[[ -s "$WORK/display" ]] || die "Xvfb did not start: $(cat "$WORK/xvfb.log")"
export DISPLAY=":$(head -n1 "$WORK/display")"
in_sys sh -c "mkdir -p -m 700 /tmp/run && cd /tmp/pkg && DISPLAY=$DISPLAY XDG_RUNTIME_DIR=/tmp/run \
  gio launch /usr/share/applications/org.velmora.Velmora.desktop /tmp/pkg/sample.flac" >"$WORK/app.log" 2>&1 &
wid="$(timeout 30 xdotool search --sync --onlyvisible --name '^Velmora$' | head -n1 || true)"
[[ -n "$wid" ]] || { cat "$WORK/app.log"; die "no Velmora window appeared within 30 s"; }
pid="$(xdotool getwindowpid "$wid")"
echo "window $wid of process $pid: $(tr '\0' ' ' </proc/"$pid"/cmdline)"
sleep 2
eval "$(xdotool getwindowgeometry --shell "$wid")"
mkdir -p "$(dirname "$SHOT")"
ffmpeg -loglevel error -y -f x11grab -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" -frames:v 1 "$SHOT"
echo "screenshot: $SHOT"

say "preview and play the file"
# Playback loads Qt's GStreamer backend and the plugins, which the linked
# libraries do not name: the preview window must open and the program live on.
xdotool mousemove $((X + 200)) $((Y + 131)) click 1
sleep 0.5
xdotool key space
preview="$(timeout 15 xdotool search --sync --onlyvisible --name '^sample\.flac$' | head -n1 || true)"
[[ -n "$preview" ]] || { cat "$WORK/app.log"; die "no preview window"; }
sleep 3
kill -0 "$pid" 2>/dev/null || { cat "$WORK/app.log"; die "Velmora ended while previewing"; }
echo "preview window $preview open, Velmora still running"
kill "$pid"
sleep 1
echo "what it printed:"
sed 's/^/  /' "$WORK/app.log"
if grep -qiE 'could not (load|find)|cannot (open|load)|error while loading|no .*(backend|plugin)' "$WORK/app.log"; then
  cat "$WORK/app.log"
  die "the start printed errors"
fi
say "passed"
