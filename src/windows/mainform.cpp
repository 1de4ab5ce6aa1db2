// SPDX-License-Identifier: MIT
#include "windows/mainform.h"

#include <algorithm>
#include <filesystem>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/application.h"
#include "platform/dialogs.h"
#include "script/script_source.h"
#include "settings/settings_file.h"
#include "settings/slider_ranges.h"

namespace zarvin {

namespace {

// The control panel's layout, control by control in the order they are created: the
// picture buttons and check boxes on ButtonPanel, then the sliders' labels, sliders and
// value labels on the window itself. Bounds are client coordinates of the parent.
struct ButtonRow {
    // A pointer to member lets the constant table name a field before any form exists;
    // CreateControl applies it to the form it is given.
    platform::SpeedButton* TDisplayForm::*control;
    QRect bounds;
    const char* picture;  // in the resources' buttons folder
    const char* hint;
};
struct CheckRow {
    platform::CheckBox* TDisplayForm::*control;
    QRect bounds;
    const char* caption;
    const char* hint;
    bool checked;
};
struct LabelRow {
    platform::Label* TDisplayForm::*control;
    QRect bounds;
    const char* caption;
    bool autoSize;
};
struct BarRow {
    platform::TrackBar* TDisplayForm::*control;
    QRect bounds;
    int max;
    int position;
    int frequency;  // of its ticks
};
using ControlRow = std::variant<ButtonRow, CheckRow, LabelRow, BarRow>;

// The window has this one size, so the layout needs no resize handling. ButtonPanel takes the top
// 34 pixels, and the first slider starts below it at y = 38.
constexpr QSize kPanelSize{350, 106};
constexpr QRect kButtonPanelBounds{0, 0, 350, 34};

// clang-format off
using F = TDisplayForm;
// Every control pointer except ButtonPanel gets its value from a row here. The pointers have no
// initialisers, so a control without a row would be left undefined when the constructor goes on to
// use it. The three slider lines are 22 pixels apart: labels at y = 42, 64 and 86, sliders at 38,
// 60 and 82.
const ControlRow kControlPanelLayout[] = {
    ButtonRow{&F::LoadButton, {4, 4, 26, 26}, "load", "Load File (into memory)"},
    ButtonRow{&F::PlayButton, {32, 4, 26, 26}, "play", "Play movie (from memory)"},
    ButtonRow{&F::PlayFileButton, {60, 4, 26, 26}, "playfile", "Play movie (From file)"},
    ButtonRow{&F::StopButton, {88, 4, 26, 26}, "stop", "Stop movie"},
    CheckRow{&F::TitleCheck, {122, 3, 40, 14}, "Title", "Add/Remove Movie Window's Title", true},
    CheckRow{&F::LoopCheck, {122, 17, 40, 14}, "Loop", "Loop playback", true},
    CheckRow{&F::OnTopCheck, {175, 3, 53, 14}, "On Top", "Movie window always on top", false},
    CheckRow{&F::MaxPalCheck, {175, 17, 53, 14}, "Max Pal", "Switch to maximum palette", false},
    ButtonRow{&F::ResetButton, {236, 4, 26, 26}, "reset",
              "Reset brightness/contrast/delay/image size/Title/On Top & Max Pal"},
    ButtonRow{&F::MinimizeButton, {264, 4, 26, 26}, "minimize", "Minimize Program"},
    ButtonRow{&F::AboutButton, {292, 4, 26, 26}, "about", "About the program"},
    ButtonRow{&F::QuitButton, {320, 4, 26, 26}, "quit", "Exit program"},
    LabelRow{&F::Label1, {4, 42, 49, 13}, "Brightness", false},
    BarRow{&F::BrightnessBar, {54, 38, 255, 22}, kBrightnessMax, kDefaultBrightness, 15},
    LabelRow{&F::BrightnessLabel, {310, 42, 37, 13}, "0", false},
    LabelRow{&F::Label2, {4, 64, 39, 13}, "Contrast", false},
    BarRow{&F::ContrastBar, {54, 60, 255, 22}, kContrastBarMax, kDefaultContrastPosition, 14},
    LabelRow{&F::ContrastLabel, {310, 64, 37, 13}, "1.0", false},
    LabelRow{&F::label3, {4, 86, 27, 13}, "Delay", false},
    BarRow{&F::SpeedBar, {54, 82, 255, 22}, kDelayMax, kDefaultDelay, 50},
    LabelRow{&F::SpeedLabel, {310, 86, 35, 13}, "Original", true},
};
// clang-format on

QString ButtonPicture(const char* name) {
    // The name "load" becomes ":/zarvin/buttons/load.png"; the leading colon makes Qt look in the
    // resources built into the program, not on disk.
    return QStringLiteral(":/zarvin/buttons/") + QString::fromLatin1(name) + QStringLiteral(".png");
}

// Creates the control of `row` on the panel or the window and stores it in its member.
void CreateControl(TDisplayForm& form, QWidget* panel, const ControlRow& row) {
    // The row's type selects the branch at compile time, so each branch uses only the fields its
    // own struct has. Buttons and check boxes become children of the panel, labels and sliders of
    // the form. The last branch takes whatever is not named before it, which is BarRow; a further
    // row type needs its own branch ahead of it.
    std::visit(
        [&](const auto& r) {
            using Row = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<Row, ButtonRow>) {
                form.*r.control = new platform::SpeedButton(
                    panel, r.bounds, ButtonPicture(r.picture), QString::fromUtf8(r.hint));
            } else if constexpr (std::is_same_v<Row, CheckRow>) {
                form.*r.control =
                    new platform::CheckBox(panel, r.bounds, QString::fromUtf8(r.caption),
                                           QString::fromUtf8(r.hint), r.checked);
            } else if constexpr (std::is_same_v<Row, LabelRow>) {
                form.*r.control =
                    new platform::Label(&form, r.bounds, QString::fromUtf8(r.caption), r.autoSize);
            } else {
                form.*r.control =
                    new platform::TrackBar(&form, r.bounds, r.max, r.position, r.frequency);
            }
        },
        row);
}

}  // namespace

