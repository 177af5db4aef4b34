#!/usr/bin/env bash
# Makes the screenshots in docs/screenshots (used by the README and the
# AppStream metainfo): Velmora on a virtual display, showing a library of
# generated music (ffmpeg tones tagged by our own velmora-tags), in English
# and in Chinese.
#
#   ./scripts/screenshots.sh              every scene in both languages
#   ./scripts/screenshots.sh save editor  only the named scenes
#
# Each shot starts a fresh Velmora with its own temporary settings file, home
# and runtime folder, so a real user's settings and a Velmora already running
# are never touched.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# ---- The scenes -------------------------------------------------------------
# One line per screenshot: its name (docs/screenshots/NAME-LANGUAGE.png) and
# the steps that lead there from a freshly started window showing the library.
#   row:N         select the Nth file of the library table
#   click:X,Y     click at X,Y of the main window (pixels; it is 1100x720; the
#                 point must hit the same control in every language's layout)
#   type:TEXT     type TEXT (no spaces; "_" types a space)
#   key:KEYS      press keys, in xdotool's names (ctrl+shift+s, Escape, Tab)
#   window        wait for a window of Velmora besides the main one (a sheet, a dialog)
#   wait:SECONDS  pause
# Every window of Velmora on the screen is in the shot.
SCENES='
library        row:1
editor         row:12 click:720,126 key:End type:_(Live)
save           row:12 key:ctrl+shift+s window
rename         row:2 key:F2 window
filenametotag  row:2 key:ctrl+t window key:ctrl+n type:^\d+ key:Return
artwork        row:2 key:ctrl+Next key:ctrl+Next wait:1
lyrics         row:2 key:ctrl+Next
preferences    row:2 key:ctrl+comma window wait:1
amazon         row:2 key:ctrl+shift+a window wait:1
'
LANGUAGES="en zh_CN"
# ------------------------------------------------------------------------------

OUT="$ROOT/docs/screenshots"
SCREEN_W=1280 SCREEN_H=800

install_deps
install_deps "$ROOT/scripts/deps-desktop.txt"
build >/dev/null
VELMORA="$BUILD_DIR/src/app/velmora"
TAGS="$BUILD_DIR/src/tools/velmora-tags"

