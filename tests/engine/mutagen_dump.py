#!/usr/bin/python3
"""Print what mutagen (an independent reader) sees in audio files, as JSON.

One object per path: "error" when mutagen cannot read the file, else "tags"
(sorted "TAG|key|value" lines, pictures as size and digest) and "info"
(length in ms, sample rate, channels).
"""
import hashlib
import json
import sys

import mutagen
from mutagen.apev2 import APEv2, APENoHeaderError


def digest(data):
    return "%d:%s" % (len(data), hashlib.sha1(data).hexdigest()[:16])


def text(value):
    if isinstance(value, bytes):
        return digest(value)
    if isinstance(value, (list, tuple)):
        return ";".join(text(v) for v in value)
    return str(value)


def id3_lines(tags):
    lines = []
    for frame in tags.values():
        name = type(frame).__name__
        if name == "APIC":
            value = "%s|%d|%s|%s" % (frame.mime, frame.type, frame.desc, digest(frame.data))
        elif hasattr(frame, "text"):
            value = text(frame.text)
        elif hasattr(frame, "data"):
            value = digest(frame.data)
        else:
            value = frame._pprint()
        lines.append("ID3|%s|%s" % (frame.HashKey, value))
    return lines


def ape_lines(tags):
    lines = []
    for key, value in tags.items():
        if getattr(value, "kind", 0) == 1:  # binary
            lines.append("APE|%s|%s" % (key.lower(), digest(bytes(value))))
        else:
            lines.append("APE|%s|%s" % (key.lower(), text(list(value))))
    return lines


def dump(path):
    try:
        f = mutagen.File(path)
    except Exception as e:  # noqa: BLE001 - any failure is the answer
        return {"error": type(e).__name__}
    if f is None:
        return {"error": "unknown"}
    lines = []
    kind = type(f).__name__
    tags = f.tags
    if tags is not None:
        if hasattr(tags, "version") and kind in ("MP3", "EasyMP3") or type(tags).__name__ == "ID3":
            lines += id3_lines(tags)
        elif type(tags).__name__ in ("APEv2", "APEv2File"):
            lines += ape_lines(tags)
        elif kind in ("MP4",):
            for key, values in tags.items():
                lines.append("MP4|%s|%s" % (key, text(list(values) if isinstance(values, list) else values)))
        else:
            for key, value in tags:
                lines.append("VC|%s|%s" % (key.lower(), text(value)))
    if kind == "MP3":
        try:
            lines += ape_lines(APEv2(path))
        except (APENoHeaderError, Exception):  # noqa: BLE001
            pass
    for pic in getattr(f, "pictures", []) or []:
        lines.append("PIC|%d|%s|%s|%s" % (pic.type, pic.mime, pic.desc, digest(pic.data)))
    info = {}
    if f.info is not None:
        info = {"length": int(round(getattr(f.info, "length", 0) * 1000)),
                "sampleRate": getattr(f.info, "sample_rate", 0),
                "channels": getattr(f.info, "channels", 0)}
    return {"kind": kind, "tags": sorted(lines), "info": info}


if __name__ == "__main__":
    print(json.dumps({p: dump(p) for p in sys.argv[1:]}, ensure_ascii=False, indent=1, sort_keys=True))
