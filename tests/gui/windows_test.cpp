// SPDX-License-Identifier: MIT
// The control panel, the movie window and the about window as a user sees them.
#include <QScreen>
#include <QTimer>
#include <tuple>

#include "gui_support.h"
#include "platform/application.h"
#include "settings/settings_file.h"

using namespace zarvin;
using namespace zarvin::test;

// Drives the control panel, the movie window and the about window through a Harness and checks
// what they show: captions, sizes, positions, enabled buttons and the settings file. Each test
// builds its own Harness, acts by clicks, keys, sliders or direct handler calls, then reads the
// forms and State(). Answers to the open dialog are queued in h.dialogs, which also records the
// messages and failures shown; a dialog without a queued answer counts as cancelled. Where an
// action changes a window's state or style, Harness::Settle() runs before the result is read.
class WindowsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void startUpShowsDefaults();
    void controlPanelLayout();
    void startUpReadsSettingsAndCloseWritesThem();
    // Qt Test calls a slot ending in _data before the test of the same name and then runs that
    // test once for each row it added, so the column names and types here must match the QFETCH
    // lines there.
    void slidersSetSettingsAndLabels_data();
    void slidersSetSettingsAndLabels();
    void loadSizesAndCentresMovieWindow();
    void loadRejectedFileShowsErrorAndFreesMovie();
    void loadCancelledKeepsMovie();
    void requestShowsItsNameAndOpensItsPath();
    void interruptedRejectionLeavesNoNameBehind();
    void loadEndingEarlyShowsFailureAndStaysUsable();
    void movieWindowNeverCloses();
    void titleOffAndOnKeepsMovieArea();
    void resetRestoresWindowAndSettings();
    void rejectedFileLeavesMovieSize_data();
    void rejectedFileLeavesMovieSize();
    void aboutReplacesBothWindows();
    void quitRefusedWhilePlaying();
    void minimiseTakesBothWindows();
};

// Checks the state before any movie is loaded: Play and Stop are disabled because nothing is in
// memory and nothing runs, while Load and Play from file can be used. The header already holds 320
// x 240, and the movie window has the same size.
void WindowsTest::startUpShowsDefaults() {
    Harness h;
    TDisplayForm& panel = h.Panel();
    QVERIFY(panel.isVisible());
    QVERIFY(h.Movie().isVisible());
    QCOMPARE(panel.size(), QSize(350, 106));
    QCOMPARE(panel.OuterPosition(), QPoint(0, 0));
    QVERIFY(panel.LoadButton->isEnabled());
    QVERIFY(!panel.PlayButton->isEnabled());
    QVERIFY(panel.PlayFileButton->isEnabled());
    QVERIFY(!panel.StopButton->isEnabled());
    QVERIFY(panel.QuitButton->isEnabled() && panel.AboutButton->isEnabled());
    QVERIFY(panel.TitleCheck->Checked() && panel.LoopCheck->Checked());
    QVERIFY(!panel.OnTopCheck->Checked() && !panel.MaxPalCheck->Checked());
    QCOMPARE(panel.SpeedLabel->Caption(), std::string("Original"));
    QCOMPARE(panel.ContrastLabel->Caption(), std::string("1.0"));
    QCOMPARE(panel.BrightnessLabel->Caption(), std::string("0"));
    QCOMPARE(panel.LoadButton->Hint(), std::string("Load File (into memory)"));
    QCOMPARE(platform::HintHidePause(), 5000);
    QCOMPARE(h.State().store.header.width, std::uint16_t{320});
    QCOMPARE(h.State().store.header.height, std::uint16_t{240});
    // The movie window: 320 x 240 client area, caption "ImageForm", centred.
    TImageForm& movie = h.Movie();
    QCOMPARE(movie.size(), QSize(320, 240));
    QCOMPARE(movie.Caption(), std::string("ImageForm"));
    const QSize screen = platform::ScreenSize();
    const QRect outer = movie.frameGeometry();
    // The tolerance of 1 is for integer rounding. QRect::center() works with the last pixel inside
    // the rectangle: a window 320 wide at 240 on a screen 800 wide ends at 559, so its centre is
    // 399, not 400.
    QVERIFY(qAbs(outer.center().x() - screen.width() / 2) <= 1);
    QVERIFY(qAbs(outer.center().y() - screen.height() / 2) <= 1);
    QCOMPARE(gdi::GetSystemPaletteUse(), gdi::SYSPAL_STATIC);
}

