// SPDX-License-Identifier: MIT
#include "movie_timeline.h"

#include <algorithm>

namespace zarvin::pixbuf {

namespace {

// Wide enough for (position + 1) x 2^32 x 2000 at any position a 64-bit time reaches.
__extension__ using Wide = unsigned __int128;

}  // namespace

MovieTimeline::MovieTimeline(exporter::FrameDelay delay, std::uint32_t frames, RingFrame ring)
    : delay_(delay),
      frames_(frames),
      played_(std::max(PlayedRecords(static_cast<std::uint16_t>(frames), ring), 1u)),
      loops_(ring == RingFrame::Present && frames > 0) {
    if (delay_.numerator == 0 || delay_.denominator == 0) delay_ = {kZeroDelayMs, 1000};
}

std::uint64_t MovieTimeline::EndMs(std::uint64_t position) const {
    // (position + 1) x numerator x 1000 / denominator, rounded half up.
    const Wide twice = (Wide{position} + 1) * delay_.numerator * 2000u;
    return static_cast<std::uint64_t>((twice / delay_.denominator + 1) / 2);
}

std::uint64_t MovieTimeline::PositionAt(std::int64_t elapsedUs) const {
    if (elapsedUs < 0) return 0;
    // The first position that ends after the elapsed whole milliseconds; the guess
    // from the exact delay is at most one off.
    const std::uint64_t ms = static_cast<std::uint64_t>(elapsedUs) / 1000;
    std::uint64_t position = static_cast<std::uint64_t>(Wide{ms} * delay_.denominator /
                                                        (Wide{delay_.numerator} * 1000u));
    while (EndMs(position) <= ms) ++position;
    while (position > 0 && EndMs(position - 1) > ms) --position;
    if (!loops_) position = std::min<std::uint64_t>(position, played_ - 1);
    return position;
}

}  // namespace zarvin::pixbuf
