#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Which of a movie's exported pictures a screenshot shows, pixel for pixel and at its
# own size: prints the picture's number and where it is, or exits 1.
#   find_frame.py SCREENSHOT.png FRAME_DIR
import pathlib
import sys

from PIL import Image

shot = Image.open(sys.argv[1]).convert("RGB")
width, height = shot.size
rows = [shot.crop((0, y, width, y + 1)).tobytes() for y in range(height)]
for path in sorted(pathlib.Path(sys.argv[2]).glob("frame-*.png")):
    frame = Image.open(path).convert("RGB")
    w, h = frame.size
    mid = h // 2
    lines = [frame.crop((0, y, w, y + 1)).tobytes() for y in range(h)]
    for y in range(mid, height - (h - mid) + 1):
        at = rows[y].find(lines[mid])
        while at >= 0:
            if at % 3 == 0:
                x, top = at // 3, y - mid
                if all(rows[top + k][3 * x:3 * (x + w)] == lines[k] for k in range(h)):
                    print(path.stem, x, top)
                    sys.exit(0)
            at = rows[y].find(lines[mid], at + 1)
sys.exit(1)