// Compares every row of one table with the live panel: parent, place and size first, then the
// texts or pictures that the control's class has. A control that is moved, renamed or put on
// another parent needs its row changed here.
void WindowsTest::controlPanelLayout() {
    Harness h;
    TDisplayForm& panel = h.Panel();
    // What text and hint mean depends on the control's class, which the loop finds with
    // qobject_cast. The sliders match none of the three casts, so their rows leave both empty and
    // the loop checks just their parent and bounds.
    struct Placed {
        QWidget* control;
        QRect bounds;  // in its parent; only the top-left corner of an auto-sized label
        QString text;  // the hint of a button, the caption of a check box or label
        QString hint;  // of a check box; the picture's name of a button
        bool onPanel;  // on ButtonPanel, or on the window itself
    };
    const Placed expected[] = {
        {panel.LoadButton, {4, 4, 26, 26}, "Load File (into memory)", "load", true},
        {panel.PlayButton, {32, 4, 26, 26}, "Play movie (from memory)", "play", true},
        {panel.PlayFileButton, {60, 4, 26, 26}, "Play movie (From file)", "playfile", true},
        {panel.StopButton, {88, 4, 26, 26}, "Stop movie", "stop", true},
        {panel.TitleCheck, {122, 3, 40, 14}, "Title", "Add/Remove Movie Window's Title", true},
        {panel.LoopCheck, {122, 17, 40, 14}, "Loop", "Loop playback", true},
        {panel.OnTopCheck, {175, 3, 53, 14}, "On Top", "Movie window always on top", true},
        {panel.MaxPalCheck, {175, 17, 53, 14}, "Max Pal", "Switch to maximum palette", true},
        {panel.ResetButton,
         {236, 4, 26, 26},
         "Reset brightness/contrast/delay/image size/Title/On Top & Max Pal",
         "reset",
         true},
        {panel.MinimizeButton, {264, 4, 26, 26}, "Minimize Program", "minimize", true},
        {panel.AboutButton, {292, 4, 26, 26}, "About the program", "about", true},
        {panel.QuitButton, {320, 4, 26, 26}, "Exit program", "quit", true},
        {panel.Label1, {4, 42, 49, 13}, "Brightness", {}, false},
        {panel.BrightnessBar, {54, 38, 255, 22}, {}, {}, false},
        {panel.BrightnessLabel, {310, 42, 37, 13}, "0", {}, false},
        {panel.Label2, {4, 64, 39, 13}, "Contrast", {}, false},
        {panel.ContrastBar, {54, 60, 255, 22}, {}, {}, false},
        {panel.ContrastLabel, {310, 64, 37, 13}, "1.0", {}, false},
        {panel.label3, {4, 86, 27, 13}, "Delay", {}, false},
        {panel.SpeedBar, {54, 82, 255, 22}, {}, {}, false},
        {panel.SpeedLabel, {310, 86, 0, 0}, "Original", {}, false},
    };
    QCOMPARE(panel.ButtonPanel->geometry(), QRect(0, 0, 350, 34));
    for (const Placed& p : expected) {
        QWidget* parent = p.onPanel ? static_cast<QWidget*>(panel.ButtonPanel) : &panel;
        QCOMPARE(p.control->parentWidget(), parent);
        // A rectangle of width and height 0 is empty, so the row of SpeedLabel comes here. Its
        // size follows the font and the caption, so it is compared with its own size hint instead
        // of fixed numbers.
        if (p.bounds.isEmpty()) {  // sized to its caption
            QCOMPARE(p.control->pos(), p.bounds.topLeft());
            QCOMPARE(p.control->size(), p.control->sizeHint());
        } else {
            QCOMPARE(p.control->geometry(), p.bounds);
        }
        if (auto* button = qobject_cast<platform::SpeedButton*>(p.control)) {
            QCOMPARE(button->toolTip(), p.text);
            // A second button made straight from the resource file gives the picture to expect.
            // The isNull check must come first: with a misspelt resource name both pictures could
            // be null, and two null images compare equal.
            const platform::SpeedButton own(nullptr, {}, ":/zarvin/buttons/" + p.hint + ".png", {});
            QVERIFY(!own.Glyph(true).isNull());
            QCOMPARE(button->Glyph(true).toImage(), own.Glyph(true).toImage());
            QCOMPARE(button->Glyph(false).toImage(), own.Glyph(false).toImage());
        } else if (auto* box = qobject_cast<platform::CheckBox*>(p.control)) {
            QCOMPARE(box->text(), p.text);
            QCOMPARE(box->toolTip(), p.hint);
        } else if (auto* label = qobject_cast<platform::Label*>(p.control)) {
            QCOMPARE(QString::fromStdString(label->Caption()), p.text);
        }
    }
    // The sliders' ranges and tick spacing (their positions come from the settings).
    const std::tuple<platform::TrackBar*, int, int> bars[] = {
        {panel.BrightnessBar, 255, 15}, {panel.ContrastBar, 250, 14}, {panel.SpeedBar, 1000, 50}};
    // Minimum, maximum and tick spacing are fixed by the panel, so they can be checked without a
    // stored setting. The maximum of 1000 on the speed slider is also the position that is shown
    // as "Original".
    for (const auto& [bar, max, ticks] : bars) {
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), max);
        QCOMPARE(bar->tickInterval(), ticks);
    }
    // Each button shows its own picture.
    QCOMPARE(
        panel.PlayButton->Glyph(true).toImage(),
        platform::SpeedButton(nullptr, {}, ":/zarvin/buttons/play.png", {}).Glyph(true).toImage());
}

