// SPDX-License-Identifier: MIT
// Every hostile movie of the fuzz corpus and of the fuzz regressions, played by the
// player inside this process as `zarvin --batch /DELAY 0 /PLAY FILE /CLOSE` (or
// /PLAYFILE) plays it: a fresh player for each file, in a fresh current directory,
// with nobody to answer a dialog. Every run must end by itself and show no dialog.
// Under the sanitizers (scripts/test --sanitize) a report of ASan or UBSan ends the
// process at once, and LeakSanitizer looks at what all the runs left when it exits.
// One test per mode, so that the two run side by side; tests/e2e/hostile_movie.sh
// plays the regressions and a few seeds in processes of their own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "windows/display_form_host.h"
#include "windows/failure_route.h"
#include "windows/mainform.h"
#include "windows/player_app.h"

namespace zarvin {
namespace {

namespace fs = std::filesystem;

// A run that has not ended after this long hangs (a bound on a hang, not a speed).
constexpr qint64 kHangMilliseconds = 60000;

std::vector<fs::path> HostileMovies() {
    std::vector<fs::path> files;
    for (const char* folder :
         {"fuzz/corpus/fuzz_load_decode", "fuzz/regressions/fuzz_load_decode"}) {
        for (const fs::directory_entry& entry :
             fs::directory_iterator(fs::path(ZARVIN_SOURCE_DIR) / folder)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Counts every dialog the player would have shown.
class CountingDialogs final : public platform::DialogProvider {
  public:
    platform::DialogButton ShowMessage(const platform::MessageRequest& request) override {
        ++shown;
        return request.buttons.empty() ? platform::DialogButton::Ok : request.buttons.front();
    }
    std::optional<std::string> ChooseOpenFile(QWidget*, const std::string&,
                                              const std::string&) override {
        ++shown;
        return std::nullopt;
    }
    void ShowFailure(const std::string&, const std::string&) override { ++shown; }

    int shown = 0;
};

// Plays `file` with `command` in a batch run; the text of what went wrong, empty when
// nothing did.
std::string Replay(const std::string& command, const fs::path& file) {
    const QString previousDir = QDir::currentPath();
    QTemporaryDir dir;  // the settings file is written here
    QDir::setCurrent(dir.path());
    CountingDialogs dialogs;
    platform::SetDialogProvider(&dialogs);
    std::string fault;
    {
        PlayerApp app;
        FailureRoute& route = app.Windows->DisplayForm.Route();
        route.SetBatch(true);
        route.SetUnattended(true);
        InstallCommandLineRunner(*app.Windows, {"/DELAY", "0", command, file.string(), "/CLOSE"});
        app.Start();
        QElapsedTimer timer;
        timer.start();
        while (!app.State.ScriptDone && timer.elapsed() < kHangMilliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        if (!app.State.ScriptDone || app.State.ScriptRunning) {
            fault = "the run did not end";
        } else if (dialogs.shown != 0) {
            fault = std::to_string(dialogs.shown) + " dialog(s) shown";
        }
    }
    platform::SetDialogProvider(nullptr);
    QDir::setCurrent(previousDir);
    return fault;
}

class HostileReplay : public ::testing::TestWithParam<const char*> {};

TEST_P(HostileReplay, EveryMovieEndsItsRunWithoutADialog) {
    const std::vector<fs::path> files = HostileMovies();
    ASSERT_GT(files.size(), 100u) << "the corpus was not found under " << ZARVIN_SOURCE_DIR;
    for (const fs::path& file : files) {
        // Named first, so that a crash or a hang in the log points at its file.
        std::fprintf(stderr, "%s %s\n", GetParam(), file.filename().c_str());
        const std::string fault = Replay(GetParam(), file);
        EXPECT_EQ(fault, "") << GetParam() << " " << file.string();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, HostileReplay, ::testing::Values("/PLAY", "/PLAYFILE"),
                         [](const ::testing::TestParamInfo<const char*>& mode) {
                             return std::string(mode.param).substr(1);
                         });

}  // namespace
}  // namespace zarvin

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As in a --batch run, Qt's own warnings (the offscreen platform cannot raise a
    // window) stay out of the log, which names the files and the player's lines.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        }
    });
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
