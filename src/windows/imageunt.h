// The movie window: a top-level window whose only content is the image component
// DisplayImage, which fills its client area and is replaced at every size change.
// It cannot be closed by the user; every character typed in it goes to the control
// panel's keyboard commands.
#pragma once

#include <cstdint>

#include "platform/controls.h"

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

    void FormCloseQuery(bool& canClose);
    void FormKeyPress(char& key);
    void FormResize();
};

}  // namespace zarvin
