// SPDX-License-Identifier: MIT
#include "playback/playback_clock.h"

#include "platform/application.h"

namespace zarvin {

// Forwards the clock interface to the platform layer's tick count and event loop; it keeps no
// state, so all instances share one time.
std::uint32_t EventLoopClock::GetTickCount() {
    return platform::GetTickCount();
}

void EventLoopClock::ProcessMessages() {
    platform::ProcessMessages();
}

void EventLoopClock::WaitForMessages() {
    platform::WaitForMessages();
}

void EventLoopClock::WaitForMessagesUntilTick(std::uint32_t tick) {
    platform::WaitForMessagesUntilTick(tick);
}

}  // namespace zarvin
