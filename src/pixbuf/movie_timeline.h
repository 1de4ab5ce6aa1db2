// SPDX-License-Identifier: MIT
// When each record of a movie is on the screen in an image viewer's animation.
//
// The pictures are shown in the order a looping playback takes them: records 0 to
// `frames` (the last the ring frame), then records 1 to `frames` again and again.
// Without the ring frame (missing or cut short), or with no frame besides it, the
// movie plays once and its last record stays. The n-th picture shown (n counted from
// 0 over every lap: its "position") ends at (n + 1) x the frame delay rounded to the
// nearest millisecond: each picture lasts whole milliseconds and the running time
// stays within half a millisecond of the exact one however long it plays (a.fli's
// 5/70 s frames last 71 or 72 ms).
#pragma once

#include <cstdint>

#include "animation.h"
#include "flic/movie_store.h"

namespace zarvin::pixbuf {

class MovieTimeline {
  public:
    // A movie of `frames` frames besides its ring frame, `ring` as found, each frame
    // lasting `delay`. A delay of 0 (a movie shown as fast as it decodes) is taken
    // as kZeroDelayMs: a viewer cannot show pictures without time between them.
    MovieTimeline(exporter::FrameDelay delay, std::uint32_t frames, RingFrame ring);

    static constexpr std::uint32_t kZeroDelayMs = 10;

    // The position on the screen `elapsedUs` microseconds after the start (before
    // it: position 0). A movie that plays once stays at its last position.
    std::uint64_t PositionAt(std::int64_t elapsedUs) const;
    // Milliseconds from the start to the end of `position`.
    std::uint64_t EndMs(std::uint64_t position) const;
    // Whether `position` stays for ever: the last of a movie that plays once.
    bool Final(std::uint64_t position) const { return !loops_ && position + 1 >= played_; }

    bool Loops() const { return loops_; }
    // Positions of the first pass: `frames` + 1 with the ring frame, else `frames`
    // (at least 1: a movie has record 0).
    std::uint32_t Played() const { return played_; }
    // Positions in a lap after the first pass: records 1 to `frames`.
    std::uint32_t Lap() const { return frames_; }

  private:
    exporter::FrameDelay delay_;
    std::uint32_t frames_;
    std::uint32_t played_;
    bool loops_;
};

}  // namespace zarvin::pixbuf
