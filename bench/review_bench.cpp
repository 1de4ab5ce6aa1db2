// SPDX-License-Identifier: MIT
// Stepping back in a paused playback from memory: making the picture after record R
// again, in a movie of 3200 frames of 640 x 480, from record 0 and from the nearest
// key picture. A step back must take well under 50 ms for any record.
//
// The movie: the file $ZARVIN_REVIEW_MOVIE when set (made with
//   zarvin-make-long-movie flc long.flc 3200 640 480
// a busy scene of about 8000 DELTA_FLC packets a frame), otherwise one made here of
// the decoding benchmark's scene (lighter: a panel of moving rings and eight blocks).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "encoders.h"
#include "flic/key_pictures.h"
#include "flic/movie_store.h"
#include "flic_writer.h"
#include "inputs.h"

namespace {

namespace fw = zarvin::flicwriter;
using zarvin::bench::ScenePalette;
using zarvin::bench::ScenePicture;

constexpr std::uint16_t kWidth = 640;
constexpr std::uint16_t kHeight = 480;
constexpr std::uint16_t kFrames = 3200;

// A movie of the decoding benchmark's scene, written to `path`.
void WriteSceneMovie(const std::string& path) {
    fw::Movie movie;
    movie.width = kWidth;
    movie.height = kHeight;
    const zarvin::bench::Picture first = ScenePicture(kWidth, kHeight, 0);
    zarvin::bench::Picture previous = first;
    movie.frames.push_back(
        fw::Frame{{fw::EncodeColor256(ScenePalette()), fw::EncodeByteRun(first, kWidth, kHeight)},
                  zarvin::kFrameMagic,
                  std::nullopt});
    for (unsigned t = 1; t <= kFrames; ++t) {
        // The ring frame turns the last picture back into the first.
        zarvin::bench::Picture current = t == kFrames ? first : ScenePicture(kWidth, kHeight, t);
        movie.frames.push_back(fw::Frame{{fw::EncodeDeltaFlc(previous, current, kWidth, kHeight)},
                                         zarvin::kFrameMagic,
                                         std::nullopt});
        previous = std::move(current);
    }
    fw::WriteFile(movie, path);
}

// The movie, loaded once into a store.
const zarvin::MovieStore& LongMovie() {
    static const std::unique_ptr<zarvin::MovieStore> store = [] {
        std::string path;
        bool made = false;
        if (const char* given = std::getenv("ZARVIN_REVIEW_MOVIE")) {
            path = given;
        } else {
            path = (std::filesystem::temp_directory_path() /
                    ("zarvin-review-bench-" + std::to_string(getpid()) + ".flc"))
                       .string();
            WriteSceneMovie(path);
            made = true;
        }
        auto loaded = std::make_unique<zarvin::MovieStore>();
        zarvin::MovieFile file;
        const bool ok = zarvin::OpenMovie(path, *loaded, file) == zarvin::OpenResult::Opened &&
                        zarvin::ReadMovie(*loaded, file).Ok();
        if (made) std::filesystem::remove(path);
        if (!ok || loaded->header.frames == 0) {
            std::fprintf(stderr, "review_bench: %s could not be loaded\n", path.c_str());
            std::exit(EXIT_FAILURE);
        }
        std::fprintf(stderr, "review_bench: %s, %u frames of %u x %u\n",
                     made ? "the scene movie" : path.c_str(), loaded->header.frames,
                     loaded->header.width, loaded->header.height);
        return loaded;
    }();
    return *store;
}

struct Review {
    zarvin::OwnedFrameBuffer frame;
    zarvin::RawPalette palette{};
    zarvin::KeyPictures keys;
    zarvin::NoDecodeHooks hooks;
    zarvin::RecordCursor cursor{LongMovie()};

    Review() {
        const zarvin::FlicHeader& header = LongMovie().header;
        frame.Allocate(header.width, header.height);
        keys.Reset(Records(), frame.View());
    }
    static std::uint32_t Records() { return LongMovie().PlayedRecords(); }
    static std::uint32_t LastFrame() { return LongMovie().header.frames - 1u; }
    void Rebuild(std::uint32_t target) {
        if (!zarvin::RebuildPicture(cursor, target, keys, frame.View(), palette, hooks).Ok()) {
            std::fprintf(stderr, "review_bench: a movie in memory failed to step back\n");
            std::exit(EXIT_FAILURE);
        }
    }
};

// Without key pictures: every step back decodes records 0 .. R (R: record 0, the
// middle frame, the last frame).
void BM_StepBackFromRecordZero(benchmark::State& state) {
    Review review;
    const std::uint32_t target = std::min<std::uint32_t>(
        Review::LastFrame(), static_cast<std::uint32_t>(state.range(0) * Review::LastFrame() / 2));
    for (auto _ : state) {
        state.PauseTiming();
        review.keys.Reset(Review::Records(), review.frame.View());
        state.ResumeTiming();
        review.Rebuild(target);
        benchmark::DoNotOptimize(review.frame.View().pixels[0]);
    }
    state.counters["records_decoded"] = target + 1;
}
BENCHMARK(BM_StepBackFromRecordZero)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// With the key pictures a playback leaves behind (it went once through the movie):
// the worst records are those just before a key picture.
void BM_StepBackWithKeyPictures(benchmark::State& state) {
    Review review;
    review.Rebuild(Review::Records() - 1);  // the first pass of the playback keeps them
    const std::uint32_t spacing = review.keys.Spacing();
    const std::uint32_t target =
        state.range(0) == 0 ? spacing - 1 : (Review::LastFrame() / spacing) * spacing - 1;
    for (auto _ : state) {
        review.Rebuild(target);
        benchmark::DoNotOptimize(review.frame.View().pixels[0]);
    }
    state.counters["record"] = target;
    state.counters["records_decoded"] = spacing - 1;
    state.counters["key_MiB"] = static_cast<double>(review.keys.HeldBytes()) / (1 << 20);
}
BENCHMARK(BM_StepBackWithKeyPictures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
