// SPDX-License-Identifier: MIT
// The small GUI layer the windows are built on: the behaviour of its controls, the
// open dialog's filter, the top-level error handler and the graphics calls.
#include <QHelpEvent>
#include <QSignalSpy>
#include <QToolTip>
#include <stdexcept>

#include "gui_support.h"
#include "platform/application.h"
#include "platform/controls.h"
#include "platform/form.h"

using namespace zarvin;
using namespace zarvin::test;

// Checks the control, form and graphics layer, mostly with controls on bare parent widgets; only
// the speed button test needs the whole player. Handlers connected as lambdas count signals or
// change their reference arguments, which shows when a control reports a change and how a form's
// handler can swallow a key or refuse to close. The graphics test follows one small bitmap from
// creation through selection, copying and recolouring to its release.
class PlatformTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void checkBoxRaisesClickOnEveryChange();
    void trackBarClampsCodeAndReportsUser();
    void imageCreatesPictureOnFirstCanvasUse();
    void speedButtonPicturesAndHint();
    void formKeyPreviewAndCloseQuery();
    void failuresReachTheTopLevelHandler();
    void openDialogFilter();
    void blitsCopyThroughTheColourTable();
};

void PlatformTest::checkBoxRaisesClickOnEveryChange() {
    QWidget parent;
    platform::CheckBox box(&parent, QRect(0, 0, 40, 14), "Loop", "hint", true);
    int clicks = 0;
    QObject::connect(&box, &platform::CheckBox::Click, [&] { ++clicks; });
    box.SetChecked(true);  // same state: nothing
    QCOMPARE(clicks, 0);
    // A change made by code raises Click just as the user's does; TrackBar differs here and stays
    // silent when code moves it.
    box.SetChecked(false);
    QCOMPARE(clicks, 1);
    box.click();  // the user
    QCOMPARE(clicks, 2);
    QVERIFY(box.Checked());
    QCOMPARE(box.font().pixelSize(), 9);
}

void PlatformTest::trackBarClampsCodeAndReportsUser() {
    QWidget parent;
    platform::TrackBar bar(&parent, QRect(0, 0, 255, 22), 250, 10, 14);
    int changes = 0;
    QObject::connect(&bar, &platform::TrackBar::Change, [&] { ++changes; });
    bar.SetPosition(400);
    QCOMPARE(bar.Position(), 250);
    bar.SetPosition(-3);
    QCOMPARE(bar.Position(), 0);
    QCOMPARE(changes, 0);
    // Unlike SetPosition, this goes the way of user input, so Change is raised. One page step
    // moves the bar from 0 to 2.
    bar.triggerAction(QAbstractSlider::SliderPageStepAdd);  // as a click beside the thumb
    QCOMPARE(bar.Position(), 2);
    QCOMPARE(changes, 1);
}

void PlatformTest::imageCreatesPictureOnFirstCanvasUse() {
    QWidget parent;
    parent.resize(50, 30);
    parent.show();  // a hidden window hears of its new size only when shown
    platform::Image image(&parent);
    image.AlignClient();
    QCOMPARE(image.size(), QSize(50, 30));
    QVERIFY(!image.HasPicture());
    // The alignment lasts: the image follows later resizes of its parent, not just the size it
    // found at first.
    parent.resize(60, 20);
    QCOMPARE(image.size(), QSize(60, 20));
    // The picture takes the control's size at this moment, 60 x 20, and not the 50 x 30 it had
    // when aligned.
    gdi::DeviceContext& canvas = image.Canvas();
    QVERIFY(image.HasPicture());
    QCOMPARE(image.Picture().size(), QSize(60, 20));
    QCOMPARE(canvas.Target(), &image.Picture());
    // Created once: a later resize keeps the picture's size.
    parent.resize(80, 40);
    image.Canvas();
    QCOMPARE(image.Picture().size(), QSize(60, 20));
}

