// SPDX-License-Identifier: MIT
#include "platform/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMimeData>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/application.h"
#include "platform/window_manager.h"

namespace zarvin::platform {

namespace {

// How long a placement waits for a window manager to frame a window as asked: it
// answers within a few milliseconds; one that ignores a request must not leave the
// window unplaced for long. Its extents are read again at every interval, through the
// event loop, so that keys, signals and repaints are handled meanwhile.
constexpr std::chrono::milliseconds kFramePatience{500};
constexpr std::chrono::milliseconds kFramePollInterval{5};
// A window placed at that bound is placed again when the answer comes after all: a
// window manager on a loaded machine can take seconds. It is looked for less often,
// and for a while only, so that one that never answers costs nothing for long.
constexpr std::chrono::seconds kLateFramePatience{20};
constexpr std::chrono::milliseconds kLateFramePollInterval{50};

}  // namespace

Form::Form(const QString& name)
    : QWidget(nullptr), frameTimer_(new QTimer(this)), canvasDC_("form:" + name.toStdString()) {
    setObjectName(name);
    frameTimer_->setInterval(kFramePollInterval);
    connect(frameTimer_, &QTimer::timeout, this, [this] { Guarded([this] { CheckFrame(); }); });
    setWindowTitle(name);
    ApplyWindowFlags();
    // Key preview: the form sees every key typed in any of its controls first.
    qApp->installEventFilter(this);
    // Drags are looked at here whatever lies under the cursor; TakesDrop decides.
    setAcceptDrops(true);
}

Form::~Form() {
    if (qApp != nullptr) qApp->removeEventFilter(this);
}

std::optional<std::string> Form::DroppedFile(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
    return urls.front().toLocalFile().toStdString();
}

bool Form::OffersDrops() const {
    return isSignalConnected(QMetaMethod::fromSignal(&Form::DropQuery)) &&
           isSignalConnected(QMetaMethod::fromSignal(&Form::DropFile));
}

bool Form::TakesDrop(const QMimeData* mime) {
    if (!OffersDrops() || !DroppedFile(mime)) return false;
    bool takes = false;
    Guarded([&] { Q_EMIT DropQuery(takes); });
    return takes;
}

void Form::dragEnterEvent(QDragEnterEvent* e) {
    if (TakesDrop(e->mimeData())) {
        e->acceptProposedAction();
    } else {
        e->ignore();
    }
}

void Form::dragMoveEvent(QDragMoveEvent* e) {
    // Asked again at every move: a playback may have begun since the drag entered.
    if (TakesDrop(e->mimeData())) {
        e->acceptProposedAction();
    } else {
        e->ignore();
    }
}

void Form::dropEvent(QDropEvent* e) {
    const std::optional<std::string> path = DroppedFile(e->mimeData());
    if (!path || !TakesDrop(e->mimeData())) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // The drop finishes first, so that the program it came from is not kept waiting
    // while the handler loads and plays; the handler runs at the event loop's next
    // turn if the form still takes a drop then.
    QTimer::singleShot(0, this, [this, file = *path] {
        bool takes = false;
        if (OffersDrops()) Guarded([&] { Q_EMIT DropQuery(takes); });
        if (takes) Guarded([&] { Q_EMIT DropFile(file); });
    });
}

bool Form::event(QEvent* e) {
    // A new native window carries Qt's hints only.
    if (e->type() == QEvent::WinIdChange) ApplyManagerHints();
    if (e->type() == QEvent::WindowActivate) {
        const bool handled = QWidget::event(e);
        Guarded([&] { Q_EMIT Activated(); });
        return handled;
    }
    return QWidget::event(e);
}

bool Form::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress || !KeyPreview) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this) return false;
    const auto* keyEvent = static_cast<QKeyEvent*>(e);
    const KeyCode code = KeyDownCode(*keyEvent);
    if (code != KeyCode::Other) {
        bool taken = false;
        Guarded([&] { Q_EMIT KeyDown(code, keyEvent->isAutoRepeat(), taken); });
        if (taken) return true;
    }
    if (!isSignalConnected(QMetaMethod::fromSignal(&Form::KeyPress))) return false;
    char key = KeyCharacter(*keyEvent);
    if (key == 0) return false;
    Guarded([&] { Q_EMIT KeyPress(key); });
    // The key goes no further, so it reaches no control, and the form's parents in the
    // propagation chain never see it a second time. (Every form of the player either
    // consumes its keys or closes on them.)
    return true;
}

void Form::closeEvent(QCloseEvent* e) {
    bool canClose = true;
    Guarded([&] { Q_EMIT CloseQuery(canClose); });
    if (!canClose) {
        e->ignore();
        return;
    }
    Guarded([&] { Q_EMIT Closing(); });
    e->accept();
    if (modalLoop_ != nullptr) modalLoop_->quit();
    if (MainForm) TerminateApplication();
}

