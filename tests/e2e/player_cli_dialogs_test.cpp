// SPDX-License-Identifier: MIT
// The player's command line run inside the test process, with dialogs that are
// recorded instead of shown: which messages a run shows, how a failure ends it, and
// what the movie window's caption says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "encoders.h"
#include "flic_writer.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "script/script_source.h"
#include "windows/display_form_host.h"
#include "windows/imageunt.h"
#include "windows/player_app.h"

namespace zarvin {
namespace {

namespace fw = flicwriter;

class RecordingDialogs final : public platform::DialogProvider {
  public:
    platform::DialogButton ShowMessage(const platform::MessageRequest& request) override {
        messages.push_back(request.text);
        return request.buttons.empty() ? platform::DialogButton::Ok : request.buttons.front();
    }
    std::optional<std::string> ChooseOpenFile(QWidget*, const std::string&) override {
        ++openDialogs;
        return std::nullopt;
    }
    void ShowFailure(const std::string& caption, const std::string& text) override {
        failures.push_back(caption + ": " + text);
    }

    std::vector<std::string> messages;
    std::vector<std::string> failures;
    int openDialogs = 0;
};

// A 16 x 16 movie of three frames, 10 ms each.
fw::Movie SmallMovie() {
    fw::Movie movie;
    movie.width = 16;
    movie.height = 16;
    movie.speed = 10;
    RawPalette palette{};
    palette[1] = {255, 0, 0};
    const std::vector<std::uint8_t> pixels(16 * 16, 1);
    fw::Frame first;
    first.chunks.push_back(fw::EncodeColor256(palette));
    first.chunks.push_back(fw::EncodeByteRun(pixels, 16, 16));
    movie.frames = {first, first, first, {}};
    return movie;
}

// A player in a temporary current directory whose activation runs `arguments`.
class CliPlayer {
  public:
    explicit CliPlayer(std::vector<std::string> arguments) : previousDir_(QDir::currentPath()) {
        QDir::setCurrent(dir_.path());
        platform::SetDialogProvider(&dialogs);
        app = std::make_unique<PlayerApp>();
        InstallCommandLineRunner(*app->Windows, std::move(arguments));
    }
    ~CliPlayer() {
        app.reset();
        platform::SetDialogProvider(nullptr);
        QDir::setCurrent(previousDir_);
    }
    CliPlayer(const CliPlayer&) = delete;
    CliPlayer& operator=(const CliPlayer&) = delete;

    std::string Path(const std::string& name) const {
        return QDir(dir_.path()).filePath(QString::fromStdString(name)).toStdString();
    }
    std::string Write(const std::string& name, const fw::Bytes& bytes) const {
        const std::string path = Path(name);
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
        QFile file(QString::fromStdString(path));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<qint64>(bytes.size()));
        }
        return path;
    }

