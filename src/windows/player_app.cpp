#include "windows/player_app.h"

#include <QApplication>
#include <QIcon>

// The pictures live in their own static library; this keeps them linked in.
static void InitPlayerResources() {
    Q_INIT_RESOURCE(zarvin_resources);
}

namespace zarvin {

PlayerApp::PlayerApp() {
    InitPlayerResources();
    // The application ends when the control panel closes, not when its last visible
    // window does (the about window closes while the others are hidden).
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zarvin/icon.png")));
    DisplayForm = std::make_unique<TDisplayForm>(State);
    ImageForm = std::make_unique<TImageForm>();
    AboutForm = std::make_unique<TAboutForm>();
    DisplayForm->ImageForm = ImageForm.get();
    DisplayForm->AboutForm = AboutForm.get();
    ImageForm->DisplayForm = DisplayForm.get();
}

PlayerApp::~PlayerApp() {
    // The movie still held, if any, goes with the application.
    FreeMovie(State.store);
}

void PlayerApp::Start() {
    DisplayForm->show();
    // Ask for activation rather than wait for a window manager to give it: without one
    // (a bare X server such as Xvfb) the control panel would never become active, and
    // its first activation is what runs the command line.
    DisplayForm->activateWindow();
}

}  // namespace zarvin
