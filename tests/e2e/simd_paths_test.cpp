// SPDX-License-Identifier: MIT
// The processor-specific kernels against the portable ones: every path this processor
// runs must decode every movie to the same bytes, and the ZARVIN_SIMD switch must
// reach the real executables and show in --version.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "encoders.h"
#include "flic/flic_layout.h"
#include "flic_writer.h"
#include "movie_export.h"
#include "run_process.h"
#include "shared/cpu_dispatch.h"
#include "temp_dir.h"

extern char** environ;

namespace zarvin {
namespace {

namespace fs = std::filesystem;
namespace fw = flicwriter;
using test::ReadText;

// What an export left behind: its outcome and a digest of its bytes (the largest
// hostile inputs write over 100 MB).
struct Outcome {
    std::string result;
    std::uint64_t size = 0;
    std::uint64_t digest = 0;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << o.result << ", " << o.size << " bytes, digest " << std::hex << o.digest
               << std::dec;
}

// FNV-1a over the bytes of a descriptor from its start.
void Digest(int fd, Outcome& outcome) {
    outcome.digest = 1469598103934665603ull;
    std::vector<std::uint8_t> block(1 << 20);
    ssize_t got;
    lseek(fd, 0, SEEK_SET);
    while ((got = read(fd, block.data(), block.size())) > 0) {
        for (ssize_t i = 0; i < got; ++i)
            outcome.digest =
                (outcome.digest ^ block[static_cast<std::size_t>(i)]) * 1099511628211ull;
        outcome.size += static_cast<std::uint64_t>(got);
    }
}

// zarvin-export --raw of the file in this process, with the process's kernels.
Outcome ExportRawHere(const std::string& file) {
    const int fd = memfd_create("raw", 0);
    EXPECT_GE(fd, 0);
    Outcome outcome;
    {
        exporter::OutputStream out(fd, "memory");
        const exporter::ExportResult result = ExportRaw(file, out, {});
        const exporter::ExportResult flushed = out.Flush();
        outcome.result = std::to_string(static_cast<int>(result.failure)) + " " +
                         result.read.Message() + " record " + std::to_string(result.record) +
                         (flushed.Ok() ? "" : " flush failed");
    }
    Digest(fd, outcome);
    close(fd);
    return outcome;
}

// The program run with ZARVIN_SIMD set to `simd` (unset when nullopt); standard output
// and error go to files of `dir`.
struct ProcessRun {
    int status = -1;
    std::string out, err;
};

ProcessRun RunWith(const char* exe, const test::TempDir& dir, std::optional<std::string> simd,
                   const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "ZARVIN_SIMD=", 12) != 0) env.emplace_back(*e);
    if (simd) env.push_back("ZARVIN_SIMD=" + *simd);
    std::vector<std::string> all{exe};
    all.insert(all.end(), args.begin(), args.end());
    const std::string outPath = (dir.Path() / "stdout").string();
    const std::string errPath = (dir.Path() / "stderr").string();
    ProcessRun run;
    run.status = test::RunProcess(std::move(all), outPath, errPath, std::move(env));
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    return run;
}

std::vector<std::string> HostileMovies() {
    std::vector<std::string> files;
    for (const char* folder :
         {"/fuzz/corpus/fuzz_load_decode", "/fuzz/regressions/fuzz_load_decode"})
        for (const auto& entry : fs::directory_iterator(std::string(ZARVIN_SOURCE_DIR) + folder))
            files.push_back(entry.path().string());
    return files;
}

// Busy deltas in both packings of the FLIC writer: every pixel pair of a noisy picture
// changes with some probability, over an odd width so that packets meet the row's end
// at every column.
std::string BusyMovie(const test::TempDir& dir, const std::string& name, bool shortPackets) {
    const std::uint16_t width = 317, height = 24;
    std::vector<std::uint8_t> previous(static_cast<std::size_t>(width) * height), current;
    std::uint32_t seed = 7;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (std::uint8_t& p : previous) p = static_cast<std::uint8_t>(next() >> 24);
    fw::Movie movie;
    movie.width = width;
    movie.height = height;
    movie.frames.push_back({{fw::EncodeFliCopy(previous, width, height)}, 0xF1FA, std::nullopt});
    for (int t = 0; t < 40; ++t) {
        current = previous;
        for (std::size_t i = 0; i < current.size(); ++i) {
            const std::uint32_t r = next();
            if ((r >> 8) % 4 == 0) current[i] = static_cast<std::uint8_t>(r >> 24 & 0x3);
            if ((r >> 8) % 97 == 1) current[i] = current[i > 0 ? i - 1 : 0];
        }
        fw::Chunk delta = shortPackets ? fw::EncodeDeltaFlcShort(previous, current, width, height)
                                       : fw::EncodeDeltaFlc(previous, current, width, height);
        movie.frames.push_back({{std::move(delta)}, 0xF1FA, std::nullopt});
        previous.swap(current);
    }
    return dir.Write(name, movie);
}