// Members are built in the order the class declares them, so state_ and route_ exist before
// engine_. The body then makes the controls, sets the tab order and connects the handlers last, so
// that building the controls runs none of them.
TDisplayForm::TDisplayForm(PlayerState& state, WindowSide& windows, PlaybackClock& clock)
    : platform::Form(QStringLiteral("DisplayForm")),
      state_(state),
      route_(state),
      engine_(state, windows, clock) {
    MainForm = true;
    BorderIcons = false;  // Quit is the way to close it
    SetBorderStyle(platform::BorderStyle::ToolWindow);
    SetCaption("Zarvin");
    SetClientSize(kPanelSize.width(), kPanelSize.height());
    setFixedSize(kPanelSize);
    setFont(platform::ControlFont(QStringLiteral("MS Sans Serif"), 11));

    ButtonPanel = new platform::Panel(this, kButtonPanelBounds);
    // ButtonPanel has to exist by now, because it is passed on as the parent of the buttons and
    // check boxes.
    for (const ControlRow& row : kControlPanelLayout) CreateControl(*this, ButtonPanel, row);

    // No movie is in memory and nothing is playing yet. Later changes go through EnableButton.
    PlayButton->setEnabled(false);
    StopButton->setEnabled(false);

    // Each call puts its second control right after its first, so the calls form one chain and
    // must stay in this order: the sliders from top to bottom, ButtonPanel, then Loop, Title, On
    // Top and Max Pal.
    setTabOrder(BrightnessBar, ContrastBar);
    setTabOrder(ContrastBar, SpeedBar);
    setTabOrder(SpeedBar, ButtonPanel);
    setTabOrder(ButtonPanel, LoopCheck);
    setTabOrder(LoopCheck, TitleCheck);
    setTabOrder(TitleCheck, OnTopCheck);
    setTabOrder(OnTopCheck, MaxPalCheck);
    ButtonPanel->setFocus();  // the active control when the window first shows

    // Every handler is connected with handlers_ as its context: it goes first when the
    // window does, so no event the controls see on their way out reaches a handler.
    using platform::CheckBox;
    using platform::SpeedButton;
    using platform::TrackBar;
    QObject* const h = &handlers_;
    connect(LoadButton, &SpeedButton::Click, h, [this] { LoadButtonClick(); });
    connect(PlayButton, &SpeedButton::Click, h, [this] { PlayButtonClick(); });
    connect(PlayFileButton, &SpeedButton::Click, h, [this] { PlayFileButtonClick(); });
    connect(StopButton, &SpeedButton::Click, h, [this] { StopButtonClick(); });
    connect(TitleCheck, &CheckBox::Click, h, [this] { TitleCheckClick(); });
    // A click on Loop has no action of its own beyond giving the focus back to ButtonPanel. The
    // box itself holds the setting, and FormClose reads it from there.
    connect(LoopCheck, &CheckBox::Click, h, [this] { BrightnessBarEnter(); });
    connect(OnTopCheck, &CheckBox::Click, h, [this] { OnTopCheckClick(); });
    connect(MaxPalCheck, &CheckBox::Click, h, [this] { MaxPalCheckClick(); });
    connect(ResetButton, &SpeedButton::Click, h, [this] { ResetButtonClick(); });
    connect(MinimizeButton, &SpeedButton::Click, h, [this] { MinimizeButtonClick(); });
    connect(AboutButton, &SpeedButton::Click, h, [this] { AboutButtonClick(); });
    connect(QuitButton, &SpeedButton::Click, h, [this] { QuitButtonClick(); });
    connect(BrightnessBar, &TrackBar::Change, h, [this] { BrightnessBarChange(); });
    connect(ContrastBar, &TrackBar::Change, h, [this] { ContrastBarChange(); });
    connect(SpeedBar, &TrackBar::Change, h, [this] { SpeedBarChange(); });
    for (TrackBar* bar : {BrightnessBar, ContrastBar, SpeedBar}) {
        connect(bar, &TrackBar::Enter, h, [this] { BrightnessBarEnter(); });
    }

    connect(this, &Form::Shown, h, [this] { FormShow(); });
    connect(this, &Form::Activated, h, [this] { FormActivate(); });
    connect(this, &Form::Closing, h, [this] { FormClose(); });
    connect(this, &Form::CloseQuery, h, [this](bool& canClose) { FormCloseQuery(canClose); });
    connect(this, &Form::KeyPress, h, [this](char& key) { FormKeyPress(key); });
    connect(this, &Form::KeyDown, h, [this](platform::KeyCode key, bool autoRepeat, bool& taken) {
        taken = FormKeyDown(key, autoRepeat);
    });
    connect(this, &Form::DropQuery, h, [this](bool& takes) { takes = FileDropQuery(); });
    connect(this, &Form::DropFile, h, [this](const std::string& path) { FileDropped(path); });
}

