// SPDX-License-Identifier: MIT
// The exporter's encoders on any number of worker threads: the PNG pictures, the GIF
// and the APNG of every movie (the hostile corpus, busy pictures, the real FLI) must be
// the same bytes whether one worker, two or many compress them.
#include "worker_count.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/palette.h"
#include "encoders.h"
#include "flic_writer.h"
#include "movie_export.h"
#include "png_encoder.h"
#include "png_pipeline.h"
#include "temp_dir.h"

namespace zarvin {
namespace {

namespace fs = std::filesystem;
namespace fw = flicwriter;
using exporter::ExportResult;
using Bytes = std::vector<std::uint8_t>;

constexpr unsigned kWorkerCounts[] = {2, 15};

// An export's outcome and a digest of what it wrote, file by file.
struct Outcome {
    std::string result;
    std::vector<std::string> files;  // name, size and digest of each, in name order
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << o.result << ", " << o.files.size() << " files";
    for (std::size_t i = 0; i < o.files.size() && i < 3; ++i) out << "; " << o.files[i];
    return out;
}

std::string Described(const ExportResult& result) {
    return std::to_string(static_cast<int>(result.failure)) + " " + result.read.Message() +
           " record " + std::to_string(result.record) + " " + result.detail;
}

// FNV-1a of the bytes.
std::string DigestOf(const std::string& name, const std::vector<char>& bytes) {
    std::uint64_t digest = 1469598103934665603ull;
    for (char c : bytes) digest = (digest ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
    return name + " " + std::to_string(bytes.size()) + " " + std::to_string(digest);
}

std::vector<char> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

Outcome PngsWith(unsigned workers, const std::string& movie, const fs::path& folder) {
    exporter::ScopedWorkerCount count(workers);
    fs::remove_all(folder);
    Outcome outcome;
    outcome.result = Described(exporter::ExportPngs(movie, folder.string(), {}, {}));
    if (!fs::exists(folder)) return outcome;
    for (const auto& entry : fs::directory_iterator(folder))
        outcome.files.push_back(DigestOf(entry.path().filename().string(), ReadAll(entry.path())));
    std::sort(outcome.files.begin(), outcome.files.end());
    return outcome;
}

// The movie's GIF, or its APNG.
Outcome AnimationWith(unsigned workers, const std::string& movie, const fs::path& path,
                      exporter::AnimationFormat format) {
    exporter::ScopedWorkerCount count(workers);
    fs::remove(path);
    Outcome outcome;
    {
        exporter::OutputStream out(path.string(), exporter::OutputStream::Replace{true});
        exporter::AnimationOptions options;
        options.format = format;
        outcome.result = Described(exporter::ExportAnimation(movie, out, options, {}));
    }
    if (fs::exists(path)) outcome.files.push_back(DigestOf("animation", ReadAll(path)));
    return outcome;
}

std::vector<std::string> HostileMovies() {
    std::vector<std::string> files;
    for (const char* folder :
         {"/fuzz/corpus/fuzz_load_decode", "/fuzz/regressions/fuzz_load_decode"})
        for (const auto& entry : fs::directory_iterator(std::string(ZARVIN_SOURCE_DIR) + folder))
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// `frames` pictures in stretches whose best PNG row filter differs (ramps, where "up"
// wins, and noise, where none wins), not aligned with the filter's periods of 16
// records, with a palette that changes midway, and a picture that fails to decode
// whole (a delta cut short) near the end. Small pictures go to the workers many at a
// time, 640 x 480 ones one by one.
std::string MixedMovie(const test::TempDir& dir, std::uint16_t width, std::uint16_t height,
                       int frames) {
    std::uint32_t seed = 11;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    fw::Movie movie;
    movie.width = width;
    movie.height = height;
    RawPalette palette{};
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7};
    std::vector<std::uint8_t> previous(std::size_t{width} * height, 0), current;
    for (int t = 0; t < frames; ++t) {
        current.assign(previous.size(), 0);
        const bool ramps = (t / 11) % 2 == 0;
        for (std::size_t y = 0; y < height; ++y)
            for (std::size_t x = 0; x < width; ++x)
                current[y * width + x] =
                    ramps ? static_cast<std::uint8_t>(x + y + static_cast<std::size_t>(t))
                          : static_cast<std::uint8_t>(next() >> 29);
        fw::Frame frame;
        if (t == 0 || t == frames / 2) {
            palette[3] = {static_cast<std::uint8_t>(t), 1, 2};
            frame.chunks.push_back(fw::EncodeColor256(palette));
        }
        frame.chunks.push_back(t % 3 == 0 ? fw::EncodeFliCopy(current, width, height)
                                          : fw::EncodeDeltaFlc(previous, current, width, height));
        if (t == frames - 3) frame.chunks.back().data.resize(frame.chunks.back().data.size() / 2);
        movie.frames.push_back(std::move(frame));
        previous.swap(current);
    }
    return dir.Write("mixed-" + std::to_string(width) + ".flc", movie);
}

std::vector<std::string> Movies(const test::TempDir& dir) {
    std::vector<std::string> movies = HostileMovies();
    movies.push_back(MixedMovie(dir, 96, 60, 70));
    movies.push_back(MixedMovie(dir, 640, 480, 40));
    const std::string real = std::string(ZARVIN_SHARED_FLICS) + "/a.fli";
    if (fs::exists(real)) movies.push_back(real);
    return movies;
}

TEST(WorkerCounts, PngPicturesAreTheSameBytesForAnyNumberOfWorkers) {
    test::TempDir dir;
    const fs::path folder = dir.Path() / "out";
    for (const std::string& movie : Movies(dir)) {
        const Outcome one = PngsWith(1, movie, folder);
        for (unsigned workers : kWorkerCounts)
            EXPECT_EQ(PngsWith(workers, movie, folder), one) << workers << " workers: " << movie;
    }
}

// Each PNG file is its picture compressed alone with the filter of its period (the
// first picture's of the period before; a period's first picture, the smaller of
// both), also where a still stretch crosses into a period whose first picture chose
// another filter: ramps (the up filter wins) for records 0 to 15, then one picture of
// flat blocks (no filter wins) for records 16 to 40.
TEST(WorkerCounts, EveryPngIsItsPictureCompressedWithItsPeriodsFilter) {
    test::TempDir dir;
    const std::uint16_t width = 160, height = 100;
    ASSERT_EQ(exporter::PngPipeline::BatchSize(width, height), exporter::PngPipeline::kFilterPeriod)
        << "a batch holds a whole period";
    std::vector<std::vector<std::uint8_t>> pictures;
    fw::Movie movie;
    movie.width = width;
    movie.height = height;
    RawPalette raw{};
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 2), 9};
    for (int t = 0; t < 41; ++t) {
        std::vector<std::uint8_t> picture(std::size_t{width} * height);
        for (std::size_t y = 0; y < height; ++y)
            for (std::size_t x = 0; x < width; ++x)
                picture[y * width + x] = static_cast<std::uint8_t>(
                    t < 16 ? x + 2 * y + static_cast<std::size_t>(t) : (x / 20 + y / 25) * 40);
        fw::Frame frame;
        if (t == 0) frame.chunks.push_back(fw::EncodeColor256(raw));
        frame.chunks.push_back(fw::EncodeFliCopy(picture, width, height));
        movie.frames.push_back(std::move(frame));
        pictures.push_back(std::move(picture));
    }
    pictures.push_back(pictures[0]);  // the ring frame draws record 0's picture again
    movie.frames.push_back(fw::Frame{{fw::EncodeFliCopy(pictures.back(), width, height)}});
    const std::string file = dir.Write("still.flc", movie);

