// SPDX-License-Identifier: MIT
// The GIF animation writer: GIF89a, a global colour table of the first frame's
// palette, a local table only for a frame whose palette differs from it, and each
// frame only the area that changed since the previous one (pixels that stayed inside
// it made transparent when an index is free for that and it pays). Frames are left in
// place (disposal 1). The bytes are those giflib wrote for the same frames.
//
// The caller's thread works out each frame's area, colour table and delay from the
// pictures in order and copies the area, and the previous picture's, into a frame of
// the FrameWindow; its workers choose the transparent index and compress the frame
// (GifLzw). A frame takes up to about five pictures' bytes with its worker's share
// (from about 3660 x 3660 on, one worker and one frame).
#pragma once

#include <cstdint>

#include "animation.h"
#include "frame_window.h"

namespace zarvin::exporter {

class GifEncoder final : public AnimationEncoder {
  public:
    explicit GifEncoder(OutputStream& out);
    GifEncoder(const GifEncoder&) = delete;
    GifEncoder& operator=(const GifEncoder&) = delete;

    // Makes the window of frames and starts its workers (FrameWindow::Start).
    ExportResult Begin(const AnimationHeader& header) override;
    ExportResult Frame(const FrameBuffer& picture, const ColorTable& colors) override;
    ExportResult Finish() override;

  private:
    OutputStream& out_;
    AnimationHeader header_;
    ChangeTracker tracker_;
    ColorTable global_{};
    std::uint32_t index_ = 0;
    FrameWindow window_;
};

}  // namespace zarvin::exporter