TDisplayForm::~TDisplayForm() = default;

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
    // Goes through the normal close path, so FormCloseQuery can still refuse while a movie is
    // playing, and FormClose does the saving and freeing.
    close();
}

void TDisplayForm::AboutButtonClick() {
    Q_EMIT AboutWanted();
}

// Sets each control to its default and then calls its handler directly, so the state, the labels
// and the movie window are brought up to date even when a control already stood at its default.
// LoopCheck keeps its setting.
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
    Q_EMIT MovieSizeWanted(state_.store.movieSize.width, state_.store.movieSize.height);
    if (state_.Playing) engine_.ApplyDisplayPalette();
}

// ---------------------------------------------------------------- check boxes

void TDisplayForm::TitleCheckClick() {
    FocusControl(ButtonPanel);
    Q_EMIT MovieTitleWanted(TitleCheck->Checked());
}

void TDisplayForm::OnTopCheckClick() {
    Q_EMIT MovieOnTopWanted(OnTopCheck->Checked());
}

void TDisplayForm::MaxPalCheckClick() {
    // The palette use is switched first, so that a running movie has its palette applied again
    // under the new setting.
    engine_.SwitchSystemPaletteUse(MaxPalCheck->Checked());
    if (state_.Playing) engine_.ApplyDisplayPalette();
}