    LogicalPalette logical;
    ColorTable colors{};
    BuildDisplayPalette(raw, 0, Real48::FromTenths(10), logical, colors);
    exporter::PngEncoder encoder;
    const auto encode = [&](std::size_t record, exporter::PngRowFilter filter, Bytes& png) {
        std::vector<std::uint8_t> scanlines((std::size_t{width} + 1) * height);
        std::vector<std::uint8_t> pixels = pictures[record];
        exporter::PngEncoder::CopyScanlines({pixels.data(), width, height, width},
                                            scanlines.data());
        return encoder.EncodeScanlines(scanlines.data(), width, height, colors, filter, png);
    };
    std::vector<exporter::PngRowFilter> decided;  // by period
    std::vector<Bytes> expected;
    for (std::size_t record = 0; record < pictures.size(); ++record) {
        const std::size_t period = record / exporter::PngPipeline::kFilterPeriod;
        Bytes png;
        if (record % exporter::PngPipeline::kFilterPeriod == 0) {
            decided.push_back(encode(record, exporter::PngRowFilter::Smaller, png).value());
        } else {
            (void)encode(record, decided[period == 0 ? 0 : period - 1], png);
        }
        expected.push_back(std::move(png));
    }
    ASSERT_EQ(decided[0], exporter::PngRowFilter::Up);
    ASSERT_EQ(decided[1], exporter::PngRowFilter::None);

    for (unsigned workers : {1u, 2u, 15u}) {
        exporter::ScopedWorkerCount count(workers);
        const fs::path folder = dir.Path() / ("out" + std::to_string(workers));
        ASSERT_TRUE(exporter::ExportPngs(file, folder.string(), {}, {}).Ok());
        for (std::size_t record = 0; record < expected.size(); ++record) {
            const std::vector<char> bytes =
                ReadAll(folder / exporter::PngName(static_cast<std::uint32_t>(record)));
            EXPECT_TRUE(Bytes(bytes.begin(), bytes.end()) == expected[record])
                << workers << " workers, record " << record;
        }
    }
}

TEST(WorkerCounts, AnimationsAreTheSameBytesForAnyNumberOfWorkers) {
    test::TempDir dir;
    const fs::path path = dir.Path() / "out";
    const std::vector<std::string> movies = Movies(dir);
    for (exporter::AnimationFormat format :
         {exporter::AnimationFormat::Gif, exporter::AnimationFormat::Apng}) {
        const char* name = format == exporter::AnimationFormat::Gif ? "GIF" : "APNG";
        for (const std::string& movie : movies) {
            const Outcome one = AnimationWith(1, movie, path, format);
            for (unsigned workers : kWorkerCounts) {
                EXPECT_EQ(AnimationWith(workers, movie, path, format), one)
                    << name << ", " << workers << " workers: " << movie;
            }
        }
    }
}

}  // namespace
}  // namespace zarvin
