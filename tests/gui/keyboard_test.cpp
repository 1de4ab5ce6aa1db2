// SPDX-License-Identifier: MIT
// The keyboard commands, typed in the control panel or in the movie window.
#include <QTimer>

#include "gui_support.h"

using namespace zarvin;
using namespace zarvin::test;

// Types single keys into the control panel or the movie window and checks the controls, window
// states and playback flags that follow. Each test builds its own Harness, so nothing carries over
// from one to the next, and calls Settle where window changes must take effect before they are
// checked. Playing and the about window keep the key press from returning until they end, so input
// meant for that time is queued on a zero-length timer beforehand.
class KeyboardTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void sliderKeys_data();
    void sliderKeys();
    void checkBoxKeysInBothWindows_data();
    void checkBoxKeysInBothWindows();
    void maximiseKey();
    void focusMovesBetweenWindows();
    void escapeResets();
    void buttonKeysFollowEnabledState();
    void keysDuringPlayback();
    void otherCharactersAreConsumed();
};

void KeyboardTest::sliderKeys_data() {
    QTest::addColumn<int>("bar");  // 0 brightness, 1 contrast, 2 speed
    QTest::addColumn<int>("start");
    QTest::addColumn<char>("key");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("label");
    // The speed keys move by 50 and stop at the ends: 980 + 50 would be 1030 and becomes 1000, 30
    // - 50 becomes 0. Both ends have a word for a label instead of a number of milliseconds.
    QTest::newRow("+ 980") << 2 << 980 << '+' << 1000 << "Original";
    QTest::newRow("+ 1000") << 2 << 1000 << '+' << 1000 << "Original";
    QTest::newRow("- 1000") << 2 << 1000 << '-' << 950 << "950ms";
    QTest::newRow("- 30") << 2 << 30 << '-' << 0 << "None";
    // The contrast keys move by 5 within 0 to 250, so 248 + 5 = 253 becomes 250. The label shows a
    // tenth of the position: 15 reads "1.5".
    QTest::newRow(". 248") << 1 << 248 << '.' << 250 << "25.0";
    QTest::newRow(". 10") << 1 << 10 << '.' << 15 << "1.5";
    QTest::newRow(", 3") << 1 << 3 << ',' << 0 << "0.0";
    // Brightness also moves by 5, but its upper end is 255: 252 + 5 = 257 is cut to 255, and 2 - 5
    // to 0. Its label is the plain position.
    QTest::newRow("] 252") << 0 << 252 << ']' << 255 << "255";
    QTest::newRow("[ 2") << 0 << 2 << '[' << 0 << "0";
    QTest::newRow("[ 100") << 0 << 100 << '[' << 95 << "95";
}

void KeyboardTest::sliderKeys() {
    QFETCH(int, bar);
    QFETCH(int, start);
    QFETCH(char, key);
    QFETCH(int, position);
    QFETCH(QString, label);
    // A new Harness for each window makes the second pass start from the same state instead of
    // from the result of the first.
    for (const bool inMovieWindow : {false, true}) {
        Harness h;
        TDisplayForm& panel = h.Panel();
        platform::TrackBar* bars[] = {panel.BrightnessBar, panel.ContrastBar, panel.SpeedBar};
        platform::Label* labels[] = {panel.BrightnessLabel, panel.ContrastLabel, panel.SpeedLabel};
        bars[bar]->SetPosition(start);
        // In the row "+ 1000" the position does not change, so only a rewritten caption can show
        // that the key was handled.
        labels[bar]->SetCaption("stale");
        QWidget* target = inMovieWindow ? static_cast<QWidget*>(&h.Movie()) : &panel;
        QTest::keyClick(target, key);
        QCOMPARE(bars[bar]->Position(), position);
        QCOMPARE(QString::fromStdString(labels[bar]->Caption()), label);  // handler ran
    }
}

void KeyboardTest::checkBoxKeysInBothWindows_data() {
    QTest::addColumn<char>("key");
    QTest::addColumn<int>("box");  // 0 Title, 1 Loop, 2 On Top, 3 Max Pal
    QTest::newRow("t") << 't' << 0;
    QTest::newRow("T") << 'T' << 0;
    QTest::newRow("l") << 'l' << 1;
    QTest::newRow("n") << 'n' << 2;
    QTest::newRow("grave accent") << '`' << 3;
}