void Form::Close() {
    if (isVisible()) {
        close();
        return;
    }
    QCloseEvent event;
    closeEvent(&event);
}

void Form::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (e->spontaneous()) return;
    if (ScreenCenter && !shownOnce_) {
        PlaceOuter([](QSize outer) {
            const QSize screen = ScreenSize();
            return QPoint(std::max(0, (screen.width() - outer.width()) / 2),
                          std::max(0, (screen.height() - outer.height()) / 2));
        });
    }
    shownOnce_ = true;
    Guarded([&] { Q_EMIT Shown(); });
}

void Form::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Guarded([&] { Q_EMIT Resized(); });
}

void Form::ApplyWindowFlags() {
    const bool visible = isVisible();
    const WindowState state = GetWindowState();
    Qt::WindowFlags flags;
    switch (borderStyle_) {
        case BorderStyle::Sizeable:
            flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                    Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
            break;
        case BorderStyle::None:
            flags = Qt::Window | Qt::FramelessWindowHint;
            break;
        case BorderStyle::ToolWindow:
            flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
            break;
    }
    if (stayOnTop_ && ClientPlacesWindows()) flags |= Qt::WindowStaysOnTopHint;
    if (flags == windowFlags()) return;
    if (windowHandle() != nullptr && wm::Present()) {
        // A window manager takes new hints on the native window as it is: nothing is
        // hidden and shown again, so the activation stays where it is and a minimised
        // window stays minimised.
        overrideWindowFlags(flags);
        windowHandle()->setFlags(flags);
        ApplyManagerHints();
        return;
    }
    setWindowFlags(flags);
    // A new frame means a new native window, hidden until shown again.
    if (visible) {
        // Shown again as it was, without taking the focus from the active window
        // (some platforms activate every window they show).
        QWidget* active = QApplication::activeWindow();
        const bool quiet = testAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        SetWindowState(state);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, quiet);
        if (active != nullptr && active != this) ActivateWindow(*active);
    }
}

void Form::ApplyManagerHints() {
    if (!BorderIcons) wm::SetMoveOnly(*this);
    if (windowTitle().isEmpty()) wm::SetEmptyName(*this);
}

wm::FrameRequest Form::FrameAsked() const {
    return {borderStyle_ != BorderStyle::None, windowState().testFlag(Qt::WindowMaximized)};
}

bool Form::Managed() const {
    return windowHandle() != nullptr && wm::Present();
}

void Form::CheckFrame() {
    const wm::FrameRequest request = FrameAsked();
    const wm::FrameReading reading = wm::FrameExtents(*this, request, frameAsked_);
    // The window manager sets the state and the frame extents one after the other, in
    // an order of its own: an answer counts once two readings agree.
    const bool answered = reading.fits && fitting_ == reading.extents;
    fitting_ = reading.fits ? reading.extents : std::nullopt;
    if (!answered) {
        const auto now = std::chrono::steady_clock::now();
        if (now < frameDeadline_) return;
        // Unanswered at the bound: placed by what the window manager says now, as far
        // as it says anything, and again by its answer if that comes later.
        if (!placedUnanswered_ && pendingPlace_) {
            placedUnanswered_ = true;
            PlaceWithFrame(pendingPlace_, reading.extents);
            frameTimer_->setInterval(kLateFramePollInterval);
        }
        if (now < lateDeadline_) return;
    }
    frameTimer_->stop();
    frameTimer_->setInterval(kFramePollInterval);
    if (answered) {
        knownFrame_ = reading.extents;
        knownRequest_ = request;
    }
    std::function<QPoint(QSize)> where = std::move(pendingPlace_);
    pendingPlace_ = nullptr;
    const bool placed = placedUnanswered_;
    placedUnanswered_ = false;
    if (where && (answered || !placed)) PlaceWithFrame(where, reading.extents);
}

void Form::PlaceWithFrame(const std::function<QPoint(QSize)>& where,
                          const std::optional<QMargins>& frame) {
    if (!frame) {
        move(where(frameGeometry().size()));
        return;
    }
    // The client area goes where the frame the window manager reported leaves it. A
    // position set on the native window, even the one it has, is the program's
    // choice, which the window manager honours at every showing.
    const QPoint outer = where(pendingSize_.grownBy(*frame));
    const QPoint client(outer.x() + frame->left(), outer.y() + frame->top());
    setGeometry(QRect(client, pendingSize_));
    windowHandle()->setPosition(client);
    wm::MoveClient(*this, QRect(client, pendingSize_));
}

