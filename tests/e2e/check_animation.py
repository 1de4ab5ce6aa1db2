#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads an animated GIF or APNG with a decoder of its own and compares it with frames.

    check_animation.py READER ANIMATION EXPECTED WIDTH HEIGHT FRAMES PLAYS FRAME_MS [TOLERANCE_MS]

READER is pillow (Pillow), ffmpeg (ffmpeg and ffprobe) or magick (ImageMagick's
convert -coalesce and identify). EXPECTED holds the FRAMES pictures the animation
should show, WIDTH x HEIGHT each, as red, green and blue bytes, rows top to bottom.
Checked: every frame's colours, the frame count, how often the animation plays (0:
for ever; ffmpeg does not tell, so not with it) and the frames' times. A GIF counts in
hundredths: frame k ends within 5 ms of (k + 1) * FRAME_MS. An APNG's frames each last
FRAME_MS within TOLERANCE_MS (0.001 unless given) plus the reader's own resolution
(ffmpeg's APNG clock counts in 10 microseconds).
Prints what differs and exits 1; exits 0 when all agree.
"""
import re
import subprocess
import sys


def run(args):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def split(raw, size):
    return [raw[i:i + size] for i in range(0, len(raw), size)]


def read_pillow(path, size):
    from PIL import Image

    image = Image.open(path)
    frames, durations = [], []
    for k in range(getattr(image, "n_frames", 1)):
        image.seek(k)
        frames.append(image.convert("RGB").tobytes())
        durations.append(image.info.get("duration", 0))
    # Pillow's "loop" is the GIF's repeat count (absent: plays once) and the APNG's
    # number of plays.
    loop = image.info.get("loop")
    if image.format == "GIF":
        plays = 1 if loop is None else (0 if loop == 0 else loop + 1)
    else:
        plays = loop
    return frames, plays, durations, 0.0


def read_ffmpeg(path, size):
    # One picture for every frame as stored, none dropped or repeated for a frame rate.
    raw = run(["ffmpeg", "-v", "error", "-i", path, "-fps_mode", "passthrough", "-f", "rawvideo",
               "-pix_fmt", "rgb24", "-"])
    times = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                 "packet=duration_time", "-of", "csv=p=0", path]).decode().split()
    return split(raw, size), None, [float(t) * 1000 for t in times], 0.005


def read_magick(path, size):
    raw = run(["convert", path, "-coalesce", "-depth", "8", "rgb:-"])
    delays = run(["identify", "-format", "%T\n", path]).decode().split()
    # ImageMagick counts plays as this file does; without a NETSCAPE block it names none.
    found = re.search(rb"Iterations: (\d+)", run(["identify", "-verbose", path + "[0]"]))
    plays = int(found.group(1)) if found else 1
    return split(raw, size), plays, [int(d) * 10.0 for d in delays], 0.0


READERS = {"pillow": read_pillow, "ffmpeg": read_ffmpeg, "magick": read_magick}


def main():
    reader, path, expected_path, width, height, frames, plays, frame_ms = sys.argv[1:9]
    tolerance = float(sys.argv[9]) if len(sys.argv) > 9 else 0.001
    size = int(width) * int(height) * 3
    frames, plays, frame_ms = int(frames), int(plays), float(frame_ms)
    with open(expected_path, "rb") as f:
        expected = split(f.read(), size)
    is_gif = open(path, "rb").read(3) == b"GIF"
    shown, found_plays, durations, resolution = READERS[reader](path, size)
    problems = []
    if len(shown) != frames:
        problems.append(f"{len(shown)} frames, not {frames}")
    if len(durations) != len(shown):
        problems.append(f"{len(durations)} frame times for {len(shown)} frames")
    if found_plays is not None and found_plays != plays:
        problems.append(f"plays {found_plays}, not {plays}")
    end = 0.0
    for k in range(min(len(shown), frames, len(expected), len(durations))):
        if shown[k] != expected[k]:
            first = next((i for i in range(size) if shown[k][i:i + 1] != expected[k][i:i + 1]))
            pixel = first // 3
            problems.append(f"frame {k}: the colours differ first at pixel {pixel % int(width)}, "
                            f"{pixel // int(width)}")
        end += durations[k]
        if is_gif and abs(end - frame_ms * (k + 1)) > 5.0:
            problems.append(f"frame {k} ends at {end} ms, not {frame_ms * (k + 1)}")
        if not is_gif and abs(durations[k] - frame_ms) > tolerance + resolution:
            problems.append(f"frame {k} lasts {durations[k]} ms, not {frame_ms}")
    for problem in problems[:20]:
        print(f"{reader}: {path}: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
