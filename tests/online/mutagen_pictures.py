#!/usr/bin/python3
"""Print the embedded pictures of audio files as mutagen (an independent
reader) sees them: JSON, per path a list of {"mime", "sha1"} in file order,
or {"error": ...} when mutagen cannot read the file."""
import base64
import hashlib
import json
import sys

import mutagen
from mutagen.flac import Picture


def pictures(path):
    f = mutagen.File(path)
    if f is None:
        return {"error": "unknown"}
    out = []
    tags = f.tags
    if hasattr(tags, "getall"):  # ID3
        out = [(p.mime, p.data) for p in tags.getall("APIC")]
    elif getattr(f, "pictures", None):  # FLAC
        out = [(p.mime, p.data) for p in f.pictures]
    elif tags is not None and "covr" in tags:  # MP4
        out = [("image/png" if c.imageformat == c.FORMAT_PNG else "image/jpeg", bytes(c)) for c in tags["covr"]]
    elif tags is not None and "metadata_block_picture" in tags:  # Ogg
        for b64 in tags["metadata_block_picture"]:
            p = Picture(base64.b64decode(b64))
            out.append((p.mime, p.data))
    return [{"mime": m, "sha1": hashlib.sha1(d).hexdigest()} for m, d in out]


if __name__ == "__main__":
    result = {}
    for p in sys.argv[1:]:
        try:
            result[p] = pictures(p)
        except Exception as e:  # noqa: BLE001 - any failure is the answer
            result[p] = {"error": type(e).__name__}
    print(json.dumps(result))
