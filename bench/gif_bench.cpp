// SPDX-License-Identifier: MIT
// The LZW compression of GIF frames: the exporter's (GifLzw) against giflib's
// (EGifPutLine into memory), which write the same bytes, on 32 pictures of the
// animated scene (640 x 480) and on 32 pictures of busy noise (an index of 0 to 15 per
// pixel, a few of them repeated, as in a dithered picture). `s_per_pixel` is the CPU
// time per pixel, `gif_bytes` the mean size of a picture's image data.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdint>
#include <vector>

#include "gif_lzw.h"
#include "inputs.h"

namespace {

using zarvin::bench::Picture;
constexpr std::uint16_t kWidth = 640, kHeight = 480;

const std::vector<Picture>& PicturesFor(benchmark::State& state) {
    static const std::vector<Picture> scene = [] {
        std::vector<Picture> pictures;
        for (unsigned t = 0; t < 32; ++t)
            pictures.push_back(zarvin::bench::ScenePicture(kWidth, kHeight, t));
        return pictures;
    }();
    static const std::vector<Picture> noise = [] {
        std::vector<Picture> pictures;
        std::uint32_t seed = 5;
        for (unsigned t = 0; t < 32; ++t) {
            Picture picture(std::size_t{kWidth} * kHeight);
            for (std::size_t i = 0; i < picture.size(); ++i) {
                seed = seed * 1664525u + 1013904223u;
                picture[i] = (seed >> 8) % 3 == 0 && i > 0 ? picture[i - 1]
                                                           : static_cast<std::uint8_t>(seed >> 28);
            }
            pictures.push_back(std::move(picture));
        }
        return pictures;
    }();
    return state.range(0) == 0 ? scene : noise;
}

void SetPerPixel(benchmark::State& state, const std::vector<Picture>& pictures, std::size_t bytes) {
    const double pixels = static_cast<double>(pictures.size()) * kWidth * kHeight;
    state.counters["s_per_pixel"] = benchmark::Counter(
        pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["gif_bytes"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(pictures.size()),
                           benchmark::Counter::kAvgIterations);
}

// range(0): 0 the scene, 1 noise.
void BM_GifLzw(benchmark::State& state) {
    const std::vector<Picture>& pictures = PicturesFor(state);
    zarvin::exporter::GifLzw lzw;
    std::vector<std::uint8_t> out;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const Picture& picture : pictures) {
            out.clear();
            lzw.Encode(picture.data(), picture.size(), out);
            bytes += out.size();
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetPerPixel(state, pictures, bytes);
}
BENCHMARK(BM_GifLzw)->Arg(0)->Arg(1);

int Discard(GifFileType* gif, const GifByteType*, int count) {
    *static_cast<std::size_t*>(gif->UserData) += static_cast<std::size_t>(count);
    return count;
}

void BM_GifLzwGiflib(benchmark::State& state) {
    const std::vector<Picture>& pictures = PicturesFor(state);
    std::size_t bytes = 0;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, Discard, &error);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    if (gif == nullptr || map == nullptr ||
        EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map) != GIF_OK) {
        state.SkipWithError("giflib failed");
        return;
    }
    bytes = 0;
    for (auto _ : state) {
        for (const Picture& picture : pictures) {
            std::vector<GifByteType> line(picture.begin(), picture.end());
            if (EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr) != GIF_OK ||
                EGifPutLine(gif, line.data(), static_cast<int>(line.size())) != GIF_OK) {
                state.SkipWithError("giflib failed");
                break;
            }
        }
    }
    SetPerPixel(state, pictures, bytes);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
}
BENCHMARK(BM_GifLzwGiflib)->Arg(0)->Arg(1);

}  // namespace