// In this process, so that the whole hostile corpus costs no process per file: each
// path against the portable one.
TEST(SimdPaths, EveryPathExportsWhatThePortableOneDoes) {
    test::TempDir dir;
    std::vector<std::string> movies = HostileMovies();
    movies.push_back(BusyMovie(dir, "busy.flc", false));
    movies.push_back(BusyMovie(dir, "busy-short.flc", true));
    const std::string real = std::string(ZARVIN_SHARED_FLICS) + "/a.fli";
    if (fs::exists(real)) movies.push_back(real);
    std::vector<Outcome> portable;
    {
        ScopedSimdPath path(SimdPath::Portable);
        for (const std::string& movie : movies) portable.push_back(ExportRawHere(movie));
    }
    for (SimdPath other : RunnablePaths(DetectCpuFeatures())) {
        if (other == SimdPath::Portable) continue;
        ScopedSimdPath path(other);
        for (std::size_t i = 0; i < movies.size(); ++i)
            EXPECT_EQ(ExportRawHere(movies[i]), portable[i])
                << PathName(other) << ": " << movies[i];
    }
}

// The switch as a user sets it, on the real program: ZARVIN_SIMD=portable and the
// default give the same bytes, and --version says which kernels ran.
TEST(SimdPaths, TheSwitchReachesTheExporter) {
    test::TempDir dir;
    const CpuFeatures cpu = DetectCpuFeatures();
    std::vector<std::string> movies = {BusyMovie(dir, "busy.flc", false),
                                       BusyMovie(dir, "busy-short.flc", true)};
    for (const auto& entry : fs::directory_iterator(std::string(ZARVIN_SOURCE_DIR) +
                                                    "/fuzz/regressions/fuzz_load_decode"))
        movies.push_back(entry.path().string());
    const std::string real = std::string(ZARVIN_SHARED_FLICS) + "/a.fli";
    if (fs::exists(real)) movies.push_back(real);
    for (const std::string& movie : movies) {
        const ProcessRun fast = RunWith(ZARVIN_EXPORT_EXE, dir, std::nullopt, {"--raw", movie});
        const ProcessRun portable = RunWith(ZARVIN_EXPORT_EXE, dir, "portable", {"--raw", movie});
        EXPECT_EQ(fast.status, portable.status) << movie;
        EXPECT_EQ(fast.err, portable.err) << movie;
        EXPECT_TRUE(fast.out == portable.out) << movie << ": the raw bytes differ";
    }

    struct Case {
        std::optional<std::string> simd;
        SimdPath path;
        std::string warning;
    };
    const std::string best(PathName(BestPath(cpu)));
    const Case cases[] = {
        {std::nullopt, BestPath(cpu), ""},
        {"portable", SimdPath::Portable, ""},
        {"best", BestPath(cpu), ""},
        {"fastest", BestPath(cpu),
         "zarvin-export: ZARVIN_SIMD=fastest: not portable, avx2, avx512 or best; using " + best +
             "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.simd.value_or("(unset)"));
        const ProcessRun version = RunWith(ZARVIN_EXPORT_EXE, dir, c.simd, {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.err, c.warning);
        const std::string line = KernelsLine(KernelsFor(c.path, cpu));
        EXPECT_NE(version.out.find("\n" + line + "\n"), std::string::npos) << version.out;
    }
    if (!CanRun(SimdPath::Avx512, cpu)) {  // a path this processor lacks falls back
        const ProcessRun version = RunWith(ZARVIN_EXPORT_EXE, dir, "avx512", {"--version"});
        EXPECT_NE(version.err.find("ZARVIN_SIMD=avx512: this processor lacks AVX-512"),
                  std::string::npos)
            << version.err;
        EXPECT_NE(version.out.find(KernelsLine(KernelsFor(BestPath(cpu), cpu))), std::string::npos);
    }
#ifdef ZARVIN_PLAYER_EXE
    const ProcessRun player = RunWith(ZARVIN_PLAYER_EXE, dir, "avx2", {"--version"});
    EXPECT_EQ(player.status, 0);
    EXPECT_NE(player.out.find("\n" + KernelsLine(KernelsFor(SimdPath::Avx2, cpu)) + "\n"),
              std::string::npos)
        << player.out;
#endif
}

}  // namespace
}  // namespace zarvin
