#!/usr/bin/env bash
# Drives Velmora under Xvfb with a real window manager (Openbox) through
# xdotool and checks what the offscreen tests cannot see for real:
#   - after an import (a folder at start, File > Open of a folder, files handed
#     to the running window) the main window has the keyboard: it is the active
#     window and the arrow keys reach the library list;
#   - File > Open of a folder imports each of its files once;
#   - files that cannot be read are told in one alert, and the keyboard comes
#     back once it is closed;
#   - File Information and the preview open beside the main window, on screen.
# Not run by CI. Needs xvfb, openbox and xdotool (listed in scripts/deps.txt).
#
#   scripts/wm-check.sh [VELMORA_BINARY]    (default: build/src/app/velmora)
#
# Prints one line per check and exits with the number of failed checks.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
APP="$(realpath "${1:-$ROOT/build/src/app/velmora}")"
FIXTURES="${VELMORA_FIXTURES_DIR:-$(dirname "$APP")/../../fixtures}"
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "wm-check: $tool is missing (apt-get install xvfb openbox xdotool)" >&2; exit 100; }
done
[[ -x "$APP" ]] || { echo "wm-check: no Velmora binary at $APP (build first)" >&2; exit 100; }
[[ -f "$FIXTURES/sample.mp3" ]] || { echo "wm-check: no fixtures in $FIXTURES (build first)" >&2; exit 100; }

WORK="$(mktemp -d /tmp/velmora-wm-check.XXXXXX)"
DISPLAY_NUMBER=$((90 + RANDOM % 100))
export DISPLAY=":$DISPLAY_NUMBER"
PIDS=()
cleanup() {
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do kill "${PIDS[i]}" 2>/dev/null; sleep 0.2; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
[[ -n "${KEEP_LOG:-}" ]] && trap 'cp "$LOG" "$KEEP_LOG"; cleanup' EXIT

# A fresh home and a few folders of music: names deliberately made out of order.
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/home/.config"
export QT_QPA_PLATFORM=xcb VELMORA_NO_PLAYBACK=1 LANG=C.UTF-8
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$WORK/music/album" "$WORK/music/more" "$WORK/music/late"
chmod 700 "$XDG_RUNTIME_DIR"
cp "$FIXTURES/sample.flac" "$WORK/music/album/02 River Song.flac"
cp "$FIXTURES/sample.mp3" "$WORK/music/album/01 Morning Light.mp3"
printf 'not audio\n' > "$WORK/music/album/.mp3"
: > "$WORK/music/album/empty.flac"
cp "$FIXTURES/sample.ogg" "$WORK/music/more/03 Stone.ogg"
cp "$FIXTURES/sample.m4a" "$WORK/music/more/04 Sand.m4a"
cp "$FIXTURES/sample.mp3" "$WORK/music/late/05 Late.mp3"
LOG="$WORK/velmora.log"

Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
sleep 1

FAILED=0
check() {  # check NAME CONDITION-RESULT(0 = pass) [DETAIL]
  if [[ "$2" == 0 ]]; then echo "PASS  $1"; else echo "FAIL  $1${3:+ ($3)}"; FAILED=$((FAILED + 1)); fi
}
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null; }
# The main window: the largest visible window named Velmora.
main_window() {
  local best="" area=0 w
  for w in $(visible '^Velmora$'); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if ((WIDTH * HEIGHT > area)); then area=$((WIDTH * HEIGHT)); best=$w; fi
  done
  echo "$best"
}
wait_for() {  # wait_for SECONDS COMMAND...: until the command succeeds
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do ((SECONDS < deadline)) || return 1; sleep 0.2; done
}
count_in_log() { grep -c -- "$1" "$LOG" || true; }
# The keyboard is ours: the main window is active and Down reaches the list.
keyboard_is_back() {
  local name="$1" main active before after
  sleep 1.5
  main="$(main_window)"
  active="$(xdotool getactivewindow 2>/dev/null || echo none)"
  before="$(count_in_log 'key down...:')"
  xdotool key Down
  sleep 0.5
  after="$(count_in_log 'key down...:')"
  check "$name: the main window is active" "$([[ -n "$main" && "$active" == "$main" ]]; echo $?)" \
    "active $active, main $main"
  check "$name: the arrow keys reach the library" "$([[ "$after" -gt "$before" ]]; echo $?)"
}
# NAME WINDOW: the window lies on the screen and does not cover the main window.
beside_main() {
  local name="$1" win="$2" main sx sy
  main="$(main_window)"
  eval "$(xdotool getwindowgeometry --shell "$main")"
  local mx=$X my=$Y mw=$WIDTH mh=$HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$win")"
  read -r sx sy < <(xdotool getdisplaygeometry)
  local on=1 apart=1
  ((X >= 0 && Y >= 0 && X + WIDTH <= sx && Y + HEIGHT <= sy)) && on=0
  ((X >= mx + mw || X + WIDTH <= mx || Y >= my + mh || Y + HEIGHT <= my)) && apart=0
  check "$name opens on the screen" "$on" "${X},${Y} ${WIDTH}x${HEIGHT} on ${sx}x${sy}"
  check "$name opens beside the main window" "$apart" "${X},${Y} ${WIDTH}x${HEIGHT}, main ${mx},${my} ${mw}x${mh}"
}

