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

#include "platform/application.h"
#include "platform/window_manager.h"

namespace zarvin::platform {

namespace {

// How long to wait for a window manager to frame a window as asked: it answers within
// a few milliseconds; one that ignores a request must not hold the player up for long.
constexpr std::chrono::milliseconds kFramePatience{500};

}  // namespace

Form::Form(const QString& name) : QWidget(nullptr), canvasDC_("form:" + name.toStdString()) {
    setObjectName(name);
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
        const QSize screen = ScreenSize();
        const QSize outer = OuterSize();
        SetOuterPosition(std::max(0, (screen.width() - outer.width()) / 2),
                         std::max(0, (screen.height() - outer.height()) / 2));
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

std::optional<QMargins> Form::ManagedFrame() const {
    if (windowHandle() == nullptr || !wm::Present()) return std::nullopt;
    const wm::FrameRequest request{borderStyle_ != BorderStyle::None,
                                   windowState().testFlag(Qt::WindowMaximized)};
    return wm::FrameExtents(*this, request, kFramePatience);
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

QSize Form::OuterSize() const {
    if (const auto frame = ManagedFrame()) return size().grownBy(*frame);
    return frameGeometry().size();
}

void Form::SetOuterPosition(int left, int top) {
    // Where the compositor places every window, the position is only remembered: it is
    // the one the window reports, so that it goes back to the settings file unchanged.
    if (!ClientPlacesWindows()) {
        placedAt_ = QPoint(left, top);
        return;
    }
    const auto frame = ManagedFrame();
    if (!frame) {
        move(left, top);
        return;
    }
    // The client area goes where the frame the window manager reported leaves it. A
    // position set on the native window, even the one it has, is the program's
    // choice, which the window manager honours at every showing.
    const QPoint client(left + frame->left(), top + frame->top());
    setGeometry(QRect(client, size()));
    windowHandle()->setPosition(client);
}

QPoint Form::OuterPosition() const {
    if (!ClientPlacesWindows()) return placedAt_;
    if (const auto frame = ManagedFrame()) {
        return geometry().topLeft() - QPoint(frame->left(), frame->top());
    }
    return frameGeometry().topLeft();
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
