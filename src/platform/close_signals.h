// SPDX-License-Identifier: MIT
// The signals that ask the player to close: SIGTERM (a logout, kill, a service
// manager), SIGHUP (the terminal went away) and SIGINT (Ctrl-C). The signal handler
// only notes the signal and wakes the event loop through a pipe; the player closes on
// the GUI thread, between two messages, as its Quit does. Once one of them has been
// caught, the three get their default action back, so a second one ends the process
// at once should closing hang. A signal that the process was started ignoring (nohup)
// stays ignored.
#pragma once

#include <cstdint>
#include <functional>

namespace zarvin::platform {

// Installs the handlers; `onSignal` runs on the GUI thread, from the event loop, with
// the number of the first signal caught (later ones do not call it again). Call once,
// after the application object exists.
void InstallCloseSignals(std::function<void(int signal)> onSignal);

// The first signal caught, 0 while none has been. Safe to ask at any time, also
// before the event loop has run `onSignal`.
int CaughtCloseSignal();

// Blocks for `milliseconds` unless a close signal is caught first, or has already
// been: then it returns at once. Processes no window messages.
void SleepUnlessCloseSignal(std::uint32_t milliseconds);

}  // namespace zarvin::platform