void KeyboardTest::checkBoxKeysInBothWindows() {
    QFETCH(char, key);
    QFETCH(int, box);
    Harness h;
    h.Load(h.Write("m.flc", PatternMovie(200, 100)));
    TDisplayForm& panel = h.Panel();
    platform::CheckBox* boxes[] = {panel.TitleCheck, panel.LoopCheck, panel.OnTopCheck,
                                   panel.MaxPalCheck};
    // The boxes do not all start in the same state, so the checks compare with the state found
    // here and not with a fixed value.
    const bool before = boxes[box]->Checked();
    QTest::keyClick(&panel, key);
    Harness::Settle();
    QCOMPARE(boxes[box]->Checked(), !before);
    // The second press, now in the movie window, undoes the first. The checks after it therefore
    // describe the same starting state in every row.
    QTest::keyClick(&h.Movie(), key);
    Harness::Settle();
    QCOMPARE(boxes[box]->Checked(), before);
    // Their effects: the movie area keeps its size; on top and system palette follow.
    QCOMPARE(h.Movie().size(), QSize(200, 100));
    QCOMPARE(h.Movie().GetBorderStyle(), platform::BorderStyle::Sizeable);
    QVERIFY(!h.Movie().StayOnTop());
    QCOMPARE(gdi::GetSystemPaletteUse(), gdi::SYSPAL_STATIC);
    // A third press switches the row's box once more. Only the effect belonging to that box is
    // checked, but the size must hold for every row, also when the border goes away.
    QTest::keyClick(&panel, key);
    Harness::Settle();
    if (box == 0) QCOMPARE(h.Movie().GetBorderStyle(), platform::BorderStyle::None);
    if (box == 2) QVERIFY(h.Movie().StayOnTop());
    if (box == 3) QCOMPARE(gdi::GetSystemPaletteUse(), gdi::SYSPAL_NOSTATIC);
    QCOMPARE(h.Movie().size(), QSize(200, 100));
}

void KeyboardTest::maximiseKey() {
    Harness h;
    TImageForm& movie = h.Movie();
    QTest::keyClick(&h.Panel(), 'm');
    Harness::Settle();
    QCOMPARE(movie.GetWindowState(), platform::WindowState::Maximized);
    QTest::keyClick(&movie, 'M');
    Harness::Settle();
    QCOMPARE(movie.GetWindowState(), platform::WindowState::Normal);
    // From the minimised state the key restores the window to Normal and does not maximise it;
    // only a second press would, as the first step of this test shows.
    movie.SetWindowState(platform::WindowState::Minimized);
    Harness::Settle();
    QTest::keyClick(&h.Panel(), 'm');
    Harness::Settle();
    QCOMPARE(movie.GetWindowState(), platform::WindowState::Normal);
}

void KeyboardTest::focusMovesBetweenWindows() {
    Harness h;
    // "t" in the control panel ends with the movie window active ...
    QTest::keyClick(&h.Panel(), 't');
    Harness::Settle();
    QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&h.Movie()));
    // ... and "l" in the movie window makes the control panel active, focus on the panel.
    QTest::keyClick(&h.Movie(), 'l');
    Harness::Settle();
    QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&h.Panel()));
    // The focus goes to the panel that holds the buttons, not to the check box the key has just
    // switched.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(h.Panel().ButtonPanel));
    QVERIFY(!h.Panel().LoopCheck->Checked());
    // "n" puts the movie window on top without moving the focus.
    QTest::keyClick(&h.Panel(), 'n');
    Harness::Settle();
    QVERIFY(h.Movie().StayOnTop());
    QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&h.Panel()));
}

void KeyboardTest::escapeResets() {
    Harness h;
    TDisplayForm& panel = h.Panel();
    panel.BrightnessBar->setValue(50);
    panel.ContrastBar->setValue(50);
    panel.SpeedBar->setValue(50);
    panel.TitleCheck->SetChecked(false);
    panel.OnTopCheck->SetChecked(true);
    QTest::keyClick(&h.Movie(), Qt::Key_Escape);
    Harness::Settle();
    // These captions stand for the positions 0, 10 and 1000, by the label forms seen in
    // sliderKeys_data.
    QCOMPARE(panel.BrightnessLabel->Caption(), std::string("0"));
    QCOMPARE(panel.ContrastLabel->Caption(), std::string("1.0"));
    QCOMPARE(panel.SpeedLabel->Caption(), std::string("Original"));
    QVERIFY(panel.TitleCheck->Checked() && !panel.OnTopCheck->Checked());
    QCOMPARE(h.Movie().size(), QSize(320, 240));
}

