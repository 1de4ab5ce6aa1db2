// SPDX-License-Identifier: MIT
// The control kinds the player's windows (platform/form.h) are built from, over Qt 6
// Widgets, with the behaviour the windows rely on:
//  - a check box raises its click handler whenever its state changes, from code or
//    from the user; setting the state it already has raises nothing;
//  - a track bar raises its change handler only when the user moves it; a position
//    set from code is clamped into the range and raises nothing;
//  - a speed button shows a 20 x 20 picture, greyed when disabled, and a hint;
//  - an image component creates its off-screen picture at its own size the first time
//    its canvas is used and paints it unscaled at its top-left corner.
// A control's events are Qt signals (Click, Change, Enter); the windows connect their
// handlers with a context object of their own, which ends the connections before the
// window's parts go. Every signal is emitted through platform::Guarded, so a failure
// in a handler never crosses the event loop.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSlider>
#include <QWidget>
#include <string>

#include "platform/gdi.h"

namespace zarvin::platform {

// A font of the given family and character height in pixels. The families the windows
// name are old bitmap fonts that this system substitutes with wider outline fonts, so
// the letters are narrowed to keep captions within the sizes the layout gives them.
QFont ControlFont(const QString& family, int pixelHeight);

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

    std::string Hint() const { return toolTip().toStdString(); }
    const QPixmap& Glyph(bool enabled) const { return enabled ? normal_ : greyed_; }

  Q_SIGNALS:
    // Pressed and released while enabled.
    void Click();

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

    bool Checked() const { return isChecked(); }
    // Raises Click when the state changes.
    void SetChecked(bool checked) { setChecked(checked); }

  Q_SIGNALS:
    // The state changed, from code or from the user.
    void Click();

  protected:
    bool event(QEvent* event) override;
};

class TrackBar : public QSlider {
    Q_OBJECT
  public:
    TrackBar(QWidget* parent, const QRect& bounds, int max, int position, int frequency);

    int Position() const { return value(); }
    // Clamped into the range; raises nothing.
    void SetPosition(int position);

  Q_SIGNALS:
    // The user moved the slider.
    void Change();
    // The slider received the keyboard focus.
    void Enter();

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

  Q_SIGNALS:
    // A left click released over the component.
    void Click();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QImage picture_;
    gdi::DeviceContext canvasDC_;
};

}  // namespace zarvin::platform
