// SPDX-License-Identifier: MIT
#include "windows/display_form_host.h"

#include <memory>
#include <utility>

#include "platform/application.h"
#include "platform/close_signals.h"
#include "script/file_name_case.h"
#include "windows/player_windows.h"

namespace zarvin {

namespace {

// There is no default label, so a compiler that checks enum switches can point out a box added to
// ScriptCheckBox but not handled here.
platform::CheckBox& Box(TDisplayForm& form, ScriptCheckBox box) {
    switch (box) {
        case ScriptCheckBox::Loop:
            return *form.LoopCheck;
        case ScriptCheckBox::Title:
            return *form.TitleCheck;
        case ScriptCheckBox::OnTop:
            return *form.OnTopCheck;
        case ScriptCheckBox::MaxPal:
            return *form.MaxPalCheck;
    }
    // Reached only with a value outside the four enumerators; a reference has to be returned even
    // then.
    return *form.LoopCheck;
}

platform::TrackBar& Bar(TDisplayForm& form, ScriptSlider slider) {
    switch (slider) {
        case ScriptSlider::Brightness:
            return *form.BrightnessBar;
        case ScriptSlider::Contrast:
            return *form.ContrastBar;
        case ScriptSlider::Speed:
            return *form.SpeedBar;
    }
    return *form.SpeedBar;
}

}  // namespace

// The initialisers build on each other, form_ before state_, so the members must stay declared in
// that order. All three are references: the host owns nothing, and the windows must outlive it.
DisplayFormHost::DisplayFormHost(PlayerWindows& windows)
    : windows_(windows), form_(windows.DisplayForm), state_(form_.State()) {}

void DisplayFormHost::SetChecked(ScriptCheckBox box, bool checked) {
    Box(form_, box).SetChecked(checked);
}

// The handler is told neither the box nor its new state. Loop goes to BrightnessBarEnter, so a
// change to that handler also alters what a scripted Loop does.
void DisplayFormHost::RunClickHandler(ScriptCheckBox box) {
    switch (box) {
        case ScriptCheckBox::Loop:
            return form_.BrightnessBarEnter();
        case ScriptCheckBox::Title:
            return form_.TitleCheckClick();
        case ScriptCheckBox::OnTop:
            return form_.OnTopCheckClick();
        case ScriptCheckBox::MaxPal:
            return form_.MaxPalCheckClick();
    }
}

void DisplayFormHost::SetPosition(ScriptSlider slider, std::int32_t position) {
    Bar(form_, slider).SetPosition(position);
}

void DisplayFormHost::RunChangeHandler(ScriptSlider slider) {
    switch (slider) {
        case ScriptSlider::Brightness:
            return form_.BrightnessBarChange();
        case ScriptSlider::Contrast:
            return form_.ContrastBarChange();
        case ScriptSlider::Speed:
            return form_.SpeedBarChange();
    }
}

// Every state other than Maximized ends up as Normal.
void DisplayFormHost::SetMovieWindowState(MovieWindowState state) {
    windows_.ImageForm.SetWindowState(state == MovieWindowState::Maximized
                                          ? platform::WindowState::Maximized
                                          : platform::WindowState::Normal);
}

void DisplayFormHost::ShowMovieWindow() {
    windows_.ShowMovieWindow(true);
}

bool DisplayFormHost::LoadButtonClick(std::optional<MovieRequest> request) {
    return form_.LoadButtonClick(std::move(request));
}
void DisplayFormHost::PlayButtonClick() {
    form_.PlayButtonClick();
}
bool DisplayFormHost::PlayFileButtonClick(std::optional<MovieRequest> request) {
    return form_.PlayFileButtonClick(std::move(request));
}
bool DisplayFormHost::MovieLoaded() const {
    return state_.store.MovieLoaded;
}
void DisplayFormHost::Close() {
    form_.Close();
}
// The flag lives in the panel's state and not in the host. InstallCommandLineRunner reads it there
// too, to tell an outermost run from one started inside it.
bool DisplayFormHost::ScriptRunning() const {
    return state_.ScriptRunning;
}
void DisplayFormHost::SetScriptRunning(bool running) {
    state_.ScriptRunning = running;
}
bool DisplayFormHost::ScriptDone() const {
    return state_.ScriptDone;
}
void DisplayFormHost::SetScriptDone(bool done) {
    state_.ScriptDone = done;
}
// The count is unsigned 32-bit, so compare times by subtracting: from 4294967290 to 4 gives 10,
// even though the second reading is smaller.
std::uint32_t DisplayFormHost::GetTickCount() {
    return platform::GetTickCount();
}

// Returns nothing, so a wait cut short looks like a full one; Interrupted() tells them apart.
void DisplayFormHost::Sleep(std::uint32_t milliseconds) {
    // The thread sleeps: no window message is handled until the wait is over, or until
    // a signal asks the player to close.
    platform::SleepUnlessCloseSignal(milliseconds);
}

bool DisplayFormHost::Interrupted() const {
    return platform::CaughtCloseSignal() != 0;
}

// Goes to the same route on which the runner below calls BeginRun and EndRun, so a failure met by
// a script counts towards that run.
void DisplayFormHost::Report(const Failure& failure) {
    form_.Route().Report(failure);
}

// Fills the same CommandLineRunner slot as InstallCommandLineRunner, so whichever is called last
// takes effect. The names are moved into the closure because it runs after this function has
// returned.
void InstallDesktopOpener(PlayerWindows& windows, std::vector<std::string> movies,
                          std::string nameFolder) {
    TDisplayForm& form = windows.DisplayForm;
    // Held by pointer because a lambda that is not mutable cannot change a captured bool, and so
    // that copies of the closure share one flag.
    auto opened = std::make_shared<bool>(false);
    form.CommandLineRunner = [opened, &form, movies = std::move(movies),
                              nameFolder = std::move(nameFolder)] {
        // Once: a playback's own activations of the control panel come back here.
        if (*opened) return;
        *opened = true;
        for (const std::string& movie : movies) {
            // The panel can be closed while a movie plays. With three movies and a close during
            // the second, the third is never opened.
            if (form.Closed()) return;
            // The caption keeps the name as given; only the path to open is resolved against the
            // folder.
            form.LoadAndPlay(
                MovieRequest{movie, NameInFolder(nameFolder, movie), MovieSource::Desktop});
        }
    };
}

void InstallCommandLineRunner(PlayerWindows& windows, std::vector<std::string> arguments,
                              std::string nameFolder) {
    // The closure shares ownership of the host, which keeps it alive for every later activation.
    auto host = std::make_shared<DisplayFormHost>(windows);
    TDisplayForm& form = windows.DisplayForm;
    auto closedForBatch = std::make_shared<bool>(false);
    form.CommandLineRunner = [host, closedForBatch, &form, arguments = std::move(arguments),
                              nameFolder = std::move(nameFolder)] {
        FailureRoute& route = form.Route();
        // Read before the run starts, since ScriptRunning changes during it. An activation that
        // arrives mid-run sees true and leaves BeginRun and EndRun to the outer call.
        const bool outer = !form.State().ScriptRunning;
        if (outer) route.BeginRun();
        // The closure keeps its arguments unchanged, so each activation hands over the same list.
        RunCommandLine(*host, arguments, nameFolder);
        if (outer) route.EndRun();
        // A run inside a run's own activation does nothing; the outer one closes, unless
        // the run closed the panel itself (its settings are written and reported once).
        if (route.Batch() && !*closedForBatch && !form.State().ScriptRunning && !form.Closed()) {
            *closedForBatch = true;
            // The flag is already set here, so an activation caused by closing cannot ask for a
            // second close.
            form.Close();
        }
    };
}

}  // namespace zarvin
