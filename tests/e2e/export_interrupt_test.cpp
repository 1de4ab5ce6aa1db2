// SPDX-License-Identifier: MIT
// SIGINT and SIGTERM end zarvin-export at once whatever its output does: a pipe whose
// reader has stalled, a pipe that nobody has opened yet, a large picture being made.
// The process ends by the signal (130 or 143 in a shell), says "interrupted" and leaves
// no partial file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "flic/flic_layout.h"
#include "flic_writer.h"
#include "run_process.h"
#include "temp_dir.h"

extern char** environ;

namespace zarvin {
namespace {

namespace fw = flicwriter;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// The largest picture a movie may have, of noise in a palette of greys, and a second
// frame that changes nothing: every output of it is many megabytes, far more than a
// pipe holds, and its PNG takes a while to compress.
fw::Movie LargeMovie() {
    constexpr std::uint16_t kSide = 4096;
    Bytes palette{1, 0, 0, 0};
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), 3, static_cast<std::uint8_t>(i));
    Bytes noise(std::size_t{kSide} * kSide);
    std::uint32_t seed = 12345;
    for (std::uint8_t& pixel : noise) {
        seed = seed * 1664525u + 1013904223u;
        pixel = static_cast<std::uint8_t>(seed >> 24);
    }
    return fw::Flc(kSide, kSide,
                   {fw::Frame{{fw::Chunk{COLOR_256, palette, std::nullopt},
                               fw::Chunk{FLI_COPY, std::move(noise), std::nullopt}},
                              0xF1FA,
                              std::nullopt,
                              std::nullopt},
                    fw::Frame{}, fw::Frame{}});
}

std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Where the exporter's standard output goes, and when the signal is sent.
enum class Output {
    StalledPipe,     // standard output: a pipe whose reader never reads; sent once it is full
    StalledFifoArg,  // -o FIFO, whose reader never reads; sent once it is full
    UnopenedFifo,    // -o FIFO that nobody opens for reading; sent after a moment
    UnwrittenFifo,   // FILE a FIFO that nobody opens for writing; sent after a moment
    File,            // -o FILE; sent after a moment, while the picture is being made
    StalledInput,    // -o FILE, a movie read from a pipe that stays empty; after a moment
    StdoutFile,      // standard output: a file; sent after a moment (nothing may follow)
};

struct Ended {
    bool signalled = false;
    int signal = 0;
    double seconds = 0;  // from the signal to the end
    std::string err;
};

