// SPDX-License-Identifier: MIT
#include "windows/player_app.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QTimer>

#include "platform/application.h"
#include "platform/close_signals.h"

// The pictures live in their own static library; this keeps them linked in.
static void InitPlayerResources() {
    Q_INIT_RESOURCE(zarvin_resources);
}

namespace zarvin {

PlayerApp::PlayerApp(PlaybackClock* clock) {
    InitPlayerResources();
    // The application ends when the control panel closes, not when its last visible
    // window does (the about window closes while the others are hidden).
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zarvin/icon.png")));
    Windows = std::make_unique<PlayerWindows>(State, clock ? *clock : eventLoopClock_);
}

PlayerApp::~PlayerApp() {
    // The movie still held, if any, goes with the application.
    FreeMovie(State.store);
}

void PlayerApp::Start() {
    TDisplayForm& panel = Windows->DisplayForm;
    panel.show();
    // Ask for activation rather than wait for a window manager to give it: without one
    // (a bare X server such as Xvfb) the control panel would never become active, and
    // its first activation is what runs the command line.
    platform::ActivateWindow(panel);
    // The run also starts once the control panel can be seen, activated or not: a
    // Wayland compositor need never activate it. On X11 the activation follows the
    // exposure within milliseconds and stays the trigger; the exposure starts the run
    // only when no activation has come after kActivationPatience.
    const bool x11 = QGuiApplication::platformName() == QStringLiteral("xcb");
    platform::WhenFirstExposed(panel, x11 ? kActivationPatience : std::chrono::milliseconds(0),
                               [&panel] {
                                   if (panel.CommandLineRunner) panel.CommandLineRunner();
                               });
}

void PlayerApp::CloseOnSignals() {
    platform::InstallCloseSignals([this](int) {
        // Nobody is asked anything any more: a dialog takes its safe answer.
        Windows->DisplayForm.Route().SetUnattended(true);
        // The loop ends at once; a run sees the signal after its token.
        if (State.Playing) Windows->DisplayForm.StopButtonClick();
        CloseWhenIdle();
    });
}

void PlayerApp::CloseWhenIdle() {
    // This runs between two messages, possibly inside the playback loop or the run that
    // is ending: the close waits until they have returned (the stop makes that soon).
    if (State.Playing || State.ScriptRunning) {
        // A dialog that a run or a playback waits on (the open dialog, an error box,
        // the unknown-chunk prompt) is closed, which gives it the answer nobody at the
        // screen would give: cancel, OK, Ignore (its escape button). Left to a person,
        // the close would wait for as long as nobody answers.
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        QTimer::singleShot(10, &Windows->DisplayForm, [this] { CloseWhenIdle(); });
        return;
    }
    Windows->DisplayForm.Close();
}

}  // namespace zarvin
