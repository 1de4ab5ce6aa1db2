// SPDX-License-Identifier: MIT
// The window and control kinds the player's windows are built from, over Qt 6
// Widgets, with the behaviour the windows rely on:
//  - a form reports show, activate, close query, close, resize and key presses; with
//    key preview every character typed anywhere in the form reaches its key handler
//    first, and a handler that sets the character to 0 keeps it from the control;
//  - before that, a form may take the few keys of its key-down handler (Space, the
//    arrows, Home, End) as keys, the arrows and Home and End producing no character;
//  - a form may take a file dropped on it, or refuse the drop while it is busy;
//  - a check box raises its click handler whenever its state changes, from code or
//    from the user; setting the state it already has raises nothing;
//  - a track bar raises its change handler only when the user moves it; a position
//    set from code is clamped into the range and raises nothing;
//  - a speed button shows a 20 x 20 picture, greyed when disabled, and a hint;
//  - an image component creates its off-screen picture at its own size the first time
//    its canvas is used and paints it unscaled at its top-left corner.
// Every handler that Qt calls runs through platform::Guarded, so a failure never
// crosses the event loop.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QEventLoop>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QSlider>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "platform/gdi.h"

namespace zarvin::platform {

enum class BorderStyle { Sizeable, None, ToolWindow };

// A font of the given family and character height in pixels. The families the windows
// name are old bitmap fonts that this system substitutes with wider outline fonts, so
// the letters are narrowed to keep captions within the sizes the layout gives them.
QFont ControlFont(const QString& family, int pixelHeight);
enum class WindowState { Normal, Minimized, Maximized };

// The keys a form's key-down handler is offered; every other key is Other.
enum class KeyCode { Other, Space, Left, Right, Home, End };

class Form : public QWidget {
    Q_OBJECT
  public:
    explicit Form(const QString& name);
    ~Form() override;

    std::function<void()> OnShow;
    std::function<void()> OnActivate;
    std::function<void(bool& canClose)> OnCloseQuery;
    std::function<void()> OnClose;
    std::function<void()> OnResize;
    std::function<void(char& key)> OnKeyPress;
    // Offered every key pressed anywhere in the form before key preview turns it into
    // a character (`autoRepeat`: the key is held down). True when it took the key,
    // which then goes no further: neither to OnKeyPress nor to the focused control.
    std::function<bool(KeyCode key, bool autoRepeat)> OnKeyDown;
    // A file dragged over the form: OnDropQuery says whether a drop would be taken now
    // (false: the drop cursor shows it refused). A dropped local file reaches
    // OnDropFile once the drop itself has finished (the handler may run a whole
    // playback), after OnDropQuery has been asked again. Both set: drops are offered.
    std::function<bool()> OnDropQuery;
    std::function<void(const std::string& path)> OnDropFile;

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
    // The window's size with its border and caption bar as they are now. Under a
    // window manager, which frames a window asynchronously, "now" is once it has
    // answered the border and state last asked for.
    QSize OuterSize() const;
    // Places the window's outer top-left corner; the window manager is told that the
    // position is the program's choice, so it neither places the window itself nor
    // moves it when it is shown again.
    void SetOuterPosition(int left, int top);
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

    // The character a key event produces, as the key handler receives it; 0 for keys
    // that produce none.
    static char KeyCharacter(const QKeyEvent& event);
    // The key as the key-down handler receives it.
    static KeyCode KeyDownCode(const QKeyEvent& event);
    // The one local file that a drag carries; nothing for anything else.
    static std::optional<std::string> DroppedFile(const QMimeData* mime);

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
    // Accepts a drag of one local file while OnDropQuery allows it.
    bool TakesDrop(const QMimeData* mime) const;
    void ApplyWindowFlags();
    // The frame around the client area as the window manager reports it; nothing when
    // there is none (then Qt's frame geometry is all there is).
    std::optional<QMargins> ManagedFrame() const;
    // What Qt cannot tell the window manager itself: an empty name, no boxes.
    void ApplyManagerHints();

    BorderStyle borderStyle_ = BorderStyle::Sizeable;
    bool stayOnTop_ = false;
    bool shownOnce_ = false;
    // The position last asked for, where the compositor does not let it be set.
    QPoint placedAt_;
    QEventLoop* modalLoop_ = nullptr;
    gdi::DeviceContext canvasDC_;
};

class Panel : public QFrame {
    Q_OBJECT
  public:
    Panel(QWidget* parent, const QRect& bounds);
};

class Label : public QLabel {
    Q_OBJECT
  public:
    Label(QWidget* parent, const QRect& bounds, const QString& caption, bool autoSize);
    void SetCaption(const std::string& caption);
    std::string Caption() const { return text().toStdString(); }

  private:
    bool autoSize_;
};

class SpeedButton : public QAbstractButton {
    Q_OBJECT
  public:
    // `glyph` is a 40 x 20 picture: normal on the left, greyed on the right, magenta
    // background drawn transparent. A missing resource gives an empty picture.
    SpeedButton(QWidget* parent, const QRect& bounds, const QString& glyph, const QString& hint);

    std::function<void()> OnClick;
    std::string Hint() const { return toolTip().toStdString(); }
    const QPixmap& Glyph(bool enabled) const { return enabled ? normal_ : greyed_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QPixmap normal_;
    QPixmap greyed_;
};

class CheckBox : public QCheckBox {
    Q_OBJECT
  public:
    CheckBox(QWidget* parent, const QRect& bounds, const QString& caption, const QString& hint,
             bool checked);

    std::function<void()> OnClick;
    bool Checked() const { return isChecked(); }
    // Raises OnClick when the state changes.
    void SetChecked(bool checked) { setChecked(checked); }

  protected:
    bool event(QEvent* event) override;
};

class TrackBar : public QSlider {
    Q_OBJECT
  public:
    TrackBar(QWidget* parent, const QRect& bounds, int max, int position, int frequency);

    std::function<void()> OnChange;
    std::function<void()> OnEnter;
    int Position() const { return value(); }
    // Clamped into the range; raises nothing.
    void SetPosition(int position);

  protected:
    void focusInEvent(QFocusEvent* event) override;
};

class Image : public QWidget {
    Q_OBJECT
  public:
    explicit Image(QWidget* parent);

    // Fills the parent's client area, following its size.
    void AlignClient();
    // The canvas's device context; creates the picture at the component's size first.
    gdi::DeviceContext& Canvas();
    bool HasPicture() const { return !picture_.isNull(); }
    const QImage& Picture() const { return picture_; }
    // Sets the picture; with `autoSize` the component takes the picture's size.
    void SetPicture(const QImage& picture, bool autoSize);

    std::function<void()> OnClick;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QImage picture_;
    gdi::DeviceContext canvasDC_;
};

}  // namespace zarvin::platform
