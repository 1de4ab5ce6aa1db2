#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""zarvin-export on a pseudo-terminal: the progress line shows on standard error while
it is a terminal, and is gone before any other text reaches the terminal.

    check_terminal.py EXPORTER

Each run's output and error go to one pseudo-terminal (openpty); what arrives is
played on a small screen (line ends, carriage returns, erase to the end of the line).
The screen must then hold exactly the lines the same run writes when its output is a
pipe and its error a file, and no progress text; the progress itself must have been
shown. With standard error not a terminal, no progress is written at all.
Prints what differs and exits 1; exits 0 when all agree.
"""
import os
import pty
import re
import struct
import subprocess
import sys
import tempfile

PROGRESS = re.compile(rb"record \d+ of \d+ \(\d+%\)")


def movie(records, unknown_at=None, cut=0):
    """A 2 x 2 FLC of `records` records (the ring frame included), each a BLACK chunk;
    record `unknown_at` also holds a chunk of unknown type 27; the last `cut` bytes
    are left off."""
    frames = b""
    for index in range(records):
        chunks = struct.pack("<IH", 6, 13)
        if index == unknown_at:
            chunks += struct.pack("<IH", 8, 27) + b"\0\0"
        count = 2 if index == unknown_at else 1
        frames += struct.pack("<IHH8x", 16 + len(chunks), 0xF1FA, count) + chunks
    header = bytearray(128)
    struct.pack_into("<IHHHHHHI", header, 0, 128 + len(frames), 0xAF12, records - 1, 2, 2, 8, 0,
                     40)
    struct.pack_into("<I", header, 80, 128)
    data = bytes(header) + frames
    return data[:len(data) - cut]


def screen(transcript):
    """The lines a terminal shows after `transcript`."""
    lines, line, column = [], bytearray(), 0
    at = 0
    while at < len(transcript):
        if transcript.startswith(b"\033[K", at):
            del line[column:]
            at += 3
            continue
        byte = transcript[at]
        at += 1
        if byte == ord("\n"):
            lines.append(bytes(line))
            line, column = bytearray(), 0
        elif byte == ord("\r"):
            column = 0
        else:
            if column < len(line):
                line[column] = byte
            else:
                line.append(byte)
            column += 1
    if line:
        lines.append(bytes(line))
    return lines


def on_terminal(args, cwd):
    """Runs with standard output and error on one pseudo-terminal: its transcript."""
    master, slave = pty.openpty()
    process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave,
                               cwd=cwd)
    os.close(slave)
    transcript = b""
    while True:
        try:
            piece = os.read(master, 65536)
        except OSError:  # EIO: every writer has gone
            break
        if not piece:
            break
        transcript += piece
    process.wait()
    os.close(master)
    # The terminal turns each line end into a carriage return and a line end.
    return process.returncode, transcript.replace(b"\r\n", b"\n")


def main():
    exporter = os.path.abspath(sys.argv[1])
    errors = []
    with tempfile.TemporaryDirectory() as folder:
        def write(name, data):
            path = os.path.join(folder, name)
            with open(path, "wb") as out:
                out.write(data)
            return path

        long_movie = write("long.flc", movie(150))
        strange = write("strange.flc", movie(150, unknown_at=120))
        cut = write("cut.flc", movie(150, cut=20))
        cases = [
            ["--info", long_movie],
            ["--info", "--json", long_movie],
            ["--info", long_movie, cut, strange],
            ["--info", "--json", strange, cut, long_movie],
            [long_movie, "frames"],
            ["-y", strange, "frames"],
            [cut, "cut-frames"],
        ]
        def clean():
            for made in ("frames", "cut-frames"):
                subprocess.run(["rm", "-rf", os.path.join(folder, made)], check=True)

        for case in cases:
            args = [exporter] + case
            clean()
            status, transcript = on_terminal(args, folder)
            clean()
            # The same run with its output in a pipe and its error in a file.
            with open(os.path.join(folder, "stderr"), "wb") as err:
                piped = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=err, cwd=folder)
            with open(os.path.join(folder, "stderr"), "rb") as err:
                error_text = err.read()
            name = " ".join(case)
            if status != piped.returncode:
                errors.append(f"{name}: status {status} on a terminal, {piped.returncode} piped")
            if not PROGRESS.search(transcript):
                errors.append(f"{name}: no progress shown: {transcript!r}")
            if PROGRESS.search(error_text):
                errors.append(f"{name}: progress written to a file: {error_text!r}")
            expected = screen(piped.stdout + error_text)
            shown = screen(transcript)
            # Standard output and error interleave on the terminal; each line must be
            # whole, and every line written must be there.
            if sorted(shown) != sorted(expected):
                errors.append(f"{name}: the terminal shows {shown!r}, expected the lines "
                              f"{expected!r}")
    for error in errors:
        print(error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
