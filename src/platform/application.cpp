// SPDX-License-Identifier: MIT
#include "platform/application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/timerfd.h>
#include <unistd.h>
#endif

#include "platform/dialogs.h"

namespace zarvin::platform {

namespace {
int hintHidePause = 2500;
bool busyCursor = false;
std::function<void(const std::string&)> failureHandler;
}  // namespace

namespace {

std::chrono::milliseconds ClockMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

// Wakes the event loop at a moment of the steady clock. On Linux a timer file read by
// a socket notifier, precise to the microsecond; elsewhere a timer of whole
// milliseconds, which may wake up to a millisecond late. It belongs to the application
// (its child) and closes its timer file when the application goes.
class WakeUp : public QObject {
  public:
    explicit WakeUp(QObject* application) : QObject(application) {
#ifdef __linux__
        fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd_ >= 0) {
            notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
            QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
            return;
        }
#endif
        timer_ = new QTimer(this);
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
    }
    ~WakeUp() override {
#ifdef __linux__
        if (fd_ >= 0) {
            delete notifier_;  // it stops watching the file before the file goes
            close(fd_);
        }
#endif
    }
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    void Arm(std::chrono::milliseconds deadline) {
#ifdef __linux__
        if (fd_ >= 0) {
            itimerspec when{};
            when.it_value.tv_sec = static_cast<time_t>(deadline.count() / 1000);
            when.it_value.tv_nsec = static_cast<long>((deadline.count() % 1000) * 1000000);
            timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr);
            return;
        }
#endif
        const auto left = deadline - ClockMilliseconds();
        timer_->start(static_cast<int>(std::max<std::int64_t>(0, left.count())));
    }

    void Disarm() {
#ifdef __linux__
        if (fd_ >= 0) {
            const itimerspec off{};
            timerfd_settime(fd_, 0, &off, nullptr);
            Drain();
            return;
        }
#endif
        timer_->stop();
    }

  private:
    void Drain() {
#ifdef __linux__
        std::uint64_t expirations = 0;
        while (read(fd_, &expirations, sizeof expirations) > 0) {
        }
#endif
    }

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;  // a child
    QTimer* timer_ = nullptr;              // a child
};

}  // namespace

std::uint32_t GetTickCount() {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ClockMilliseconds().count()));
}

void ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitForMessagesUntilTick(std::uint32_t tick) {
    const std::chrono::milliseconds now = ClockMilliseconds();
    const std::uint32_t ahead = tick - static_cast<std::uint32_t>(now.count());
    if (ahead == 0 || ahead > 0x7FFFFFFFu) return;  // the tick count is there already
    // One wake-up, made once for the application, serves every wait of every frame;
    // it goes with the application, and the next application makes its own.
    static QPointer<WakeUp> wake;
    if (wake == nullptr) wake = new WakeUp(QCoreApplication::instance());
    // The wake-up ends the wait at the latest when the tick count reaches `tick`; any
    // other message (a click, a slider, a repaint) ends it earlier.
    wake->Arm(now + std::chrono::milliseconds(ahead));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    wake->Disarm();
}

void WaitForMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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

namespace {

// The windows minimised together with the application. A window manager iconifies
// and restores each window on its own; when the user restores any of them (from a
// task bar or a window list), this brings the others back with it, each in the state
// it had (a maximised window comes back maximised).
class MinimizedTogether : public QObject {
  public:
    // Minimises every visible window; nothing when all of them already are. A window
    // the user had minimised on its own belongs to the application all the same.
    void Minimize() {
        std::vector<QPointer<QWidget>> windows;
        bool anyShown = false;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible()) continue;
            windows.emplace_back(window);
            anyShown = anyShown || !window->isMinimized();
        }
        if (!anyShown) return;
        Forget();
        windows_ = std::move(windows);
        for (const QPointer<QWidget>& window : windows_) {
            window->installEventFilter(this);
            if (!window->isMinimized()) {
                window->setWindowState(window->windowState() | Qt::WindowMinimized);
            }
        }
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::WindowStateChange) return false;
        auto* restored = qobject_cast<QWidget*>(watched);
        if (restored == nullptr || restored->isMinimized()) return false;
        std::vector<QPointer<QWidget>> others = std::move(windows_);
        Forget();
        for (const QPointer<QWidget>& window : others) {
            if (window == nullptr || window == restored || !window->isMinimized()) continue;
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        }
        return false;
    }

  private:
    void Forget() {
        for (const QPointer<QWidget>& window : windows_) {
            if (window != nullptr) window->removeEventFilter(this);
        }
        windows_.clear();
    }

    std::vector<QPointer<QWidget>> windows_;
};

}  // namespace

void MinimizeApplication() {
    // Made once for the application, which owns it.
    static QPointer<MinimizedTogether> together;
    if (together == nullptr) {
        together = new MinimizedTogether();
        together->setParent(QCoreApplication::instance());
    }
    together->Minimize();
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

bool ClientPlacesWindows() {
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

void ActivateWindow(QWidget& window) {
    if (ClientPlacesWindows()) window.activateWindow();
}

namespace {

// Waits for the first exposure of a window, then for the delay, then calls its handler
// once and goes.
class FirstExposure : public QObject {
  public:
    FirstExposure(QWindow& window, std::chrono::milliseconds delay, std::function<void()> handler)
        : QObject(&window), delay_(delay), handler_(std::move(handler)) {
        if (window.isExposed()) {
            Exposed();
        } else {
            window.installEventFilter(this);
        }
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            Exposed();
        }
        return false;
    }

  private:
    void Exposed() {
        QTimer::singleShot(delay_, this, [this] {
            const std::function<void()> handler = std::move(handler_);
            deleteLater();
            Guarded(handler);
        });
    }

    std::chrono::milliseconds delay_;
    std::function<void()> handler_;
};

}  // namespace

void WhenFirstExposed(QWidget& window, std::chrono::milliseconds delay,
                      std::function<void()> handler) {
    window.winId();  // makes the native window, which reports the exposure
    new FirstExposure(*window.windowHandle(), delay, std::move(handler));  // owned by it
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
        if (failureHandler) {
            failureHandler(text);
        } else {
            Dialogs().ShowFailure(ApplicationTitle(), text + ".");
        }
    } catch (...) {
        // Nothing more can be reported; the application carries on.
    }
}

void SetFailureHandler(std::function<void(const std::string& text)> handler) {
    failureHandler = std::move(handler);
}

}  // namespace zarvin::platform
