// SPDX-License-Identifier: MIT
// The review keys of a running playback (Space pauses and resumes in both windows; the
// movie window's arrows, Home and End step while paused), the frame number in the
// movie window's caption, and a movie file dropped on either window. Every picture a
// step shows is compared with the exporter's picture of the same record.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <cstring>
#include <memory>
#include <optional>

#include "fake_clock.h"
#include "gui_support.h"
#include "movie_export.h"
#include "platform/application.h"

using namespace zarvin;
using namespace zarvin::test;

namespace {

namespace fw = flicwriter;

constexpr std::uint16_t kWidth = 16;
constexpr std::uint16_t kHeight = 8;

// A movie of `frames` frames in which every frame changes a few pixels with a delta
// against the one before (so a picture depends on all records before it) and every
// second frame part of the palette; the ring frame turns the last picture and palette
// back into the first.
fw::Movie ChainMovie(int frames) {
    fw::Movie movie;
    movie.width = kWidth;
    movie.height = kHeight;
    movie.speed = 20;
    const std::vector<std::uint8_t> first = PatternPicture(kWidth, kHeight);
    const RawPalette firstPalette = RampPalette();
    std::vector<std::uint8_t> previous = first;
    RawPalette palette = firstPalette;
    movie.frames.push_back(
        {{fw::EncodeColor256(palette), fw::EncodeByteRun(first, kWidth, kHeight)}});
    for (int t = 1; t <= frames; ++t) {
        const bool ring = t == frames;
        std::vector<std::uint8_t> current = previous;
        const RawPalette before = palette;
        if (ring) {
            current = first;
            palette = firstPalette;
        } else {
            for (int i = 0; i < 6; ++i) {
                current[static_cast<std::size_t>(t * 11 + i * 17) % current.size()] += 40;
            }
            if (t % 2 == 0) palette[static_cast<std::size_t>(t)] = {255, 0, 0};
        }
        fw::Frame frame;
        if (std::memcmp(&palette, &before, sizeof palette) != 0)
            frame.chunks.push_back(fw::EncodeColor256(palette, &before));
        frame.chunks.push_back(fw::EncodeDeltaFlc(previous, current, kWidth, kHeight));
        movie.frames.push_back(frame);
        previous = current;
    }
    return movie;
}

// Runs checks and actions one after another while a playback runs inside a handler,
// on the playback's fake clock: each step runs when the loop handles messages and
// returns true when done (false: try again at the next handling). The loop runs
// between two steps; time passes only where a step waits. Should the playback hang,
// a loose bound in real time stops it.
class Scenario {
  public:
    using Step = std::function<bool()>;
    Scenario(Harness& h, FakeClock& clock) : h_(h), clock_(clock) {}

    Scenario& Then(Step step) {
        steps_.push_back(std::move(step));
        return *this;
    }
    Scenario& Do(std::function<void()> action) {
        return Then([action] {
            action();
            return true;
        });
    }
    // Waits until `condition` holds.
    Scenario& Until(std::function<bool()> condition) { return Then(std::move(condition)); }
    // Waits `milliseconds` on the clock.
    Scenario& Wait(std::uint32_t milliseconds) {
        auto start = std::make_shared<std::optional<std::uint32_t>>();
        return Then([this, start, milliseconds] {
            if (!*start) {
                *start = clock_.now;
                clock_.WakeAt(clock_.now + milliseconds);
            }
            return clock_.now - **start >= milliseconds;
        });
    }

    // `start` begins the playback and returns when it has ended.
    void Run(const std::function<void()>& start) {
        clock_.onMessages = [this] {
            if (next_ == steps_.size() || !steps_[next_]()) return;
            ++next_;
            clock_.WakeAt(clock_.now);  // the next step at the loop's next handling
        };
        clock_.onHang = [this] {
            timedOut_ = true;
            h_.Panel().StopButtonClick();
        };
        start();
        clock_.onMessages = nullptr;
        clock_.onHang = nullptr;
    }
    // Every step ran, and not because the hang bound ended a hung playback.
    bool Finished() const { return next_ == steps_.size() && !timedOut_; }
    std::size_t StepsRun() const { return next_; }

