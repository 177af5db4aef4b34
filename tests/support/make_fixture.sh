#!/usr/bin/env bash
# Makes one tagged test fixture with ffmpeg: make_fixture.sh <ffmpeg> <python3> <output>
# The format follows the output's extension (mp3, flac, m4a, ogg). The tags
# are the ones listed in tests/support/CMakeLists.txt.
set -euo pipefail
ffmpeg="$1"
python="$2"
out="$3"
tmp="${out%.*}.tmp.${out##*.}"
trap 'rm -f "$tmp"' EXIT

tags=(-metadata "title=Sample Title" -metadata "artist=Sample Artist" -metadata "album=Sample Album"
      -metadata "track=3/12" -metadata "date=2024" -metadata "genre=Rock" -metadata "comment=Sample Comment")
input=(-nostdin -v error -y -f lavfi -i "sine=frequency=440:duration=1:sample_rate=44100" -ac 2
       -fflags +bitexact -flags:a +bitexact)

case "$out" in
  *.mp3) "$ffmpeg" "${input[@]}" -c:a libmp3lame -b:a 64k -id3v2_version 3 -write_id3v1 1 "${tags[@]}" "$tmp"
         # ffmpeg stores the comment as a TXXX frame; tag readers look for COMM.
         # ffmpeg's ID3v1 tag is kept as it is.
         "$python" - "$tmp" <<'PY'
import sys
from mutagen.id3 import ID3, COMM
path = sys.argv[1]
with open(path, "rb") as f:
    v1 = f.read()[-128:]
assert v1[:3] == b"TAG"
tags = ID3(path, v2_version=3, load_v1=False)
tags.delall("TXXX:comment")
tags.add(COMM(encoding=0, lang="eng", desc="", text=["Sample Comment"]))
tags.save(path, v2_version=3, v1=0)
with open(path, "ab") as f:
    f.write(v1)
PY
         ;;
  *.flac) "$ffmpeg" "${input[@]}" -c:a flac "${tags[@]}" "$tmp" ;;
  *.m4a) "$ffmpeg" "${input[@]}" -c:a aac -b:a 64k "${tags[@]}" -f ipod "$tmp" ;;
  *.ogg) "$ffmpeg" "${input[@]}" -c:a libvorbis -q:a 0 "${tags[@]}" "$tmp" ;;
  *) echo "make_fixture.sh: unknown format: $out" >&2; exit 2 ;;
esac
mv -f "$tmp" "$out"