void Form::PlaceOuter(std::function<QPoint(QSize outer)> where) {
    // Where the compositor places every window, the position is only remembered: it is
    // the one the window reports, so that it goes back to the settings file unchanged.
    if (!ClientPlacesWindows()) {
        placedAt_ = where(frameGeometry().size());
        return;
    }
    if (!Managed()) {
        move(where(frameGeometry().size()));
        return;
    }
    // A later placement replaces one still waiting: it would have moved the window
    // again anyway. The wait starts afresh for the border and state asked for now; an
    // answer already known for them counts as the first of the two readings.
    pendingPlace_ = std::move(where);
    // The client size as the command leaves it: what the window manager reports while
    // it carries out a state change (leaving the maximised state) is no part of it.
    pendingSize_ = size();
    frameDeadline_ = std::chrono::steady_clock::now() + kFramePatience;
    lateDeadline_ = frameDeadline_ + kLateFramePatience;
    placedUnanswered_ = false;
    frameTimer_->setInterval(kFramePollInterval);
    frameAsked_ = false;
    fitting_ = knownRequest_ == FrameAsked() ? knownFrame_ : std::nullopt;
    if (!testAttribute(Qt::WA_Mapped)) {
        // Not on the screen yet (its first showing): placed before it is mapped, so
        // that the window manager puts it there rather than where it would choose.
        // This one wait, once per window, holds the thread; an answer later than its
        // bound is waited for through the event loop, as for a window on the screen.
        while (pendingPlace_ && !placedUnanswered_) {
            CheckFrame();
            if (pendingPlace_ && !placedUnanswered_) {
                std::this_thread::sleep_for(kFramePollInterval);
            }
        }
        if (pendingPlace_) frameTimer_->start();
        return;
    }
    // The first reading comes at the next tick, after whatever else is queued (more
    // commands of the same kind replace this one meanwhile).
    frameTimer_->start();
}

void Form::SetBorderStyle(BorderStyle style) {
    if (style == borderStyle_) return;
    borderStyle_ = style;
    ApplyWindowFlags();
}

void Form::SetStayOnTop(bool onTop) {
    if (onTop == stayOnTop_) return;
    stayOnTop_ = onTop;
    // Where the compositor alone stacks windows, the window is not made anew for a
    // hint it cannot follow.
    if (!ClientPlacesWindows()) return;
    ApplyWindowFlags();
}

void Form::SetWindowState(WindowState state) {
    Qt::WindowStates states =
        windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (state == WindowState::Minimized) states |= Qt::WindowMinimized;
    if (state == WindowState::Maximized) states |= Qt::WindowMaximized;
    if (states != windowState()) setWindowState(states);
}

WindowState Form::GetWindowState() const {
    if (isMinimized()) return WindowState::Minimized;
    if (isMaximized()) return WindowState::Maximized;
    return WindowState::Normal;
}

void Form::SetClientSize(int width, int height) {
    resize(width, height);
}

void Form::SetOuterPosition(int left, int top) {
    PlaceOuter([left, top](QSize) { return QPoint(left, top); });
}

QPoint Form::OuterPosition() const {
    if (!ClientPlacesWindows()) return placedAt_;
    // A placement still waiting for the window manager is where the window goes.
    if (pendingPlace_) {
        return pendingPlace_(knownFrame_ ? pendingSize_.grownBy(*knownFrame_)
                                         : frameGeometry().size());
    }
    if (!Managed()) return frameGeometry().topLeft();
    // The frame as the window manager reports it now when that fits the window; the one
    // it reported last otherwise: a hidden window (the control panel while the About
    // window is shown) has no frame on the screen, but goes back into the same one.
    bool asked = true;  // a question only; nothing is asked of the window manager
    const wm::FrameReading reading = wm::FrameExtents(*this, FrameAsked(), asked);
    std::optional<QMargins> frame = knownFrame_;
    if (reading.fits && isVisible()) frame = reading.extents;
    if (!frame) return frameGeometry().topLeft();
    return geometry().topLeft() - QPoint(frame->left(), frame->top());
}

void Form::SetCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
    if (caption.empty()) wm::SetEmptyName(*this);
}

std::string Form::Caption() const {
    return windowTitle().toStdString();
}

void Form::FocusForm() {
    if (!isMinimized()) ActivateWindow(*this);
    if (focusWidget() == nullptr) setFocus(Qt::OtherFocusReason);
}

void Form::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    show();
    if (!isVisible()) return;
    QEventLoop loop;
    modalLoop_ = &loop;
    loop.exec();
    modalLoop_ = nullptr;
    setWindowModality(Qt::NonModal);
}

}  // namespace zarvin::platform