// Works in two rounds on the same settings file: closing the first application writes it, then the
// test overwrites it with chosen values and starts a second application that must read them. The
// order matters, as a close after WriteSettings and before the new start would replace the chosen
// values.
void WindowsTest::startUpReadsSettingsAndCloseWritesThem() {
    Harness h;
    // What the first run left: the defaults.
    h.Panel().close();
    QFile written(QString::fromStdString(h.Path(kSettingsFileName)));
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The whole file is compared byte for byte, 11 bytes in all, so a changed width, order or
    // default of a stored field fails here. Such a change also means that files already on users'
    // disks are read differently.
    QCOMPARE(written.readAll(), QByteArray::fromHex("e8030000"
                                                    "0a00"
                                                    "01"
                                                    "0000"
                                                    "0000"));
    written.close();

    // A stored setting comes back at the next start and slider values are clamped.
    StoredSettings stored;
    // Delay and brightness lie above their sliders' maxima of 1000 and 255 and must come back
    // clamped. Contrast 125 lies within 0 to 250 and must come back unchanged, as 12.5.
    stored.delay = 5000;
    stored.brightness = 300;
    stored.contrastTenths = 125;
    stored.loop = false;
    stored.left = 40;
    stored.top = 30;
    QVERIFY(WriteSettings(stored, h.Path(kSettingsFileName)));
    // The new PlayerApp is constructed before the assignment destroys the old one, so for a moment
    // both exist. The panel reference is taken after this line because the old application's
    // windows are gone by then.
    h.app = std::make_unique<PlayerApp>();
    h.app->Start();
    Harness::Settle();
    TDisplayForm& panel = h.Panel();
    QCOMPARE(panel.SpeedBar->Position(), 1000);
    QCOMPARE(panel.SpeedLabel->Caption(), std::string("Original"));
    QCOMPARE(panel.BrightnessBar->Position(), 255);
    QCOMPARE(h.State().Brightness, std::uint16_t{255});
    QCOMPARE(panel.ContrastLabel->Caption(), std::string("12.5"));
    QVERIFY(!panel.LoopCheck->Checked());
    QCOMPARE(panel.OuterPosition(), QPoint(40, 30));
    panel.close();
    // Closing writes the clamped values back, not the ones that were read: 5000 has become 1000
    // and 300 has become 255, while 125 stays.
    QCOMPARE(ReadSettings(h.Path(kSettingsFileName)).delay, std::uint16_t{1000});
    QCOMPARE(ReadSettings(h.Path(kSettingsFileName)).brightness, std::uint16_t{255});
    QCOMPARE(ReadSettings(h.Path(kSettingsFileName)).contrastTenths, std::uint16_t{125});
}

// Each row moves one slider and gives its label and the resulting setting. The value column has
// the unit of the setting: for contrast, position 125 is 125 tenths and is shown as "12.5".
void WindowsTest::slidersSetSettingsAndLabels_data() {
    QTest::addColumn<int>("bar");  // 0 brightness, 1 contrast, 2 speed
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("value");  // Brightness, Contrast tenths, Delay
    QTest::newRow("brightness 255") << 0 << 255 << "255" << 255;
    QTest::newRow("contrast 0") << 1 << 0 << "0.0" << 0;
    QTest::newRow("contrast 125") << 1 << 125 << "12.5" << 125;
    QTest::newRow("contrast 250") << 1 << 250 << "25.0" << 250;
    QTest::newRow("speed 0") << 2 << 0 << "None" << 0;
    QTest::newRow("speed 50") << 2 << 50 << "50ms" << 50;
    // The top position stands for the movie's own speed. No movie has been loaded here, so the
    // delay is 0; after a load the same position gives the movie's delay, as the Reset test shows
    // with 10.
    QTest::newRow("speed 1000 before any movie") << 2 << 1000 << "Original" << 0;
}

