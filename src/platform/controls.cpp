// SPDX-License-Identifier: MIT
#include "platform/controls.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QToolTip>
#include <algorithm>

#include "platform/application.h"

namespace zarvin::platform {

namespace {

// Thin controls over Qt widgets, most of them placed at fixed bounds by their constructors. Qt's
// own signals and events are turned into the controls' Click, Change and Enter, emitted inside
// Guarded so that a failure in a handler reaches HandleException instead of crossing the event
// loop. Tooltip events of the button and the check box go through ShowHint, which applies the
// application's hint pause. Image differs: it keeps a picture in memory that is drawn through its
// canvas or replaced whole, and paints from it.
constexpr int kNarrowedStretch = 80;  // percent of the normal width

// Shows a control's hint for the application's hint hide pause.
bool ShowHint(QWidget* control, QEvent* event) {
    // False leaves the event unhandled, so Qt may offer it to the parent widget.
    if (control->toolTip().isEmpty()) return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(), control->toolTip(), control, QRect(), HintHidePause());
    return true;
}

}  // namespace

QFont ControlFont(const QString& family, int pixelHeight) {
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setStretch(kNarrowedStretch);
    return font;
}

// ---------------------------------------------------------------- Panel

Panel::Panel(QWidget* parent, const QRect& bounds) : QFrame(parent) {
    setGeometry(bounds);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setFocusPolicy(Qt::StrongFocus);
}

// ---------------------------------------------------------------- Label

Label::Label(QWidget* parent, const QRect& bounds, const QString& caption, bool autoSize)
    : QLabel(caption, parent), autoSize_(autoSize) {
    setGeometry(bounds);
    // Keeps the top left corner of the bounds; their width and height give way to the size of the
    // text.
    if (autoSize_) adjustSize();
}

void Label::SetCaption(const std::string& caption) {
    setText(QString::fromStdString(caption));
    if (autoSize_) adjustSize();
}

// ---------------------------------------------------------------- SpeedButton

namespace {

constexpr int kGlyphSize = 20;
constexpr QRgb kTransparentColour = 0xFFFF00FFu;  // magenta

// The glyph file holds two squares side by side: half 0 is cut from x = 0, half 1 from x = 20. An
// image that failed to load gives a null pixmap, and paintEvent then draws the bare button.
QPixmap GlyphHalf(const QImage& glyphs, int half) {
    if (glyphs.isNull()) return QPixmap();
    QImage part = glyphs.copy(half * kGlyphSize, 0, kGlyphSize, kGlyphSize)
                      .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < part.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(part.scanLine(y));
        for (int x = 0; x < part.width(); ++x) {
            // The alpha byte is forced to 0xFF for the comparison, so only the colour decides; a
            // match becomes 0, fully transparent.
            if ((row[x] | 0xFF000000u) == kTransparentColour) row[x] = 0;
        }
    }
    return QPixmap::fromImage(part);
}

}  // namespace

SpeedButton::SpeedButton(QWidget* parent, const QRect& bounds, const QString& glyph,
                         const QString& hint)
    : QAbstractButton(parent) {
    setGeometry(bounds);
    // A click leaves the keyboard focus on the control that had it.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(hint);
    const QImage glyphs(glyph);
    normal_ = GlyphHalf(glyphs, 0);
    greyed_ = GlyphHalf(glyphs, 1);
    connect(this, &QAbstractButton::clicked, this, [this] { Guarded([this] { Q_EMIT Click(); }); });
}

void SpeedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
    const QPixmap& glyph = Glyph(isEnabled());
    if (!glyph.isNull()) {
        const int shift = isDown() ? 1 : 0;
        // Centred, and moved one pixel right and down while pressed: a 20 pixel glyph on a 24
        // pixel wide button starts at x = 2, or 3 when down.
        painter.drawPixmap((width() - glyph.width()) / 2 + shift,
                           (height() - glyph.height()) / 2 + shift, glyph);
    }
}

bool SpeedButton::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) return ShowHint(this, e);
    return QAbstractButton::event(e);
}

// ---------------------------------------------------------------- CheckBox

CheckBox::CheckBox(QWidget* parent, const QRect& bounds, const QString& caption,
                   const QString& hint, bool checked)
    : QCheckBox(caption, parent) {
    setGeometry(bounds);
    setFont(ControlFont(QStringLiteral("MS Serif"), 9));
    setToolTip(hint);
    // Set before the connection below, so the initial state emits no Click. Later changes do, also
    // those made by code, because toggled reports both.
    setChecked(checked);
    connect(this, &QCheckBox::toggled, this, [this] { Guarded([this] { Q_EMIT Click(); }); });
}

bool CheckBox::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) return ShowHint(this, e);
    return QCheckBox::event(e);
}

// ---------------------------------------------------------------- TrackBar

TrackBar::TrackBar(QWidget* parent, const QRect& bounds, int max, int position, int frequency)
    : QSlider(Qt::Horizontal, parent) {
    setGeometry(bounds);
    // The range must precede setValue, which limits the value to it.
    setRange(0, max);
    setSingleStep(1);
    setPageStep(2);
    setTickPosition(QSlider::NoTicks);
    setTickInterval(frequency);
    setValue(position);
    connect(this, &QSlider::valueChanged, this, [this] { Guarded([this] { Q_EMIT Change(); }); });
}

void TrackBar::SetPosition(int position) {
    // Blocks valueChanged until the function returns, so a position set by code emits no Change;
    // only setValue calls made elsewhere and the user's moves do.
    const QSignalBlocker quiet(this);
    setValue(std::clamp(position, minimum(), maximum()));
}

void TrackBar::focusInEvent(QFocusEvent* e) {
    QSlider::focusInEvent(e);
    Guarded([this] { Q_EMIT Enter(); });
}

// ---------------------------------------------------------------- Image

Image::Image(QWidget* parent) : QWidget(parent), canvasDC_("image", &picture_) {
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void Image::AlignClient() {
    if (QWidget* owner = parentWidget()) {
        owner->installEventFilter(this);
        setGeometry(owner->rect());
    }
}

bool Image::eventFilter(QObject* watched, QEvent* e) {
    // The parent already has its new size here; returning false below lets it handle the event
    // itself.
    if (e->type() == QEvent::Resize && watched == parentWidget()) {
        setGeometry(parentWidget()->rect());
    }
    return false;
}

gdi::DeviceContext& Image::Canvas() {
    // The picture is made on first use at the widget's current size. Later resizing does not
    // change it, and a widget without area still has a null picture.
    if (picture_.isNull() && width() > 0 && height() > 0) {
        picture_ = QImage(size(), QImage::Format_RGB32);
        if (!picture_.isNull()) picture_.fill(Qt::black);
    }
    return canvasDC_;
}

void Image::SetPicture(const QImage& picture, bool autoSize) {
    // The same pixel format as Canvas() creates, so drawing meets one layout whichever way the
    // picture came.
    picture_ = picture.convertToFormat(QImage::Format_RGB32);
    if (autoSize) resize(picture_.size());
    update();
}

void Image::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

void Image::mouseReleaseEvent(QMouseEvent* e) {
    // Qt sends the release to the widget that was pressed, so letting go outside its area cancels
    // the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        Guarded([this] { Q_EMIT Click(); });
    }
}

}  // namespace zarvin::platform
