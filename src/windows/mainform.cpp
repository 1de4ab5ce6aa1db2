// SPDX-License-Identifier: MIT
#include "windows/mainform.h"

#include <algorithm>
#include <utility>

#include "platform/application.h"
#include "platform/dialogs.h"
#include "script/script_source.h"
#include "settings/settings_file.h"
#include "settings/slider_ranges.h"
#include "windows/about.h"
#include "windows/imageunt.h"

namespace zarvin {

namespace {

QString ButtonPicture(const char* name) {
    return QStringLiteral(":/zarvin/buttons/") + QString::fromLatin1(name) + QStringLiteral(".png");
}

}  // namespace

TDisplayForm::TDisplayForm(PlayerState& state, PlaybackClock& clock)
    : platform::Form(QStringLiteral("DisplayForm")),
      state_(state),
      route_(state),
      engine_(state, *this, clock) {
    MainForm = true;
    BorderIcons = false;  // Quit is the way to close it
    SetBorderStyle(platform::BorderStyle::ToolWindow);
    SetCaption("Zarvin");
    SetClientSize(350, 106);
    setFixedSize(350, 106);
    setFont(platform::ControlFont(QStringLiteral("MS Sans Serif"), 11));

    ButtonPanel = new platform::Panel(this, QRect(0, 0, 350, 34));
    QWidget* panel = ButtonPanel;
    LoadButton = new platform::SpeedButton(panel, QRect(4, 4, 26, 26), ButtonPicture("load"),
                                           QStringLiteral("Load File (into memory)"));
    PlayButton = new platform::SpeedButton(panel, QRect(32, 4, 26, 26), ButtonPicture("play"),
                                           QStringLiteral("Play movie (from memory)"));
    PlayFileButton =
        new platform::SpeedButton(panel, QRect(60, 4, 26, 26), ButtonPicture("playfile"),
                                  QStringLiteral("Play movie (From file)"));
    StopButton = new platform::SpeedButton(panel, QRect(88, 4, 26, 26), ButtonPicture("stop"),
                                           QStringLiteral("Stop movie"));
    TitleCheck = new platform::CheckBox(panel, QRect(122, 3, 40, 14), QStringLiteral("Title"),
                                        QStringLiteral("Add/Remove Movie Window's Title"), true);
    LoopCheck = new platform::CheckBox(panel, QRect(122, 17, 40, 14), QStringLiteral("Loop"),
                                       QStringLiteral("Loop playback"), true);
    OnTopCheck = new platform::CheckBox(panel, QRect(175, 3, 53, 14), QStringLiteral("On Top"),
                                        QStringLiteral("Movie window always on top"), false);
    MaxPalCheck = new platform::CheckBox(panel, QRect(175, 17, 53, 14), QStringLiteral("Max Pal"),
                                         QStringLiteral("Switch to maximum palette"), false);
    ResetButton = new platform::SpeedButton(
        panel, QRect(236, 4, 26, 26), ButtonPicture("reset"),
        QStringLiteral("Reset brightness/contrast/delay/image size/Title/On Top & Max Pal"));
    MinimizeButton =
        new platform::SpeedButton(panel, QRect(264, 4, 26, 26), ButtonPicture("minimize"),
                                  QStringLiteral("Minimize Program"));
    AboutButton = new platform::SpeedButton(panel, QRect(292, 4, 26, 26), ButtonPicture("about"),
                                            QStringLiteral("About the program"));
    QuitButton = new platform::SpeedButton(panel, QRect(320, 4, 26, 26), ButtonPicture("quit"),
                                           QStringLiteral("Exit program"));

    Label1 = new platform::Label(this, QRect(4, 42, 49, 13), QStringLiteral("Brightness"), false);
    BrightnessBar = new platform::TrackBar(this, QRect(54, 38, 255, 22), kBrightnessMax,
                                           kDefaultBrightness, 15);
    BrightnessLabel = new platform::Label(this, QRect(310, 42, 37, 13), QStringLiteral("0"), false);
    Label2 = new platform::Label(this, QRect(4, 64, 39, 13), QStringLiteral("Contrast"), false);
    ContrastBar = new platform::TrackBar(this, QRect(54, 60, 255, 22), kContrastBarMax,
                                         kDefaultContrastPosition, 14);
    ContrastLabel = new platform::Label(this, QRect(310, 64, 37, 13), QStringLiteral("1.0"), false);
    label3 = new platform::Label(this, QRect(4, 86, 27, 13), QStringLiteral("Delay"), false);
    SpeedBar = new platform::TrackBar(this, QRect(54, 82, 255, 22), kDelayMax, kDefaultDelay, 50);
    SpeedLabel =
        new platform::Label(this, QRect(310, 86, 35, 13), QStringLiteral("Original"), true);

    PlayButton->setEnabled(false);
    StopButton->setEnabled(false);

    setTabOrder(BrightnessBar, ContrastBar);
    setTabOrder(ContrastBar, SpeedBar);
    setTabOrder(SpeedBar, ButtonPanel);
    setTabOrder(ButtonPanel, LoopCheck);
    setTabOrder(LoopCheck, TitleCheck);
    setTabOrder(TitleCheck, OnTopCheck);
    setTabOrder(OnTopCheck, MaxPalCheck);
    ButtonPanel->setFocus();  // the active control when the window first shows

    LoadButton->OnClick = [this] { LoadButtonClick(); };
    PlayButton->OnClick = [this] { PlayButtonClick(); };
    PlayFileButton->OnClick = [this] { PlayFileButtonClick(); };
    StopButton->OnClick = [this] { StopButtonClick(); };
    TitleCheck->OnClick = [this] { TitleCheckClick(); };
    LoopCheck->OnClick = [this] { BrightnessBarEnter(); };
    OnTopCheck->OnClick = [this] { OnTopCheckClick(); };
    MaxPalCheck->OnClick = [this] { MaxPalCheckClick(); };
    ResetButton->OnClick = [this] { ResetButtonClick(); };
    MinimizeButton->OnClick = [this] { MinimizeButtonClick(); };
    AboutButton->OnClick = [this] { AboutButtonClick(); };
    QuitButton->OnClick = [this] { QuitButtonClick(); };
    BrightnessBar->OnChange = [this] { BrightnessBarChange(); };
    BrightnessBar->OnEnter = [this] { BrightnessBarEnter(); };
    ContrastBar->OnChange = [this] { ContrastBarChange(); };
    ContrastBar->OnEnter = [this] { BrightnessBarEnter(); };
    SpeedBar->OnChange = [this] { SpeedBarChange(); };
    SpeedBar->OnEnter = [this] { BrightnessBarEnter(); };

    OnShow = [this] { FormShow(); };
    OnActivate = [this] { FormActivate(); };
    OnClose = [this] { FormClose(); };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    OnKeyPress = [this](char& key) { FormKeyPress(key); };
    OnKeyDown = [this](platform::KeyCode key, bool autoRepeat) {
        return FormKeyDown(key, autoRepeat);
    };
    OnDropQuery = [this] { return FileDropQuery(); };
    OnDropFile = [this](const std::string& path) { FileDropped(path); };
}

TDisplayForm::~TDisplayForm() {
    // The controls outlive this part of the window by a little (Qt deletes them with
    // the widget): no event they see on the way out may reach a handler here.
    for (platform::SpeedButton* button : {LoadButton, PlayButton, PlayFileButton, StopButton,
                                          ResetButton, MinimizeButton, AboutButton, QuitButton}) {
        button->OnClick = nullptr;
    }
    for (platform::CheckBox* box : {TitleCheck, LoopCheck, OnTopCheck, MaxPalCheck}) {
        box->OnClick = nullptr;
    }
    for (platform::TrackBar* bar : {BrightnessBar, ContrastBar, SpeedBar}) {
        bar->OnChange = nullptr;
        bar->OnEnter = nullptr;
    }
    OnShow = nullptr;
    OnActivate = nullptr;
    OnClose = nullptr;
    OnCloseQuery = nullptr;
    OnKeyPress = nullptr;
    OnKeyDown = nullptr;
    OnDropQuery = nullptr;
    OnDropFile = nullptr;
}

// ---------------------------------------------------------------- buttons

bool TDisplayForm::LoadButtonClick(std::optional<MovieRequest> request) {
    return engine_.LoadMovie(std::move(request));
}
void TDisplayForm::PlayButtonClick() {
    engine_.PlayFromMemory();
}
bool TDisplayForm::PlayFileButtonClick(std::optional<MovieRequest> request) {
    return engine_.PlayFromFile(std::move(request));
}
void TDisplayForm::StopButtonClick() {
    engine_.StopButtonClick();
}
void TDisplayForm::MinimizeButtonClick() {
    platform::MinimizeApplication();
}
void TDisplayForm::QuitButtonClick() {
    close();
}

void TDisplayForm::AboutButtonClick() {
    ImageForm->hide();
    hide();
    AboutForm->ShowModal();
    show();
    ImageForm->show();
    ImageForm->raise();
    platform::ActivateWindow(*ImageForm);
}

void TDisplayForm::ResetButtonClick() {
    SpeedBar->SetPosition(kDefaultDelay);
    ContrastBar->SetPosition(kDefaultContrastPosition);
    BrightnessBar->SetPosition(kDefaultBrightness);
    SpeedBarChange();
    ContrastBarChange();
    BrightnessBarChange();
    TitleCheck->SetChecked(true);
    OnTopCheck->SetChecked(false);
    MaxPalCheck->SetChecked(false);
    TitleCheckClick();
    OnTopCheckClick();
    MaxPalCheckClick();
    // The movie accepted last, not the header of a file that was rejected since.
    SizeMovieWindow(state_.store.movieSize.width, state_.store.movieSize.height);
    if (state_.Playing) engine_.ApplyDisplayPalette();
}

// ---------------------------------------------------------------- check boxes

void TDisplayForm::TitleCheckClick() {
    FocusControl(ButtonPanel);
    const auto width = static_cast<std::uint16_t>(ImageForm->width());
    const auto height = static_cast<std::uint16_t>(ImageForm->height());
    const platform::WindowState windowState = ImageForm->GetWindowState();
    ImageForm->SetBorderStyle(TitleCheck->Checked() ? platform::BorderStyle::Sizeable
                                                    : platform::BorderStyle::None);
    ImageForm->SetWindowState(windowState);
    if (ImageForm->GetWindowState() == platform::WindowState::Normal) {
        ImageForm->SetClientSize(width, height);
        ImageForm->CenterOnScreen();
    }
    ImageForm->FocusForm();
}

void TDisplayForm::OnTopCheckClick() {
    ImageForm->SetStayOnTop(OnTopCheck->Checked());
}

void TDisplayForm::MaxPalCheckClick() {
    engine_.SwitchSystemPaletteUse(MaxPalCheck->Checked());
    if (state_.Playing) engine_.ApplyDisplayPalette();
}

void TDisplayForm::BrightnessBarEnter() {
    FocusControl(ButtonPanel);
}

void TDisplayForm::FocusControl(QWidget* control) {
    if (!isActiveWindow()) platform::ActivateWindow(*this);
    control->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- sliders

void TDisplayForm::BrightnessBarChange() {
    state_.Brightness = static_cast<std::uint16_t>(BrightnessBar->Position());
    BrightnessLabel->SetCaption(std::to_string(state_.Brightness));
    if (state_.Playing) engine_.ApplyDisplayPalette();
}

void TDisplayForm::ContrastBarChange() {
    state_.Contrast = Real48::FromTenths(ContrastBar->Position());
    ContrastLabel->SetCaption(state_.Contrast.ToFixed1());
    if (state_.Playing) engine_.ApplyDisplayPalette();
}

void TDisplayForm::SpeedBarChange() {
    const int position = SpeedBar->Position();
    state_.Delay = static_cast<std::uint16_t>(position);
    if (position == 0) {
        SpeedLabel->SetCaption("None");
    } else if (position == kOriginalSpeedDelay) {
        SpeedLabel->SetCaption("Original");
        state_.Delay = static_cast<std::uint16_t>(state_.store.header.speed);
    } else {
        SpeedLabel->SetCaption(std::to_string(position) + "ms");
    }
}

// ---------------------------------------------------------------- form events

void TDisplayForm::FormShow() {
    if (startedUp_) return;  // later showings (around the about window) do nothing
    startedUp_ = true;
    platform::SetHintHidePause(5000);
    const StoredSettings stored = ReadSettings();
    state_.Delay = stored.delay;
    state_.Brightness = stored.brightness;
    state_.Contrast = Real48::FromTenths(stored.contrastTenths);
    LoopCheck->SetChecked(stored.loop);
    SetOuterPosition(stored.left, stored.top);
    SpeedBar->SetPosition(state_.Delay);
    ContrastBar->SetPosition(stored.contrastTenths);
    BrightnessBar->SetPosition(state_.Brightness);
    SpeedBarChange();
    BrightnessBarChange();
    ContrastBarChange();
    state_.store.header.width = kDefaultMovieWidth;
    state_.store.header.height = kDefaultMovieHeight;
    state_.store.movieSize = MovieSize{};
    ImageForm->show();
}

void TDisplayForm::FormActivate() {
    if (CommandLineRunner) CommandLineRunner();
}

void TDisplayForm::FormClose() {
    closed_ = true;
    std::int32_t contrastTenths = 0;
    if (!state_.Contrast.TenfoldRounded(contrastTenths)) contrastTenths = 0;
    const QPoint position = OuterPosition();
    StoredSettings values;
    values.delay = static_cast<std::uint16_t>(SpeedBar->Position());
    values.brightness = state_.Brightness;
    values.contrastTenths = static_cast<std::uint16_t>(contrastTenths);
    values.loop = LoopCheck->Checked();
    values.left = static_cast<std::int16_t>(position.x());
    values.top = static_cast<std::int16_t>(position.y());
    if (const SettingsWriteStatus written = WriteSettings(values); !written) {
        // The closing steps go on; the line and the exit status say what was lost.
        Failure failure;
        failure.kind = FailureKind::SettingsUnwritable;
        failure.name = kSettingsFileName;
        failure.reason = written.Message();
        route_.Report(failure);
    }
    if (MaxPalCheck->Checked()) engine_.SwitchSystemPaletteUse(false);
    engine_.FreeMovie();
}

void TDisplayForm::FormCloseQuery(bool& canClose) {
    if (state_.Playing) canClose = false;
}

void TDisplayForm::FormKeyPress(char& key) {
    const char upper = UpperCaseAscii(key);
    const auto invert = [](platform::CheckBox* box) { box->SetChecked(!box->Checked()); };
    if (upper == 27) {
        ResetButtonClick();
    } else if (upper == 'F') {
        if (PlayFileButton->isEnabled()) PlayFileButtonClick();
    } else if (upper == 'P') {
        if (PlayButton->isEnabled()) PlayButtonClick();
    } else if (upper == 'O') {
        if (LoadButton->isEnabled()) LoadButtonClick();
    } else if (upper == 'S') {
        if (StopButton->isEnabled()) StopButtonClick();
    } else if (upper == 'T') {
        invert(TitleCheck);
        TitleCheckClick();
    } else if (upper == 'L') {
        invert(LoopCheck);
    } else if (upper == 'M') {
        ImageForm->SetWindowState(ImageForm->GetWindowState() == platform::WindowState::Normal
                                      ? platform::WindowState::Maximized
                                      : platform::WindowState::Normal);
    } else if (upper == 'N') {
        invert(OnTopCheck);
        OnTopCheckClick();
    } else if (upper == '`') {
        invert(MaxPalCheck);
        MaxPalCheckClick();
    } else if (key == '+') {
        SpeedBar->SetPosition(std::min(SpeedBar->Position() + 50, kDelayMax));
        SpeedBarChange();
    } else if (key == '-') {
        SpeedBar->SetPosition(std::max(SpeedBar->Position() - 50, 0));
        SpeedBarChange();
    } else if (key == '.') {
        ContrastBar->SetPosition(std::min(ContrastBar->Position() + 5, kContrastBarMax));
        ContrastBarChange();
    } else if (key == ',') {
        ContrastBar->SetPosition(std::max(ContrastBar->Position() - 5, 0));
        ContrastBarChange();
    } else if (key == ']') {
        BrightnessBar->SetPosition(std::min(BrightnessBar->Position() + 5, kBrightnessMax));
        BrightnessBarChange();
    } else if (key == '[') {
        BrightnessBar->SetPosition(std::max(BrightnessBar->Position() - 5, 0));
        BrightnessBarChange();
    } else if (key == '?') {
        if (AboutButton->isEnabled()) AboutButtonClick();
    }
    key = 0;
}

bool TDisplayForm::FormKeyDown(platform::KeyCode key, bool autoRepeat) {
    if (key != platform::KeyCode::Space) return false;
    // A held-down Space pauses or resumes once.
    if (!autoRepeat) engine_.TogglePause();
    return true;
}

void TDisplayForm::StepFrame(FrameStep step) {
    engine_.Step(step);
}

// ---------------------------------------------------------------- dropped files

bool TDisplayForm::FileDropQuery() const {
    return !state_.Playing && !state_.ScriptRunning && LoadButton->isEnabled();
}

void TDisplayForm::FileDropped(const std::string& path) {
    if (!FileDropQuery()) return;
    LoadButtonClick(MovieRequest{path, path, MovieSource::DroppedFile});
    if (!state_.store.MovieLoaded) return;
    ImageForm->show();
    ImageForm->raise();
    PlayButtonClick();
}

// ---------------------------------------------------------------- window side

std::optional<MovieRequest> TDisplayForm::ChooseFileName() {
    const auto chosen = route_.ChooseOpenFile(this, kOpenDialogFilter);
    if (!chosen) return std::nullopt;
    return MovieRequest{*chosen, *chosen, MovieSource::OpenDialog};
}

void TDisplayForm::EnableButton(PanelButton button, bool enabled) {
    platform::SpeedButton* target = nullptr;
    switch (button) {
        case PanelButton::Load:
            target = LoadButton;
            break;
        case PanelButton::Play:
            target = PlayButton;
            break;
        case PanelButton::PlayFile:
            target = PlayFileButton;
            break;
        case PanelButton::Stop:
            target = StopButton;
            break;
        case PanelButton::Quit:
            target = QuitButton;
            break;
        case PanelButton::About:
            target = AboutButton;
            break;
    }
    target->setEnabled(enabled);
}

void TDisplayForm::SizeMovieWindow(std::uint16_t width, std::uint16_t height) {
    ImageForm->SizeMovieWindow(width, height);
}

void TDisplayForm::ReplaceMovieImage() {
    ImageForm->ReplaceMovieImage();
}

void TDisplayForm::SetMovieCaption(const std::string& caption) {
    ImageForm->SetMovieCaption(caption);
}

void TDisplayForm::SetFrameNumber(std::uint32_t frame, std::uint32_t frames) {
    ImageForm->SetFrameNumber(frame, frames);
}

void TDisplayForm::SetBusyCursor(bool busy) {
    platform::SetBusyCursor(busy);
}

void TDisplayForm::FocusMovieWindow() {
    ImageForm->FocusForm();
}

QSize TDisplayForm::MovieClientSize() const {
    return ImageForm->size();
}

gdi::DeviceContext& TDisplayForm::MovieWindowDC() {
    return ImageForm->CanvasDC();
}

platform::Image& TDisplayForm::DisplayImage() {
    return *ImageForm->DisplayImage;
}

}  // namespace zarvin
