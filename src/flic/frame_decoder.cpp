// SPDX-License-Identifier: MIT
#include "flic/frame_decoder.h"

#include <algorithm>
#include <cstring>

#include "flic/delta_flc_packets.h"
#include "shared/cpu_dispatch.h"

namespace zarvin {

namespace {

// Reads little-endian values from exactly one chunk's data. Every read reports
// whether the bytes were there; a decoder stops its chunk at the first false.
class ChunkReader {
  public:
    explicit ChunkReader(std::span<const std::uint8_t> data)
        : next_(data.data()), end_(data.data() + data.size()) {}

    // Fails without moving next_, so a failed read leaves the reader where it was.
    bool U8(std::uint8_t& value) {
        if (next_ == end_) return false;
        value = *next_++;
        return true;
    }
    bool S8(int& value) {
        std::uint8_t byte;
        if (!U8(byte)) return false;
        // The cast through int8_t makes 0x80 to 0xFF negative: 0xFE becomes -2. The run decoders
        // choose between copying and filling by that sign.
        value = static_cast<std::int8_t>(byte);
        return true;
    }
    bool U16(std::uint16_t& value) {
        // A single leftover byte is not consumed; comparing the distance also avoids forming a
        // pointer past the end.
        if (end_ - next_ < 2) return false;
        value = LittleEndianU16(next_);
        next_ += 2;
        return true;
    }
    // A view of the next `count` bytes; fewer when the data end first.
    const std::uint8_t* Take(std::size_t& count) {
        const auto left = static_cast<std::size_t>(end_ - next_);
        // count is both request and result. Callers keep the wanted number and compare afterwards,
        // because a short view is still written to the picture before the chunk ends.
        count = std::min(count, left);
        const std::uint8_t* start = next_;
        next_ += count;
        return start;
    }
    bool AtEnd() const { return next_ == end_; }
    // Bytes still to be read; a caller that has checked them may read through Next()
    // and step over what it used with Skip().
    std::size_t Left() const { return static_cast<std::size_t>(end_ - next_); }
    const std::uint8_t* Next() const { return next_; }
    void Skip(std::size_t count) { next_ += count; }

  private:
    const std::uint8_t* next_;
    const std::uint8_t* end_;
};

// Pixels of row y from column x on, clipped to the picture: the number of pixels
// that may be written there (0 outside the frame).
std::size_t Room(const FrameBuffer& frame, std::size_t x, std::size_t y) {
    // The test on x must come before the subtraction, which is unsigned and would wrap to a huge
    // count. In a row 320 wide, x = 318 leaves 2 pixels.
    if (y >= frame.height || x >= frame.width) return 0;
    return frame.width - x;
}

void CopyPixels(const FrameBuffer& frame, std::size_t x, std::size_t y, const std::uint8_t* src,
                std::size_t count) {
    const std::size_t n = std::min(count, Room(frame, x, y));
    // With n = 0 the row may lie outside the picture, so its address is not even computed.
    if (n != 0) std::memcpy(frame.Row(y) + x, src, n);
}

void FillPixels(const FrameBuffer& frame, std::size_t x, std::size_t y, std::uint8_t value,
                std::size_t count) {
    const std::size_t n = std::min(count, Room(frame, x, y));
    if (n != 0) std::memset(frame.Row(y) + x, value, n);
}

// Stores the pixel pair (first, second) `count` times from (x, y) on.
void FillPairs(const FrameBuffer& frame, std::size_t x, std::size_t y, std::uint8_t first,
               std::uint8_t second, std::size_t count) {
    // Counted in pixels, not pairs, so clipping can cut a pair in half: 3 pairs with 5 pixels of
    // room give n = 5.
    const std::size_t n = std::min(count * 2, Room(frame, x, y));
    if (n == 0) return;
    std::uint8_t* out = frame.Row(y) + x;
    if (first == second) {
        std::memset(out, first, n);
        return;
    }
    // A little-endian machine stores the low byte at the lower address, so first precedes second.
    // Copying through memcpy allows out to have any alignment.
    const std::uint16_t pair = static_cast<std::uint16_t>(first | (second << 8));
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) std::memcpy(out + i, &pair, 2);
    // Only a clipped run has an odd n; the last visible pixel is then the first half of a pair.
    // With n = 5 the loop writes out[0] to out[3] and this writes out[4].
    if (i < n) out[i] = first;
}

// The packets of line y while the data hold a packet of the largest kind, so that
// no read needs a test; returns how many were applied.
std::uint16_t ApplyFlcPackets(delta_flc::LinePackets kernel, ChunkReader& in, std::uint8_t* row,
                              std::size_t width, std::size_t& x, std::uint16_t packets) {
    // Returning 0 hands the whole line to the checked loop in DecodeDeltaFlc.
    if (in.Left() < delta_flc::kLargestPacket) return 0;
    const std::uint8_t* const start = in.Next();
    const std::uint8_t* packet = start;
    // The second argument is the last position at which a packet of the largest kind still fits in
    // the data. The kernel moves packet and x forward, and the distance packet covered is then
    // skipped in the reader, so the checked loop goes on at exactly the next packet.
    const std::uint16_t applied =
        kernel(packet, start + in.Left() - delta_flc::kLargestPacket, row, width, x, packets);
    in.Skip(static_cast<std::size_t>(packet - start));
    return applied;
}

}  // namespace

