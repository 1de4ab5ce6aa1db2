// SPDX-License-Identifier: MIT
#include "windows/about.h"

#include <QPalette>

namespace zarvin {

// The lime set on the palette is painted only because autoFillBackground is switched on; without
// that call Qt would not fill the widget with it. The picture, 320 by 240, is a child of the form,
// which therefore deletes it.
TAboutForm::TAboutForm() : platform::Form(QStringLiteral("AboutForm")) {
    SetBorderStyle(platform::BorderStyle::None);
    ScreenCenter = true;
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::green);  // lime, covered by the picture
    setPalette(background);
    setAutoFillBackground(true);
    setFont(platform::ControlFont(QStringLiteral("MS Sans Serif"), 11));

    AboutImage = new platform::Image(this);
    AboutImage->setGeometry(0, 0, 320, 240);
    AboutImage->SetPicture(QImage(QStringLiteral(":/zarvin/about.bmp")), true);
    AboutImage->AlignClient();
    connect(AboutImage, &platform::Image::Click, &handlers_, [this] { AboutImageClick(); });
    connect(this, &Form::KeyPress, &handlers_, [this](char& key) { FormKeyPress(key); });
    // Called directly and last, when the picture exists; its client size has to match the
    // picture's geometry above.
    FormCreate();
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::FormCreate() {
    SetClientSize(320, 240);
}

void TAboutForm::AboutImageClick() {
    close();
}

// The character is neither looked at nor changed, so Escape, Enter and a letter all count alike.
void TAboutForm::FormKeyPress(char& /*key*/) {
    close();
}

}  // namespace zarvin
