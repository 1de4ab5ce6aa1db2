// SPDX-License-Identifier: MIT
// Playback from memory and from file as a user sees it: the buttons, the presented
// picture, the colours under brightness and contrast, looping, stopping, errors.
#include <QTimer>
#include <cstdio>
#include <optional>

#include "fake_clock.h"
#include "gui_support.h"
#include "platform/application.h"
#include "run_process.h"
#include "settings/settings_file.h"

using namespace zarvin;
using namespace zarvin::test;

namespace {

// round(c * p / 10) with halves to even (exact for the positions used here), plus
// the brightness, at most 255.
int Displayed(int component, int contrastTenths, int brightness) {
    const int product = component * contrastTenths;
    int rounded = product / 10;
    const int rest = product % 10;
    if (rest > 5 || (rest == 5 && rounded % 2 == 1)) ++rounded;
    return std::min(255, rounded + brightness);
}

std::array<int, 3> DisplayedRamp(int index, int contrastTenths, int brightness) {
    const RgbTriple raw = RampPalette()[static_cast<std::size_t>(index & 0xFF)];
    return {Displayed(raw.red, contrastTenths, brightness),
            Displayed(raw.green, contrastTenths, brightness),
            Displayed(raw.blue, contrastTenths, brightness)};
}

struct Buttons {
    bool load, play, playFile, stop, quit, about;
    friend bool operator==(const Buttons&, const Buttons&) = default;
};

Buttons ButtonStates(TDisplayForm& panel) {
    return {panel.LoadButton->isEnabled(),     panel.PlayButton->isEnabled(),
            panel.PlayFileButton->isEnabled(), panel.StopButton->isEnabled(),
            panel.QuitButton->isEnabled(),     panel.AboutButton->isEnabled()};
}

// A movie with an unknown chunk (type 27) between its palette and its picture.
flicwriter::Movie UnknownChunkMovie(bool inEveryFrame) {
    flicwriter::Movie movie = PatternMovie(16, 8, 1);
    auto& chunks = movie.frames[0].chunks;
    chunks.insert(chunks.begin() + 1, flicwriter::Chunk{27, {1, 2, 3, 4}, {}});
    if (inEveryFrame) movie.frames[1].chunks.push_back(flicwriter::Chunk{27, {0, 0}, {}});
    return movie;
}

// Presses Stop at the `stopAt`-th pass of the event loop (a 0 ms timer fires once a
// pass), counting the passes in `passes`, so that a looping playback ends after a
// known number of turns.
void StopAfterPasses(Harness& h, QTimer& timer, int stopAt, int& passes) {
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&h, &timer, stopAt, &passes] {
        if (++passes != stopAt) return;
        timer.stop();
        h.Panel().StopButton->click();
    });
    timer.start();
}

}  // namespace

class PlaybackTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void buttonsDuringAndAfterPlayback_data();
    void buttonsDuringAndAfterPlayback();
    void presentedColours_data();
    void presentedColours();
    void stretchedWhenWindowDiffers();
    void oddWidthUnsheared();
    void brightnessDuringPlaybackShowsAtOnce();
    void loopPlaysFrameZeroOnce();
    void ringFrameOnlyMovieWithLoopPlaysOnce();
    void movieWithoutRingFrame_data();
    void movieWithoutRingFrame();
    void framesArePacedFromTheirStart_data();
    void framesArePacedFromTheirStart();
    void newDelayAppliesWithinWait_data();
    void newDelayAppliesWithinWait();
    void stopEndsTheWaitThenRepaints();
    void resizeOrResetDuringPlayback();
    void paletteCallsAndMaxPal();
    void unknownChunkIgnoredEveryPass();
    void unknownChunkAbortEndsAtOnce();
    void playFileEndingEarly();
    void playFileRejected();
    void tooManyChunksRejectsTheFile();
    void animatorProUncompressedFrames_data();
    void animatorProUncompressedFrames();
    void surfaceTooLargeRefused();
    void emptyPictureRejected();
    void realMovieFromFileAndMemory();
};

void PlaybackTest::buttonsDuringAndAfterPlayback_data() {
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("from memory") << false;
    QTest::newRow("from file") << true;
}

