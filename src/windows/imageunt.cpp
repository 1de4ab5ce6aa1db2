// SPDX-License-Identifier: MIT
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
    OnKeyDown = [this](platform::KeyCode key, bool autoRepeat) {
        return FormKeyDown(key, autoRepeat);
    };
    OnResize = [this] { FormResize(); };
    // A file dropped here is the control panel's to load and play.
    OnDropQuery = [this] { return DisplayForm != nullptr && DisplayForm->FileDropQuery(); };
    OnDropFile = [this](const std::string& path) {
        if (DisplayForm != nullptr) DisplayForm->FileDropped(path);
    };
    movieCaption_ = Caption();
}

TImageForm::~TImageForm() {
    OnCloseQuery = nullptr;
    OnKeyPress = nullptr;
    OnKeyDown = nullptr;
    OnDropQuery = nullptr;
    OnDropFile = nullptr;
    OnResize = nullptr;  // deleting the image component must not replace it
}

void TImageForm::SizeMovieWindow(std::uint16_t width, std::uint16_t height) {
    SetWindowState(platform::WindowState::Normal);
    SetClientSize(width, height);
    CenterOnScreen();
}

void TImageForm::CenterOnScreen() {
    PlaceOuter([](QSize outer) {
        const QSize screen = platform::ScreenSize();
        return QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2);
    });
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

bool TImageForm::FormKeyDown(platform::KeyCode key, bool autoRepeat) {
    if (DisplayForm == nullptr) return false;
    switch (key) {
        case platform::KeyCode::Space:
            return DisplayForm->FormKeyDown(key, autoRepeat);
        case platform::KeyCode::Right:
            DisplayForm->StepFrame(FrameStep::Next);
            return true;
        case platform::KeyCode::Left:
            DisplayForm->StepFrame(FrameStep::Previous);
            return true;
        case platform::KeyCode::Home:
            DisplayForm->StepFrame(FrameStep::First);
            return true;
        case platform::KeyCode::End:
            DisplayForm->StepFrame(FrameStep::Last);
            return true;
        case platform::KeyCode::Other:
            break;
    }
    return false;
}

void TImageForm::SetMovieCaption(const std::string& caption) {
    movieCaption_ = caption;
    ShowCaption();
}

void TImageForm::SetFrameNumber(std::uint32_t frame, std::uint32_t frames) {
    frame_ = frame;
    frames_ = frames;
    ShowCaption();
}

void TImageForm::ShowCaption() {
    if (frame_ == 0) {
        SetCaption(movieCaption_);
        return;
    }
    SetCaption(movieCaption_ + " \u2014 frame " + std::to_string(frame_) + " of " +
               std::to_string(frames_));
}

void TImageForm::FormResize() {
    ReplaceMovieImage();
}

}  // namespace zarvin
