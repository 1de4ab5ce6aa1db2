#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads an animated GIF or APNG with Pillow and compares it with PNG frames.

    check_animation.py ANIMATION PNG_FOLDER FRAMES PLAYS FRAME_MS

Every frame's RGB against PNG_FOLDER/frame-0000.png ..., the frame count, how often
the animation plays (0: for ever) and where each frame ends: within 5 ms of
(k + 1) * FRAME_MS for a GIF (hundredths of a second), within 0.001 ms for an APNG.
Prints what differs and exits 1; exits 0 when all agree.
"""
import sys

from PIL import Image


def main():
    path, folder, frames, plays, frame_ms = sys.argv[1:6]
    frames, plays, frame_ms = int(frames), int(plays), float(frame_ms)
    image = Image.open(path)
    problems = []
    count = getattr(image, "n_frames", 1)
    if count != frames:
        problems.append(f"{count} frames, not {frames}")
    is_gif = image.format == "GIF"
    # Pillow's "loop" is the GIF's repeat count (absent: plays once) and the APNG's
    # number of plays.
    loop = image.info.get("loop")
    if is_gif:
        found = 1 if loop is None else (0 if loop == 0 else loop + 1)
    else:
        found = loop
    if found != plays:
        problems.append(f"plays {found}, not {plays}")
    end = 0.0
    tolerance = 5.0 if is_gif else 0.001
    for k in range(min(count, frames)):
        image.seek(k)
        shown = image.convert("RGB")
        expected = Image.open(f"{folder}/frame-{k:04d}.png").convert("RGB")
        if shown.tobytes() != expected.tobytes():
            problems.append(f"frame {k}: the colours differ")
        end += image.info.get("duration", 0)
        if abs(end - frame_ms * (k + 1)) > tolerance:
            problems.append(f"frame {k} ends at {end} ms, not {frame_ms * (k + 1)}")
    for problem in problems[:20]:
        print(f"{path}: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
