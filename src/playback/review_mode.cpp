// SPDX-License-Identifier: MIT
#include "playback/review_mode.h"

#include <algorithm>

#include "shared/scope_guard.h"

namespace zarvin {

void ReviewMode::TogglePause() {
    if (!state_.Playing) return;
    paused_ = !paused_;
    stepCount_ = 0;
    // Going on gives the caption back at once; the loop goes on once this handler
    // has returned.
    if (!paused_) side_.SetFrameNumber(0, 0);
}

void ReviewMode::Step(FrameStep step) {
    if (!state_.Playing || !paused_ || stepCount_ == steps_.size()) return;
    steps_[stepCount_++] = step;
}

void ReviewMode::Begin(const RecordCursor& cursor, const FrameBuffer& frame) {
    paused_ = false;
    stepCount_ = 0;
    if (!cursor.FromFile()) keyPictures_.Reset(cursor.PlayedRecords(), frame);
}

void ReviewMode::End() {
    keyPictures_.Clear();
    paused_ = false;
    stepCount_ = 0;
}

void ReviewMode::Decoded(const RecordCursor& cursor, const FrameBuffer& frame,
                         const RawPalette& palette) {
    // Only pictures decoded in order from record 0 serve as key pictures.
    if (!cursor.FromFile() && cursor.Laps() == 0)
        keyPictures_.Offer(cursor.Index(), frame, palette);
}

std::uint32_t ReviewMode::FrameNumber(std::uint32_t record) const {
    return record >= state_.store.header.frames ? 1u : record + 1u;
}

ReadStatus ReviewMode::Hold(RecordCursor& cursor, ReviewedPlayback& playback) {
    const std::uint32_t frames = std::max<std::uint32_t>(state_.store.header.frames, 1);
    side_.SetFrameNumber(FrameNumber(cursor.Index()), frames);
    const ScopeGuard caption([&] { side_.SetFrameNumber(0, 0); });
    // The picture is shown again after a new palette (a slider, Max Pal, Reset) and
    // in a new, empty image component (after a resize of the movie window).
    std::uint32_t builds = paletteBuilds_;
    while (paused_ && !state_.StopRequested) {
        bool show = builds != paletteBuilds_ || !side_.DisplayImage().HasPicture();
        if (stepCount_ > 0) {
            const FrameStep step = steps_[0];
            std::copy(steps_.begin() + 1, steps_.begin() + static_cast<std::ptrdiff_t>(stepCount_),
                      steps_.begin());
            --stepCount_;
            bool changed = false;
            if (const ReadStatus status = ApplyStep(step, cursor, playback, changed);
                !status.Ok()) {
                return status;
            }
            if (changed) side_.SetFrameNumber(FrameNumber(cursor.Index()), frames);
            show = show || changed;
        }
        if (show) {
            playback.ShowFrame();
            builds = paletteBuilds_;
            continue;
        }
        if (stepCount_ > 0) continue;
        // Sleeps until a message comes: a key, a click, a slider, a repaint.
        clock_.WaitForMessages();
    }
    return {};
}

ReadStatus ReviewMode::ApplyStep(FrameStep step, RecordCursor& cursor, ReviewedPlayback& playback,
                                 bool& changed) {
    const std::uint32_t frames = state_.store.header.frames;
    const std::uint32_t lastFrame = frames > 0 ? frames - 1 : 0;
    std::uint32_t target = 0;
    switch (step) {
        case FrameStep::Next: {
            // Past the last frame only with Loop, to the ring frame as the loop goes.
            const bool loop = side_.LoopChecked();
            if ((cursor.Index() == lastFrame && !loop) || cursor.EndsAfter(loop)) return {};
            if (const ReadStatus status = cursor.Wrap(loop); !status.Ok()) return status;
            if (const ReadStatus status = playback.DecodeNext(cursor, loop); !status.Ok()) {
                return status;
            }
            changed = !cursor.Ended();
            return {};
        }
        case FrameStep::Previous: {
            const std::uint32_t frame = FrameNumber(cursor.Index());
            if (frame <= 1) return {};  // nothing before the first frame
            target = frame - 2;
            break;
        }
        case FrameStep::First:
            target = 0;
            break;
        case FrameStep::Last:
            target = lastFrame;
            break;
    }
    if (const ReadStatus status = RebuildPicture(
            cursor, target, keyPictures_, state_.surface.frameBuffer, state_.rawPalette, playback);
        !status.Ok()) {
        return status;
    }
    // Also for a picture no colour chunk has coloured yet: it shows the palette as
    // decoded so far, as the movie's own playback from the start does.
    playback.ApplyDisplayPalette();
    changed = true;
    return {};
}

}  // namespace zarvin