  private:
    Harness& h_;
    FakeClock& clock_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool timedOut_ = false;
};

// The exporter's pictures of a movie, one per record.
class ExportedPictures {
  public:
    ExportedPictures(const Harness& h, const std::string& movie) : dir_(h.Path("export")) {
        const exporter::ExportResult result =
            exporter::ExportPngs(movie, dir_, exporter::PngOptions{}, exporter::ExportEvents{});
        ok_ = result.Ok();
    }
    bool Ok() const { return ok_; }
    QImage Record(std::uint32_t record) const {
        const QString path = QString::fromStdString(dir_ + "/" + exporter::PngName(record));
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }

  private:
    std::string dir_;
    bool ok_ = false;
};

QImage Shown(Harness& h) {
    return h.Movie().DisplayImage->Picture().convertToFormat(QImage::Format_RGB32);
}

// K of " — frame K of N" in the movie window's caption; 0 when there is none.
int CaptionFrame(Harness& h, const std::string& movieCaption, int frames) {
    const std::string caption = h.Movie().Caption();
    const std::string prefix = movieCaption + " \u2014 frame ";
    const std::string suffix = " of " + std::to_string(frames);
    if (caption.size() <= prefix.size() + suffix.size() || caption.rfind(prefix, 0) != 0 ||
        caption.compare(caption.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return 0;
    }
    return std::stoi(caption.substr(prefix.size()));
}

bool Paused(Harness& h) {
    return h.Movie().Caption().find(" \u2014 frame ") != std::string::npos;
}

void Key(QWidget& window, Qt::Key key) {
    QTest::keyClick(&window, key);
}

// Sends a drag of `path` over `window` and, when `drop`, drops it; returns whether the
// window took the drag (and the drop).
bool DragFile(QWidget& window, const std::string& path, bool drop) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    const QPoint middle(window.width() / 2, window.height() / 2);
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    if (!drop) return enter.isAccepted();
    QDropEvent dropped(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &dropped);
    return enter.isAccepted() && dropped.isAccepted();
}

}  // namespace

class ReviewTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void pauseHoldsTheFrameAndSpaceResumes_data();
    void pauseHoldsTheFrameAndSpaceResumes();
    void stepsShowTheExportersPictures_data();
    void stepsShowTheExportersPictures();
    void stopWhilePaused();
    void controlsWhilePausedShowAtOnce();
    void reviewKeysDoNothingWithoutPlayback();
    void droppedFileIsLoadedAndPlayed();
    void dropRefusedDuringPlayback();
};

void ReviewTest::pauseHoldsTheFrameAndSpaceResumes_data() {
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<bool>("spaceInPanel");
    QTest::newRow("memory, movie window") << false << false;
    QTest::newRow("file, control panel") << true << true;
}

