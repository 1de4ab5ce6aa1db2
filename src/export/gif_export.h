// SPDX-License-Identifier: MIT
// The GIF animation writer: GIF89a, a global colour table of the first frame's
// palette, a local table only for a frame whose palette differs from it, and each
// frame only the area that changed since the previous one (pixels that stayed inside
// it made transparent when an index is free for that and it pays). Frames are left in
// place (disposal 1). The LZW compression is giflib's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "animation.h"

struct GifFileType;
struct ColorMapObject;

namespace zarvin::exporter {

class GifEncoder final : public AnimationEncoder {
  public:
    explicit GifEncoder(OutputStream& out);
    ~GifEncoder() override;
    GifEncoder(const GifEncoder&) = delete;
    GifEncoder& operator=(const GifEncoder&) = delete;

    ExportResult Begin(const AnimationHeader& header) override;
    ExportResult Frame(const FrameBuffer& picture, const ColorTable& colors) override;
    ExportResult Finish() override;

  private:
    static int Write(GifFileType* gif, const std::uint8_t* bytes, int count);
    ExportResult GifFailure(int error);
    // Copies the area's pixels into `pixels_`, the unchanged ones as a free index
    // when that pays; returns that index, or -1.
    int TakeArea(const FrameBuffer& picture, const ColorTable& colors, const Area& area);

    OutputStream& out_;
    GifFileType* gif_ = nullptr;
    ColorMapObject* globalMap_ = nullptr;
    ColorMapObject* localMap_ = nullptr;
    ExportResult written_;  // the first failure of a write giflib asked for
    AnimationHeader header_;
    ChangeTracker tracker_;
    ColorTable global_{};
    std::vector<std::uint8_t> pixels_;
    std::uint32_t index_ = 0;
};

}  // namespace zarvin::exporter
