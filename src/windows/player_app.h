// The application: the shared player state and the three windows, created hidden in
// this order (the control panel first, so it is the main window), and the start that
// shows the control panel.
#pragma once

#include <memory>

#include "playback/player_state.h"
#include "windows/about.h"
#include "windows/imageunt.h"
#include "windows/mainform.h"

namespace zarvin {

class PlayerApp {
  public:
    PlayerApp();
    ~PlayerApp();
    PlayerApp(const PlayerApp&) = delete;
    PlayerApp& operator=(const PlayerApp&) = delete;

    // Shows the control panel; its first show runs the start-up steps.
    void Start();

    PlayerState State;
    std::unique_ptr<TDisplayForm> DisplayForm;
    std::unique_ptr<TImageForm> ImageForm;
    std::unique_ptr<TAboutForm> AboutForm;
};

}  // namespace zarvin
