// SPDX-License-Identifier: MIT
#include "windows/player_windows.h"

#include "platform/application.h"

namespace zarvin {

// Joins the three windows in two ways. Signals from the control panel and the movie window are
// connected to lambdas that call the other form, so neither form needs to know the other. The
// remaining methods answer WindowSide calls by forwarding them to the form concerned, and keep no
// state of their own. DisplayForm receives *this while ImageForm and AboutForm are still
// unconstructed, so its constructor must not call back into this object.
PlayerWindows::PlayerWindows(PlayerState& state, PlaybackClock& clock)
    : DisplayForm(state, *this, clock) {
    // The lambdas below hold plain pointers to the forms; with this object as context, Qt drops
    // the connections when it is destroyed, so none can run on a form already gone.
    QObject* const c = &connections_;
    TDisplayForm* const panel = &DisplayForm;
    TImageForm* const movie = &ImageForm;
    // What the control panel asks of the movie window and the about window.
    QObject::connect(panel, &TDisplayForm::AboutWanted, c, [this] { ShowAbout(); });
    QObject::connect(panel, &TDisplayForm::MovieTitleWanted, c, [movie](bool shown) {
        movie->SetTitleBar(shown);
        movie->FocusForm();
    });
    QObject::connect(panel, &TDisplayForm::MovieOnTopWanted, c,
                     [movie](bool onTop) { movie->SetStayOnTop(onTop); });
    QObject::connect(panel, &TDisplayForm::MovieMaximizeToggleWanted, c,
                     [movie] { movie->ToggleMaximized(); });
    QObject::connect(panel, &TDisplayForm::MovieSizeWanted, c,
                     [movie](std::uint16_t width, std::uint16_t height) {
                         movie->SizeMovieWindow(width, height);
                     });
    QObject::connect(panel, &TDisplayForm::MovieWindowWanted, c,
                     [this](bool raise) { ShowMovieWindow(raise); });
    // The movie window's keys are the control panel's keyboard commands, and a file
    // dropped on it is the control panel's to load and play.
    QObject::connect(movie, &TImageForm::PanelKeyPress, c,
                     [panel](char& key) { panel->FormKeyPress(key); });
    // The answer travels back through `taken`, which works because emitter and context share a
    // thread: the lambda runs before the emit returns. A queued connection would answer too late.
    // DropQuery below relies on the same.
    QObject::connect(movie, &TImageForm::PanelKeyDown, c,
                     [panel](platform::KeyCode key, bool autoRepeat, bool& taken) {
                         taken = panel->FormKeyDown(key, autoRepeat);
                     });
    QObject::connect(movie, &TImageForm::StepWanted, c,
                     [panel](FrameStep step) { panel->StepFrame(step); });
    QObject::connect(movie, &platform::Form::DropQuery, c,
                     [panel](bool& takes) { takes = panel->FileDropQuery(); });
    QObject::connect(movie, &platform::Form::DropFile, c,
                     [panel](const std::string& path) { panel->FileDropped(path); });
}

PlayerWindows::~PlayerWindows() = default;

void PlayerWindows::ShowMovieWindow(bool raise) {
    ImageForm.show();
    if (raise) ImageForm.raise();
}

// The order matters: the call blocks in ShowModal, then the panel comes back first, so that the
// movie window ends up raised above it and active. The movie window is shown afterwards even if it
// was hidden before.
void PlayerWindows::ShowAbout() {
    ImageForm.hide();
    DisplayForm.hide();
    AboutForm.ShowModal();
    DisplayForm.show();
    ImageForm.show();
    ImageForm.raise();
    platform::ActivateWindow(ImageForm);
}

// ---------------------------------------------------------------- the control panel

void PlayerWindows::Report(const Failure& failure) {
    // This is the same route that PlayerApp switches to unattended on a close signal, so failures
    // reported here come under that setting too.
    DisplayForm.Route().Report(failure);
}

std::optional<MovieRequest> PlayerWindows::ChooseFileName() {
    return DisplayForm.ChooseFileName();
}

void PlayerWindows::SetBusyCursor(bool busy) {
    platform::SetBusyCursor(busy);
}

void PlayerWindows::EnableButton(PanelButton button, bool enabled) {
    DisplayForm.EnableButton(button, enabled);
}

// Read from the check box at each call, so a change made during playback shows at the next call.
bool PlayerWindows::LoopChecked() const {
    return DisplayForm.LoopCheck->Checked();
}

bool PlayerWindows::MaxPalChecked() const {
    return DisplayForm.MaxPalCheck->Checked();
}

int PlayerWindows::SpeedBarPosition() const {
    return DisplayForm.SpeedBar->Position();
}

gdi::DeviceContext& PlayerWindows::ControlPanelDC() {
    return DisplayForm.CanvasDC();
}

// ---------------------------------------------------------------- the movie window

void PlayerWindows::SizeMovieWindow(std::uint16_t width, std::uint16_t height) {
    ImageForm.SizeMovieWindow(width, height);
}

void PlayerWindows::ReplaceMovieImage() {
    ImageForm.ReplaceMovieImage();
}

void PlayerWindows::SetMovieCaption(const std::string& caption) {
    ImageForm.SetMovieCaption(caption);
}

void PlayerWindows::SetFrameNumber(std::uint32_t frame, std::uint32_t frames) {
    ImageForm.SetFrameNumber(frame, frames);
}

void PlayerWindows::FocusMovieWindow() {
    ImageForm.FocusForm();
}

// QWidget's size() leaves out the title bar and window frame.
QSize PlayerWindows::MovieClientSize() const {
    return ImageForm.size();
}

gdi::DeviceContext& PlayerWindows::MovieWindowDC() {
    return ImageForm.CanvasDC();
}

// The pointer is followed at each call and must not be null.
platform::Image& PlayerWindows::DisplayImage() {
    return *ImageForm.DisplayImage;
}

}  // namespace zarvin