void TDisplayForm::BrightnessBarEnter() {
    FocusControl(ButtonPanel);
}

// In Qt a widget receives the keyboard only while its window is active, hence the activation
// before the focus is set.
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
    // The slider counts in tenths: position 15 is a contrast of 1.5, and the label shows it with
    // one decimal.
    state_.Contrast = Real48::FromTenths(ContrastBar->Position());
    ContrastLabel->SetCaption(state_.Contrast.ToFixed1());
    if (state_.Playing) engine_.ApplyDisplayPalette();
}

// Turns the slider position into the delay used for playback. Position 0 shows "None", and 40
// would give a delay of 40 and "40ms" unless it is the special position. That one,
// kOriginalSpeedDelay, is a marker and not a time: the delay is then replaced by the speed in the
// header of the current movie, copied at the moment this handler runs.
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
    // The stored values go into the state first, then into the sliders, and the handlers called
    // below write the state again from the slider positions. A stored value beyond a slider's
    // range therefore ends up limited in the state too, and a stored "Original" position is
    // exchanged for the header's speed.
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
    // Gives the header and movieSize starting values before any movie has been accepted;
    // ResetButtonClick sends movieSize to the movie window even when nothing was ever loaded.
    state_.store.header.width = kDefaultMovieWidth;
    state_.store.header.height = kDefaultMovieHeight;
    state_.store.movieSize = MovieSize{};
    // Shown without being raised; LoadAndPlay raises it once there is a movie to play.
    Q_EMIT MovieWindowWanted(false);
}

void TDisplayForm::FormActivate() {
    // The test is needed because calling an empty std::function throws.
    if (CommandLineRunner) CommandLineRunner();
}

// Saves the settings, then gives back the system palette use and the movie's memory. A failed save
// is reported but does not stop the later steps. closed_ is set first, so Closed() already answers
// true while they run.
void TDisplayForm::FormClose() {
    closed_ = true;
    std::int32_t contrastTenths = 0;
    // When no tenfold value can be had, 0 is stored in its place.
    if (!state_.Contrast.TenfoldRounded(contrastTenths)) contrastTenths = 0;
    const QPoint position = OuterPosition();
    StoredSettings values;
    // The slider position is saved and not state_.Delay, which holds the movie's own speed while
    // the slider stands at "Original". Saving that number would turn "Original" into a fixed delay
    // at the next start.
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
    // Only needed while the box is checked, since unchecking it has already switched the palette
    // use back.
    if (MaxPalCheck->Checked()) engine_.SwitchSystemPaletteUse(false);
    engine_.FreeMovie();
}

void TDisplayForm::FormCloseQuery(bool& canClose) {
    // Refuses while a movie plays, as FormClose frees the movie that the playback is using.
    // Otherwise canClose is left as it came.
    if (state_.Playing) canClose = false;
}

