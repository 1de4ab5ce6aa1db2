// SPDX-License-Identifier: MIT
// The time of the playback loops and their waiting for window messages: the tick
// count that paces the frames, and the event loop run once a frame, while a frame's
// delay runs out and while a playback is paused. The windows give the engine the one
// of the GUI layer (EventLoopClock); a test can give it a clock whose time moves only
// when the test says.
#pragma once

#include <cstdint>

namespace zarvin {

class PlaybackClock {
  public:
    virtual ~PlaybackClock() = default;

    // Milliseconds of a steady clock, wrapping at 2^32.
    virtual std::uint32_t GetTickCount() = 0;
    // Lets every pending window message be handled once.
    virtual void ProcessMessages() = 0;
    // Sleeps until a message arrives, then handles what is pending.
    virtual void WaitForMessages() = 0;
    // Sleeps until a message arrives or the tick count reaches `tick`, then handles
    // what is pending; returns at once when the tick count is already there.
    virtual void WaitForMessagesUntilTick(std::uint32_t tick) = 0;
};

// The GUI layer's tick count and event loop (platform/application.h).
class EventLoopClock final : public PlaybackClock {
  public:
    std::uint32_t GetTickCount() override;
    void ProcessMessages() override;
    void WaitForMessages() override;
    void WaitForMessagesUntilTick(std::uint32_t tick) override;
};

}  // namespace zarvin