void ReviewTest::pauseHoldsTheFrameAndSpaceResumes() {
    QFETCH(bool, fromFile);
    QFETCH(bool, spaceInPanel);
    FakeClock clock;
    Harness h(&clock);
    const int frames = 30;
    const std::string path = h.Write("chain.flc", ChainMovie(frames));
    const ExportedPictures exported(h, path);
    QVERIFY(exported.Ok());
    h.Panel().SpeedBar->SetPosition(40);  // 40 ms a frame
    h.Panel().SpeedBarChange();
    QWidget& spaceWindow = spaceInPanel ? static_cast<QWidget&>(h.Panel()) : h.Movie();

    std::string movieCaption;
    int heldFrame = 0, pausedAgainAt = 0;
    QImage heldPicture;
    bool pictureMatched = false, heldOverDelays = false, restoredAtResume = false,
         pausedAgainElsewhere = false;
    std::optional<PaintTicks> painted;
    Scenario s(h, clock);
    // Frames are repainted at 40, 80, 120, ...: Space at 130 comes during the wait of
    // record 3, which is repainted at once and held.
    s.Do([&] { painted.emplace(*h.Movie().DisplayImage, clock); })
        .Wait(130)
        .Do([&] {
            movieCaption = h.Movie().Caption();
            Key(spaceWindow, Qt::Key_Space);
        })
        .Until([&] { return Paused(h); })
        .Do([&] {
            heldFrame = CaptionFrame(h, movieCaption, frames);
            heldPicture = Shown(h);
            // Frame K shows record K - 1, or the ring frame's picture as frame 1.
            pictureMatched =
                heldFrame >= 1 && (heldPicture == exported.Record(heldFrame - 1) ||
                                   (heldFrame == 1 && heldPicture == exported.Record(frames)));
        })
        .Wait(5 * 40 + 20)
        .Do([&] {
            heldOverDelays = CaptionFrame(h, movieCaption, frames) == heldFrame &&
                             Shown(h) == heldPicture && h.State().Playing;
            Key(spaceWindow, Qt::Key_Space);
            restoredAtResume = h.Movie().Caption() == movieCaption;
        })
        // Resumed at 350: record 4 starts then and is repainted a full delay later.
        .Wait(200)
        .Do([&] { Key(spaceWindow, Qt::Key_Space); })
        .Until([&] { return Paused(h); })
        .Do([&] {
            pausedAgainAt = CaptionFrame(h, movieCaption, frames);
            pausedAgainElsewhere = Shown(h) == exported.Record(pausedAgainAt - 1);
            h.Panel().StopButton->click();
        });
    s.Run([&] { h.Play(path, fromFile); });
    QVERIFY2(s.Finished(), qPrintable(QString("stopped at step %1").arg(s.StepsRun())));
    QCOMPARE(heldFrame, 4);
    QVERIFY(pictureMatched);
    QVERIFY(heldOverDelays);
    QVERIFY(restoredAtResume);
    // Space at 550 comes as record 9 begins: it is repainted at once and held.
    QCOMPARE(pausedAgainAt, 10);
    QVERIFY(pausedAgainElsewhere);
    QVERIFY(painted.has_value());
    // (At 0 the movie window's new image component paints itself, still empty.)
    const std::vector<std::uint32_t> repaints = {0, 40, 80, 120, 130, 390, 430, 470, 510, 550, 550};
    QCOMPARE(painted->ticks, repaints);
    QVERIFY(!h.State().Playing);
    QCOMPARE(h.Movie().Caption(), movieCaption);  // Stop restores the caption too
}

void ReviewTest::stepsShowTheExportersPictures_data() {
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<bool>("loop");
    QTest::newRow("memory, Loop on") << false << true;
    QTest::newRow("memory, Loop off") << false << false;
    QTest::newRow("file, Loop on") << true << true;
    QTest::newRow("file, Loop off") << true << false;
}

void ReviewTest::stepsShowTheExportersPictures() {
    QFETCH(bool, fromFile);
    QFETCH(bool, loop);
    FakeClock clock;
    Harness h(&clock);
    const int frames = 5;  // records 0 to 4, ring frame 5
    const std::string path = h.Write("steps.flc", ChainMovie(frames));
    const ExportedPictures exported(h, path);
    QVERIFY(exported.Ok());
    h.Panel().LoopCheck->SetChecked(loop);
    h.Panel().SpeedBar->SetPosition(30);
    h.Panel().SpeedBarChange();

    // A key, then the frame number and the record whose picture must be on the screen.
    struct Row {
        Qt::Key key;
        int frame;
        int record;
    };
    const int ring = frames;
    const std::vector<Row> rows = {
        {Qt::Key_Home, 1, 0},
        {Qt::Key_Left, 1, 0},  // nothing before the first frame
        {Qt::Key_Right, 2, 1},
        {Qt::Key_Right, 3, 2},
        {Qt::Key_End, 5, 4},
        // After the last frame: with Loop, the ring frame (frame 1) and then record 1,
        // as the loop plays them; without it the last frame stays.
        {Qt::Key_Right, loop ? 1 : 5, loop ? ring : 4},
        {Qt::Key_Right, loop ? 2 : 5, loop ? 1 : 4},
        {Qt::Key_Left, loop ? 1 : 4, loop ? 0 : 3},
        {Qt::Key_End, 5, 4},
        {Qt::Key_Left, 4, 3},
        {Qt::Key_Left, 3, 2},
        {Qt::Key_Home, 1, 0},
        {Qt::Key_End, 5, 4},
    };

    std::string movieCaption;
    std::vector<std::string> wrong;
    Scenario s(h, clock);
    s.Wait(60)
        .Do([&] {
            movieCaption = h.Movie().Caption();
            Key(h.Movie(), Qt::Key_Space);
        })
        .Until([&] { return Paused(h); });
    for (const Row& row : rows) {
        s.Do([&h, row] { Key(h.Movie(), row.key); }).Do([&, row] {
            const int shown = CaptionFrame(h, movieCaption, frames);
            if (shown != row.frame || Shown(h) != exported.Record(row.record)) {
                wrong.push_back("key " + std::to_string(row.key) + ": frame " +
                                std::to_string(shown) + ", expected " + std::to_string(row.frame) +
                                " (record " + std::to_string(row.record) + ")");
            }
        });
    }
    // The arrows of the control panel are not steps.
    s.Do([&] { Key(h.Panel(), Qt::Key_Home); }).Do([&] {
        if (CaptionFrame(h, movieCaption, frames) != 5)
            wrong.push_back("Home in the control panel");
        h.Panel().StopButton->click();
    });
    s.Run([&] { h.Play(path, fromFile); });
    QVERIFY2(s.Finished(), qPrintable(QString("stopped at step %1").arg(s.StepsRun())));
    for (const std::string& w : wrong) qWarning("%s", w.c_str());
    QVERIFY(wrong.empty());
    QCOMPARE(h.Movie().Caption(), movieCaption);
}