// Carries out the one-character commands of both windows. Letters are compared in upper case, so
// "p" and "P" do the same, while the slider keys are compared as typed. Check boxes and sliders
// are changed first and their handler is called afterwards, as after a click or a drag.
void TDisplayForm::FormKeyPress(char& key) {
    const char upper = UpperCaseAscii(key);
    const auto invert = [](platform::CheckBox* box) { box->SetChecked(!box->Checked()); };
    // A slider moved by a key's step (SetPosition clamps it into the slider's range),
    // and its change handler run, also at a bound.
    const auto step = [](platform::TrackBar* bar, int by, auto changed) {
        bar->SetPosition(bar->Position() + by);
        changed();
    };
    if (upper == platform::kEscapeCharacter) {
        ResetButtonClick();
    } else if (upper == 'F') {
        // A key obeys the enabled state of its button, so EnableButton blocks the click and the
        // key together.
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
        // No handler call follows, because the one connected to Loop only moves the focus.
        invert(LoopCheck);
    } else if (upper == 'M') {
        Q_EMIT MovieMaximizeToggleWanted();
    } else if (upper == 'N') {
        invert(OnTopCheck);
        OnTopCheckClick();
    } else if (upper == '`') {
        invert(MaxPalCheck);
        MaxPalCheckClick();
    } else if (key == '+') {
        step(SpeedBar, kDelayKeyStep, [this] { SpeedBarChange(); });
    } else if (key == '-') {
        step(SpeedBar, -kDelayKeyStep, [this] { SpeedBarChange(); });
    } else if (key == '.') {
        step(ContrastBar, kContrastKeyStep, [this] { ContrastBarChange(); });
    } else if (key == ',') {
        step(ContrastBar, -kContrastKeyStep, [this] { ContrastBarChange(); });
    } else if (key == ']') {
        step(BrightnessBar, kBrightnessKeyStep, [this] { BrightnessBarChange(); });
    } else if (key == '[') {
        step(BrightnessBar, -kBrightnessKeyStep, [this] { BrightnessBarChange(); });
    } else if (key == '?') {
        if (AboutButton->isEnabled()) AboutButtonClick();
    }
    // Cleared for every character, including those without a command, so the caller sees each one
    // as used up.
    key = 0;
}

bool TDisplayForm::FormKeyDown(platform::KeyCode key, bool autoRepeat) {
    if (key != platform::KeyCode::Space) return false;
    // A held-down Space pauses or resumes once.
    if (!autoRepeat) engine_.TogglePause();
    // Repeats are reported as taken as well; otherwise a held Space would go on to the focused
    // control, where it could toggle a check box.
    return true;
}

void TDisplayForm::StepFrame(FrameStep step) {
    engine_.Step(step);
}

// ---------------------------------------------------------------- dropped files

bool TDisplayForm::FileDropQuery() const {
    return !state_.Playing && !state_.ScriptRunning && LoadButton->isEnabled();
}

// Asks FileDropQuery again, because a playback or a script may have started between the query and
// the drop.
void TDisplayForm::FileDropped(const std::string& path) {
    if (FileDropQuery()) LoadAndPlay(MovieRequest{path, path, MovieSource::DroppedFile});
}

void TDisplayForm::LoadAndPlay(MovieRequest request) {
    LoadButtonClick(std::move(request));
    // Loading can end with no movie in memory; the movie window is then not raised and no playback
    // starts.
    if (!state_.store.MovieLoaded) return;
    // Comes before the playback starts, so the movie is in front from its first frame.
    Q_EMIT MovieWindowWanted(true);
    PlayButtonClick();
}

// ---------------------------------------------------------------- what the loader asks

std::optional<MovieRequest> TDisplayForm::ChooseFileName() {
    const auto chosen = route_.ChooseOpenFile(this, kOpenDialogFilter, openFolder_);
    // A cancelled dialog leaves openFolder_ as it was, so the next one begins in the same folder.
    if (!chosen) return std::nullopt;
    // For "/flics/a.flc" this keeps "/flics". FormClose does not save it, so it lasts only as long
    // as the window.
    openFolder_ = std::filesystem::path(*chosen).parent_path().string();
    return MovieRequest{*chosen, *chosen, MovieSource::OpenDialog};
}

void TDisplayForm::EnableButton(PanelButton button, bool enabled) {
    // Each PanelButton value needs its own case: without one, target stays null and is
    // dereferenced after the switch.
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

}  // namespace zarvin