void KeyboardTest::buttonKeysFollowEnabledState() {
    Harness h;
    h.NoDelay();
    // With Loop off, playback ends by itself. Left on, the "P" below would not return, as nothing
    // here presses stop.
    h.Panel().LoopCheck->SetChecked(false);
    // "p" with no movie held, "s" while idle: nothing.
    QTest::keyClick(&h.Panel(), 'p');
    QTest::keyClick(&h.Panel(), 's');
    QVERIFY(!h.State().StopRequested);
    QCOMPARE(h.dialogs.openCalls, 0);
    // "o" loads through the open dialog; "P" plays it.
    h.dialogs.openAnswers.push_back(h.Write("m.flc", PatternMovie(16, 8)));
    QTest::keyClick(&h.Movie(), 'o');
    QVERIFY(h.State().store.MovieLoaded);
    QTest::keyClick(&h.Panel(), 'P');
    QCOMPARE(Rgb(h.Movie().DisplayImage->Picture(), 2, 0), (std::array<int, 3>{2, 253, 4}));
    // "f" plays from file.
    h.dialogs.openAnswers.push_back(h.Write("n.flc", PatternMovie(24, 8)));
    QTest::keyClick(&h.Panel(), 'F');
    // The width of 24 tells the second movie from the first, which is 16 wide. Playing from file
    // also leaves no movie held in memory.
    QCOMPARE(h.Movie().DisplayImage->Picture().size(), QSize(24, 8));
    QVERIFY(!h.State().store.MovieLoaded);
    QCOMPARE(h.dialogs.openCalls, 2);
    // "?" shows the about window; any character closes it.
    bool aboutShown = false;
    // Queued before "?" is typed: the timer fires while the about window is open, and the space it
    // sends lets that key press return.
    QTimer::singleShot(0, [&] {
        aboutShown = h.app->Windows->AboutForm.isVisible();
        QTest::keyClick(&h.app->Windows->AboutForm, ' ');
    });
    QTest::keyClick(&h.Panel(), '?');
    QVERIFY(aboutShown);
    QVERIFY(!h.app->Windows->AboutForm.isVisible());
}

void KeyboardTest::keysDuringPlayback() {
    Harness h;
    h.NoDelay();
    h.Load(h.Write("m.flc", PatternMovie(16, 8, 2)));
    // Both variables start with values the checks below reject, so the test fails if the timer
    // never fires.
    bool aboutOpened = true;
    int loadsAsked = -1;
    QTimer::singleShot(0, [&] {
        // Disabled during playback: about, load, play from file.
        QTest::keyClick(&h.Movie(), '?');
        QTest::keyClick(&h.Movie(), 'o');
        QTest::keyClick(&h.Movie(), 'f');
        aboutOpened = h.app->Windows->AboutForm.isVisible();
        loadsAsked = h.dialogs.openCalls;
        QTest::keyClick(&h.Movie(), ']');
        QTest::keyClick(&h.Movie(), 's');
    });
    QTest::keyClick(&h.Panel(), 'p');
    QVERIFY(!aboutOpened);
    // The one request dates from loading the movie before playback; "o" and "f" added none.
    QCOMPARE(loadsAsked, 1);
    QVERIFY(!h.State().Playing);
    // One "]" raises brightness from 0 to 5, which shows that slider keys still work while a movie
    // plays.
    QCOMPARE(h.State().Brightness, std::uint16_t{5});
}

void KeyboardTest::otherCharactersAreConsumed() {
    Harness h;
    TDisplayForm& panel = h.Panel();
    // A focused check box does not see the space bar; nothing else changes.
    panel.LoopCheck->setFocus();
    // The keys are sent straight to the check box, so the form has to take them before the box
    // does. A space that got through would clear it.
    for (const char key : {' ', 'x', '1', '\r'}) QTest::keyClick(panel.LoopCheck, key);
    QVERIFY(panel.LoopCheck->Checked());
    QCOMPARE(panel.SpeedBar->Position(), 1000);
    QCOMPARE(h.dialogs.openCalls, 0);
    // Keys that produce no character do not reach the handler: the slider still moves.
    panel.BrightnessBar->SetPosition(10);
    QTest::keyClick(panel.BrightnessBar, Qt::Key_Right);
    QCOMPARE(panel.BrightnessBar->Position(), 11);
}

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
