// SPDX-License-Identifier: MIT
// zarvin: the FLIC player.
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/close_signals.h"
#include "script/bounded_echo.h"
#include "script/program_options.h"
#include "shared/cpu_dispatch.h"
#include "windows/display_form_host.h"
#include "windows/player_app.h"
#include "zarvin_version.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZARVIN_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZARVIN_LEAK_CHECK 1
#endif
#endif
#ifndef ZARVIN_LEAK_CHECK
#define ZARVIN_LEAK_CHECK 0
#endif
#if ZARVIN_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// A standard descriptor that the process was started without gets /dev/null, before
// anything else opens a file: otherwise the next descriptor opened (Qt's own) would
// take its number, and "!" would read the script from it. Standard input is opened
// for writing only, so that reading it fails as reading a closed one does.
void ReserveStandardDescriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Why no display can be opened, when that is clear before Qt tries: no platform asked
// for (by QT_QPA_PLATFORM or -platform) and no X or Wayland display, or the X
// platform asked for without DISPLAY.
std::optional<std::string> MissingDisplay(const std::vector<std::string>& arguments) {
    std::string platform = IsSet("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "-platform" || arguments[i] == "--platform")
            platform = arguments[i + 1];
    }
    const std::string name = platform.substr(0, platform.find(':'));
    if (name.empty()) {
        if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return std::nullopt;
        return "DISPLAY is not set";
    }
    if (name == "xcb" && !IsSet("DISPLAY")) return "DISPLAY is not set";
    return std::nullopt;
}

void PrintNoDisplay(const std::string& reason) {
    std::fprintf(stderr,
                 "zarvin: cannot open the display (%s); use xvfb-run, or "
                 "QT_QPA_PLATFORM=offscreen\n",
                 reason.c_str());
}

// Qt's messages while the application starts are held back: when the platform cannot
// start (a display that does not answer), one line says so instead of Qt's abort.
std::vector<std::string> heldMessages;

void StartupMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        const char* display = std::getenv("DISPLAY");
        PrintNoDisplay(std::string("cannot connect to ") +
                       (display != nullptr && *display != '\0' ? display : "the display"));
        std::_Exit(1);
    }
    heldMessages.push_back(message.toStdString());
}

// In a batch run Qt's own warnings (platform plugins that cannot raise a window, and
// the like) stay out of standard error, which carries the player's lines alone.
void BatchMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
}

// Ends the process with `status` without destroying the application object: what
// the player wrote is flushed, and a sanitizer build runs its leak check first (the
// application is still alive then, so what it holds is not reported).
[[noreturn]] void LeaveWithoutTeardown(int status) {
    std::fflush(nullptr);
#if ZARVIN_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}

}  // namespace

int main(int argc, char* argv[]) {
    ReserveStandardDescriptors();
    // The processor's kernels are chosen here, once, before anything decodes.
    if (const std::string& warning = zarvin::ActiveChoice().warning; !warning.empty())
        std::fprintf(stderr, "zarvin: %s\n", warning.c_str());

    std::vector<std::string> arguments(argv + 1, argv + argc);
    const zarvin::ProgramOptions options = zarvin::TakeProgramOptions(arguments);
    if (!options.unknown.empty()) {
        std::fprintf(stderr, "zarvin: unknown option \"%s\"; see zarvin --help\n",
                     zarvin::BoundedEcho(options.unknown).c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(zarvin::UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("zarvin %s\n%s\n", zarvin::kVersion,
                    zarvin::KernelsLine(zarvin::ActiveKernels()).c_str());
        return 0;
    }
    // The folder the player was started in: where the open dialog begins (a launcher's
    // start: the home folder), and where relative names are when the player moves away.
    std::error_code error;
    const std::string startFolder = std::filesystem::current_path(error).string();
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (options.inConfigDir) {
        // Before anything reads or writes a file: the settings file is then kept in the
        // user's configuration folder, whatever folder a launcher started the player in.
        const std::string folder = zarvin::ConfigFolder(std::getenv("XDG_CONFIG_HOME"), home);
        if (const std::string reason = zarvin::EnterFolder(folder); !reason.empty()) {
            std::fprintf(stderr, "zarvin: %s: %s\n", folder.c_str(), reason.c_str());
            return 1;
        }
    }
    if (const auto reason = MissingDisplay(arguments)) {
        PrintNoDisplay(*reason);
        return 1;
    }

    // Qt's arguments: the program's name and the run's tokens (Qt takes its own out).
    std::vector<char*> qtArguments{argv[0]};
    for (std::string& argument : arguments) qtArguments.push_back(argument.data());
    qtArguments.push_back(nullptr);
    int qtCount = static_cast<int>(qtArguments.size()) - 1;

    qInstallMessageHandler(StartupMessages);
    QApplication application(qtCount, qtArguments.data());
    qInstallMessageHandler(options.batch ? BatchMessages : nullptr);
    if (!options.batch) {
        for (const std::string& message : heldMessages)
            std::fprintf(stderr, "%s\n", message.c_str());
    }
    heldMessages.clear();

    const QString platform = QGuiApplication::platformName();
    int status = 0;
    {
        zarvin::PlayerApp player;
        zarvin::FailureRoute& route = player.Windows->DisplayForm.Route();
        route.SetBatch(options.batch);
        route.SetUnattended(options.batch || platform == QStringLiteral("offscreen") ||
                            platform == QStringLiteral("minimal"));
        player.Windows->DisplayForm.SetOpenFolder(options.desktop && home != nullptr ? home
                                                                                     : startFolder);
        // The run's tokens as left after Qt has taken its own options out of them.
        std::vector<std::string> tokens(qtArguments.begin() + 1, qtArguments.begin() + qtCount);
        const std::string nameFolder = options.inConfigDir ? startFolder : std::string();
        if (options.desktop) {
            zarvin::InstallDesktopOpener(*player.Windows, std::move(tokens), nameFolder);
        } else {
            zarvin::InstallCommandLineRunner(*player.Windows, std::move(tokens), nameFolder);
        }
        player.CloseOnSignals();
        player.Start();
        QApplication::exec();
        // Closed on a signal: the status a shell gives a process that the signal ended.
        const int signal = zarvin::platform::CaughtCloseSignal();
        status = signal != 0 ? 128 + signal : route.ExitStatus();
    }
    // The windows are closed and the settings written. Qt 6.4's Wayland platform can
    // deadlock while it takes its connection down (its event thread waits for a read
    // that the closing main thread will not do, and the main thread waits for it), now
    // and then on a busy machine: the player leaves without that teardown there.
    if (platform.startsWith(QStringLiteral("wayland"))) LeaveWithoutTeardown(status);
    return status;
}
