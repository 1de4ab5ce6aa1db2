// SPDX-License-Identifier: MIT
// Review mode: a running playback paused after the frame on the screen, stepped through
// frame by frame, forwards as the loop goes and back by making the picture again (from
// the nearest key picture of a movie in memory, from the first frame of a file).
//
// A pause is asked for and steps are queued from the handlers of keys (TogglePause,
// Step) while the loop runs; the loop holds itself (Hold) after its repaint while the
// pause lasts. Every picture a step shows is exactly the one a playback shows for that
// frame; steps never change what a playback shows after the pause.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "display/frame_buffer.h"
#include "flic/frame_decoder.h"
#include "flic/key_pictures.h"
#include "flic/record_cursor.h"
#include "playback/playback_clock.h"
#include "playback/player_state.h"
#include "playback/window_side.h"

namespace zarvin {

// A step through the frames of a paused playback.
enum class FrameStep { Next, Previous, First, Last };

// What a paused loop uses of the playback it holds.
class ReviewedPlayback : public DecodeHooks {
  public:
    // Takes the cursor's next record (with `loop`, on after the last one as the loop
    // goes) and decodes it into the frame buffer, as the loop does.
    virtual ReadStatus DecodeNext(RecordCursor& cursor, bool loop) = 0;
    // Presents the frame buffer in the movie window and repaints it.
    virtual void ShowFrame() = 0;
};

class ReviewMode {
  public:
    ReviewMode(PlayerState& state, WindowSide& side, PlaybackClock& clock)
        : state_(state), side_(side), clock_(clock) {}

    // While a loop runs, TogglePause pauses it after the frame on the screen (the movie
    // window's caption then shows the frame number) or resumes it with the next frame,
    // a full frame delay later. While paused the loop sleeps until a message comes and
    // keeps handling them all; Step shows another frame. Both do nothing at other times.
    void TogglePause();
    void Step(FrameStep step);
    bool Paused() const { return paused_; }

    // A loop over `cursor` begins: no pause, no step; a movie in memory keeps key
    // pictures of `frame` from here on. End() frees them.
    void Begin(const RecordCursor& cursor, const FrameBuffer& frame);
    void End();
    // The loop decoded the cursor's record on its way: a key picture when it falls on
    // the spacing (pictures decoded in order from record 0 only).
    void Decoded(const RecordCursor& cursor, const FrameBuffer& frame, const RawPalette& palette);
    // The displayed palette was made again: a paused loop shows its picture again.
    void PaletteBuilt() { ++paletteBuilds_; }

    // Holds the loop while paused: steps, sleeps, handles messages. The cursor stays at
    // the record on the screen; the loop goes on after it once resumed.
    ReadStatus Hold(RecordCursor& cursor, ReviewedPlayback& playback);

  private:
    // Decodes the record a step asks for into the frame buffer and puts the cursor
    // there; `changed` stays false when the step leaves the picture as it is.
    ReadStatus ApplyStep(FrameStep step, RecordCursor& cursor, ReviewedPlayback& playback,
                         bool& changed);
    // The frame number the caption shows for record `record`: the ring frame shows the
    // first picture again.
    std::uint32_t FrameNumber(std::uint32_t record) const;

    PlayerState& state_;
    WindowSide& side_;
    PlaybackClock& clock_;

    bool paused_ = false;
    // Counts the rebuilds of the displayed palette, so that a paused loop knows when
    // to show its picture again.
    std::uint32_t paletteBuilds_ = 0;
    // Steps asked for while paused and not yet shown; keys beyond these are dropped.
    std::array<FrameStep, 8> steps_{};
    std::size_t stepCount_ = 0;
    // Of the movie playing from memory.
    KeyPictures keyPictures_;
};

}  // namespace zarvin
