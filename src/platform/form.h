// SPDX-License-Identifier: MIT
// A top-level window of the player over a Qt widget, with the behaviour the windows
// rely on:
//  - it reports show, activate, close query, close, resize and key presses; with key
//    preview every character typed anywhere in the form reaches its key handler first,
//    and a handler that sets the character to 0 keeps it from the control;
//  - before that, it may take the few keys of its key-down handler (Space, the arrows,
//    Home, End) as keys, the arrows and Home and End producing no character;
//  - it may take a file dropped on it, or refuse the drop while it is busy;
//  - its border style, stay-on-top state and window state are set as one set of window
//    flags, and its outer size and position count the frame the window manager draws;
//  - it can be shown modally.
// Every handler that Qt calls runs through platform::Guarded, so a failure never
// crosses the event loop.
#pragma once

#include <QEventLoop>
#include <QMimeData>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/gdi.h"
#include "platform/key_translation.h"
#include "platform/window_manager.h"

class QTimer;

namespace zarvin::platform {

enum class BorderStyle { Sizeable, None, ToolWindow };
enum class WindowState { Normal, Minimized, Maximized };

class Form : public QWidget {
    Q_OBJECT
  public:
    explicit Form(const QString& name);
    ~Form() override;

    bool KeyPreview = true;
    // The application's main window: closing it ends the message loop.
    bool MainForm = false;
    // Placed in the middle of the screen at its first showing (never beyond the top
    // or left edge).
    bool ScreenCenter = false;
    // The window's boxes (system menu, minimise, maximise, close). Without them the
    // window offers none of those functions and can only be moved; set before the
    // window is first shown.
    bool BorderIcons = true;

    void SetBorderStyle(BorderStyle style);
    BorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetStayOnTop(bool onTop);
    bool StayOnTop() const { return stayOnTop_; }
    void SetWindowState(WindowState state);
    WindowState GetWindowState() const;

    void SetClientSize(int width, int height);
    // Places the window's outer top-left corner where `where` says for its outer size
    // (the client area with the border and caption bar). Under a window manager, which
    // frames a window asynchronously, that is done once it has answered the border and
    // state last asked for, or after half a second without an answer by what it says
    // then, and again when its answer comes later (a window manager slowed by a loaded
    // machine); the event loop runs meanwhile, and a later placement replaces one still
    // waiting. The window
    // manager is told that the position is the program's choice, so it neither places
    // the window itself nor moves it when it is shown again.
    void PlaceOuter(std::function<QPoint(QSize outer)> where);
    void SetOuterPosition(int left, int top);
    // The outer top-left corner: where a placement still waiting puts it, or where the
    // window is with its frame (for a hidden window, the frame it had when shown).
    QPoint OuterPosition() const;

    void SetCaption(const std::string& caption);
    std::string Caption() const;

    // Gives the form the keyboard focus, activating it when it is not the active window
    // (a minimised form is not activated: that would restore it).
    void FocusForm();
    // Closes the form as the user would, with its close query and close handler. A
    // hidden form gets no close event from Qt; it still runs both (and, as the main
    // window, ends the message loop).
    void Close();
    // Shows the form modally; returns when it has been closed.
    void ShowModal();

    // The device context of the form's own canvas (draws nothing itself).
    gdi::DeviceContext& CanvasDC() { return canvasDC_; }

    // The one local file that a drag carries; nothing for anything else.
    static std::optional<std::string> DroppedFile(const QMimeData* mime);

  Q_SIGNALS:
    // The form's events. A window connects its handlers with a context object of its
    // own (see platform/controls.h); every signal is emitted through Guarded.
    void Shown();
    void Activated();
    // Asked before the form closes; a handler that clears `canClose` keeps it open.
    void CloseQuery(bool& canClose);
    void Closing();
    void Resized();
    // Every character typed anywhere in the form while KeyPreview is on; a handler that
    // sets it to 0 keeps it from the control. Without a connection the key goes on to
    // the control.
    void KeyPress(char& key);
    // Offered every key of KeyCode pressed anywhere in the form before key preview
    // turns it into a character (`autoRepeat`: the key is held down). A handler that
    // sets `taken` keeps the key from going further: neither to KeyPress nor to the
    // focused control.
    void KeyDown(KeyCode key, bool autoRepeat, bool& taken);
    // A file dragged over the form: a handler of DropQuery says whether a drop would
    // be taken now (false: the drop cursor shows it refused). A dropped local file
    // reaches DropFile once the drop itself has finished (the handler may run a whole
    // playback), after DropQuery has been asked again. Drops are offered when both
    // are connected.
    void DropQuery(bool& takes);
    void DropFile(const std::string& path);

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Accepts a drag of one local file while DropQuery allows it.
    bool TakesDrop(const QMimeData* mime);
    // Whether drops are offered at all (both drop signals connected).
    bool OffersDrops() const;
    void ApplyWindowFlags();
    // The border and state asked for, as the window manager's answer must show them.
    wm::FrameRequest FrameAsked() const;
    // A window manager frames the window (then its extents are read from it).
    bool Managed() const;
    // Reads the frame extents; the waiting placement is carried out once two readings
    // agree and fit, or at the bound, and then again if they come to fit later.
    // Otherwise they are read again at the next tick.
    void CheckFrame();
    void PlaceWithFrame(const std::function<QPoint(QSize)>& where,
                        const std::optional<QMargins>& frame);
    // What Qt cannot tell the window manager itself: an empty name, no boxes.
    void ApplyManagerHints();

    BorderStyle borderStyle_ = BorderStyle::Sizeable;
    bool stayOnTop_ = false;
    bool shownOnce_ = false;
    // The position last asked for, where the compositor does not let it be set.
    QPoint placedAt_;
    // The placement waiting for the window manager's frame, and the wait's state.
    std::function<QPoint(QSize)> pendingPlace_;
    QSize pendingSize_;
    QTimer* frameTimer_;
    std::chrono::steady_clock::time_point frameDeadline_;
    std::chrono::steady_clock::time_point lateDeadline_;
    bool placedUnanswered_ = false;    // placed at the bound, still waiting for the answer
    std::optional<QMargins> fitting_;  // the last reading that fitted
    bool frameAsked_ = false;
    // The extents of the window manager's last answer, and what they answered.
    std::optional<QMargins> knownFrame_;
    wm::FrameRequest knownRequest_;
    QEventLoop* modalLoop_ = nullptr;
    gdi::DeviceContext canvasDC_;
};

}  // namespace zarvin::platform
