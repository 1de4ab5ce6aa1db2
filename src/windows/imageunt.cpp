#include "windows/imageunt.h"

#include "platform/application.h"
#include "windows/mainform.h"

namespace zarvin {

TImageForm::TImageForm() : platform::Form(QStringLiteral("ImageForm")) {
    ScreenCenter = true;
    setFont(platform::ControlFont(QStringLiteral("MS Sans Serif"), 11));
    SetClientSize(kDefaultMovieWidth, kDefaultMovieHeight);
    DisplayImage = new platform::Image(this);
    DisplayImage->AlignClient();

    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    OnKeyPress = [this](char& key) { FormKeyPress(key); };
    OnResize = [this] { FormResize(); };
}

TImageForm::~TImageForm() {
    OnCloseQuery = nullptr;
    OnKeyPress = nullptr;
    OnResize = nullptr;  // deleting the image component must not replace it
}

void TImageForm::SizeMovieWindow(std::uint16_t width, std::uint16_t height) {
    SetWindowState(platform::WindowState::Normal);
    SetClientSize(width, height);
    CenterOnScreen();
}

void TImageForm::CenterOnScreen() {
    const QSize screen = platform::ScreenSize();
    const QSize outer = OuterSize();
    const int top = (screen.height() - outer.height()) / 2;
    const int left = (screen.width() - outer.width()) / 2;
    SetOuterPosition(left, top);
}

void TImageForm::ReplaceMovieImage() {
    delete DisplayImage;
    DisplayImage = new platform::Image(this);
    DisplayImage->AlignClient();
    DisplayImage->show();
}

void TImageForm::FormCloseQuery(bool& canClose) {
    canClose = false;
}

void TImageForm::FormKeyPress(char& key) {
    if (DisplayForm != nullptr) DisplayForm->FormKeyPress(key);
}

void TImageForm::FormResize() {
    ReplaceMovieImage();
}

}  // namespace zarvin
