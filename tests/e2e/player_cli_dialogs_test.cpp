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
#include <functional>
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
    std::optional<std::string> ChooseOpenFile(QWidget*, const std::string&,
                                              const std::string& folder) override {
        ++openDialogs;
        folders.push_back(folder);
        if (openAnswers.empty()) return std::nullopt;
        const std::string answer = openAnswers.front();
        openAnswers.erase(openAnswers.begin());
        return answer;
    }
    void ShowFailure(const std::string& caption, const std::string& text) override {
        failures.push_back(caption + ": " + text);
    }

    std::vector<std::string> messages;
    std::vector<std::string> failures;
    int openDialogs = 0;
    std::vector<std::string> folders;      // where each open dialog began
    std::vector<std::string> openAnswers;  // the files chosen in turn; then: cancelled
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
    // The empty fourth entry is the ring frame, which leads back to the first and is not one of
    // the three.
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
        // Creates the folders of a name such as "demo/Movie.flc", which QFile would not do.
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
    // Shows the control panel and handles events until `done` holds between them (a
    // playback inside a handler has ended then), or for at most 10 s.
    bool StartAndWait(const std::function<bool()>& done) {
        app->Start();
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return done();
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
    // 300 bytes are more than the 128-byte FLIC header, so the file is refused for its contents
    // and not for its length.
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
    // Keeps the real standard input, because the test replaces descriptor 0 of its own process.
    const int saved = ::dup(STDIN_FILENO);
    // Reading a descriptor opened for writing only fails with EBADF, the number expected in the
    // message below.
    const int unreadable = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(unreadable, 0);
    ::dup2(unreadable, STDIN_FILENO);
    CliPlayer player({"!"});
    player.StartAndRun();
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::close(unreadable);
    // Standard input is restored before this assertion, which can leave the test early.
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

// Started by the desktop (--desktop): the file opens as Load and Play open it. No run:
// the settings file's values stay (brightness 5, Loop off), errors show the load's own
// dialog or the error box, and the player stays open with exit status 0.
TEST(PlayerDesktopStart, TheMovieOpensAsLoadAndPlayOpenIt) {
    fw::Bytes cut = fw::Write(SmallMovie());
    cut.resize(cut.size() - 40);
    const struct {
        const char* name;
        std::optional<fw::Bytes> bytes;  // none: no such file
        std::vector<std::string> messages;
        std::vector<std::string> failures;
        bool loaded;
    } cases[] = {
        {"a movie", fw::Write(SmallMovie()), {}, {}, true},
        {"no movie", fw::Bytes(300, 0x41), {kLoadErrorText}, {}, false},
        {"no such file", std::nullopt, {kLoadErrorText}, {}, false},
        {"cut short",
         cut,
         {},
         {platform::ApplicationTitle() + ": Read beyond end of file."},
         false},
    };
    for (const auto& c : cases) {
        CliPlayer player({});
        // Delay 1000, brightness 5, contrast 1.0, Loop off, the panel at 0, 0.
        player.Write("ZARVIN.CFG", {0xE8, 0x03, 5, 0, 10, 0, 0, 0, 0, 0, 0});
        const std::string movie = player.Path("Some Movie.flc");
        if (c.bytes) player.Write("Some Movie.flc", *c.bytes);
        InstallDesktopOpener(*player.app->Windows, {movie});
        PlayerState& state = player.app->State;
        TDisplayForm& panel = player.app->Windows->DisplayForm;
        ASSERT_TRUE(player.StartAndWait([&] {
            return !player.dialogs.messages.empty() || !player.dialogs.failures.empty() ||
                   (state.store.MovieLoaded && !state.Playing);
        })) << c.name;
        EXPECT_EQ(player.dialogs.messages, c.messages) << c.name;
        EXPECT_EQ(player.dialogs.failures, c.failures) << c.name;
        EXPECT_EQ(state.store.MovieLoaded, c.loaded) << c.name;
        EXPECT_EQ(panel.PlayButton->isEnabled(), c.loaded) << c.name;
        if (c.loaded) {
            // Played: the picture is the movie's red, under the name as given.
            const QImage shown = player.app->Windows->ImageForm.DisplayImage->Picture();
            EXPECT_EQ(shown.pixel(3, 3), qRgb(255, 5, 5)) << c.name;
            EXPECT_EQ(player.app->Windows->ImageForm.Caption(), movie) << c.name;
        }
        EXPECT_FALSE(state.ScriptRunning || state.ScriptDone) << c.name << ": a run was made";
        EXPECT_EQ(state.Brightness, 5) << c.name;
        EXPECT_FALSE(panel.LoopCheck->Checked()) << c.name;
        EXPECT_FALSE(panel.Closed()) << c.name;
        EXPECT_EQ(panel.Route().ExitStatus(), 0) << c.name;
        EXPECT_EQ(player.dialogs.openDialogs, 0) << c.name;
    }
}

// The open dialog begins where it was told to, then in the folder of the file chosen
// in it last.
TEST(PlayerDesktopStart, OpenDialogBeginsInItsFolderThenWhereAFileWasChosen) {
    CliPlayer player({});
    const std::string movie = player.Write("movies/one.flc", fw::Write(SmallMovie()));
    TDisplayForm& panel = player.app->Windows->DisplayForm;
    panel.SetOpenFolder("/home/someone");
    player.dialogs.openAnswers = {movie};
    panel.LoadButtonClick();
    EXPECT_TRUE(player.app->State.store.MovieLoaded);
    panel.LoadButtonClick();  // cancelled
    panel.PlayFileButtonClick();
    EXPECT_EQ(
        player.dialogs.folders,
        (std::vector<std::string>{"/home/someone", player.Path("movies"), player.Path("movies")}));
}

TEST(PlayerCliDialogs, PlayWithoutANameAsksWithTheOpenDialog) {
    // /PLAY is the last token, so no name follows it. The recorder answers the open dialog with no
    // file, and the run still completes without a message.
    CliPlayer player({"/PLAY"});
    player.StartAndRun();
    EXPECT_EQ(player.dialogs.openDialogs, 1);
    EXPECT_TRUE(player.dialogs.messages.empty());
}

}  // namespace
}  // namespace zarvin

int main(int argc, char** argv) {
    // Set before QApplication is constructed, since that is when Qt chooses its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
