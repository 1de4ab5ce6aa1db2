// SPDX-License-Identifier: MIT
// Chunk encoders: turn pictures and palettes into the chunks of a FLIC frame.
//
// A picture is width x height palette indices, rows from top to bottom, packed (row y
// starts at byte y * width). The deltas describe how to turn `previous` into `current`;
// both pictures must have the same size. Every chunk's data have an even length, as
// FLIC writers pad them.
#pragma once

#include <cstdint>
#include <span>

#include "display/palette.h"
#include "flic_writer.h"

namespace zarvin::flicwriter {

using Pixels = std::span<const std::uint8_t>;

// COLOR_256 with components 0..255. With `previous`, only the runs of entries that
// differ from it are written (an unchanged palette gives a chunk of no packets).
Chunk EncodeColor256(const RawPalette& palette, const RawPalette* previous = nullptr);
// COLOR_64: components are written as value / 4 (the low two bits are lost).
Chunk EncodeColor64(const RawPalette& palette, const RawPalette* previous = nullptr);

// BYTE_RUN: the whole picture in runs of equal bytes and literal stretches.
Chunk EncodeByteRun(Pixels pixels, std::uint16_t width, std::uint16_t height);

// DELTA_FLC: word-oriented line delta (pixel pairs; an odd width's last column is
// written with the last-pixel word). Unchanged lines are skipped. Throws
// std::invalid_argument for a line that needs more than 16,383 packets (only possible
// for widths far beyond 32,000).
Chunk EncodeDeltaFlc(Pixels previous, Pixels current, std::uint16_t width, std::uint16_t height);

// DELTA_FLC as a simpler encoder writes it: every changed stretch on its own (no
// unchanged word folded into a literal) and cut into packets of one or two words,
// runs of two equal words as run packets, the rest as literals. The same pictures
// come out; the chunk holds several times as many packets.
Chunk EncodeDeltaFlcShort(Pixels previous, Pixels current, std::uint16_t width,
                          std::uint16_t height);

// DELTA_FLI: byte-oriented line delta over the lines from the first to the last
// changed one. Throws std::invalid_argument for a line that cannot be described in
// 255 packets (only possible for widths far beyond 32,000).
Chunk EncodeDeltaFli(Pixels previous, Pixels current, std::uint16_t width, std::uint16_t height);

// FLI_COPY: the picture uncompressed.
Chunk EncodeFliCopy(Pixels pixels, std::uint16_t width, std::uint16_t height);
// FLI_COPY as Animator Pro writes a picture that did not compress: the data of
// EncodeFliCopy under a size of the pixels plus 4 (its 6-byte header counted as 4), so
// that the size stops 2 bytes short of the data. The frame's size, which the writer
// counts from the data, stays right.
Chunk EncodeFliCopyAnimatorPro(Pixels pixels, std::uint16_t width, std::uint16_t height);

}  // namespace zarvin::flicwriter
