// SPDX-License-Identifier: MIT
#include "gif_export.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>

#include "gif_lzw.h"
#include "worker_count.h"

namespace zarvin::exporter {

namespace {

// Pixels that stay inside a changed area are written as a free index only when they
// are at least this share (in 1/16) of it: a few scattered ones break the runs of
// the pixels around them more than they save.
constexpr std::size_t kTransparentShare16 = 2;

constexpr std::uint8_t kExtension = 0x21, kGraphicControl = 0xF9, kApplication = 0xFF;
constexpr std::uint8_t kImage = 0x2C, kTrailer = 0x3B;
// A colour table of 256 entries in a screen or image descriptor's flags (size 2^(7+1)).
constexpr std::uint8_t kTableOf256 = 0x80 | 7;
constexpr std::uint8_t kDisposeNot = 1 << 2;  // the frame stays as drawn
constexpr std::uint8_t kHasTransparent = 1;

void PutWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutColors(std::vector<std::uint8_t>& out, const ColorTable& colors) {
    for (const RgbQuad& c : colors) out.insert(out.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue});
}

// For each index, the first index of the same colour: two pixels of one table show
// the same colour when their entries here are equal.
std::array<std::uint8_t, 256> FirstOfColor(const ColorTable& colors) {
    std::array<std::uint8_t, 256> first{};
    std::array<std::uint32_t, 256> packed{};
    for (std::size_t i = 0; i < 256; ++i) packed[i] = PackedColor(colors[i]);
    std::array<std::uint8_t, 256> order{};
    for (std::size_t i = 0; i < 256; ++i) order[i] = static_cast<std::uint8_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&packed](std::uint8_t a, std::uint8_t b) { return packed[a] < packed[b]; });
    for (std::size_t k = 0; k < 256; ++k) {
        const std::uint8_t i = order[k];
        first[i] = k > 0 && packed[order[k - 1]] == packed[i] ? first[order[k - 1]] : i;
    }
    return first;
}

// The pixels of an area that stay as before: replaces each index of `before` (the
// previous picture's area) with 1 where the pixel shows the colour shown there before,
// with 0 elsewhere.
void MarkStaying(const std::vector<std::uint8_t>& pixels, std::vector<std::uint8_t>& before,
                 const ColorTable& colors, const ColorTable& previous) {
    const std::size_t count = pixels.size();
    const std::uint8_t* __restrict now = pixels.data();
    std::uint8_t* then = before.data();
    std::uint8_t* out = then;
    if (SameColors(colors, previous)) {
        const std::array<std::uint8_t, 256> first = FirstOfColor(colors);
        bool distinct = true;
        for (std::size_t i = 0; i < 256; ++i) distinct = distinct && first[i] == i;
        if (distinct) {
            for (std::size_t i = 0; i < count; ++i) out[i] = now[i] == then[i];
        } else {
            for (std::size_t i = 0; i < count; ++i) out[i] = first[now[i]] == first[then[i]];
        }
        return;
    }
    std::array<std::uint32_t, 256> nowColor{}, thenColor{};
    for (std::size_t i = 0; i < 256; ++i) {
        nowColor[i] = PackedColor(colors[i]);
        thenColor[i] = PackedColor(previous[i]);
    }
    for (std::size_t i = 0; i < count; ++i) out[i] = nowColor[now[i]] == thenColor[then[i]];
}

// The index written for the pixels of the area that show what lies beneath (the same
// colour as before), when one is free for that and enough of them stay; -1 otherwise.
// Replaces those pixels with it; `before` is overwritten (MarkStaying).
int ChooseTransparent(std::vector<std::uint8_t>& pixels, std::vector<std::uint8_t>& before,
                      const ColorTable& colors, const ColorTable& previous) {
    MarkStaying(pixels, before, colors, previous);
    const std::vector<std::uint8_t>& stays = before;
    const std::size_t count = pixels.size();
    std::size_t staying = 0;
    for (std::size_t i = 0; i < count; ++i) staying += stays[i];
    if (staying * 16 < kTransparentShare16 * count) return -1;
    // The indices the changed pixels use; a staying pixel marks an entry above 255
    // (without a branch, which the pixels would make unpredictable).
    std::array<std::uint8_t, 512> used{};
    for (std::size_t i = 0; i < count; ++i) used[pixels[i] | std::size_t{stays[i]} << 8] = 1;
    const auto free = std::find(used.begin(), used.begin() + 256, 0);
    if (free == used.begin() + 256) return -1;
    const auto index = static_cast<std::uint8_t>(free - used.begin());
    std::uint8_t* __restrict out = pixels.data();
    const std::uint8_t* __restrict stay = stays.data();
    for (std::size_t i = 0; i < count; ++i) {
        const auto mask = static_cast<std::uint8_t>(0u - stay[i]);  // 0xFF where it stays
        out[i] = static_cast<std::uint8_t>(out[i] ^ ((out[i] ^ index) & mask));
    }
    return index;
}

// A frame as the caller's thread leaves it for a worker.
struct GifFrame final : FrameWindow::Frame {
    Area area;
    bool previous = false;  // the area of the previous picture is held
    bool local = false;     // the frame carries its colour table
    int transparent = -1;   // chosen by the worker unless set (an unchanged frame)
    std::uint16_t delay = 0;
    ColorTable colors{}, previousColors{};
    std::vector<std::uint8_t> pixels, previousPixels;  // the area's rows
};