void ReviewTest::stopWhilePaused() {
    for (const bool byKey : {false, true}) {
        FakeClock clock;
        Harness h(&clock);
        const std::string path = h.Write("stop.flc", ChainMovie(8));
        h.Load(path);
        std::string movieCaption;
        Scenario s(h, clock);
        s.Wait(40)
            .Do([&] {
                movieCaption = h.Movie().Caption();
                Key(h.Movie(), Qt::Key_Space);
            })
            .Until([&] { return Paused(h); })
            .Do([&] {
                if (byKey) {
                    QTest::keyClick(&h.Movie(), 's');
                } else {
                    h.Panel().StopButton->click();
                }
            });
        s.Run([&] { h.Panel().PlayButton->click(); });
        QVERIFY(s.Finished());
        QVERIFY(!h.State().Playing);
        QCOMPARE(h.Movie().Caption(), movieCaption);
        QVERIFY(h.Panel().PlayButton->isEnabled());
        QVERIFY(!h.Panel().StopButton->isEnabled());
        // A new playback runs and is not paused.
        Scenario again(h, clock);
        again.Wait(60).Do([&] {
            if (!Paused(h)) h.Panel().StopButton->click();
        });
        again.Run([&] { h.Panel().PlayButton->click(); });
        QVERIFY(again.Finished());
    }
}

void ReviewTest::controlsWhilePausedShowAtOnce() {
    FakeClock clock;
    Harness h(&clock);
    const std::string path = h.Write("bright.flc", ChainMovie(6));
    const ExportedPictures exported(h, path);
    QVERIFY(exported.Ok());
    h.Load(path);
    QImage before, after, retitled;
    Scenario s(h, clock);
    s.Wait(40)
        .Do([&] { Key(h.Movie(), Qt::Key_Space); })
        .Until([&] { return Paused(h); })
        .Do([&] { Key(h.Movie(), Qt::Key_Home); })
        .Do([&] {
            before = Shown(h);
            h.Panel().BrightnessBar->SetPosition(100);
            h.Panel().BrightnessBarChange();
        })
        .Do([&] {
            after = Shown(h);
            // Title off replaces the movie window's image component: the paused
            // picture comes back in the new one.
            QTest::keyClick(&h.Movie(), 't');
        })
        .Do([&] {
            retitled = h.Movie().DisplayImage->HasPicture() ? Shown(h) : QImage();
            h.Panel().StopButton->click();
        });
    s.Run([&] { h.Panel().PlayButton->click(); });
    QVERIFY(s.Finished());
    QCOMPARE(before, exported.Record(0));
    QCOMPARE(retitled, after);
    // Pixel (0, 0) holds index 0, whose colour is (0, 255, 0): 100 brighter in red and
    // blue, green at its bound.
    QCOMPARE(Rgb(after, 0, 0), (std::array<int, 3>{100, 255, 100}));
}