void PlaybackTest::buttonsDuringAndAfterPlayback() {
    QFETCH(bool, fromFile);
    Harness h;
    h.NoDelay();
    const std::string path = h.Write("m.flc", PatternMovie(32, 16, 2));
    if (!fromFile) h.Load(path);
    Buttons during{};
    bool playing = false;
    bool closed = true;
    QTimer::singleShot(0, [&] {
        during = ButtonStates(h.Panel());
        playing = h.State().Playing;
        closed = h.Panel().close();  // refused while playing
        h.Panel().StopButton->click();
    });
    if (fromFile) {
        h.PlayFile(path);
    } else {
        h.Panel().PlayButton->click();
    }
    QVERIFY(playing);
    QVERIFY(!closed);
    QVERIFY(h.Panel().isVisible());
    QCOMPARE(during, (Buttons{false, false, false, true, false, false}));
    QCOMPARE(ButtonStates(h.Panel()), (Buttons{true, !fromFile, true, false, true, true}));
    QVERIFY(!h.State().Playing && !h.State().StopRequested);
    QVERIFY(!h.State().surface.Exists());
    QCOMPARE(h.State().store.MovieLoaded, !fromFile);
    QCOMPARE(h.Movie().Caption(), path);
}

void PlaybackTest::presentedColours_data() {
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("contrast");
    QTest::addColumn<bool>("stretched");
    for (const bool stretched : {false, true}) {
        const char* how = stretched ? ", stretched" : ", one-to-one";
        QTest::addRow("as the movie%s", how) << 0 << 10 << stretched;
        QTest::addRow("contrast 0.5, halves to even%s", how) << 0 << 5 << stretched;
        QTest::addRow("contrast 2.0 with brightness, capped%s", how) << 40 << 20 << stretched;
        QTest::addRow("contrast 0%s", how) << 7 << 0 << stretched;
        QTest::addRow("brightness 255%s", how) << 255 << 10 << stretched;
    }
}

void PlaybackTest::presentedColours() {
    QFETCH(int, brightness);
    QFETCH(int, contrast);
    QFETCH(bool, stretched);
    Harness h;
    h.NoDelay();
    h.Panel().LoopCheck->SetChecked(false);
    h.Panel().BrightnessBar->setValue(brightness);
    h.Panel().ContrastBar->setValue(contrast);
    h.Load(h.Write("m.flc", PatternMovie(40, 20)));
    const int scale = stretched ? 3 : 1;
    if (stretched) {
        h.Movie().SetClientSize(40 * scale, 20 * scale);
        Harness::Settle();
    }
    h.Panel().PlayButton->click();
    const QImage& picture = h.Movie().DisplayImage->Picture();
    QCOMPARE(picture.size(), QSize(40 * scale, 20 * scale));
    for (const QPoint p :
         {QPoint(0, 0), QPoint(1, 0), QPoint(39, 0), QPoint(5, 19), QPoint(33, 11)}) {
        const auto expected = DisplayedRamp(p.x() + 7 * p.y(), contrast, brightness);
        QCOMPARE(Rgb(picture, p.x() * scale, p.y() * scale), expected);
        QCOMPARE(Rgb(picture, p.x() * scale + scale - 1, p.y() * scale + scale - 1), expected);
    }
}

void PlaybackTest::stretchedWhenWindowDiffers() {
    Harness h;
    h.NoDelay();
    h.Panel().LoopCheck->SetChecked(false);
    h.Load(h.Write("m.flc", PatternMovie(8, 4)));
    for (const QSize client : {QSize(16, 8), QSize(9, 4)}) {
        h.Movie().SetClientSize(client.width(), client.height());
        Harness::Settle();
        h.Panel().PlayButton->click();
        const QImage& picture = h.Movie().DisplayImage->Picture();
        QCOMPARE(picture.size(), client);
        for (int y = 0; y < client.height(); ++y) {
            for (int x = 0; x < client.width(); ++x) {
                const int sx = x * 8 / client.width();
                const int sy = y * 4 / client.height();
                QCOMPARE(Rgb(picture, x, y), DisplayedRamp(sx + 7 * sy, 10, 0));
            }
        }
    }
    // A resize while idle leaves the window empty until the next playback draws.
    h.Movie().SetClientSize(20, 10);
    Harness::Settle();
    QVERIFY(!h.Movie().DisplayImage->HasPicture());
}

void PlaybackTest::oddWidthUnsheared() {
    Harness h;
    h.NoDelay();
    h.Panel().LoopCheck->SetChecked(false);
    h.Load(h.Write("m.flc", PatternMovie(318, 3)));
    h.Panel().PlayButton->click();
    const QImage& picture = h.Movie().DisplayImage->Picture();
    QCOMPARE(picture.size(), QSize(318, 3));
    for (const QPoint p :
         {QPoint(0, 1), QPoint(317, 1), QPoint(0, 2), QPoint(317, 2), QPoint(160, 2)}) {
        QCOMPARE(Rgb(picture, p.x(), p.y()), DisplayedRamp(p.x() + 7 * p.y(), 10, 0));
    }
}