void WindowsTest::slidersSetSettingsAndLabels() {
    QFETCH(int, bar);
    QFETCH(int, position);
    QFETCH(QString, label);
    QFETCH(int, value);
    Harness h;
    TDisplayForm& panel = h.Panel();
    platform::TrackBar* bars[] = {panel.BrightnessBar, panel.ContrastBar, panel.SpeedBar};
    platform::Label* labels[] = {panel.BrightnessLabel, panel.ContrastLabel, panel.SpeedLabel};
    // A fresh panel has the speed slider at 1000, and Qt sends no change signal when setValue gets
    // the value already held, so the row for 1000 would run no handler. The slider is therefore
    // moved away first: to 10 for the row with position 0, to 0 for the others. The brightness and
    // contrast rows differ from their defaults of 0 and 10 and need no such step.
    if (bar == 2) {
        panel.SpeedBar->SetPosition(position == 0 ? 10 : 0);
        panel.SpeedBarChange();
    }
    // Moved as a user moves it: the change handler runs.
    bars[bar]->setValue(position);
    QCOMPARE(QString::fromStdString(labels[bar]->Caption()), label);
    // Contrast is not held in tenths, so it is converted for the comparison. The start value -1
    // matches no row, so a conversion that leaves it untouched cannot pass by accident.
    std::int32_t tenths = -1;
    QVERIFY(h.State().Contrast.TenfoldRounded(tenths));
    // The order is the same as in bars and labels, so the row's bar number picks the slider, its
    // label and its setting alike.
    const int values[] = {h.State().Brightness, tenths, h.State().Delay};
    QCOMPARE(values[bar], value);
    // The slider passed the focus on to the panel.
    bars[bar]->setFocus();
    QCOMPARE(QApplication::focusWidget() == bars[bar], false);
}

// Loads both sizes into the same window one after the other, so the second pass also shows that a
// window already sized for a movie is sized and centred anew.
void WindowsTest::loadSizesAndCentresMovieWindow() {
    Harness h;
    const QSize screen = platform::ScreenSize();
    struct Case {
        std::uint16_t width, height;
    };
    // An ordinary size and one larger than the screen (negative top and left).
    for (const Case c : {Case{200, 100}, Case{static_cast<std::uint16_t>(screen.width() + 200),
                                              static_cast<std::uint16_t>(screen.height() + 100)}}) {
        const std::string path = h.Write("m.flc", PatternMovie(c.width, c.height));
        h.Load(path);
        // Where the window was put (the offscreen platform nudges negative positions
        // of framed windows later on).
        TImageForm& movie = h.Movie();
        QCOMPARE(movie.size(), QSize(c.width, c.height));
        QCOMPARE(movie.GetWindowState(), platform::WindowState::Normal);
        QCOMPARE(movie.Caption(), path);
        const QRect outer = movie.frameGeometry();
        // The outer frame is centred, not the client area. In the second case the window is at
        // least 200 wider and 100 higher than the screen, so left is -100 or less and top is -50
        // or less; neither may be clamped to 0.
        QCOMPARE(outer.left(), (screen.width() - outer.width()) / 2);
        QCOMPARE(outer.top(), (screen.height() - outer.height()) / 2);
        QCOMPARE(movie.DisplayImage->geometry(), QRect(0, 0, c.width, c.height));
        QVERIFY(h.Panel().PlayButton->isEnabled());
        QVERIFY(h.State().store.MovieLoaded);
    }
    // Makes sure that the second case really reached beyond the screen; the comparisons in the
    // loop would also hold for a window that fits.
    QVERIFY(h.Movie().frameGeometry().top() < 0);
    QCOMPARE(h.dialogs.lastFilter, std::string(kOpenDialogFilter));
}