void PlatformTest::speedButtonPicturesAndHint() {
    Harness h;  // the application's resources are loaded by the player
    platform::SpeedButton* button = h.Panel().PlayButton;
    QCOMPARE(button->size(), QSize(26, 26));
    QCOMPARE(button->Hint(), std::string("Play movie (from memory)"));
    const QImage normal = button->Glyph(true).toImage();
    const QImage greyed = button->Glyph(false).toImage();
    QCOMPARE(normal.size(), QSize(20, 20));
    QCOMPARE(greyed.size(), QSize(20, 20));
    QVERIFY(normal != greyed);
    // Its hint comes up over it.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(button, &help);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Play movie (from memory)"));
    QToolTip::hideText();
    // The magenta background is transparent.
    QCOMPARE(qAlpha(normal.pixel(0, 0)), 0);
    int clicks = 0;
    QObject::connect(button, &platform::SpeedButton::Click, [&] { ++clicks; });
    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 0);
    button->setEnabled(true);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    // A missing picture is an empty one.
    platform::SpeedButton empty(nullptr, QRect(0, 0, 26, 26), ":/nothing.png", "x");
    QVERIFY(empty.Glyph(true).isNull());
}

void PlatformTest::formKeyPreviewAndCloseQuery() {
    platform::Form form("F");
    // The form is the parent and deletes the box, so the test must not.
    auto* box = new platform::CheckBox(&form, QRect(0, 0, 40, 14), "c", "", false);
    std::string typed;
    QObject::connect(&form, &platform::Form::KeyPress, [&](char& key) {
        typed += key;
        // Setting the character to 0 consumes the key. Without this the space typed below would
        // reach the box and check it.
        key = 0;
    });
    bool allow = false;
    int closes = 0;
    QObject::connect(&form, &platform::Form::CloseQuery, [&](bool& canClose) { canClose = allow; });
    QObject::connect(&form, &platform::Form::Closing, [&] { ++closes; });
    form.show();
    box->setFocus();
    QTest::keyClick(box, 'a');
    QTest::keyClick(box, Qt::Key_Escape);
    QTest::keyClick(box, ' ');
    QTest::keyClick(box, Qt::Key_Left);  // no character
    // The string holds three characters: "a", escape (0x1b) and a space. The arrow key adds
    // nothing.
    QCOMPARE(typed, std::string("a\x1b "));
    QVERIFY(!box->isChecked());
    // A refused close must not raise Closing; the handler reads allow by reference, so setting it
    // later lets the same form close.
    QVERIFY(!form.close());
    QCOMPARE(closes, 0);
    allow = true;
    QVERIFY(form.close());
    QCOMPARE(closes, 1);
}

void PlatformTest::failuresReachTheTopLevelHandler() {
    TestDialogs dialogs;
    platform::SetDialogProvider(&dialogs);
    QWidget parent;
    platform::CheckBox box(&parent, QRect(0, 0, 40, 14), "c", "", false);
    QObject::connect(&box, &platform::CheckBox::Click,
                     [] { throw std::runtime_error("I/O error 5"); });
    box.click();  // thrown inside a handler that Qt called
    // The provider points to a local object, so it is taken back before the checks: a failing
    // QCOMPARE returns at once and would skip anything after it.
    platform::SetDialogProvider(nullptr);
    QCOMPARE(dialogs.failures.size(), std::size_t{1});
    QCOMPARE(dialogs.failures[0].caption, platform::ApplicationTitle());
    // The handler shows the exception's text with a full stop added. The box keeps its new state
    // although its handler threw.
    QCOMPARE(dialogs.failures[0].text, std::string("I/O error 5."));
    QVERIFY(box.isChecked());
}