Ended Interrupt(const test::TempDir& dir, std::vector<std::string> args, Output output, int signal,
                const std::string& fifo) {
    const std::string stdoutFile = (dir.Path() / "stdout").string();
    // The reader's end, opened before the exporter so that its open does not wait.
    int reader = -1, writer = -1;
    if (output == Output::StalledPipe || output == Output::StalledFifoArg)
        reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (output == Output::StalledInput) writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    std::vector<std::string> argv{ZARVIN_EXPORT_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    test::ProcessSetup setup;
    setup.errorPath = (dir.Path() / "stderr").string();
    if (output == Output::StalledPipe) setup.outputPath = fifo;
    if (output == Output::StdoutFile) setup.outputPath = stdoutFile;
    if (writer >= 0) setup.inputPath = fifo;
    Ended run;
    const test::StartedProcess process = test::StartProcess(std::move(argv), setup);
    EXPECT_GT(process.pid, 0);
    if (process.pid < 0) return run;

    if (reader >= 0) {
        // Until the pipe is full (at most a minute): the exporter then waits in a write.
        const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
        int queued = 0;
        for (int i = 0; i < 6000 && (::ioctl(reader, FIONREAD, &queued) != 0 || queued < capacity);
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(queued, capacity);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(reader >= 0 ? 50 : 100));
    ::kill(process.pid, signal);
    const Clock::time_point sent = Clock::now();
    // A loose bound against a hang; the exporter ends within a fraction of a second.
    const test::ProcessEnd end = test::FinishProcess(process, std::chrono::seconds(20));
    run.seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    if (end.timedOut) ADD_FAILURE() << "the export went on after the signal";
    if (reader >= 0) ::close(reader);
    if (writer >= 0) ::close(writer);
    run.signalled = end.signal != 0;
    run.signal = run.signalled ? end.signal : -end.status;
    run.err = test::ReadText(setup.errorPath);
    return run;
}

TEST(ExportInterruptTest, ASignalEndsEveryModeWhateverItsOutputDoes) {
    test::TempDir dir;
    const std::string movie = dir.Write("large.flc", LargeMovie());
    const std::string fifo = (dir.Path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = (dir.Path() / "out").string();
    dir.Write("stderr", std::string());
    const std::string stdoutFile = dir.Write("stdout", std::string());
    const std::vector<std::string> before = Names(dir.Path());

    struct Case {
        std::vector<std::string> args;
        Output output;
    };
    const Case cases[] = {
        {{"--raw", movie}, Output::StalledPipe},
        {{"--raw", "-o", fifo, movie}, Output::StalledFifoArg},
        {{"--gif", movie}, Output::StalledPipe},
        {{"--apng", "-o", fifo, movie}, Output::StalledFifoArg},
        {{"--frame", "0", movie}, Output::StalledPipe},
        {{"--thumbnail", "4000", movie}, Output::StalledPipe},
        {{"--info", "-o", fifo, movie}, Output::UnopenedFifo},
        {{"--raw", "-o", fifo, movie}, Output::UnopenedFifo},
        {{"--frame", "0", "-o", out, movie}, Output::File},
        {{"--thumbnail", "4000", "-o", out, movie}, Output::File},
        {{"--info", "-o", out, movie, "-"}, Output::StalledInput},
        {{"--info", fifo}, Output::UnwrittenFifo},
        {{"--info", "--json", "-o", out, fifo}, Output::UnwrittenFifo},
        {{"--gif", "-o", out, fifo}, Output::UnwrittenFifo},
        {{"--frame", "0", movie}, Output::StdoutFile},
        {{"--thumbnail", "4000", movie}, Output::StdoutFile},
    };
    for (const Case& c : cases) {
        for (const int signal : {SIGINT, SIGTERM}) {
            std::string line = std::to_string(signal) + ":";
            for (const std::string& arg : c.args) line += " " + arg;
            SCOPED_TRACE(line);
            const Ended run = Interrupt(dir, c.args, c.output, signal, fifo);
            EXPECT_TRUE(run.signalled) << "exit status " << -run.signal << ": " << run.err;
            EXPECT_EQ(run.signal, signal) << run.err;
            EXPECT_NE(run.err.find(": interrupted after "), std::string::npos) << run.err;
            EXPECT_EQ(Names(dir.Path()), before);       // no output, no temporary file
            EXPECT_EQ(test::ReadText(stdoutFile), "");  // not even on standard output
        }
    }
}

// A signal the exporter was started ignoring (a background job of a script, whose
// shell ignores SIGINT for it; `trap '' TERM`) stays ignored: the export goes on, and
// the other signal still ends it. Here the export waits to open a FIFO nobody reads.
TEST(ExportInterruptTest, ASignalIgnoredAtTheStartStaysIgnored) {
    const struct {
        const char* trapped;
        int ignored;
        int ending;
    } cases[] = {{"INT", SIGINT, SIGTERM}, {"TERM", SIGTERM, SIGINT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trapped);
        test::TempDir dir;
        const std::string movie = dir.Write("small.flc", fw::Flc(4, 2, {fw::Frame{}}));
        const std::string fifo = (dir.Path() / "fifo").string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        test::ProcessSetup setup;
        setup.errorPath = (dir.Path() / "stderr").string();
        const std::vector<std::string> before = Names(dir.Path());
        const test::StartedProcess process = test::StartProcess(
            {"sh", "-c", std::string("trap '' ") + c.trapped + "; exec \"$0\" \"$@\"",
             ZARVIN_EXPORT_EXE, "--raw", "-o", fifo, movie},
            setup);
        ASSERT_GT(process.pid, 0);
        // Once the shell has become the exporter (the trap is set by then), a moment for
        // the exporter to reach its open.
        const std::filesystem::path exe = "/proc/" + std::to_string(process.pid) + "/exe";
        const std::filesystem::path exporter = std::filesystem::canonical(ZARVIN_EXPORT_EXE);
        std::error_code error;
        for (int i = 0; i < 2000 && std::filesystem::read_symlink(exe, error) != exporter; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(process.pid, c.ignored);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(process.pid, c.ending);
        const test::ProcessEnd end = test::FinishProcess(process, std::chrono::seconds(20));
        const std::string err = test::ReadText(setup.errorPath);
        EXPECT_FALSE(end.timedOut) << err;
        EXPECT_EQ(end.signal, c.ending) << "exit status " << end.status << ": " << err;
        EXPECT_NE(err.find(": interrupted after "), std::string::npos) << err;
        std::filesystem::remove(setup.errorPath);
        EXPECT_EQ(Names(dir.Path()), before);
    }
}

// A movie refused after the output was opened (a frame of more than 100 chunks)
// leaves no file, as a refused header does; a read failure later keeps the records
// before it.
TEST(ExportInterruptTest, ARefusedMovieLeavesNoOutputFile) {
    test::TempDir dir;
    fw::Movie crowded = fw::Flc(2, 2, {fw::Frame{}, fw::Frame{}, fw::Frame{}});
    crowded.frames[1].chunkCount = 101;
    const std::string movie = dir.Write("crowded.flc", crowded);
    const std::string kept = dir.Write("kept.raw", std::string("mine"));
    const std::vector<std::string> before = Names(dir.Path());
    for (const std::string& target : {(dir.Path() / "new.raw").string(), kept}) {
        SCOPED_TRACE(target);
        const std::string err = (dir.Path() / "err").string();
        EXPECT_EQ(
            test::RunProcess({ZARVIN_EXPORT_EXE, "--raw", "-o", target, movie}, "/dev/null", err),
            1);
        std::filesystem::remove(err);
        EXPECT_EQ(Names(dir.Path()), before);
        EXPECT_EQ(test::ReadText(kept), "mine");
    }
}

}  // namespace
}  // namespace zarvin