    // Shows the control panel and lets the window system activate it, which runs the
    // command line; returns when the run has completed.
    void StartAndRun() {
        app->Start();
        QElapsedTimer timer;
        timer.start();
        while (!app->State.ScriptDone && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_TRUE(app->State.ScriptDone) << "the control panel's activation ran no command line";
    }

    RecordingDialogs dialogs;
    std::unique_ptr<PlayerApp> app;

  private:
    QTemporaryDir dir_;
    QString previousDir_;
};

TEST(PlayerCliDialogs, UnreadableMoviesShowNoDialogDuringARun) {
    CliPlayer player(
        {"missing.flc", "/PLAY", "notflic.flc", "/PLAYFILE", "notflic.flc", "/BRIGHTNESS", "9"});
    player.Write("notflic.flc", fw::Bytes(300, 0x41));
    player.StartAndRun();
    EXPECT_TRUE(player.dialogs.messages.empty());
    EXPECT_TRUE(player.dialogs.failures.empty());
    EXPECT_EQ(player.app->State.Brightness, 9);  // the run went on to its end
    EXPECT_FALSE(player.app->State.ScriptRunning);
}

TEST(PlayerCliDialogs, MovieEndingEarlyEndsTheRunAsCompleted) {
    for (const char* command : {"/PLAY", "/PLAYFILE"}) {
        CliPlayer player({command, "short.flc", "/BRIGHTNESS", "9"});
        fw::Bytes bytes = fw::Write(SmallMovie());
        bytes.resize(bytes.size() - 40);
        player.Write("SHORT.FLC", bytes);
        player.StartAndRun();
        EXPECT_EQ(player.dialogs.failures, std::vector<std::string>{platform::ApplicationTitle() +
                                                                    ": Read beyond end of file."})
            << command;
        EXPECT_TRUE(player.app->State.ScriptDone);
        EXPECT_FALSE(player.app->State.ScriptRunning) << command;
        EXPECT_EQ(player.app->State.Brightness, 0) << "the tokens after the failure ran";

        // Errors of the interactive user are reported again.
        const std::string missing = player.Path("missing.flc");
        player.app->Windows->DisplayForm.PlayFileButtonClick(
            MovieRequest{missing, missing, MovieSource::OpenDialog});
        EXPECT_EQ(player.dialogs.messages.size(), 1u) << command;
    }
}

TEST(PlayerCliDialogs, ContrastBeyond32BitsEndsTheRunWithTheErrorBox) {
    CliPlayer player({"/CONTRAST", "1e38", "/BRIGHTNESS", "9"});
    player.StartAndRun();
    EXPECT_EQ(player.dialogs.failures,
              std::vector<std::string>{platform::ApplicationTitle() +
                                       ": The contrast 1e38 is out of range."});
    EXPECT_EQ(player.app->State.Brightness, 0) << "the tokens after the failure ran";
    EXPECT_EQ(player.app->Windows->DisplayForm.ContrastBar->Position(), 10);
}

TEST(PlayerCliDialogs, UnreadableStandardInputIsReportedAndEndsTheRun) {
    const int saved = ::dup(STDIN_FILENO);
    const int unreadable = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(unreadable, 0);
    ::dup2(unreadable, STDIN_FILENO);
    CliPlayer player({"!"});
    player.StartAndRun();
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::close(unreadable);
    ASSERT_EQ(player.dialogs.failures.size(), 1u);
    EXPECT_EQ(player.dialogs.failures.front(),
              platform::ApplicationTitle() + ": I/O error " + std::to_string(EBADF) + ".");
    EXPECT_FALSE(player.app->State.ScriptRunning);
}

TEST(PlayerCliDialogs, MovieNameIsShownUpperCasedAndFoundInAnyCase) {
    CliPlayer player({});
    const std::string typed = player.Write("demo/Movie.flc", fw::Write(SmallMovie()));
    player.app->Windows->DisplayForm.CommandLineRunner = nullptr;
    InstallCommandLineRunner(*player.app->Windows, {"/PLAYFILE", typed});
    player.StartAndRun();
    EXPECT_TRUE(player.dialogs.messages.empty());
    EXPECT_EQ(player.app->Windows->ImageForm.Caption(), UpperCaseAscii(typed));
    EXPECT_EQ(player.app->State.store.header.width, 16);  // the movie was opened
}

TEST(PlayerCliDialogs, FailedPlayAfterAGoodOneLeavesNoMovie) {
    CliPlayer player({"/WINMAX", "/PLAY", "good.flc", "/PLAY", "missing.flc"});
    player.Write("GOOD.FLC", fw::Write(SmallMovie()));
    player.StartAndRun();
    // The first movie was loaded: the movie window took its size.
    EXPECT_EQ(player.app->Windows->MovieClientSize(), QSize(16, 16));
    EXPECT_FALSE(player.app->State.store.MovieLoaded);
    EXPECT_FALSE(player.app->Windows->DisplayForm.PlayButton->isEnabled());
    EXPECT_TRUE(player.dialogs.messages.empty());
    // The load put the maximised movie window back to the normal state.
    EXPECT_EQ(player.app->Windows->ImageForm.GetWindowState(), platform::WindowState::Normal);
}

TEST(PlayerCliDialogs, PlayWithoutANameAsksWithTheOpenDialog) {
    CliPlayer player({"/PLAY"});
    player.StartAndRun();
    EXPECT_EQ(player.dialogs.openDialogs, 1);
    EXPECT_TRUE(player.dialogs.messages.empty());
}

}  // namespace
}  // namespace zarvin

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
