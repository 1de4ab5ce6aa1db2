// SPDX-License-Identifier: MIT
// The frame decoder: applies the chunks of one frame record to the frame buffer and
// the raw palette.
//
// Bad data never leads outside the chunk's bytes, the frame buffer or the palette:
//  - a read past the end of a chunk's data ends that chunk (what it wrote so far stays);
//  - a pixel write outside the frame is clipped: the data it would have used are
//    consumed as usual, the pixels that fall outside the W x H picture are not written
//    (a run that passes the end of its row does not spill into the next row);
//  - a colour index past 255 ends the chunk;
//  - a BYTE_RUN line ends as soon as its runs reach or pass the width.
// So decoding a chunk costs time proportional to its data plus the frame's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "display/frame_buffer.h"
#include "display/palette.h"
#include "flic/movie_store.h"

namespace zarvin {

// What the decoder asks of the program around it.
class DecodeHooks {
  public:
    virtual ~DecodeHooks() = default;
    // Called once after every COLOR_256 or COLOR_64 chunk.
    virtual void ApplyDisplayPalette() = 0;
    // Called for a chunk type the decoder does not know; the chunk is then skipped
    // and decoding goes on with the next one.
    virtual void UnknownChunk(std::uint16_t type) = 0;
};

// For decoding where no palette is shown and unknown chunks need no report.
class NoDecodeHooks final : public DecodeHooks {
  public:
    void ApplyDisplayPalette() override {}
    void UnknownChunk(std::uint16_t /*type*/) override {}
};

// Applies the record's chunks in slot order.
void DecodeFrame(const FrameRecord& record, const FrameBuffer& frame, RawPalette& palette,
                 DecodeHooks& hooks);

// One function per chunk type, each over exactly the chunk's data.
void DecodeColorChunk(std::span<const std::uint8_t> data, RawPalette& palette, bool sixBit);
void DecodeDeltaFlc(std::span<const std::uint8_t> data, const FrameBuffer& frame);
void DecodeDeltaFli(std::span<const std::uint8_t> data, const FrameBuffer& frame);
void DecodeByteRun(std::span<const std::uint8_t> data, const FrameBuffer& frame);
void DecodeFliCopy(std::span<const std::uint8_t> data, const FrameBuffer& frame);
void DecodeBlack(const FrameBuffer& frame);

// Applies a chunk that changes only pixels (DELTA_FLC, DELTA_FLI, BYTE_RUN, FLI_COPY,
// BLACK); false, with nothing done, for any other type.
bool DecodePictureChunk(std::uint16_t type, std::span<const std::uint8_t> data,
                        const FrameBuffer& frame);

}  // namespace zarvin