void PlaybackTest::brightnessDuringPlaybackShowsAtOnce() {
    Harness h;
    h.NoDelay();
    h.Load(h.Write("m.flc", PatternMovie(16, 8, 2)));
    std::array<int, 3> seen{};
    QTimer::singleShot(0, [&] {
        h.Panel().BrightnessBar->setValue(100);  // moved by the user
        QTimer::singleShot(0, [&] {
            seen = Rgb(h.Movie().DisplayImage->Picture(), 3, 1);
            h.Panel().StopButton->click();
        });
    });
    h.Panel().PlayButton->click();
    QCOMPARE(seen, DisplayedRamp(3 + 7, 10, 100));
    // Moved while idle: nothing is rebuilt until the next playback.
    GdiRecorder recorder;
    h.Panel().BrightnessBar->setValue(0);
    QVERIFY(recorder.calls.empty());
}

void PlaybackTest::loopPlaysFrameZeroOnce() {
    // Only record 0 carries a colour chunk, so each decode of it rebuilds the palette
    // once, selecting it into the surface's memory device context.
    Harness h;
    h.NoDelay();
    h.Load(h.Write("m.flc", PatternMovie(16, 8, 2)));
    GdiRecorder recorder;
    int passes = 0;
    QTimer passTimer;
    StopAfterPasses(h, passTimer, 12, passes);
    h.Panel().PlayButton->click();
    QCOMPARE(std::count(recorder.calls.begin(), recorder.calls.end(), "select memory"), 1);
    QVERIFY(passes >= 12);

    // Without Loop, records 0 to F are decoded once and the loop ends by itself.
    h.Panel().LoopCheck->SetChecked(false);
    recorder.calls.clear();
    h.Panel().PlayButton->click();
    QCOMPARE(std::count(recorder.calls.begin(), recorder.calls.end(), "select memory"), 1);
    QVERIFY(!h.State().Playing);
}

void PlaybackTest::ringFrameOnlyMovieWithLoopPlaysOnce() {
    // `frames` 0: the ring frame is the only record; Loop cannot go back to frame 1.
    Harness h;
    h.NoDelay();
    flicwriter::Movie movie = PatternMovie(16, 8);
    movie.frames.pop_back();  // record 0 alone, with the palette and the picture
    for (const bool fromFile : {false, true}) {
        const std::string path = h.Write("zero.flc", movie);
        GdiRecorder recorder;
        bool stillPlaying = false;
        // A safety stop, so that a loop that does not end fails instead of hanging. It
        // dies with `guard` at the end of the pass instead of firing into a later test.
        QObject guard;
        QTimer::singleShot(3000, &guard, [&] {
            stillPlaying = h.State().Playing;
            h.State().StopRequested = true;
        });
        if (fromFile) {
            h.PlayFile(path);
        } else {
            h.Load(path);
            QVERIFY(h.Panel().LoopCheck->Checked());
            h.Panel().PlayButton->click();
        }
        QVERIFY(!stillPlaying);
        QVERIFY(!h.State().Playing);
        QCOMPARE(std::count(recorder.calls.begin(), recorder.calls.end(), "select memory"), 1);
        QCOMPARE(Rgb(h.Movie().DisplayImage->Picture(), 2, 1), DisplayedRamp(9, 10, 0));
        QVERIFY(h.dialogs.failures.empty());
    }
}

void PlaybackTest::movieWithoutRingFrame_data() {
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<int>("ending");
    // 0: the file ends after the last frame; 1: the same, with a pad byte counted in the
    // last frame's size and never written; 2: the file ends inside the ring frame.
    for (const bool fromFile : {false, true}) {
        const char* how = fromFile ? "from file" : "from memory";
        QTest::addRow("no ring frame, %s", how) << fromFile << 0;
        QTest::addRow("no ring frame, pad byte counted, %s", how) << fromFile << 1;
        QTest::addRow("ring frame cut short, %s", how) << fromFile << 2;
    }
}

