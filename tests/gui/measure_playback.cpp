// SPDX-License-Identifier: MIT
// Measures a running playback: the CPU the process uses while a movie plays at its own
// speed, how regular the frame starts are at a fixed delay of 20 ms, and the CPU of a
// /WAIT of the command line (which must sleep, not spin).
//
//   zarvin-measure-playback [seconds] [movie]
//
// Frame starts are observed as the repaints of the movie window's image component,
// which come at the end of each frame's wait, right before the next frame starts.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

#include "gui_support.h"
#include "script/command_line.h"
#include "windows/display_form_host.h"

using namespace zarvin;
using namespace zarvin::test;

namespace {

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double WallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Timestamps of the paint events of the movie window's image component.
class RepaintClock final : public QObject {
  public:
    explicit RepaintClock(TImageForm& movie) : movie_(movie) { qApp->installEventFilter(this); }
    ~RepaintClock() override { qApp->removeEventFilter(this); }
    std::vector<double> times;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == movie_.DisplayImage) {
            times.push_back(WallSeconds());
        }
        return false;
    }

  private:
    TImageForm& movie_;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

void PlayFor(Harness& h, double seconds) {
    QTimer::singleShot(static_cast<int>(seconds * 1000), [&] { h.Panel().StopButton->click(); });
    h.Panel().PlayButton->click();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    std::string movie = argc > 2 ? argv[2] : ZARVIN_SHARED_FLICS "/a.fli";

    Harness h;
    if (!QFile::exists(QString::fromStdString(movie))) {
        std::printf("%s not found; using a generated 320 x 200 movie at 71 ms a frame\n",
                    movie.c_str());
        flicwriter::Movie generated = PatternMovie(320, 200, 100);
        generated.speed = 71;
        movie = h.Write("generated.flc", generated);
    }
    h.Load(movie);
    if (!h.State().store.MovieLoaded) {
        std::printf("cannot load %s\n", movie.c_str());
        return 1;
    }
    h.Panel().LoopCheck->SetChecked(true);

    // 1. CPU at the movie's own speed.
    h.Panel().SpeedBar->SetPosition(1000);
    h.Panel().SpeedBarChange();
    {
        RepaintClock frames(h.Movie());
        const double cpu0 = ProcessCpuSeconds();
        const double wall0 = WallSeconds();
        PlayFor(h, seconds);
        const double cpu = ProcessCpuSeconds() - cpu0;
        const double wall = WallSeconds() - wall0;
        std::printf(
            "own speed (%d ms a frame): %zu frames in %.2f s, CPU %.3f s = %.2f%% of one core\n",
            static_cast<int>(h.State().store.header.speed), frames.times.size(), wall, cpu,
            100.0 * cpu / wall);
    }

    // 2. Frame pacing at a delay of 20 ms.
    h.Panel().SpeedBar->SetPosition(20);
    h.Panel().SpeedBarChange();
    {
        RepaintClock frames(h.Movie());
        PlayFor(h, seconds);
        std::vector<double> intervals;
        std::vector<double> deviations;
        for (std::size_t i = 1; i < frames.times.size(); ++i) {
            const double ms = (frames.times[i] - frames.times[i - 1]) * 1000.0;
            intervals.push_back(ms);
            deviations.push_back(std::fabs(ms - 20.0));
        }
        // Distribution in steps of 0.5 ms, to tell systematic lateness from outliers.
        std::map<int, int> histogram;
        for (const double ms : intervals) ++histogram[static_cast<int>(std::floor(ms * 2.0))];
        std::printf("intervals (ms: count):");
        for (const auto& [bucket, count] : histogram) std::printf(" %.1f: %d", bucket / 2.0, count);
        std::printf("\n");
        const auto within =
            std::count_if(deviations.begin(), deviations.end(), [](double d) { return d <= 1.0; });
        std::printf(
            "delay 20 ms: %zu intervals, median %.3f ms, p5 %.3f ms, p95 %.3f ms, "
            "max %.3f ms; within 1 ms of 20 ms: %.1f%%; 95th percentile deviation %.3f ms\n",
            intervals.size(), Percentile(intervals, 0.5), Percentile(intervals, 0.05),
            Percentile(intervals, 0.95),
            intervals.empty() ? 0.0 : *std::max_element(intervals.begin(), intervals.end()),
            intervals.empty()
                ? 0.0
                : 100.0 * static_cast<double>(within) / static_cast<double>(intervals.size()),
            Percentile(deviations, 0.95));
    }

    // 3. CPU of the command line's /WAIT: a spinning wait would cost about its whole
    // length in processor time, a sleeping one next to nothing.
    {
        DisplayFormHost host(*h.app->Windows);
        const double cpu0 = ProcessCpuSeconds();
        const double wall0 = WallSeconds();
        RunCommandLine(host, {"/WAIT", "1500"});
        const double cpu = ProcessCpuSeconds() - cpu0;
        const double wall = WallSeconds() - wall0;
        std::printf("/WAIT 1500: %.2f s, CPU %.3f s = %.2f%% of one core (%s)\n", wall, cpu,
                    100.0 * cpu / wall, cpu < 0.5 * wall ? "sleeps" : "spins");
    }
    return 0;
}
