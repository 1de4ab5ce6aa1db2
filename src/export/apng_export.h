// SPDX-License-Identifier: MIT
// The APNG animation writer: 8-bit indexed pictures (one PLTE) when the movie's
// displayed palette never changes, 8-bit RGB otherwise. The first frame is the whole
// picture (IDAT); each further frame (fdAT) only the area that changed since the
// previous one, drawn over it (blend: source, dispose: none). RGB rows go through
// the PNG filters, chosen row by row, when that makes the frame smaller. Delays are the movie's
// exact fractions of a second. Deflate is libdeflate's at the PNG writer's levels.
//
// The caller's thread works out each frame's area and its chunks' sequence numbers from
// the pictures in order and copies the area into a frame of the FrameWindow; its
// workers lay out, filter and deflate the rows, and the frames are written in order.
#pragma once

#include <cstdint>
#include <vector>

#include "animation.h"
#include "frame_window.h"

namespace zarvin::exporter {

// A delay as the 16-bit numerator and denominator of an fcTL chunk: exact when the
// reduced fraction fits, otherwise the nearest fraction that does.
struct ApngDelay {
    std::uint16_t numerator = 0;
    std::uint16_t denominator = 1;
};
ApngDelay ToApngDelay(FrameDelay delay);

class ApngEncoder final : public AnimationEncoder {
  public:
    explicit ApngEncoder(OutputStream& out);
    ApngEncoder(const ApngEncoder&) = delete;
    ApngEncoder& operator=(const ApngEncoder&) = delete;

    // Writes nothing yet; makes the window of frames and starts its workers.
    ExportResult Begin(const AnimationHeader& header) override;
    ExportResult Frame(const FrameBuffer& picture, const ColorTable& colors) override;
    ExportResult Finish() override;

  private:
    OutputStream& out_;
    AnimationHeader header_;
    bool rgb_ = false;
    ApngDelay delay_;
    ChangeTracker tracker_;
    std::vector<std::uint8_t> head_;  // the signature, IHDR and acTL, until written
    std::uint32_t index_ = 0;
    std::uint32_t sequence_ = 0;
    FrameWindow window_;
};

}  // namespace zarvin::exporter
