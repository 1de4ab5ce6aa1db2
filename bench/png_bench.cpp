// SPDX-License-Identifier: MIT
// PNG encoding of whole pictures: the exporter's encoder at libdeflate's levels with
// each row filter, against zlib compressing the same rows, on the pictures of a.fli
// (drawn, 320 x 200, all 385 records) and of the animated scene (ramps and rings,
// 640 x 480, 32 pictures). Each iteration encodes every picture of the set;
// `s_per_picture` is the CPU time per picture and `png_bytes` the mean size of a picture's file
// (for zlib: its compressed rows plus the 837 bytes of signature, IHDR, PLTE and the IDAT and IEND
// chunks' framing that the exporter's files add).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "display/frame_buffer.h"
#include "display/palette.h"
#include "flic/frame_decoder.h"
#include "flic/movie_store.h"
#include "inputs.h"
#include "png_encoder.h"

namespace {

using zarvin::exporter::PngEncoder;
using zarvin::exporter::PngRowFilter;

struct Pictures {
    std::uint16_t width = 0, height = 0;
    std::vector<zarvin::bench::Picture> pictures;  // packed rows
};

// Every record of a.fli as decoded in order; empty when the movie is absent.
const Pictures& RealMoviePictures() {
    static const Pictures pictures = [] {
        Pictures result;
        const std::string path = (zarvin::bench::SharedFlics() / "a.fli").string();
        auto store = std::make_unique<zarvin::MovieStore>();
        zarvin::MovieFile file;
        if (zarvin::OpenMovieFile(path, store->header, file) != zarvin::OpenResult::Opened ||
            !zarvin::ReadMovie(*store, file).Ok()) {
            return result;
        }
        result.width = store->header.width;
        result.height = store->header.height;
        zarvin::OwnedFrameBuffer frame;
        frame.Allocate(result.width, result.height);
        zarvin::RawPalette palette{};
        zarvin::NoDecodeHooks hooks;
        const zarvin::FrameBuffer& view = frame.View();
        for (std::uint32_t i = 0; i <= store->header.frames; ++i) {
            zarvin::DecodeFrame(store->frameTable[static_cast<std::uint16_t>(i)], view, palette,
                                hooks);
            zarvin::bench::Picture picture(std::size_t{view.width} * view.height);
            for (std::size_t y = 0; y < view.height; ++y)
                std::copy_n(view.Row(y), view.width, picture.data() + y * view.width);
            result.pictures.push_back(std::move(picture));
        }
        zarvin::FreeMovie(*store);
        return result;
    }();
    return pictures;
}

const Pictures& ScenePictures() {
    static const Pictures pictures = [] {
        Pictures result;
        result.width = 640;
        result.height = 480;
        for (unsigned t = 0; t < 32; ++t)
            result.pictures.push_back(zarvin::bench::ScenePicture(640, 480, t));
        return result;
    }();
    return pictures;
}

const Pictures* PicturesFor(benchmark::State& state) {
    const Pictures& pictures = state.range(0) == 0 ? RealMoviePictures() : ScenePictures();
    if (pictures.pictures.empty()) {
        state.SkipWithError("cannot load a.fli (set ZARVIN_SHARED_FLICS)");
        return nullptr;
    }
    return &pictures;
}

void SetPerPicture(benchmark::State& state, const Pictures& pictures, std::size_t bytes) {
    const auto count = static_cast<double>(pictures.pictures.size());
    state.counters["s_per_picture"] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["png_bytes"] =
        benchmark::Counter(static_cast<double>(bytes) / count, benchmark::Counter::kAvgIterations);
}

zarvin::FrameBuffer View(const Pictures& pictures, std::size_t i) {
    return {const_cast<std::uint8_t*>(pictures.pictures[i].data()), pictures.width, pictures.height,
            pictures.width};
}

// range(0): 0 a.fli, 1 the scene; range(1): the filter (0 none, 1 up, 2 the smaller of
// both); range(2): libdeflate's level (0: the encoder's own choice by picture size).
void BM_EncodePng(benchmark::State& state) {
    const Pictures* pictures = PicturesFor(state);
    if (pictures == nullptr) return;
    const auto filter = static_cast<PngRowFilter>(state.range(1));
    PngEncoder encoder(static_cast<int>(state.range(2)));
    const zarvin::ColorTable colors{};
    std::vector<std::uint8_t> png;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < pictures->pictures.size(); ++i) {
            if (!encoder.Encode(View(*pictures, i), colors, png, filter)) {
                state.SkipWithError("the encoder failed");
                return;
            }
            bytes += png.size();
        }
    }
    SetPerPicture(state, *pictures, bytes);
}
BENCHMARK(BM_EncodePng)
    ->ArgNames({"movie", "filter", "level"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 4, 6, 7, 9}})
    ->ArgsProduct({{0, 1}, {2}, {0}})
    ->Unit(benchmark::kMillisecond);

constexpr std::size_t kPngFraming = 8 + 25 + 12 + 768 + 12 + 12;

// zlib (deflate with a z_stream reused from picture to picture) on the same scanlines,
// unfiltered or with the up filter; range(2) is zlib's level.
void BM_DeflateZlib(benchmark::State& state) {
    const Pictures* pictures = PicturesFor(state);
    if (pictures == nullptr) return;
    const bool up = state.range(1) == 1;
    z_stream stream{};
    if (deflateInit(&stream, static_cast<int>(state.range(2))) != Z_OK) {
        state.SkipWithError("deflateInit failed");
        return;
    }
    const std::size_t rowBytes = std::size_t{1} + pictures->width;
    std::vector<std::uint8_t> rows(rowBytes * pictures->height);
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(rows.size())));
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const zarvin::bench::Picture& picture : pictures->pictures) {
            for (std::size_t y = 0; y < pictures->height; ++y) {
                rows[y * rowBytes] = up ? 2 : 0;
                for (std::size_t x = 0; x < pictures->width; ++x) {
                    const std::uint8_t above =
                        up && y > 0 ? picture[(y - 1) * pictures->width + x] : 0;
                    rows[y * rowBytes + 1 + x] =
                        static_cast<std::uint8_t>(picture[y * pictures->width + x] - above);
                }
            }
            deflateReset(&stream);
            stream.next_in = rows.data();
            stream.avail_in = static_cast<uInt>(rows.size());
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
                state.SkipWithError("deflate failed");
                deflateEnd(&stream);
                return;
            }
            bytes += stream.total_out + kPngFraming;
        }
    }
    deflateEnd(&stream);
    SetPerPicture(state, *pictures, bytes);
}
BENCHMARK(BM_DeflateZlib)
    ->ArgNames({"movie", "filter", "level"})
    ->ArgsProduct({{0, 1}, {0, 1}, {6}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
