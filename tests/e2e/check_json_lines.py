#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""zarvin-export --info --json over files whose names hold every kind of byte sequence,
each line read by a strict parser (Python's json over text decoded strictly as UTF-8).

    check_json_lines.py EXPORTER

Names: control bytes, DEL, quotes, backslashes, newlines, valid UTF-8 up to U+10FFFF,
and what is not UTF-8 (overlong forms, surrogates, code points above U+10FFFF, bytes
that never start a sequence, sequences cut short by the end or by another byte). Every
line must be one JSON object whose "file" is the name as Python's own decoder reads it
with U+FFFD for what is not UTF-8 (each maximal part of a sequence that cannot be
completed, a single stray byte, becomes one). Movies, files that are not movies and
files that do not exist are given, so that lines with "error" are read too.
Prints what differs and exits 1; exits 0 when all agree.
"""
import json
import os
import struct
import subprocess
import sys
import tempfile


def small_movie():
    """A 2 x 2 FLC of two frames and the ring frame, each a BLACK chunk."""
    black = struct.pack("<IH", 6, 13)
    frame = struct.pack("<IHH8x", 16 + len(black), 0xF1FA, 1) + black
    frames = frame * 3
    header = bytearray(128)
    struct.pack_into("<IHHHHHHI", header, 0, 128 + len(frames), 0xAF12, 2, 2, 2, 8, 0, 40)
    struct.pack_into("<I", header, 80, 128)
    return bytes(header) + frames


NAMES = [
    b"plain",
    b'quote"in"it',
    b"back\\slash\\",
    b"new\nline",
    b"cr\rtab\t",
    bytes(range(1, 32)) + b"\x7f",
    "café 🎬 \U0010FFFF \u2028".encode(),
    b"overlong-2\xc0\xaf\xc1\xbf",
    b"overlong-3\xe0\x80\xaf\xe0\x9f\xbf",
    b"overlong-4\xf0\x80\x80\xaf\xf0\x8f\xbf\xbf",
    b"surrogates\xed\xa0\x80\xed\xbf\xbf\xed\xb2\x80",
    b"above-10FFFF\xf4\x90\x80\x80\xf5\x80\x80\x80\xf7\xbf\xbf\xbf",
    b"five-six\xf8\x88\x80\x80\x80\xfc\x84\x80\x80\x80\x80",
    b"stray\x80\xbf\xfe\xff",
    b"cut-by-ascii\xe2\x82x\xf0\x9f\x8e-\xc3",
    b"cut-at-end\xf0\x9f\x8e",
    b"cut-at-end-2\xe2",
]


def check_line(line, expected_name, errors):
    try:
        text = line.decode("utf-8", errors="strict")
    except UnicodeDecodeError as error:
        errors.append(f"{expected_name!r}: not UTF-8: {error}")
        return

    def refuse(constant):
        raise ValueError("non-standard constant " + constant)

    try:
        value = json.loads(text, strict=True, parse_constant=refuse)
    except ValueError as error:
        errors.append(f"{expected_name!r}: refused: {error}: {text!r}")
        return
    if not isinstance(value, dict):
        errors.append(f"{expected_name!r}: not an object: {text!r}")
        return
    # A lone surrogate escape (\ud800) parses, but no strict reader takes it.
    for key, field in value.items():
        for piece in (key, field):
            if isinstance(piece, str):
                try:
                    piece.encode("utf-8")
                except UnicodeEncodeError:
                    errors.append(f"{expected_name!r}: a surrogate escape: {text!r}")
    if value.get("file") != expected_name:
        errors.append(f"file {value.get('file')!r}, expected {expected_name!r}")


def main():
    exporter = sys.argv[1].encode()
    errors = []
    with tempfile.TemporaryDirectory() as folder:
        root = os.path.join(folder.encode(), b"")
        movie = small_movie()
        paths = []
        for index, name in enumerate(NAMES):
            kinds = [b"movie", b"text", b"missing"] if index % 4 == 0 else [b"movie"]
            for kind in kinds:
                path = root + kind + b"-" + name
                if kind != b"missing":
                    with open(path, "wb") as out:
                        out.write(movie if kind == b"movie" else b"not a movie" * 20)
                paths.append(path)
        run = subprocess.run([exporter, b"--info", b"--json"] + paths, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        if run.returncode not in (0, 1):
            errors.append(f"exit status {run.returncode}: {run.stderr!r}")
        if not run.stdout.endswith(b"\n"):
            errors.append("the output does not end with a line end")
        lines = run.stdout.split(b"\n")[:-1]
        if len(lines) != len(paths):
            errors.append(f"{len(lines)} lines for {len(paths)} files")
        for line, path in zip(lines, paths):
            check_line(line, path.decode("utf-8", errors="replace"), errors)
    for error in errors:
        print(error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
