// SPDX-License-Identifier: MIT
#include "windows/failure_route.h"

#include <cstdio>
#include <cstdlib>

#include "platform/application.h"
#include "platform/dialogs.h"
#include "playback/player_state.h"
#include "script/bounded_echo.h"

namespace zarvin {

namespace {

using platform::DialogButton;

// One write per line, so that lines of several processes do not mix.
void WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

std::string StandardErrorLine(const Failure& failure) {
    const std::string prefix = "zarvin: ";
    // Names and values come from outside: a script line may be megabytes long.
    const std::string name = BoundedEcho(failure.name);
    switch (failure.kind) {
        case FailureKind::UnknownCommand:
            return prefix + "unknown command \"" + name + "\"";
        case FailureKind::BadNumber:
            return prefix + "\"" + name + "\": \"" + BoundedEcho(failure.value) +
                   "\" is not a number, using " + failure.fallback;
        case FailureKind::ValueOutOfRange:
            return prefix + "\"" + name + "\": \"" + BoundedEcho(failure.value) +
                   "\" is out of range";
        default:
            break;
    }
    if (failure.name.empty()) return prefix + failure.reason;
    return prefix + name + ": " + failure.reason;
}

FailureRoute::FailureRoute(PlayerState& state) : state_(state) {
    // What escapes a handler as an exception is reported here too.
    platform::SetFailureHandler([this](const std::string& text) {
        Failure failure;
        failure.kind = FailureKind::ReadFailed;
        failure.reason = text;
        if (runOpen_) runFailed_ = true;
        Report(failure);
    });
}

FailureRoute::~FailureRoute() {
    platform::SetFailureHandler(nullptr);
}

void FailureRoute::Report(const Failure& failure) {
    const bool inRun = state_.ScriptRunning;
    if (inRun && failure.FailsTheRun()) runFailed_ = true;
    if (failure.kind == FailureKind::SettingsUnwritable) settingsLost_ = true;
    if (failure.kind == FailureKind::UnknownChunk) {
        // Reported once per chunk type and movie; a person is asked every time.
        const bool ask = !unattended_;
        bool ignored = true;
        if (ask) {
            ignored = platform::MessageDlgError(failure.dialogText,
                                                {DialogButton::Abort, DialogButton::Ignore}) !=
                      DialogButton::Abort;
        }
        if (!failure.repeated || !ignored) {
            Failure line = failure;
            line.reason += ignored ? ", ignored" : ", aborted";
            WriteLine(StandardErrorLine(line));
        }
        if (!ignored) {
            // Abort ends the process at once: no closing step runs, the settings are not
            // written. A run cut short by it has not done what it asked.
            if (inRun) runFailed_ = true;
            std::_Exit(ExitStatus());
        }
        return;
    }
    WriteLine(StandardErrorLine(failure));
    if (!unattended_) ShowDialog(failure);
}

void FailureRoute::ShowDialog(const Failure& failure) {
    const std::string& text = failure.dialogText.empty() ? failure.reason : failure.dialogText;
    switch (failure.kind) {
        case FailureKind::MovieRejected:
            // A result of the operation that asked: not shown while a run is in progress.
            if (!state_.ScriptRunning) platform::MessageDlgError(text, {DialogButton::Abort});
            return;
        case FailureKind::PictureRefused:
            if (!state_.ScriptRunning) platform::MessageDlgError(text, {DialogButton::Ok});
            return;
        case FailureKind::ReadFailed:
        case FailureKind::ScriptUnreadable:
        case FailureKind::ValueOutOfRange:
            // A raised failure: the application's error box, even during a run.
            try {
                platform::Dialogs().ShowFailure(platform::ApplicationTitle(), text + ".");
            } catch (...) {
                // Nothing more can be reported; the line has been written.
            }
            return;
        case FailureKind::NoFileChosen:
        case FailureKind::UnknownChunk:
        case FailureKind::UnknownCommand:
        case FailureKind::BadNumber:
        case FailureKind::SettingsUnwritable:  // the windows are closing
            return;                            // warnings and skips have no dialog
    }
}

std::optional<std::string> FailureRoute::ChooseOpenFile(QWidget* parent, const std::string& filter,
                                                        const std::string& folder) {
    if (unattended_) {
        Failure failure;
        failure.kind = FailureKind::NoFileChosen;
        failure.name = "open dialog";
        failure.reason = "cancelled, as nobody is there to choose a file";
        Report(failure);
        return std::nullopt;
    }
    return platform::Dialogs().ChooseOpenFile(parent, filter, folder);
}

}  // namespace zarvin