// A good movie is loaded first so that there is something to free: Play goes from enabled to
// disabled and the caption from the path to empty. The rejected file must not bring the old movie
// back or leave it playable.
void WindowsTest::loadRejectedFileShowsErrorAndFreesMovie() {
    Harness h;
    h.Load(h.Write("good.flc", PatternMovie(64, 32)));
    QVERIFY(h.Panel().PlayButton->isEnabled());
    h.Load(h.WriteBytes("bad.flc", flicwriter::Bytes(200, 0x55)));
    QCOMPARE(h.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(h.dialogs.messages[0].caption, std::string("Error"));
    QCOMPARE(h.dialogs.messages[0].text,
             std::string("There was an error while attempting to load the selected file."));
    QCOMPARE(h.dialogs.messages[0].buttons, std::vector<DialogButton>{DialogButton::Abort});
    QCOMPARE(platform::ButtonCaption(DialogButton::Abort), std::string("&Abort"));
    QVERIFY(!h.Panel().PlayButton->isEnabled());
    QVERIFY(!h.State().store.MovieLoaded);
    QCOMPARE(h.Movie().Caption(), std::string());
    QCOMPARE(h.Movie().size(), QSize(64, 32));  // size unchanged by the rejection
    // While a script runs nothing is shown.
    h.State().ScriptRunning = true;
    h.Load(h.Path("missing.flc"));
    QCOMPARE(h.dialogs.messages.size(), std::size_t{1});
}

void WindowsTest::loadCancelledKeepsMovie() {
    Harness h;
    const std::string path = h.Write("good.flc", PatternMovie(64, 32));
    h.Load(path);
    h.Panel().LoadButton->click();  // no answer queued: cancelled
    // The successful load above was the first call of the open dialog and the cancelled click is
    // the second. The request further down must leave the count at 2, and the click after it must
    // raise it to 3.
    QCOMPARE(h.dialogs.openCalls, 2);
    QVERIFY(h.State().store.MovieLoaded);
    QVERIFY(h.Panel().PlayButton->isEnabled());
    QCOMPARE(h.Movie().Caption(), path);
    // A request opens no dialog and is used up: the next Load asks again.
    h.Panel().LoadButtonClick(MovieRequest{path, path, MovieSource::CommandLine});
    QCOMPARE(h.dialogs.openCalls, 2);
    QVERIFY(h.State().store.MovieLoaded);
    h.Panel().LoadButton->click();
    QCOMPARE(h.dialogs.openCalls, 3);
}

// A request is shown under its name as given and opens its own file: here a
// command-line name, upper-cased, of a file spelt in lower case.
void WindowsTest::requestShowsItsNameAndOpensItsPath() {
    Harness h;
    const std::string path = h.Write("movie.flc", PatternMovie(64, 32));
    h.Panel().LoadButtonClick(MovieRequest{"MOVIE.FLC", path, MovieSource::CommandLine});
    QVERIFY(h.State().store.MovieLoaded);
    QCOMPARE(h.Movie().Caption(), std::string("MOVIE.FLC"));
    QCOMPARE(h.Movie().size(), QSize(64, 32));
    const std::string bad = h.WriteBytes("bad.flc", flicwriter::Bytes(50, 1));
    h.Panel().PlayFileButtonClick(MovieRequest{"BAD.FLC", bad, MovieSource::CommandLine});
    QCOMPARE(h.dialogs.messages.size(), std::size_t{1});
    // A file named by a request is reported under the request's name. A file picked in the dialog
    // gets the general text about the selected file instead, as the test of the rejected file
    // expects.
    QCOMPARE(h.dialogs.messages[0].text,
             std::string("There was an error while attempting to load BAD.FLC."));
    QCOMPARE(h.dialogs.openCalls, 0);
    // Nothing of either is left for the buttons: they ask.
    h.Panel().PlayFileButton->click();
    h.Panel().LoadButton->click();
    QCOMPARE(h.dialogs.openCalls, 2);
    QCOMPARE(h.dialogs.messages.size(), std::size_t{1});
}

// A report that does not come back (the error dialog failing for want of memory)
// leaves no file name behind: the next Load and Play from file ask again.
void WindowsTest::interruptedRejectionLeavesNoNameBehind() {
    Harness h;
    const std::string rejected = h.WriteBytes("notflic.flc", flicwriter::Bytes(300, 0x41));
    // Both buttons go through the same steps on one Harness. The dialog counts therefore carry
    // over from the first round to the second, and the checks compare with counts taken just
    // before the click instead of with fixed numbers.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(h.Panel().LoadButton),
                                    static_cast<QAbstractButton*>(h.Panel().PlayFileButton)}) {
        // The exception is thrown while the error message is up, so the handler is left in the
        // middle of its report and code after the dialog call does not run. A request or name
        // cleared just there would survive.
        h.dialogs.whileShown = [] { throw std::bad_alloc(); };
        h.dialogs.openAnswers.push_back(rejected);
        bool thrown = false;
        try {
            // The handlers are called directly and not by click(), because Qt does not support an
            // exception that leaves a slot through its signal dispatch. Here it travels straight
            // to the catch below.
            if (button == h.Panel().LoadButton) {
                h.Panel().LoadButtonClick();
            } else {
                h.Panel().PlayFileButtonClick();
            }
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        QVERIFY(thrown);
        // Must be cleared before the button is clicked again, or a message shown by that click
        // would throw as well, this time out of a slot.
        h.dialogs.whileShown = nullptr;
        const int asked = h.dialogs.openCalls;
        const std::size_t shown = h.dialogs.messages.size();
        button->click();  // no answer queued: cancelled
        QCOMPARE(h.dialogs.openCalls, asked + 1);
        QCOMPARE(h.dialogs.messages.size(), shown);
    }
}

