// Runs zarvin-export in pipelines: a movie on standard input, output to standard
// output and to a reader that goes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "flic/flic_layout.h"
#include "flic_writer.h"
#include "temp_dir.h"

extern char** environ;

namespace zarvin {
namespace {

namespace fw = flicwriter;
using Bytes = std::vector<std::uint8_t>;

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct PipeRun {
    int status = -1;  // the exit status, or -1 when a signal ended the process
    int signal = 0;   // the signal that ended it
    Bytes out;
    std::string err;
    std::size_t inputTaken = 0;  // bytes of the input the exporter accepted
};

// Runs zarvin-export with `input` fed to standard input through a pipe (by a thread
// that stops when the exporter closes its end) and standard output read through a
// pipe: all of it, or only `keep` bytes, after which the reading end is closed (0:
// closed before the exporter starts). The exporter starts with SIGPIPE at its default,
// as from a shell.
PipeRun RunPiped(const test::TempDir& dir, const std::vector<std::string>& args,
                 const Bytes& input = {}, std::optional<std::size_t> keep = std::nullopt) {
    std::signal(SIGPIPE, SIG_IGN);  // this process sees EPIPE when the exporter leaves
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return {};
    const std::string errPath = (dir.Path() / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> all{ZARVIN_EXPORT_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (keep == std::size_t{0}) ::close(out[0]);
    PipeRun run;
    pid_t pid = 0;
    const bool spawned =
        posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    std::thread feeder([&run, &input, fd = in[1]] {
        std::size_t at = 0;
        while (at < input.size()) {
            const ssize_t n = ::write(fd, input.data() + at, input.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        run.inputTaken = at;
        ::close(fd);
    });
    if (keep != std::size_t{0}) {
        std::uint8_t block[65536];
        for (ssize_t n; (n = ::read(out[0], block, sizeof block)) > 0;) {
            run.out.insert(run.out.end(), block, block + n);
            if (keep && run.out.size() >= *keep) break;
        }
        ::close(out[0]);
    }
    feeder.join();
    int status = 0;
    if (spawned && waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    }
    run.err = ReadText(errPath);
    return run;
}

fw::Chunk MakeChunk(std::uint16_t type, Bytes data) {
    return fw::Chunk{type, std::move(data), std::nullopt};
}
fw::Frame MakeFrame(std::vector<fw::Chunk> chunks) {
    return fw::Frame{std::move(chunks), 0xF1FA, std::nullopt};
}

// A 4 x 2 FLC of three frames and the ring frame. Frame 0 is black; frames 1 and 2
// draw their own pictures; the ring frame draws frame 0 again.
fw::Movie FourFrames() {
    fw::Movie movie;
    movie.width = 4;
    movie.height = 2;
    movie.speed = 50;
    movie.frames = {
        MakeFrame({MakeChunk(COLOR_256, {1, 0, 0, 4, 0, 0, 0, 40, 0, 0, 0, 80, 0, 0, 0, 120}),
                   MakeChunk(BLACK, {})}),
        MakeFrame({MakeChunk(FLI_COPY, {1, 2, 3, 1, 2, 3, 1, 2})}),
        MakeFrame({MakeChunk(FLI_COPY, {3, 3, 2, 2, 1, 1, 0, 0})}),
        MakeFrame({MakeChunk(BLACK, {})}),
    };
    return movie;
}

// A 640 x 480 movie of 200 records: raw output of 60 MB, far beyond any pipe's buffer.
fw::Movie LargeMovie() {
    fw::Movie movie;
    movie.width = 640;
    movie.height = 480;
    movie.frames.push_back(MakeFrame({MakeChunk(FLI_COPY, Bytes(640 * 480, 7))}));
    for (int i = 0; i < 199; ++i) movie.frames.push_back(MakeFrame({}));
    return movie;
}

// When the reader of standard output goes away, the exporter ends as the tools of a
// pipeline do: by SIGPIPE, without a message, whether the reader left before the first
// byte or in the middle of the output.
TEST(ExportPipelineTest, AClosedPipeEndsTheExportQuietlyBySigpipe) {
    test::TempDir dir;
    const std::string small = dir.Write("small.flc", FourFrames());
    const std::string large = dir.Write("large.flc", LargeMovie());
    struct Case {
        std::vector<std::string> args;
        std::size_t keep;  // bytes read before the reader goes away
    } cases[] = {
        {{"--raw", small}, 0},
        {{"--info", small}, 0},
        {{"--raw", large}, 1},
        {{"--raw", "-o", "-", large}, 100000},
        {{"--help"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back() + " keep " + std::to_string(c.keep));
        const PipeRun run = RunPiped(dir, c.args, {}, c.keep);
        EXPECT_EQ(run.signal, SIGPIPE) << "status " << run.status << ": " << run.err;
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
}  // namespace zarvin