WORK="$(mktemp -d)"
XVFB_PID="" APP_PID=""
cleanup() {
  [[ -n "$APP_PID" ]] && kill "$APP_PID" 2>/dev/null
  [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
die() { printf 'screenshots: %s\n' "$*" >&2; exit 1; }

# ---- The music ---------------------------------------------------------------
# Four albums in four formats; each track is a few minutes of a tone, so the
# durations look like music. Fields: file|title|track/total, per album.
MUSIC="$WORK/Music"
make_album() {  # folder ext codec-args artist album year genre composer colours tracks...
  local folder="$1" ext="$2" codec="$3" artist="$4" album="$5" year="$6" genre="$7" composer="$8" colours="$9"
  shift 9
  local dir="$MUSIC/$folder" n=0 total=$#
  mkdir -p "$dir"
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "gradients=s=500x500:${colours}:d=1" -frames:v 1 "$dir/cover.jpg"
  for title in "$@"; do
    n=$((n + 1))
    local file="$dir/$(printf '%02d' "$n") ${title//\//-}.$ext"
    local seconds=$((150 + (n * 37 + ${#title} * 11) % 140))
    # shellcheck disable=SC2086
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=$((196 + n * 49)):sample_rate=44100:duration=$seconds" \
      -ac 2 $codec "$file"
    "$TAGS" set "$file" Title="$title" Artist="$artist" AlbumArtist="$artist" Album="$album" \
      Date="$year" Genre="$genre" Composer="$composer" Track="$n/$total" --add-picture "$dir/cover.jpg" \
      Lyric="$title"$'\n\n'"$LYRIC"
    FILES+=("$file")
  done
}
FILES=()
# Every track sings the same few lines of our own.
LYRIC=$'The harbour lights are burning low\nThe tide comes in, the ferries go\nAnd every window holds a song\nFor those who stayed away too long'
echo "Generating the music library"
make_album "The Lantern Keepers - Harbour Lights" mp3 "-c:a libmp3lame -b:a 128k" \
  "The Lantern Keepers" "Harbour Lights" 2019 Folk "Ada Brennan" "c0=0x1d3557:c1=0xe9c46a" \
  "Low Tide" "Salt on the Window" "Ferry at Dawn" "The Long Pier" "Harbour Lights"
make_album "Aurora String Quartet - Northern Suite" flac "-c:a flac" \
  "Aurora String Quartet" "Northern Suite" 2021 Classical "Henrik Lund" "c0=0x0b3d2e:c1=0x9ad1d4" \
  "I. Allegro" "II. Andante" "III. Scherzo" "IV. Finale"
make_album "林晓雨 - 山水之间" m4a "-c:a aac -b:a 128k" \
  "林晓雨" "山水之间" 2020 Pop "陈默" "c0=0x6a040f:c1=0xffba08" \
  "清晨" "远山" "雨巷" "归途"
make_album "Mira Vance - Night Trains" ogg "-c:a libvorbis -q:a 3" \
  "Mira Vance" "Night Trains" 2023 Electronic "Mira Vance" "c0=0x10002b:c1=0x7b2cbf" \
  "Platform 9" "Sleeper Car" "Signal Box" "Last Stop"

# ---- The display -------------------------------------------------------------
Xvfb -displayfd 3 -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do [[ -s "$WORK/display" ]] && break; sleep 0.1; done
[[ -s "$WORK/display" ]] || die "Xvfb did not start: $(cat "$WORK/xvfb.log")"
export DISPLAY=":$(head -n1 "$WORK/display")"

app_windows() { xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true; }

start_velmora() {  # language
  local home="$WORK/home-$1"
  rm -rf "$home" && mkdir -p "$home/.config" "$home/run" && chmod 700 "$home/run"
  local lang=en_US.UTF-8
  [[ "$1" == zh_CN ]] && lang=zh_CN.UTF-8
  env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG="$lang" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_RUNTIME_DIR="$home/run" VELMORA_CONFIG_FILE="$home/Velmora.conf" QT_QPA_PLATFORM=xcb \
    "$VELMORA" "${FILES[@]}" >"$WORK/velmora-$1.log" 2>&1 &
  APP_PID=$!
  MAIN_WID=""
  for _ in $(seq 100); do
    MAIN_WID="$(xdotool search --onlyvisible --pid "$APP_PID" --name '^Velmora$' 2>/dev/null | head -n1 || true)"
    [[ -n "$MAIN_WID" ]] && break
    sleep 0.1
  done
  [[ -n "$MAIN_WID" ]] || die "no Velmora window: $(cat "$WORK/velmora-$1.log")"
  # The library is loaded when its status line counts every file.
  sleep 2
  xdotool windowfocus --sync "$MAIN_WID"
}

stop_velmora() {
  kill "$APP_PID" 2>/dev/null
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
}

run_step() {
  local step="$1" arg="${1#*:}"
  eval "$(xdotool getwindowgeometry --shell "$MAIN_WID")"
  case "$step" in
    row:*)
      # Focus the table below its rows and go to its top (ctrl moves
      # without selecting), then down to the row after it and up again.
      xdotool mousemove $((X + WIDTH / 5)) $((Y + HEIGHT * 85 / 100)) click 1
      sleep 0.2
      xdotool key ctrl+Home
      for ((i = 0; i < arg; i++)); do xdotool key Down; done
      xdotool key Up ;;
    click:*) xdotool mousemove $((X + ${arg%,*})) $((Y + ${arg#*,})) click 1 ;;
    type:*) xdotool type --delay 20 "${arg//_/ }" ;;
    key:*) xdotool key "$arg" ;;
    window)
      for _ in $(seq 50); do (($(app_windows | wc -l) > 1)) && break; sleep 0.1; done
      (($(app_windows | wc -l) > 1)) || die "no window besides the main one after: $steps" ;;
    wait:*) sleep "$arg" ;;
    *) die "unknown step $step" ;;
  esac
  sleep 0.3
}

shoot() {  # file
  # The smallest rectangle around every window of Velmora on the screen; the
  # windows other than the main one get a thin frame, as a desktop draws one.
  local x0=$SCREEN_W y0=$SCREEN_H x1=0 y1=0 frames="" wid
  xdotool mousemove "$SCREEN_W" "$SCREEN_H"
  sleep 1
  for wid in $(app_windows); do
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    ((X < x0)) && x0=$X
    ((Y < y0)) && y0=$Y
    ((X + WIDTH > x1)) && x1=$((X + WIDTH))
    ((Y + HEIGHT > y1)) && y1=$((Y + HEIGHT))
    [[ "$wid" != "$MAIN_WID" ]] && frames+="${frames:+,}drawbox=x=$((X - 1)):y=$((Y - 1)):w=$((WIDTH + 2)):h=$((HEIGHT + 2)):color=0x707070:t=1"
  done
  ((x0 < 0)) && x0=0
  ((y0 < 0)) && y0=0
  ((x1 > SCREEN_W)) && x1=$SCREEN_W
  ((y1 > SCREEN_H)) && y1=$SCREEN_H
  ffmpeg -nostdin -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${SCREEN_W}x${SCREEN_H}" -i "$DISPLAY" \
    -frames:v 1 -vf "${frames:+$frames,}crop=$((x1 - x0)):$((y1 - y0)):$x0:$y0" "$1"
}

wanted=("$@")
mkdir -p "$OUT"
mapfile -t scene_lines < <(sed '/^[[:space:]]*$/d' <<<"$SCENES")
for line in "${scene_lines[@]}"; do
  read -r name steps <<<"$line"
  if ((${#wanted[@]})) && ! printf '%s\n' "${wanted[@]}" | grep -qxF "$name"; then
    continue
  fi
  for lang in $LANGUAGES; do
    start_velmora "$lang"
    for step in $steps; do run_step "$step"; done
    shoot "$OUT/$name-$lang.png"
    stop_velmora
    echo "docs/screenshots/$name-$lang.png"
  done
done
