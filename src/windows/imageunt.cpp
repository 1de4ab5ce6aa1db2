// SPDX-License-Identifier: MIT
#include "windows/imageunt.h"

#include "platform/application.h"

namespace zarvin {

// Runs the movie window: key events become signals for the control panel, while size, border,
// picture and caption are kept here. Typed characters and Space are passed on, and the arrows,
// Home and End turn into frame steps. Each resize deletes the image component and builds an empty
// one, so DisplayImage must be read afresh after a size change. The caption is put together from
// movieCaption_, frame_ and frames_, whichever of them changed.
TImageForm::TImageForm() : platform::Form(QStringLiteral("ImageForm")) {
    ScreenCenter = true;
    setFont(platform::ControlFont(QStringLiteral("MS Sans Serif"), 11));
    SetClientSize(kDefaultMovieWidth, kDefaultMovieHeight);
    DisplayImage = new platform::Image(this);
    DisplayImage->AlignClient();

    QObject* const h = &handlers_;
    connect(this, &Form::CloseQuery, h, [this](bool& canClose) { FormCloseQuery(canClose); });
    connect(this, &Form::KeyPress, h, [this](char& key) { FormKeyPress(key); });
    connect(this, &Form::KeyDown, h, [this](platform::KeyCode key, bool autoRepeat, bool& taken) {
        taken = FormKeyDown(key, autoRepeat);
    });
    connect(this, &Form::Resized, h, [this] { FormResize(); });
    movieCaption_ = Caption();
}

TImageForm::~TImageForm() = default;

void TImageForm::SizeMovieWindow(std::uint16_t width, std::uint16_t height) {
    SetWindowState(platform::WindowState::Normal);
    SetClientSize(width, height);
    CenterOnScreen();
}

void TImageForm::CenterOnScreen() {
    PlaceOuter([](QSize outer) {
        const QSize screen = platform::ScreenSize();
        // The outer size counts border and caption bar: 660 wide on a 1920 screen gives x = 630. A
        // window larger than the screen gets a negative position.
        return QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2);
    });
}

void TImageForm::SetTitleBar(bool shown) {
    const auto width = static_cast<std::uint16_t>(this->width());
    const auto height = static_cast<std::uint16_t>(this->height());
    // Size and state are read before the border style changes, since they are put back afterwards.
    const platform::WindowState windowState = GetWindowState();
    SetBorderStyle(shown ? platform::BorderStyle::Sizeable : platform::BorderStyle::None);
    SetWindowState(windowState);
    if (GetWindowState() == platform::WindowState::Normal) {
        SetClientSize(width, height);
        CenterOnScreen();
    }
}

void TImageForm::ToggleMaximized() {
    SetWindowState(GetWindowState() == platform::WindowState::Normal
                       ? platform::WindowState::Maximized
                       : platform::WindowState::Normal);
}

void TImageForm::ReplaceMovieImage() {
    delete DisplayImage;
    DisplayImage = new platform::Image(this);
    DisplayImage->AlignClient();
    // Qt keeps a child hidden when it is added to a parent already on screen, until it is shown
    // explicitly.
    DisplayImage->show();
}

void TImageForm::FormCloseQuery(bool& canClose) {
    canClose = false;
}

void TImageForm::FormKeyPress(char& key) {
    Q_EMIT PanelKeyPress(key);
}

bool TImageForm::FormKeyDown(platform::KeyCode key, bool autoRepeat) {
    // Stays false when no receiver of PanelKeyDown sets it, so Space then counts as not taken.
    bool taken = false;
    switch (key) {
        case platform::KeyCode::Space:
            Q_EMIT PanelKeyDown(key, autoRepeat, taken);
            return taken;
        case platform::KeyCode::Right:
            Q_EMIT StepWanted(FrameStep::Next);
            return true;
        case platform::KeyCode::Left:
            Q_EMIT StepWanted(FrameStep::Previous);
            return true;
        case platform::KeyCode::Home:
            Q_EMIT StepWanted(FrameStep::First);
            return true;
        case platform::KeyCode::End:
            Q_EMIT StepWanted(FrameStep::Last);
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
    // Frame numbers in the caption start at 1, which leaves 0 free to mean that no number is
    // shown.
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