void PlatformTest::openDialogFilter() {
    // Qt takes the patterns from the last parentheses, separated by spaces. The earlier
    // parentheses, with commas, are part of the description the user reads.
    const std::vector<std::string> expected = {
        "Flic files (*.flc,*.fli,*.cel) (*.flc *.fli *.cel)", "Animator flic files (*.fli) (*.fli)",
        "Animator pro flic files (*.flc,*.cel) (*.flc *.cel)", "All files (*.*) (*.*)"};
    QCOMPARE(platform::QtNameFilters(kOpenDialogFilter), expected);
}

void PlatformTest::blitsCopyThroughTheColourTable() {
    gdi::BitmapInfo info;
    info.bmiHeader.biWidth = 3;
    // A negative height means the rows run from top to bottom, so Row(1) is the lower of the two
    // and lands at y = 1.
    info.bmiHeader.biHeight = -2;
    // The entry is in the order blue, green, red: {10, 20, 30} must come out as red 30, green 20,
    // blue 10.
    info.bmiColors[1] = RgbQuad{10, 20, 30, 0};
    auto memory = gdi::CreateCompatibleDC();
    FrameBuffer bits;
    auto dib = gdi::CreateDIBSection(*memory, info, bits);
    QVERIFY(dib != nullptr);
    // Rows of a bitmap section are padded to a multiple of 4 bytes, so 3 one-byte pixels take 4.
    QCOMPARE(bits.stride, std::size_t{4});
    // The copies and the colour table call work on the section selected into the context, so this
    // has to come before them.
    gdi::SelectObject(*memory, dib.get());
    bits.Row(1)[2] = 1;
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::white);
    gdi::DeviceContext canvas("canvas", &picture);
    QVERIFY(gdi::BitBlt(canvas, 0, 0, 3, 2, *memory, 0, 0, gdi::SRCCOPY));
    QCOMPARE(Rgb(picture, 2, 1), (std::array<int, 3>{30, 20, 10}));
    QCOMPARE(Rgb(picture, 0, 0), (std::array<int, 3>{0, 0, 0}));
    QCOMPARE(Rgb(picture, 3, 0), (std::array<int, 3>{255, 255, 255}));  // outside the copy
    // A new colour table, then the stretched copy doubles every pixel.
    RgbQuad green{0, 200, 0, 0};
    // Only entry 1 is replaced and the return value counts the entries set. The stored pixels stay
    // as they are, and the next copy shows them in the new colour.
    QCOMPARE(gdi::SetDIBColorTable(*memory, 1, 1, &green), 1u);
    QVERIFY(gdi::StretchBlt(canvas, 0, 0, 6, 4, *memory, 0, 0, 3, 2, gdi::SRCCOPY));
    // Source pixel (2, 1) grows to x 4 to 5 and y 2 to 3, so both corners checked are green, while
    // (3, 3) comes from (1, 1) and stays black.
    QCOMPARE(Rgb(picture, 5, 3), (std::array<int, 3>{0, 200, 0}));
    QCOMPARE(Rgb(picture, 4, 2), (std::array<int, 3>{0, 200, 0}));
    QCOMPARE(Rgb(picture, 3, 3), (std::array<int, 3>{0, 0, 0}));
    // Rectangles outside the picture or the section draw nothing.
    QVERIFY(!gdi::BitBlt(canvas, 5, 0, 3, 2, *memory, 0, 0, gdi::SRCCOPY));
    QVERIFY(!gdi::BitBlt(canvas, 0, 0, 4, 2, *memory, 0, 0, gdi::SRCCOPY));
    // A picture beyond what the graphics calls accept is refused, not allocated.
    info.bmiHeader.biWidth = 65535;
    info.bmiHeader.biHeight = -65535;
    FrameBuffer none;
    QVERIFY(gdi::CreateDIBSection(*memory, info, none) == nullptr);
    QVERIFY(none.pixels == nullptr);
    // Locals are destroyed in reverse order, the section before the context, so it is deselected
    // first to leave the context no dangling pointer.
    gdi::SelectObject(*memory, nullptr);
}

QTEST_MAIN(PlatformTest)
#include "platform_test.moc"