void PlaybackTest::movieWithoutRingFrame() {
    QFETCH(bool, fromFile);
    QFETCH(int, ending);
    // Record 0 sets the palette and the pattern, record 1 clears the picture to colour
    // 0; the ring frame (when there is one) would draw the pattern again.
    flicwriter::Movie movie = PatternMovie(16, 8);
    movie.frames.insert(movie.frames.begin() + 1, flicwriter::Frame{{{BLACK, {}, {}}}});
    movie.frames.back() = movie.frames.front();
    flicwriter::Bytes bytes;
    if (ending == 2) {
        bytes = Truncated(movie, 20);
    } else {
        bytes = flicwriter::Write(WithoutRingFrame(movie, ending == 1));
    }
    Harness h;
    h.NoDelay();
    const std::string path = h.WriteBytes("noring.flc", bytes);
    const auto play = [&] {
        if (fromFile) {
            h.PlayFile(path);
        } else {
            h.Panel().PlayButton->click();
        }
    };
    if (!fromFile) {
        h.Load(path);
        QVERIFY(h.dialogs.failures.empty());
        QVERIFY(h.State().store.MovieLoaded);
    }

    // Played once: both frames, and the picture the last one left.
    h.Panel().LoopCheck->SetChecked(false);
    GdiRecorder once;
    play();
    QVERIFY(h.dialogs.failures.empty());
    QVERIFY(!h.State().Playing);
    QCOMPARE(std::count(once.calls.begin(), once.calls.end(), "select memory"), 1);
    QCOMPARE(Rgb(h.Movie().DisplayImage->Picture(), 2, 1), DisplayedRamp(0, 10, 0));

    // Looped: record 0 comes again in place of the ring frame and record 1, so its
    // colour chunk is decoded on every round.
    h.Panel().LoopCheck->SetChecked(true);
    GdiRecorder looped;
    int passes = 0;
    QTimer passTimer;
    StopAfterPasses(h, passTimer, 12, passes);
    play();
    QVERIFY(h.dialogs.failures.empty());
    QVERIFY(!h.State().Playing);
    QVERIFY(std::count(looped.calls.begin(), looped.calls.end(), "select memory") >= 3);
}

void PlaybackTest::framesArePacedFromTheirStart_data() {
    QTest::addColumn<int>("speedPosition");  // 1000: the movie's own speed, 25 ms
    QTest::addColumn<quint32>("startTick");
    QTest::addColumn<QList<int>>("work");      // each frame's own work, ms
    QTest::addColumn<QList<int>>("repaints");  // ticks after the start
    QTest::newRow("delay 40") << 40 << 0u << QList<int>{} << QList<int>{40, 80, 120, 160};
    QTest::newRow("the movie's own speed")
        << 1000 << 0u << QList<int>{} << QList<int>{25, 50, 75, 100};
    QTest::newRow("work within the delay is part of it")
        << 40 << 0u << QList<int>{0, 15, 39} << QList<int>{40, 80, 120, 160};
    QTest::newRow("a frame slower than the delay does not wait")
        << 40 << 0u << QList<int>{0, 70, 40} << QList<int>{40, 110, 150, 190};
    QTest::newRow("the tick count wraps during the movie")
        << 40 << 0xFFFFFFB0u << QList<int>{0, 15} << QList<int>{40, 80, 120, 160};
    QTest::newRow("no delay: only the work")
        << 0 << 0u << QList<int>{5, 5, 5, 5} << QList<int>{5, 10, 15, 20};
}

void PlaybackTest::framesArePacedFromTheirStart() {
    // Every frame is repainted `Delay` after its pass began, the frame's own work
    // included; a frame that took longer is repainted at once.
    QFETCH(int, speedPosition);
    QFETCH(quint32, startTick);
    QFETCH(QList<int>, work);
    QFETCH(QList<int>, repaints);
    FakeClock clock;
    clock.now = startTick;
    for (const int w : work) clock.frameWork.push_back(static_cast<std::uint32_t>(w));
    Harness h(&clock);
    clock.onHang = [&] { h.State().StopRequested = true; };
    h.Panel().LoopCheck->SetChecked(false);
    h.Panel().SpeedBar->SetPosition(speedPosition);
    h.Panel().SpeedBarChange();
    flicwriter::Movie movie = PatternMovie(16, 8, 2);  // records 0 to 3
    movie.speed = 25;
    h.Load(h.Write("paced.flc", movie));
    Harness::Settle();  // the paints the load asked for
    const PaintTicks painted(*h.Movie().DisplayImage, clock);
    h.Panel().PlayButton->click();
    QVERIFY(!clock.hung);
    QList<int> relative;
    for (const std::uint32_t tick : painted.ticks)
        relative.push_back(static_cast<int>(tick - startTick));
    QCOMPARE(relative, repaints);
}

void PlaybackTest::newDelayAppliesWithinWait_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QList<int>>("repaints");
    // The first wait ends at the new delay counted from the frame's start, or at once
    // when that has passed; the frames after it wait the new delay.
    QTest::newRow("to None") << 0 << QList<int>{20, 20, 20};
    QTest::newRow("to a shorter delay") << 100 << QList<int>{100, 200, 300};
    QTest::newRow("to a delay already over") << 10 << QList<int>{20, 30, 40};
}