// Covers a file whose header is accepted but whose data ends too soon. The window has already
// taken the new size of 64 x 32 when reading fails, and the report goes to dialogs.failures under
// the application's title, whereas a rejected file gives a message with the caption "Error" and
// leaves the size alone.
void WindowsTest::loadEndingEarlyShowsFailureAndStaysUsable() {
    Harness h;
    // Starts as true so that the check below also fails when no dialog is shown and the callback
    // never runs. The cursor is read while the dialog is up, since it must be back to normal
    // before the user is asked to click.
    bool busyWhileShown = true;
    h.dialogs.whileShown = [&] { busyWhileShown = platform::BusyCursorShown(); };
    // Cut inside the last frame, before the ring frame.
    h.Load(h.WriteBytes("short.flc", Truncated(PatternMovie(64, 32, 3), 16 + 10)));
    QCOMPARE(h.dialogs.failures.size(), std::size_t{1});
    QCOMPARE(h.dialogs.failures[0].caption, platform::ApplicationTitle());
    QCOMPARE(h.dialogs.failures[0].text, std::string("Read beyond end of file."));
    QVERIFY(!busyWhileShown);
    QVERIFY(!platform::BusyCursorShown());
    QVERIFY(!h.Panel().PlayButton->isEnabled());
    QVERIFY(!h.State().store.MovieLoaded);
    QCOMPARE(h.Movie().size(), QSize(64, 32));  // keeps its new size
    // The next Load asks again and works.
    h.Load(h.Write("good.flc", PatternMovie(32, 16)));
    QCOMPARE(h.dialogs.openCalls, 2);
    QVERIFY(h.Panel().PlayButton->isEnabled());
    // The title is the file name without directory and extension, with the first letter in upper
    // case and the rest in lower case, so both spellings give the same result.
    QCOMPARE(platform::TitleFromExecutablePath("/usr/bin/zarvin"), std::string("Zarvin"));
    QCOMPARE(platform::TitleFromExecutablePath("C:/X/ZARVIN.EXE"), std::string("Zarvin"));
}

void WindowsTest::movieWindowNeverCloses() {
    Harness h;
    // QWidget::close() returns false when the window refuses the close event, so the window must
    // both refuse and stay visible.
    QVERIFY(!h.Movie().close());
    QVERIFY(h.Movie().isVisible());
}

void WindowsTest::titleOffAndOnKeepsMovieArea() {
    Harness h;
    h.Load(h.Write("m.flc", PatternMovie(200, 100)));
    Harness::Settle();
    const QSize screen = platform::ScreenSize();
    // The title is on at the start, so off and then on are two real changes. The client area must
    // stay 200 x 100 both times while the frame around it comes and goes, so the outer position is
    // worked out again from the current frame size.
    for (const bool title : {false, true}) {
        h.Panel().TitleCheck->SetChecked(title);
        Harness::Settle();
        TImageForm& movie = h.Movie();
        QVERIFY(movie.isVisible());
        QCOMPARE(movie.GetBorderStyle(),
                 title ? platform::BorderStyle::Sizeable : platform::BorderStyle::None);
        QCOMPARE(movie.size(), QSize(200, 100));
        const QRect outer = movie.frameGeometry();
        QCOMPARE(outer.left(), (screen.width() - outer.width()) / 2);
        QCOMPARE(outer.top(), (screen.height() - outer.height()) / 2);
    }
    // Maximised: stays maximised, title or not.
    h.Movie().SetWindowState(platform::WindowState::Maximized);
    Harness::Settle();
    h.Panel().TitleCheck->SetChecked(false);
    Harness::Settle();
    QCOMPARE(h.Movie().GetWindowState(), platform::WindowState::Maximized);
}