void ReviewTest::reviewKeysDoNothingWithoutPlayback() {
    FakeClock clock;
    Harness h(&clock);
    const std::string path = h.Write("idle.flc", ChainMovie(3));
    h.Load(path);
    const std::string caption = h.Movie().Caption();
    for (const Qt::Key key :
         {Qt::Key_Space, Qt::Key_Right, Qt::Key_Left, Qt::Key_Home, Qt::Key_End}) {
        Key(h.Movie(), key);
        Key(h.Panel(), key);
    }
    Harness::Settle();
    QCOMPARE(h.Movie().Caption(), caption);
    QVERIFY(!h.State().Playing);
    // A Space before a playback does not leave it paused.
    Scenario s(h, clock);
    s.Wait(60).Do([&] {
        if (!Paused(h)) h.Panel().StopButton->click();
    });
    s.Run([&] { h.Panel().PlayButton->click(); });
    QVERIFY(s.Finished());
}

void ReviewTest::droppedFileIsLoadedAndPlayed() {
    for (const bool onPanel : {false, true}) {
        FakeClock clock;
        Harness h(&clock);
        const std::string path = h.Write("dropped.flc", ChainMovie(4));
        QWidget& window = onPanel ? static_cast<QWidget&>(h.Panel()) : h.Movie();
        bool played = false;
        Scenario s(h, clock);
        s.Until([&] { return h.State().Playing; }).Do([&] {
            played = h.Movie().Caption() == path && h.State().store.MovieLoaded;
            h.Panel().StopButton->click();
        });
        s.Run([&] {
            QVERIFY(DragFile(window, path, true));
            Harness::Settle();  // the drop's handler runs after the drop has finished
        });
        QVERIFY(s.Finished());
        QVERIFY(played);
        QVERIFY(h.Panel().PlayButton->isEnabled());  // held in memory, as after /PLAY
        QVERIFY(h.dialogs.messages.empty());
        QCOMPARE(h.dialogs.openCalls, 0);
    }

    // A file that is no movie: the load's own error dialog, and nothing plays.
    FakeClock clock;
    Harness h(&clock);
    const std::string bad = h.WriteBytes("bad.flc", fw::Bytes(200, 7));
    QVERIFY(DragFile(h.Movie(), bad, true));
    Harness::Settle();
    QCOMPARE(h.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(h.dialogs.messages[0].caption, std::string("Error"));
    QCOMPARE(h.dialogs.messages[0].text, std::string(kLoadErrorText));
    QVERIFY(!h.State().store.MovieLoaded);
    QVERIFY(!h.State().Playing);
}

void ReviewTest::dropRefusedDuringPlayback() {
    FakeClock clock;
    Harness h(&clock);
    const std::string playing = h.Write("playing.flc", ChainMovie(4));
    const std::string other = h.Write("other.flc", ChainMovie(6));
    h.Load(playing);
    bool enterTaken = true, dropTaken = true, panelTaken = true, pausedTaken = true;
    std::string captionAfter;
    Scenario s(h, clock);
    s.Wait(40)
        .Do([&] {
            enterTaken = DragFile(h.Movie(), other, false);
            dropTaken = DragFile(h.Movie(), other, true);
            panelTaken = DragFile(h.Panel(), other, true);
        })
        .Wait(60)
        .Do([&] { Key(h.Movie(), Qt::Key_Space); })
        .Until([&] { return Paused(h); })
        .Do([&] { pausedTaken = DragFile(h.Movie(), other, true); })
        .Wait(60)
        .Do([&] {
            captionAfter = h.Movie().Caption();
            h.Panel().StopButton->click();
        });
    s.Run([&] { h.Panel().PlayButton->click(); });
    QVERIFY(s.Finished());
    QVERIFY(!enterTaken);
    QVERIFY(!dropTaken);
    QVERIFY(!panelTaken);
    QVERIFY(!pausedTaken);
    QVERIFY(captionAfter.rfind(playing, 0) == 0);  // still the movie that played
    QCOMPARE(h.Movie().Caption(), playing);
    Harness::Settle();
    QVERIFY(!h.State().Playing);  // and nothing starts afterwards either
    QCOMPARE(h.Movie().Caption(), playing);
}

QTEST_MAIN(ReviewTest)
#include "review_test.moc"
