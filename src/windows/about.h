// SPDX-License-Identifier: MIT
// The about window: the about picture in a borderless window in the middle of the
// screen, shown modally in place of the two other windows; a click on it or any
// typed character closes it.
#pragma once

#include "platform/controls.h"
#include "platform/form.h"

namespace zarvin {

class TAboutForm : public platform::Form {
    Q_OBJECT
  public:
    TAboutForm();
    ~TAboutForm() override;

    platform::Image* AboutImage = nullptr;

    void FormCreate();
    void AboutImageClick();
    void FormKeyPress(char& key);

  private:
    // The context of every handler's connection; it goes first, before the picture.
    QObject handlers_;
};

}  // namespace zarvin