// Each packet skips some palette entries, then overwrites a run of them; index carries over
// between packets. Skip 2 with count 3 sets entries 2 to 4, and a following skip of 1 starts at
// entry 6. Entries not reached keep their colours.
void DecodeColorChunk(std::span<const std::uint8_t> data, RawPalette& palette, bool sixBit) {
    ChunkReader in(data);
    std::uint16_t packets;
    if (!in.U16(packets)) return;
    std::size_t index = 0;
    for (std::uint16_t p = 0; p < packets; ++p) {
        std::uint8_t skip, count;
        if (!in.U8(skip) || !in.U8(count)) return;
        index += skip;
        // A count byte cannot hold 256, so 0 stands for a full palette.
        std::size_t colours = count == 0 ? 256 : count;
        std::size_t bytes = colours * 3;
        const std::uint8_t* rgb = in.Take(bytes);
        // Take may have shortened bytes; only whole colours are used. With 20 bytes left for 10
        // colours, 6 are stored, and the comparison after the loop (18 against 30) ends the chunk.
        colours = bytes / 3;
        for (std::size_t i = 0; i < colours; ++i, ++index) {
            if (index > 255) return;  // past the palette: the rest of the chunk is dropped
            const std::uint8_t* c = rgb + i * 3;
            if (sixBit) {
                // Scales 0 to 63 up to 0 to 252; the cast drops any bits shifted out of the byte.
                palette[index] = {static_cast<std::uint8_t>(c[0] << 2),
                                  static_cast<std::uint8_t>(c[1] << 2),
                                  static_cast<std::uint8_t>(c[2] << 2)};
            } else {
                palette[index] = {c[0], c[1], c[2]};
            }
        }
        if (colours * 3 != (count == 0 ? 256u : count) * 3u) return;  // data ended
    }
}

// A line starts with one or more 16-bit words whose top two bits tell what they are. Words that
// skip lines or set a last pixel come before the packet count, and only a packet count completes a
// line. Each pass of the loop consumes at least two bytes or returns, so words that do not count
// as lines cannot keep it running forever.
void DecodeDeltaFlc(std::span<const std::uint8_t> data, const FrameBuffer& frame) {
    ChunkReader in(data);
    std::uint16_t lines;
    if (!in.U16(lines)) return;
    const delta_flc::LinePackets kernel =
        ActiveKernels().flcAvx512 ? delta_flc::LinePacketsAvx512 : delta_flc::LinePacketsPortable;
    std::size_t y = 0;
    std::uint32_t linesDone = 0;
    while (linesDone < lines) {
        std::uint16_t word;
        if (!in.U16(word)) return;
        switch (word & 0xC000) {
            case 0x8000:  // last pixel of the current line
                // Guards the subtraction for an empty picture. The pixel value is the low byte of
                // the word, and y stays put because the same line's packet count may still follow.
                if (frame.width != 0)
                    FillPixels(frame, frame.width - 1u, y, static_cast<std::uint8_t>(word), 1);
                continue;
            case 0xC000:  // skip -word lines (1 to 16384)
                // The word is a negative 16-bit number: 0xFFFE gives 0x10000 - 0xFFFE = 2 lines.
                // Skipped lines are not added to linesDone. y may pass the bottom of the picture;
                // later packets are then read but not drawn.
                y += static_cast<std::size_t>(0x10000u - word);
                continue;
            case 0x4000:  // not used
                continue;
            default:
                break;
        }
        std::size_t x = 0;
        std::uint16_t p = 0;
        // Row(y) is taken only for a line inside the picture. p and x come back as the fast path
        // left them, and the loop below finishes the remaining packets from there.
        if (y < frame.height) p = ApplyFlcPackets(kernel, in, frame.Row(y), frame.width, x, word);
        // Near the end of the data, or outside the frame: every read is checked.
        for (; p < word; ++p) {
            std::uint8_t skip;
            int count;
            if (!in.U8(skip) || !in.S8(count)) return;
            x += skip;
            if (count >= 0) {
                // Counts are in pixel pairs here: 3 copies 6 bytes. The negative branch repeats
                // one pair, so -128 fills 256 pixels.
                std::size_t bytes = static_cast<std::size_t>(count) * 2;
                const std::size_t wanted = bytes;
                const std::uint8_t* src = in.Take(bytes);
                CopyPixels(frame, x, y, src, bytes);
                if (bytes != wanted) return;
                // x advances by the full run even where the write was clipped, so later packets
                // keep their positions.
                x += bytes;
            } else {
                std::uint8_t first, second;
                if (!in.U8(first) || !in.U8(second)) return;
                const auto pairs = static_cast<std::size_t>(-count);
                FillPairs(frame, x, y, first, second, pairs);
                x += pairs * 2;
            }
        }
        ++y;
        ++linesDone;
    }
}