void PlaybackTest::newDelayAppliesWithinWait() {
    // The movie's own speed is 60 s a frame; the speed slider moves at tick 20, during
    // the first wait.
    QFETCH(int, position);
    QFETCH(QList<int>, repaints);
    FakeClock clock;
    Harness h(&clock);
    clock.onHang = [&] { h.State().StopRequested = true; };
    h.Panel().LoopCheck->SetChecked(false);
    flicwriter::Movie movie = PatternMovie(16, 8, 1);
    movie.speed = 60000;
    h.Load(h.Write("slow.flc", movie));
    Harness::Settle();
    const PaintTicks painted(*h.Movie().DisplayImage, clock);
    clock.At(20, [&] { h.Panel().SpeedBar->setValue(position); });
    h.Panel().PlayButton->click();
    QVERIFY(!clock.hung);
    QCOMPARE(h.State().Delay, static_cast<std::uint16_t>(position));
    QVERIFY(!h.State().Playing);
    QList<int> ticks;
    for (const std::uint32_t tick : painted.ticks) ticks.push_back(static_cast<int>(tick));
    QCOMPARE(ticks, repaints);
}

void PlaybackTest::stopEndsTheWaitThenRepaints() {
    // The movie's own speed is 5 s a frame; Stop at tick 100, during the first wait,
    // ends the wait there, and the frame is still repainted before the loop ends.
    for (const bool fromFile : {false, true}) {
        FakeClock clock;
        Harness h(&clock);
        clock.onHang = [&] { h.State().StopRequested = true; };
        flicwriter::Movie movie = PatternMovie(16, 8, 3);
        movie.speed = 5000;
        const std::string path = h.Write("m.flc", movie);
        if (!fromFile) h.Load(path);
        std::optional<PaintTicks> painted;
        clock.At(100, [&] {
            h.Panel().StopButton->click();
            painted.emplace(*h.Movie().DisplayImage, clock);
        });
        if (fromFile) {
            h.PlayFile(path);
        } else {
            h.Panel().PlayButton->click();
        }
        QVERIFY(!clock.hung);
        QVERIFY(painted.has_value());
        QCOMPARE(painted->ticks, std::vector<std::uint32_t>{100});
        QCOMPARE(clock.now, 100u);
        QVERIFY(!h.State().Playing && !h.State().StopRequested);
        QCOMPARE(ButtonStates(h.Panel()), (Buttons{true, !fromFile, true, false, true, true}));
        // The first frame's picture is what the window shows.
        QCOMPARE(Rgb(h.Movie().DisplayImage->Picture(), 2, 1), DisplayedRamp(9, 10, 0));
    }
}

void PlaybackTest::resizeOrResetDuringPlayback() {
    Harness h;
    h.NoDelay();
    h.Load(h.Write("m.flc", PatternMovie(16, 8, 2)));
    QSize drawnAfterResize;
    std::array<int, 3> afterReset{};
    bool playingAfterReset = false;
    QTimer::singleShot(0, [&] {
        h.Movie().SetClientSize(32, 24);
        h.Panel().BrightnessBar->setValue(200);
        QTimer::singleShot(0, [&] {
            drawnAfterResize = h.Movie().DisplayImage->Picture().size();
            h.Panel().ResetButton->click();  // back to 16 x 8, brightness 0
            QTimer::singleShot(0, [&] {
                afterReset = Rgb(h.Movie().DisplayImage->Picture(), 1, 0);
                playingAfterReset = h.State().Playing;
                h.Panel().StopButton->click();
            });
        });
    });
    h.Panel().PlayButton->click();
    QCOMPARE(drawnAfterResize, QSize(32, 24));
    QVERIFY(playingAfterReset);
    QCOMPARE(afterReset, DisplayedRamp(1, 10, 0));
    QCOMPARE(h.Movie().DisplayImage->Picture().size(), QSize(16, 8));
}

void PlaybackTest::paletteCallsAndMaxPal() {
    Harness h;
    h.NoDelay();
    h.Panel().LoopCheck->SetChecked(false);
    h.Load(h.Write("m.flc", PatternMovie(16, 8)));
    GdiRecorder recorder;
    h.Panel().MaxPalCheck->SetChecked(true);  // idle: switches at once, nothing rebuilt
    QCOMPARE(recorder.calls, std::vector<std::string>{"nostatic form:ImageForm"});
    recorder.calls.clear();
    h.Panel().PlayButton->click();
    const std::vector<std::string> expected = {
        "nostatic form:ImageForm",  // start of the playback
        "select memory",
        "select form:DisplayForm",
        "select form:ImageForm",
        "select image",
        "realize image",          // the colour chunk of record 0
        "select image",           // presenting record 0
        "select image",           // presenting the ring frame
        "static form:ImageForm",  // end of the playback
    };
    QCOMPARE(recorder.calls, expected);
    QVERIFY(h.Panel().MaxPalCheck->Checked());
    QCOMPARE(gdi::GetSystemPaletteUse(), gdi::SYSPAL_STATIC);
}

