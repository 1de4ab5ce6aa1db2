// SPDX-License-Identifier: MIT
// The body of fuzz_decode_chunk: one chunk decoder over a small frame with guarded
// padding; FLI_COPY and BLACK checked against what they must write, DELTA_FLI against
// the lines it may not touch.
#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "display/palette.h"
#include "flic/flic_layout.h"
#include "flic/frame_decoder.h"
#include "fuzz_entries.h"
#include "guarded_frame.h"

namespace zarvin::fuzzing {

namespace {

using test::GuardedFrame;

// The marker in the columns between a frame's width and its stride.
constexpr std::uint8_t kPadding = 0xA5;

}  // namespace

std::string RunDecodeChunk(Input bytes) {
    if (bytes.size() < 3) return {};
    constexpr std::uint16_t kTypes[] = {COLOR_256, COLOR_64, DELTA_FLC, DELTA_FLI,
                                        BYTE_RUN,  FLI_COPY, BLACK};
    const std::uint16_t type = kTypes[bytes[0] % std::size(kTypes)];
    const auto width = static_cast<std::uint16_t>(bytes[1] % 67);
    const auto height = static_cast<std::uint16_t>(bytes[2] % 67);
    // The data in a block of their own, so that a read past them is caught.
    const std::size_t size = bytes.size() - 3;
    auto block = std::make_unique<std::uint8_t[]>(size);
    if (size != 0) std::memcpy(block.get(), bytes.data() + 3, size);
    const std::span<const std::uint8_t> data(block.get(), size);

    GuardedFrame frame(width, height, 0, kPadding);
    auto palette = std::make_unique<RawPalette>();
    const FrameBuffer& view = frame.View();
    switch (type) {
        case COLOR_256:
        case COLOR_64:
            DecodeColorChunk(data, *palette, type == COLOR_64);
            break;
        case DELTA_FLC:
            DecodeDeltaFlc(data, view);
            break;
        case DELTA_FLI: {
            DecodeDeltaFli(data, view);
            const std::size_t first = size >= 2 ? (data[0] | (data[1] << 8)) : height;
            for (std::size_t y = 0; y < std::min<std::size_t>(first, height); ++y) {
                for (std::size_t x = 0; x < width; ++x) {
                    if (frame.At(x, y) != 0) return "DELTA_FLI wrote above its first line";
                }
            }
            break;
        }
        case BYTE_RUN:
            DecodeByteRun(data, view);
            break;
        case FLI_COPY:
            DecodeFliCopy(data, view);
            for (std::size_t y = 0; y < height; ++y) {
                for (std::size_t x = 0; x < width; ++x) {
                    const std::size_t at = y * width + x;
                    const std::uint8_t want = at < size ? data[at] : 0;
                    if (frame.At(x, y) != want) return "FLI_COPY pixel differs from its data";
                }
            }
            break;
        default:
            std::memset(view.pixels, 7, view.ByteSize());
            for (std::size_t y = 0; y < height; ++y) {
                std::memset(view.Row(y) + width, kPadding, view.stride - width);
            }
            DecodeBlack(view);
            for (std::size_t i = 0; i < view.ByteSize(); ++i) {
                if (view.pixels[i] != 0) return "BLACK left a byte that is not 0";
            }
            return {};  // BLACK clears the padding too: the whole bitmap becomes 0
    }
    return frame.CheckPadding();
}

}  // namespace zarvin::fuzzing
