// SPDX-License-Identifier: MIT
// The movie window: a top-level window whose only content is the image component
// DisplayImage, which fills its client area and is replaced at every size change.
// It cannot be closed by the user; every character typed in it goes to the control
// panel's keyboard commands.
#pragma once

#include <cstdint>
#include <string>

#include "platform/controls.h"
#include "platform/form.h"

namespace zarvin {

class TDisplayForm;

class TImageForm : public platform::Form {
    Q_OBJECT
  public:
    TImageForm();
    ~TImageForm() override;

    // The control panel, whose keyboard commands this window's keys run.
    TDisplayForm* DisplayForm = nullptr;

    platform::Image* DisplayImage = nullptr;

    // Normal state, client area width x height, centred on the screen.
    void SizeMovieWindow(std::uint16_t width, std::uint16_t height);
    // Replaces DisplayImage by a new, empty image component filling the client area.
    void ReplaceMovieImage();
    // Places the window's middle at the screen's middle (not clamped to the screen).
    void CenterOnScreen();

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
