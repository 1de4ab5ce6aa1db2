// SPDX-License-Identifier: MIT
// The application: the shared player state and the player's windows, and the start
// that shows the control panel.
#pragma once

#include <chrono>
#include <memory>

#include "playback/playback_clock.h"
#include "playback/player_state.h"
#include "windows/player_windows.h"

namespace zarvin {

// How long, on X11, the control panel's activation is waited for after it has been
// exposed before the command-line run starts without it.
inline constexpr std::chrono::milliseconds kActivationPatience{2000};

class PlayerApp {
    // Declared first: it outlives the windows that use it.
    EventLoopClock eventLoopClock_;

  public:
    // The playback loops pace the frames and wait on `clock` when given (a test's),
    // which must outlive the application; otherwise on the GUI layer's event loop.
    explicit PlayerApp(PlaybackClock* clock = nullptr);
    ~PlayerApp();
    PlayerApp(const PlayerApp&) = delete;
    PlayerApp& operator=(const PlayerApp&) = delete;

    // Shows the control panel; its first show runs the start-up steps.
    void Start();

    // SIGTERM, SIGHUP and SIGINT close the player as Quit does: a playback is stopped,
    // a command-line run ends after its token, and then the control panel closes
    // (settings written). The process's exit status is then 128 + the signal's number
    // (main).
    void CloseOnSignals();

    PlayerState State;
    std::unique_ptr<PlayerWindows> Windows;

  private:
    // Closes the control panel once no playback loop or run is under way.
    void CloseWhenIdle();
};

}  // namespace zarvin