void PlaybackTest::unknownChunkIgnoredEveryPass() {
    Harness h;
    h.NoDelay();
    h.Panel().LoopCheck->SetChecked(false);
    h.Load(h.Write("u.flc", UnknownChunkMovie(false)));
    h.Panel().PlayButton->click();
    QCOMPARE(h.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(h.dialogs.messages[0].caption, std::string("Error"));
    QCOMPARE(h.dialogs.messages[0].text, std::string("Unknown chunk type! (27) continue?"));
    QCOMPARE(h.dialogs.messages[0].buttons,
             (std::vector<DialogButton>{DialogButton::Abort, DialogButton::Ignore}));
    QCOMPARE(platform::ButtonCaption(DialogButton::Ignore), std::string("&Ignore"));
    // The picture after the unknown chunk was decoded.
    QCOMPARE(Rgb(h.Movie().DisplayImage->Picture(), 4, 2), DisplayedRamp(4 + 14, 10, 0));

    // Looping through a frame with such a chunk asks again on every pass.
    h.Panel().LoopCheck->SetChecked(true);
    h.Load(h.Write("u2.flc", UnknownChunkMovie(true)));
    h.dialogs.messages.clear();
    h.dialogs.whileShown = [&] {
        if (h.dialogs.messages.size() == 4) h.State().StopRequested = true;
    };
    h.Panel().PlayButton->click();
    QCOMPARE(h.dialogs.messages.size(), std::size_t{4});
    QVERIFY(!h.State().Playing);
}

void PlaybackTest::unknownChunkAbortEndsAtOnce() {
    QTemporaryDir dir;
    flicwriter::WriteFile(UnknownChunkMovie(false),
                          QDir(dir.path()).filePath("u.flc").toStdString());
    QTemporaryDir outputDir;
    test::ProcessSetup setup;
    setup.outputPath = QDir(outputDir.path()).filePath("out").toStdString();
    const test::ProcessEnd end = test::FinishProcess(
        test::StartProcess({QCoreApplication::applicationFilePath().toStdString(), "--abort-child",
                            dir.path().toStdString()},
                           setup),
        std::chrono::seconds(60));
    QVERIFY(!end.timedOut);
    QVERIFY(end.exited);
    QCOMPARE(end.status, 0);
    const std::string output = test::ReadText(setup.outputPath);
    QVERIFY2(output.find("prompt") != std::string::npos, output.c_str());
    QVERIFY(output.find("returned") == std::string::npos);
    // No closing step ran: no settings file.
    QVERIFY(!QFile::exists(QDir(dir.path()).filePath(kSettingsFileName)));
}

void PlaybackTest::playFileEndingEarly() {
    Harness h;
    h.NoDelay();
    h.Panel().LoopCheck->SetChecked(false);
    // Cut inside the last frame, before the ring frame.
    h.PlayFile(h.WriteBytes("short.flc", Truncated(PatternMovie(16, 8, 3), 16 + 10)));
    QCOMPARE(h.dialogs.failures.size(), std::size_t{1});
    QCOMPARE(h.dialogs.failures[0].caption, platform::ApplicationTitle());
    QCOMPARE(h.dialogs.failures[0].text, std::string("Read beyond end of file."));
    // The frames before the end were shown, then the playback ended as after Stop.
    QCOMPARE(Rgb(h.Movie().DisplayImage->Picture(), 1, 1), DisplayedRamp(8, 10, 0));
    QVERIFY(!h.State().Playing && !h.State().StopRequested);
    QCOMPARE(ButtonStates(h.Panel()), (Buttons{true, false, true, false, true, true}));
    QVERIFY(!h.State().surface.Exists());
    // Usable again.
    h.PlayFile(h.Write("good.flc", PatternMovie(16, 8)));
    h.Load(h.Write("good2.flc", PatternMovie(16, 8)));
    QCOMPARE(h.dialogs.failures.size(), std::size_t{1});
    QVERIFY(h.Panel().PlayButton->isEnabled());
}

void PlaybackTest::playFileRejected() {
    Harness h;
    h.Load(h.Write("good.flc", PatternMovie(16, 8)));
    // The dialog names the file whole, however long its name.
    const std::string bad =
        h.WriteBytes("bad-" + std::string(100, 'x') + ".flc", flicwriter::Bytes(50, 1));
    h.PlayFile(bad);
    QCOMPARE(h.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(h.dialogs.messages[0].caption, std::string("Error"));
    QCOMPARE(h.dialogs.messages[0].text,
             "There was an error while attempting to load " + bad + ".");
    QCOMPARE(h.dialogs.messages[0].buttons, std::vector<DialogButton>{DialogButton::Abort});
    QVERIFY(!h.State().store.MovieLoaded);
    QVERIFY(!h.Panel().PlayButton->isEnabled());
    QVERIFY(!h.State().Playing);
    h.State().ScriptRunning = true;
    h.PlayFile(bad);
    QCOMPARE(h.dialogs.messages.size(), std::size_t{1});
}

void PlaybackTest::tooManyChunksRejectsTheFile() {
    // A frame beyond the store's 100 chunks: the file is refused as one that is no movie,
    // in the words of the operation, by Load and by Play from file alike.
    Harness h;
    h.NoDelay();
    h.Panel().LoopCheck->SetChecked(false);
    flicwriter::Movie movie = PatternMovie(16, 8, 2);
    for (int i = 0; i < 101; ++i) movie.frames[1].chunks.push_back(flicwriter::Chunk{18, {}, {}});
    const std::string path = h.Write("many.flc", movie);
    h.Load(path);
    h.PlayFile(path);
    QVERIFY(h.dialogs.failures.empty());
    QCOMPARE(h.dialogs.messages.size(), std::size_t{2});
    QCOMPARE(h.dialogs.messages[0].text, std::string(kLoadErrorText));
    QCOMPARE(h.dialogs.messages[1].text,
             "There was an error while attempting to load " + path + ".");
    for (const auto& message : h.dialogs.messages) {
        QCOMPARE(message.buttons, std::vector<DialogButton>{DialogButton::Abort});
    }
    QVERIFY(!h.State().store.MovieLoaded && !h.State().Playing);
    QCOMPARE(ButtonStates(h.Panel()), (Buttons{true, false, true, false, true, true}));
}

void PlaybackTest::emptyPictureRejected() {
    // A picture of 0 x 0 pixels is refused as a file that is no movie, by Load and by
    // Play from file: the movie held before is gone, Play stays disabled and the movie
    // window keeps its size, also for Reset.
    Harness h;
    h.NoDelay();
    h.Panel().LoopCheck->SetChecked(false);
    flicwriter::Movie empty;
    empty.width = 0;
    empty.height = 0;
    empty.frames = {{}, {}};
    const std::string path = h.Write("empty.flc", empty);
    for (const bool fromFile : {false, true}) {
        h.Load(h.Write("m.flc", PatternMovie(16, 8)));
        QVERIFY(h.Panel().PlayButton->isEnabled());
        const QSize before = h.Movie().size();
        h.dialogs.messages.clear();
        if (fromFile) {
            h.PlayFile(path);
        } else {
            h.Load(path);
        }
        QVERIFY(h.dialogs.failures.empty());
        QCOMPARE(h.dialogs.messages.size(), std::size_t{1});
        QCOMPARE(h.dialogs.messages[0].text,
                 fromFile ? "There was an error while attempting to load " + path + "."
                          : std::string(kLoadErrorText));
        QVERIFY(!h.State().store.MovieLoaded && !h.State().Playing);
        QCOMPARE(ButtonStates(h.Panel()), (Buttons{true, false, true, false, true, true}));
        QVERIFY(h.Movie().isVisible());
        QCOMPARE(h.Movie().size(), before);
        QCOMPARE(h.Movie().Caption(), std::string());
        h.Panel().ResetButtonClick();
        QCOMPARE(h.Movie().size(), before);
    }
}

void PlaybackTest::animatorProUncompressedFrames_data() {
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<bool>("ring");
    for (const bool fromFile : {false, true}) {
        const char* how = fromFile ? "from file" : "from memory";
        QTest::addRow("ring frame, %s", how) << fromFile << true;
        QTest::addRow("no ring frame, %s", how) << fromFile << false;
    }
}

void PlaybackTest::animatorProUncompressedFrames() {
    // Animator Pro writes a picture that did not compress as one FLI_COPY chunk whose
    // size counts its header as 4 bytes. Pictures 0, 1 and 2 (every pixel differing
    // between them) at an odd size: 0 and 2 stored so, 1 as a delta; the ring frame
    // stores picture 0 so again. Played once, the last picture is whole.
    QFETCH(bool, fromFile);
    QFETCH(bool, ring);
    constexpr std::uint16_t kWidth = 15, kHeight = 7;
    const auto picture = [](int k) {
        std::vector<std::uint8_t> pixels = PatternPicture(kWidth, kHeight);
        for (std::uint8_t& pixel : pixels) pixel = static_cast<std::uint8_t>(pixel + 31 * k);
        return pixels;
    };
    const auto copy = [&](int k) {
        return flicwriter::EncodeFliCopyAnimatorPro(picture(k), kWidth, kHeight);
    };
    flicwriter::Movie movie;
    movie.width = kWidth;
    movie.height = kHeight;
    movie.frames = {
        {{flicwriter::EncodeColor256(RampPalette()), copy(0)}},
        {{flicwriter::EncodeDeltaFlc(picture(0), picture(1), kWidth, kHeight)}},
        {{copy(2)}},
    };
    if (ring) movie.frames.push_back({{copy(0)}});
    movie.frameCount = 3;
    Harness h;
    h.NoDelay();
    h.Panel().LoopCheck->SetChecked(false);
    h.Play(h.Write("pro.flc", movie), fromFile);
    QVERIFY(h.dialogs.failures.empty() && h.dialogs.messages.empty());
    const QImage shown = h.Movie().DisplayImage->Picture();
    QCOMPARE(shown.size(), QSize(kWidth, kHeight));
    const std::vector<std::uint8_t> last = picture(ring ? 0 : 2);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            QCOMPARE(Rgb(shown, x, y),
                     DisplayedRamp(last[static_cast<std::size_t>(y * kWidth + x)], 10, 0));
        }
    }
}

