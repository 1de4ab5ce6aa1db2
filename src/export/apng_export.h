// SPDX-License-Identifier: MIT
// The APNG animation writer: 8-bit indexed pictures (one PLTE) when the movie's
// displayed palette never changes, 8-bit RGB otherwise. The first frame is the whole
// picture (IDAT); each further frame (fdAT) only the area that changed since the
// previous one, drawn over it (blend: source, dispose: none). RGB rows go through
// the PNG filters, chosen row by row, when that makes the frame smaller. Delays are the movie's
// exact fractions of a second. Deflate is libdeflate's at the PNG writer's levels.
#pragma once

#include <cstdint>
#include <vector>

#include "animation.h"

struct libdeflate_compressor;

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
    ~ApngEncoder() override;
    ApngEncoder(const ApngEncoder&) = delete;
    ApngEncoder& operator=(const ApngEncoder&) = delete;

    ExportResult Begin(const AnimationHeader& header) override;
    ExportResult Frame(const FrameBuffer& picture, const ColorTable& colors) override;
    ExportResult Finish() override;

  private:
    ExportResult Flush();
    ExportResult DeflateFailure() const;

    OutputStream& out_;
    AnimationHeader header_;
    bool rgb_ = false;
    ApngDelay delay_;
    ChangeTracker tracker_;
    libdeflate_compressor* compressor_ = nullptr;
    std::vector<std::uint8_t> rows_;  // the area's rows, each after its filter byte
    std::vector<std::uint8_t> filtered_, zeros_, trial_, spare_;  // RGB rows filtered
    std::vector<std::uint8_t> packed_;  // an fdAT's sequence number, then deflated rows
    std::vector<std::uint8_t> bytes_;   // chunks waiting to be written
    std::uint32_t index_ = 0;
    std::uint32_t sequence_ = 0;
};

}  // namespace zarvin::exporter
