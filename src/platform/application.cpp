#include "platform/application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cctype>
#include <chrono>

#include "platform/dialogs.h"

namespace zarvin::platform {

namespace {
int hintHidePause = 2500;
bool busyCursor = false;
}  // namespace

std::uint32_t GetTickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

void ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitForMessages(std::uint32_t timeoutMs) {
    // The timer's event ends the wait at the latest when the time is up; any other
    // message (a click, a slider, a repaint) ends it earlier.
    // One timer, owned by the application, serves every wait of every frame.
    static QPointer<QTimer> wake;
    if (wake.isNull()) {
        wake = new QTimer(QCoreApplication::instance());
        wake->setSingleShot(true);
        wake->setTimerType(Qt::PreciseTimer);
    }
    wake->start(static_cast<int>(timeoutMs));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (!wake.isNull()) wake->stop();
}

QSize ScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(0, 0);
}

void SetBusyCursor(bool busy) {
    if (busy == busyCursor) return;
    busyCursor = busy;
    if (busy) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

bool BusyCursorShown() {
    return busyCursor;
}

void MinimizeApplication() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !window->isMinimized()) window->showMinimized();
    }
}

void SetHintHidePause(int milliseconds) {
    hintHidePause = milliseconds;
}
int HintHidePause() {
    return hintHidePause;
}

std::string TitleFromExecutablePath(const std::string& path) {
    std::string title = QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
    for (std::size_t i = 0; i < title.size(); ++i) {
        const auto c = static_cast<unsigned char>(title[i]);
        title[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return title;
}

std::string ApplicationTitle() {
    return TitleFromExecutablePath(QCoreApplication::applicationFilePath().toStdString());
}

// Leaves the message loop directly: quit() would first ask every window to close,
// and the movie window refuses, which would keep the application running.
// Only a running message loop is left: exit() outside one would make every event loop
// started later (a modal window's) return at once.
void TerminateApplication() {
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

void HandleException(std::exception_ptr failure) {
    std::string text;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        text = "Out of memory";
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "Unknown failure";
    }
    try {
        Dialogs().ShowFailure(ApplicationTitle(), text + ".");
    } catch (...) {
        // Nothing more can be reported; the application carries on.
    }
}

}  // namespace zarvin::platform