// The chunk names its first line and a number of consecutive lines, each with its own packet
// count. Unlike DecodeDeltaFlc, sizes count single bytes and a negative size repeats one value. A
// line below the picture still has its packets consumed.
void DecodeDeltaFli(std::span<const std::uint8_t> data, const FrameBuffer& frame) {
    ChunkReader in(data);
    std::uint16_t first, lines;
    if (!in.U16(first) || !in.U16(lines)) return;
    for (std::size_t i = 0; i < lines; ++i) {
        const std::size_t y = first + i;
        std::uint8_t packets;
        if (!in.U8(packets)) return;
        std::size_t x = 0;
        for (std::uint8_t p = 0; p < packets; ++p) {
            std::uint8_t skip;
            int size;
            if (!in.U8(skip) || !in.S8(size)) return;
            x += skip;
            if (size >= 0) {
                std::size_t bytes = static_cast<std::size_t>(size);
                const std::uint8_t* src = in.Take(bytes);
                CopyPixels(frame, x, y, src, bytes);
                if (bytes != static_cast<std::size_t>(size)) return;
                x += bytes;
            } else {
                std::uint8_t value;
                if (!in.U8(value)) return;
                FillPixels(frame, x, y, value, static_cast<std::size_t>(-size));
                x += static_cast<std::size_t>(-size);
            }
        }
    }
}

void DecodeByteRun(std::span<const std::uint8_t> data, const FrameBuffer& frame) {
    ChunkReader in(data);
    for (std::size_t y = 0; y < frame.height; ++y) {
        // Read only to step over it; the width decides where the line ends.
        std::uint8_t unusedPacketCount;
        if (!in.U8(unusedPacketCount)) return;
        std::size_t x = 0;
        while (x < frame.width) {  // a line ends when its runs reach or pass the width
            int count;
            if (!in.S8(count)) return;
            // The sign has the opposite meaning to the delta chunks: a positive count repeats one
            // value and a negative one copies bytes. 5 fills 5 pixels, -5 copies 5. A count of 0
            // leaves x alone but still uses up two bytes, so the loop ends with the data at the
            // latest.
            if (count >= 0) {
                std::uint8_t value;
                if (!in.U8(value)) return;
                FillPixels(frame, x, y, value, static_cast<std::size_t>(count));
                x += static_cast<std::size_t>(count);
            } else {
                std::size_t bytes = static_cast<std::size_t>(-count);
                const std::uint8_t* src = in.Take(bytes);
                CopyPixels(frame, x, y, src, bytes);
                if (bytes != static_cast<std::size_t>(-count)) return;
                x += bytes;
            }
        }
    }
}

void DecodeFliCopy(std::span<const std::uint8_t> data, const FrameBuffer& frame) {
    ChunkReader in(data);
    for (std::size_t y = 0; y < frame.height; ++y) {
        std::size_t bytes = frame.width;
        const std::uint8_t* src = in.Take(bytes);
        CopyPixels(frame, 0, y, src, bytes);
        // A short last row has been partly written by now, and the rows below keep their old
        // pixels.
        if (bytes != frame.width) return;
    }
}

void DecodeBlack(const FrameBuffer& frame) {
    if (frame.pixels != nullptr) std::memset(frame.pixels, 0, frame.ByteSize());
}

// The result lets DecodeFrame report unknown types. A chunk cut short still returns true, since
// its type was recognised.
bool DecodePictureChunk(std::uint16_t type, std::span<const std::uint8_t> data,
                        const FrameBuffer& frame) {
    switch (type) {
        case DELTA_FLC:
            DecodeDeltaFlc(data, frame);
            return true;
        case DELTA_FLI:
            DecodeDeltaFli(data, frame);
            return true;
        case BYTE_RUN:
            DecodeByteRun(data, frame);
            return true;
        case FLI_COPY:
            DecodeFliCopy(data, frame);
            return true;
        case BLACK:
            DecodeBlack(frame);
            return true;
        default:
            return false;
    }
}

void DecodeFrame(const FrameRecord& record, const FrameBuffer& frame, RawPalette& palette,
                 DecodeHooks& hooks) {
    const std::uint16_t count = record.ChunkCount();
    for (std::uint16_t k = 0; k < count; ++k) {
        const ChunkSlot& slot = record.slots[k];
        // A slot without a block becomes an empty span, which the chunk decoders treat as data
        // that ended at once.
        const std::span<const std::uint8_t> data(slot.data.get(), slot.data ? slot.DataSize() : 0);
        // Colour chunks are handled here because they need the palette. The hook runs even when
        // the chunk was cut short, as some entries may have changed. PSTAMP is passed over without
        // a report.
        if (slot.type == COLOR_256 || slot.type == COLOR_64) {
            DecodeColorChunk(data, palette, slot.type == COLOR_64);
            hooks.ApplyDisplayPalette();
        } else if (slot.type != PSTAMP && !DecodePictureChunk(slot.type, data, frame)) {
            hooks.UnknownChunk(slot.type);
        }
    }
}

}  // namespace zarvin
