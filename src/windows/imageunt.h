// SPDX-License-Identifier: MIT
// The movie window: a top-level window whose only content is the image component
// DisplayImage, which fills its client area and is replaced at every size change.
// It cannot be closed by the user; every character typed in it goes to the control
// panel's keyboard commands, which it knows only through its signals (PlayerWindows
// connects them).
#pragma once

#include <cstdint>
#include <string>

#include "platform/controls.h"
#include "platform/form.h"
#include "playback/review_mode.h"

namespace zarvin {

class TImageForm : public platform::Form {
    Q_OBJECT
  public:
    TImageForm();
    ~TImageForm() override;

    platform::Image* DisplayImage = nullptr;

    // Normal state, client area width x height, centred on the screen.
    void SizeMovieWindow(std::uint16_t width, std::uint16_t height);
    // Replaces DisplayImage by a new, empty image component filling the client area.
    void ReplaceMovieImage();
    // Places the window's middle at the screen's middle (not clamped to the screen).
    void CenterOnScreen();
    // Shows the caption bar and border, or takes them away, keeping the movie area's
    // size and the window state; a window in the normal state is centred again.
    void SetTitleBar(bool shown);
    // Maximised from the normal state, back to normal from any other ("M").
    void ToggleMaximized();

    // The caption the movie window has for the movie (its file name), shown alone or,
    // while a playback is paused, followed by the frame number.
    void SetMovieCaption(const std::string& caption);
    // " — frame K of N" after the movie's caption; frame 0 takes the number away.
    void SetFrameNumber(std::uint32_t frame, std::uint32_t frames);

    void FormCloseQuery(bool& canClose);
    void FormKeyPress(char& key);
    // Space goes to the control panel's keys; the arrows, Home and End step through
    // the frames of a paused playback.
    bool FormKeyDown(platform::KeyCode key, bool autoRepeat);
    void FormResize();

  Q_SIGNALS:
    // For the control panel's keyboard commands: every character typed here, and Space.
    void PanelKeyPress(char& key);
    void PanelKeyDown(platform::KeyCode key, bool autoRepeat, bool& taken);
    // The arrows, Home and End: a step through a paused playback.
    void StepWanted(FrameStep step);

  private:
    void ShowCaption();

    std::string movieCaption_;
    std::uint32_t frame_ = 0;
    std::uint32_t frames_ = 0;
    // The context of every handler's connection; declared last, so it goes first (the
    // image component's deletion with the window must not replace it).
    QObject handlers_;
};

}  // namespace zarvin