# 1. A folder given at start, holding two files that cannot be read.
"$APP" "$WORK/music/album" >"$LOG" 2>&1 &
PIDS+=($!)
wait_for 20 main_window
sleep 2
alert=""
main="$(main_window)"
for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
  eval "$(xdotool getwindowgeometry --shell "$w")"
  # Any other window of some size in front of the main window (not the tip).
  [[ "$w" != "$main" ]] && ((WIDTH > 100 && HEIGHT > 60)) && [[ "$(xdotool getwindowname "$w")" != "Import Audio Files" ]] && alert=$w
done
check "unreadable files are told in an alert" "$([[ -n "$alert" ]]; echo $?)"
focused() { [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$1" ]]; }
if [[ -n "$alert" ]]; then
  wait_for 5 focused "$alert"
  xdotool key Return
  sleep 0.5
fi
keyboard_is_back "start with a folder"

# 2. File > Open of a folder (Ctrl+O, its path typed in the dialog).
xdotool key ctrl+o
if wait_for 10 visible '^Import Audio Files$'; then
  xdotool type --delay 15 "$WORK/music/more"
  xdotool key Return
  sleep 2
  check "File > Open of a folder imports each file once" \
    "$([[ "$(count_in_log 'already exsist')" == 0 ]]; echo $?)" "$(count_in_log 'already exsist') duplicates logged"
  keyboard_is_back "File > Open of a folder"
else
  check "Ctrl+O opens the open dialog" 1
fi

# 3. A file handed to the running window by a second launch.
"$APP" "$WORK/music/late/05 Late.mp3" >>"$WORK/second.log" 2>&1
keyboard_is_back "a file handed to the running window"

# 4. File Information (Ctrl+I) and the preview (Space) for the selected file,
# with the main window moved to the left so that there is room beside it.
xdotool windowmove --sync "$(main_window)" 20 40 2>/dev/null
sleep 0.5
xdotool key ctrl+i
if wait_for 10 visible '^File Information$'; then
  beside_main "File Information" "$(visible '^File Information$' | head -1)"
  xdotool windowactivate --sync "$(main_window)" 2>/dev/null
  sleep 0.5
else
  check "Ctrl+I opens File Information" 1
fi
before_windows="$(xdotool search --onlyvisible --name . 2>/dev/null | sort)"
xdotool key space
sleep 1.5
preview="$(comm -13 <(echo "$before_windows") <(xdotool search --onlyvisible --name . 2>/dev/null | sort) | head -1)"
if [[ -n "$preview" ]]; then
  beside_main "The preview" "$preview"
else
  check "Space opens the preview" 1
fi

echo "$FAILED check(s) failed"
exit "$FAILED"