void WindowsTest::resetRestoresWindowAndSettings() {
    Harness h;
    h.Load(h.Write("m.flc", PatternMovie(120, 80)));
    TDisplayForm& panel = h.Panel();
    // Every setting is moved away from its default before Reset, otherwise the checks afterwards
    // would pass even if Reset did nothing. Loop is changed too, to show that it keeps the user's
    // choice.
    panel.LoopCheck->SetChecked(false);
    panel.TitleCheck->SetChecked(false);
    panel.OnTopCheck->SetChecked(true);
    panel.MaxPalCheck->SetChecked(true);
    // Max Pal takes effect as soon as it is ticked. Checking it here gives the later comparison
    // with SYSPAL_STATIC its meaning: Reset has to undo the palette use as well as the tick.
    QCOMPARE(gdi::GetSystemPaletteUse(), gdi::SYSPAL_NOSTATIC);
    panel.BrightnessBar->setValue(40);
    panel.ContrastBar->setValue(33);
    panel.SpeedBar->setValue(300);
    h.Movie().SetWindowState(platform::WindowState::Maximized);
    Harness::Settle();
    panel.ResetButton->click();
    Harness::Settle();
    QCOMPARE(panel.SpeedLabel->Caption(), std::string("Original"));
    QCOMPARE(panel.ContrastLabel->Caption(), std::string("1.0"));
    QCOMPARE(panel.BrightnessLabel->Caption(), std::string("0"));
    QCOMPARE(h.State().Delay, std::uint16_t{10});  // the movie's own speed
    QVERIFY(panel.TitleCheck->Checked() && !panel.OnTopCheck->Checked());
    QVERIFY(!panel.MaxPalCheck->Checked());
    QVERIFY(!panel.LoopCheck->Checked());  // Loop is not reset
    QCOMPARE(gdi::GetSystemPaletteUse(), gdi::SYSPAL_STATIC);
    TImageForm& movie = h.Movie();
    QCOMPARE(movie.GetWindowState(), platform::WindowState::Normal);
    QCOMPARE(movie.GetBorderStyle(), platform::BorderStyle::Sizeable);
    QVERIFY(!movie.StayOnTop());
    // The window was maximised, so this shows that Reset returns to the size of the loaded movie
    // and not to the start-up size of 320 x 240.
    QCOMPARE(movie.size(), QSize(120, 80));
}

void WindowsTest::rejectedFileLeavesMovieSize_data() {
    QTest::addColumn<bool>("movieBefore");
    QTest::addColumn<QByteArray>("rejected");
    QTest::addColumn<bool>("fromFile");
    // A text file's first bytes read as a header of 27762 x 11364 pixels; an empty
    // file leaves a header of zeros; a FLIC header may ask for more than the budget.
    const QByteArray text(
        "This is a plain text file, not a movie at all, which somebody opened "
        "by mistake.\n");
    // Takes the first 128 bytes of a valid movie, which is the length of a FLIC header, so no
    // frame follows. QByteArray copies them before the temporary returned by Write is destroyed at
    // the end of the statement.
    QByteArray giant(reinterpret_cast<const char*>(flicwriter::Write(PatternMovie(16, 8)).data()),
                     128);
    // Bytes 8 and 9 of the header are the width and 10 and 11 the height, low byte first: 0x30 and
    // 0x75 make 0x7530, which is 30000. The rest of the header stays valid, so the size alone is
    // the reason for the rejection.
    giant[8] = char(0x30), giant[9] = char(0x75), giant[10] = char(0x30), giant[11] = char(0x75);
    for (const bool movieBefore : {false, true}) {
        for (const bool fromFile : {false, true}) {
            const char* how = fromFile ? "play from file" : "load";
            const char* before = movieBefore ? "after a movie" : "before any movie";
            QTest::addRow("text file, %s, %s", how, before) << movieBefore << text << fromFile;
            QTest::addRow("empty file, %s, %s", how, before)
                << movieBefore << QByteArray() << fromFile;
            QTest::addRow("30000 x 30000, %s, %s", how, before) << movieBefore << giant << fromFile;
        }
    }
}

// The window must keep the size of the last accepted movie, 120 x 80, or 320 x 240 when there was
// none, whichever way the bad file is opened.
void WindowsTest::rejectedFileLeavesMovieSize() {
    QFETCH(bool, movieBefore);
    QFETCH(QByteArray, rejected);
    QFETCH(bool, fromFile);
    Harness h;
    const QSize accepted = movieBefore ? QSize(120, 80) : QSize(320, 240);
    if (movieBefore) h.Load(h.Write("m.flc", PatternMovie(120, 80)));
    const std::string bad =
        h.WriteBytes("bad.flc", flicwriter::Bytes(rejected.begin(), rejected.end()));
    if (fromFile) {
        h.PlayFile(bad);
    } else {
        h.Load(bad);
    }
    QCOMPARE(h.dialogs.messages.size(), std::size_t{1});  // rejected, with its dialog
    QVERIFY(h.dialogs.failures.empty());
    QVERIFY(!h.State().store.MovieLoaded);
    TImageForm& movie = h.Movie();
    QCOMPARE(movie.size(), accepted);

    // A rejected header's size could stay unnoticed until something sizes the window again. The
    // steps from here on therefore provoke that in three ways: Reset by key, maximising and
    // restoring with M, and the Reset button.
    QTest::keyClick(&h.Panel(), Qt::Key_Escape);  // Reset
    Harness::Settle();
    QCOMPARE(movie.size(), accepted);
    QCOMPARE(movie.GetWindowState(), platform::WindowState::Normal);
    QTest::keyClick(&movie, 'M');
    Harness::Settle();
    QCOMPARE(movie.GetWindowState(), platform::WindowState::Maximized);
    QTest::keyClick(&movie, 'M');
    Harness::Settle();
    QCOMPARE(movie.GetWindowState(), platform::WindowState::Normal);
    QCOMPARE(movie.size(), accepted);
    h.Panel().ResetButton->click();
    Harness::Settle();
    QCOMPARE(movie.size(), accepted);
}