class GifCompressor final : public FrameWindow::Compressor {
  public:
    bool Compress(FrameWindow::Frame& frame) override {
        auto& gif = static_cast<GifFrame&>(frame);
        if (gif.previous) {
            gif.transparent =
                ChooseTransparent(gif.pixels, gif.previousPixels, gif.colors, gif.previousColors);
        }
        const Area& area = gif.area;
        std::vector<std::uint8_t>& out = gif.bytes;
        // The graphic control extension: disposal, delay, transparent index.
        const bool transparent = gif.transparent >= 0;
        const std::array<std::uint8_t, 8> control = {
            kExtension,
            kGraphicControl,
            4,
            static_cast<std::uint8_t>(kDisposeNot | (transparent ? kHasTransparent : 0)),
            static_cast<std::uint8_t>(gif.delay),
            static_cast<std::uint8_t>(gif.delay >> 8),
            static_cast<std::uint8_t>(transparent ? gif.transparent : 0xFF),
            0};
        out.assign(control.begin(), control.end());
        // The image descriptor, the local table, the compressed indices.
        out.push_back(kImage);
        for (std::uint32_t value : {area.x, area.y, area.width, area.height}) PutWord(out, value);
        out.push_back(gif.local ? kTableOf256 : 0);
        if (gif.local) PutColors(out, gif.colors);
        lzw_.Encode(gif.pixels.data(), gif.pixels.size(), out);
        return true;
    }

  private:
    GifLzw lzw_;
};

}  // namespace

GifEncoder::GifEncoder(OutputStream& out) : out_(out), window_(out, "GIF frames") {}

ExportResult GifEncoder::Begin(const AnimationHeader& header) {
    header_ = header;
    if (!tracker_.Allocate(header.width, header.height))
        return Failure(ExportFailure::NoMemory, "", "a copy of the picture");
    // A frame holds an area and the previous picture's, and the frame's bytes, which
    // take at most 1.5 bytes a pixel; with its worker's tables, 5 bytes a pixel.
    return window_.Start(
        std::size_t{header.width} * header.height * 5, [] { return std::make_unique<GifFrame>(); },
        [] { return std::make_unique<GifCompressor>(); });
}

ExportResult GifEncoder::Frame(const FrameBuffer& picture, const ColorTable& colors) {
    if (index_ == 0) {
        global_ = colors;
        std::vector<std::uint8_t> head{'G', 'I', 'F', '8', '9', 'a'};
        PutWord(head, header_.width);
        PutWord(head, header_.height);
        // A global table of 256 colours of 8 bits, background 0, no aspect ratio.
        head.insert(head.end(), {kTableOf256 | 7 << 4, 0, 0});
        PutColors(head, colors);
        if (header_.plays != 1) {
            // The NETSCAPE2.0 block counts the repeats after the first play; 0 is forever.
            const std::uint32_t repeats = header_.plays == 0 ? 0 : header_.plays - 1;
            head.insert(head.end(), {kExtension, kApplication, 11});
            head.insert(head.end(), {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'});
            head.insert(head.end(), {3, 1, static_cast<std::uint8_t>(repeats & 0xFF),
                                     static_cast<std::uint8_t>(repeats >> 8), 0});
        }
        if (ExportResult result = out_.Append(head.data(), head.size()); !result.Ok())
            return result;
    }

    FrameWindow::Frame* taken = nullptr;
    if (ExportResult result = window_.Take(taken); !result.Ok()) return result;
    auto& frame = static_cast<GifFrame&>(*taken);
    frame.area = tracker_.Changes(picture, colors);
    frame.previous = tracker_.Remembered();
    frame.transparent = -1;
    frame.local = !SameColors(colors, global_);
    frame.delay = GifFrameDelay(header_.delay, index_);
    frame.colors = colors;
    frame.previousColors = tracker_.PreviousColors();
    if (frame.area.Empty()) {
        // Nothing changed: one pixel that shows what lies beneath keeps the frame.
        frame.area = Area{0, 0, 1, 1};
        frame.previous = false;
        frame.transparent = 0;
    }
    const Area& area = frame.area;
    try {
        frame.pixels.resize(std::size_t{area.width} * area.height);
        frame.previousPixels.resize(frame.previous ? frame.pixels.size() : 0);
    } catch (const std::bad_alloc&) {
        return Failure(ExportFailure::NoMemory, "", "a GIF frame's pixels");
    }
    if (frame.transparent == 0) {
        frame.pixels[0] = 0;
    } else {
        for (std::size_t y = 0; y < area.height; ++y) {
            std::memcpy(frame.pixels.data() + y * area.width, picture.Row(area.y + y) + area.x,
                        area.width);
            if (frame.previous) {
                std::memcpy(frame.previousPixels.data() + y * area.width,
                            tracker_.PreviousRow(area.y + y) + area.x, area.width);
            }
        }
    }
    tracker_.Remember(picture, colors);
    window_.HandOver(&frame);
    ++index_;
    return {};
}

ExportResult GifEncoder::Finish() {
    if (ExportResult result = window_.Flush(); !result.Ok()) return result;
    const std::uint8_t trailer = kTrailer;
    return out_.Append(&trailer, 1);
}

}  // namespace zarvin::exporter