void PlaybackTest::surfaceTooLargeRefused() {
    Harness h;
    // No picture at all. (A picture too large for memory is refused at the header:
    // none within the picture budget is.)
    for (const QSize size : {QSize(0, 200), QSize(300, 0)}) {
        flicwriter::Movie huge;
        huge.width = static_cast<std::uint16_t>(size.width());
        huge.height = static_cast<std::uint16_t>(size.height());
        huge.frames = {{}, {}};
        const std::string path = h.Write("huge.flc", huge);
        for (const bool fromFile : {false, true}) {
            h.dialogs.messages.clear();
            if (fromFile) {
                h.PlayFile(path);
            } else {
                h.Load(path);
                QVERIFY(h.Panel().PlayButton->isEnabled());
                h.Panel().PlayButton->click();
            }
            QCOMPARE(h.dialogs.messages.size(), std::size_t{1});
            QCOMPARE(h.dialogs.messages[0].text, SurfaceErrorText(huge.width, huge.height));
            QVERIFY(!h.State().Playing && !h.State().surface.Exists());
            QCOMPARE(ButtonStates(h.Panel()), (Buttons{true, !fromFile, true, false, true, true}));
        }
    }
    // Still usable.
    h.NoDelay();
    h.Panel().LoopCheck->SetChecked(false);
    h.Load(h.Write("m.flc", PatternMovie(16, 8)));
    h.Panel().PlayButton->click();
    QCOMPARE(Rgb(h.Movie().DisplayImage->Picture(), 1, 0), DisplayedRamp(1, 10, 0));
}