void WindowsTest::aboutReplacesBothWindows() {
    Harness h;
    h.Load(h.Write("m.flc", PatternMovie(100, 60)));
    // Brightness, Loop and the panel's position are moved off their defaults, so start-up steps
    // running a second time on the way back from the about window would be seen in the checks
    // below.
    h.Panel().BrightnessBar->setValue(30);
    h.Panel().LoopCheck->SetChecked(false);
    h.Panel().SetOuterPosition(20, 10);
    bool othersHidden = false;
    bool aboutShown = false;
    QSize aboutSize;
    QPoint aboutPlace;
    // The click on About returns after the about window has closed, so its state has to be read
    // from inside. The timer is queued before the click and fires once the about window handles
    // events. The key that closes the window must come last, after the readings are taken.
    QTimer::singleShot(0, [&] {
        aboutShown = h.app->Windows->AboutForm.isVisible();
        aboutSize = h.app->Windows->AboutForm.size();
        aboutPlace = h.app->Windows->AboutForm.OuterPosition();
        othersHidden = !h.Panel().isVisible() && !h.Movie().isVisible();
        QTest::keyClick(&h.app->Windows->AboutForm, Qt::Key_X);
    });
    h.Panel().AboutButton->click();
    QVERIFY(aboutShown);
    QVERIFY(othersHidden);
    QCOMPARE(aboutSize, QSize(320, 240));
    QVERIFY(!h.app->Windows->AboutForm.isVisible());
    QVERIFY(h.Panel().isVisible() && h.Movie().isVisible());
    QVERIFY(h.State().store.MovieLoaded);
    QCOMPARE(h.Movie().size(), QSize(100, 60));
    // The start-up steps did not run again.
    QCOMPARE(h.State().Brightness, std::uint16_t{30});
    QVERIFY(!h.Panel().LoopCheck->Checked());
    QCOMPARE(h.Panel().OuterPosition(), QPoint(20, 10));
    // A click on the picture closes it too; the about picture is there, in the same place.
    QTimer::singleShot(0, [&] {
        QCOMPARE(h.app->Windows->AboutForm.OuterPosition(), aboutPlace);
        QVERIFY(h.app->Windows->AboutForm.AboutImage->HasPicture());
        QTest::mouseClick(h.app->Windows->AboutForm.AboutImage, Qt::LeftButton);
    });
    h.Panel().AboutButton->click();
    QVERIFY(!h.app->Windows->AboutForm.isVisible());
}

void WindowsTest::quitRefusedWhilePlaying() {
    Harness h;
    // The flag is set by hand, with no playback running, so the test covers just the refusal. It
    // has to be cleared again before the Quit button can succeed.
    h.State().Playing = true;
    QVERIFY(!h.Panel().close());
    QVERIFY(h.Panel().isVisible());
    // Settings are written on a close that goes through. A refused one must leave no file, and the
    // accepted one below must create it.
    QVERIFY(!QFile::exists(QString::fromStdString(h.Path(kSettingsFileName))));
    h.State().Playing = false;
    h.Panel().QuitButton->click();
    QVERIFY(!h.Panel().isVisible());
    QVERIFY(QFile::exists(QString::fromStdString(h.Path(kSettingsFileName))));
}

void WindowsTest::minimiseTakesBothWindows() {
    Harness h;
    h.Panel().MinimizeButton->click();
    Harness::Settle();
    QVERIFY(h.Panel().isMinimized());
    QVERIFY(h.Movie().isMinimized());
}

// Supplies main() with a QApplication and runs the private slots. The moc include after it is
// needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WindowsTest)
#include "windows_test.moc"