void PlaybackTest::realMovieFromFileAndMemory() {
    const QString path = QStringLiteral(ZARVIN_SHARED_FLICS "/a.fli");
    if (!QFile::exists(path)) QSKIP("the shared movies are not there");
    Harness h;
    h.NoDelay();
    h.Panel().LoopCheck->SetChecked(false);
    h.PlayFile(path.toStdString());
    QVERIFY(h.dialogs.failures.empty() && h.dialogs.messages.empty());
    QCOMPARE(h.Movie().size(), QSize(320, 200));
    QCOMPARE(h.State().store.header.speed, 71);
    QCOMPARE(h.State().store.header.oframe1, 128u);
    h.Load(path.toStdString());
    QVERIFY(h.Panel().PlayButton->isEnabled());
    h.Panel().PlayButton->click();
    QVERIFY(h.dialogs.failures.empty() && h.dialogs.messages.empty());
    QCOMPARE(h.Movie().DisplayImage->Picture().size(), QSize(320, 200));
}

namespace {

// Run as a child process: plays a movie with an unknown chunk and answers Abort.
int RunAbortChild(const QString& dir) {
    QDir::setCurrent(dir);
    TestDialogs dialogs;
    dialogs.ignoreAnswer = DialogButton::Abort;
    dialogs.whileShown = [] {
        std::printf("prompt\n");
        std::fflush(stdout);
    };
    platform::SetDialogProvider(&dialogs);
    PlayerApp app;
    app.Start();
    app.Windows->DisplayForm.MaxPalCheck->SetChecked(true);
    const std::string movie = QDir(dir).filePath("u.flc").toStdString();
    app.Windows->DisplayForm.LoadButtonClick(MovieRequest{movie, movie, MovieSource::CommandLine});
    app.Windows->DisplayForm.PlayButtonClick();
    std::printf("returned\n");
    return 3;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--abort-child") return RunAbortChild(argv[2]);
    PlaybackTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "playback_test.moc"
