// SPDX-License-Identifier: MIT
#include "apng_export.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>

#include "png_chunks.h"
#include "png_encoder.h"

namespace zarvin::exporter {

namespace {

std::uint8_t Paeth(int left, int above, int aboveLeft) {
    const int estimate = left + above - aboveLeft;
    const int toLeft = std::abs(estimate - left), toAbove = std::abs(estimate - above),
              toAboveLeft = std::abs(estimate - aboveLeft);
    if (toLeft <= toAbove && toLeft <= toAboveLeft) return static_cast<std::uint8_t>(left);
    return static_cast<std::uint8_t>(toAbove <= toAboveLeft ? above : aboveLeft);
}

// Filters one row of RGB samples (`count` bytes, 3 to a pixel) with each of the five
// PNG filters and keeps the one whose bytes, read as signed, sum the least in
// magnitude: the usual choice for true-colour rows. `out` receives the filter type,
// then the filtered row; `above` is the unfiltered row above (zeros for the first).
void FilterRgbRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t count,
                  std::uint8_t* out, std::vector<std::uint8_t>& trial) {
    constexpr std::size_t kPixel = 3;
    trial.resize(count);
    std::uint8_t* value = trial.data();
    std::uint64_t best = ~std::uint64_t{0};
    const auto keep = [&](std::uint8_t type) {
        std::uint64_t sum = 0;
        for (std::size_t x = 0; x < count; ++x) sum += value[x] < 128 ? value[x] : 256u - value[x];
        if (sum >= best) return;
        best = sum;
        out[0] = type;
        std::memcpy(out + 1, value, count);
    };
    const std::size_t head = std::min(kPixel, count);
    std::memcpy(value, row, count);
    keep(0);
    std::memcpy(value, row, head);
    for (std::size_t x = kPixel; x < count; ++x)
        value[x] = static_cast<std::uint8_t>(row[x] - row[x - kPixel]);
    keep(1);
    for (std::size_t x = 0; x < count; ++x) value[x] = static_cast<std::uint8_t>(row[x] - above[x]);
    keep(2);
    for (std::size_t x = 0; x < head; ++x)
        value[x] = static_cast<std::uint8_t>(row[x] - above[x] / 2);
    for (std::size_t x = kPixel; x < count; ++x)
        value[x] = static_cast<std::uint8_t>(row[x] - (row[x - kPixel] + above[x]) / 2);
    keep(3);
    for (std::size_t x = 0; x < head; ++x) value[x] = static_cast<std::uint8_t>(row[x] - above[x]);
    for (std::size_t x = kPixel; x < count; ++x)
        value[x] =
            static_cast<std::uint8_t>(row[x] - Paeth(row[x - kPixel], above[x], above[x - kPixel]));
    keep(4);
}

// A frame as the caller's thread leaves it for a worker.
struct ApngFrame final : FrameWindow::Frame {
    std::uint32_t index = 0;
    Area area;
    std::uint8_t control[26] = {};   // the fcTL chunk's data
    std::uint32_t dataSequence = 0;  // the fdAT chunk's sequence number
    ColorTable colors{};
    std::vector<std::uint8_t> pixels;  // the area's rows of indices
};

class ApngCompressor final : public FrameWindow::Compressor {
  public:
    ApngCompressor(bool rgb, int level)
        : rgb_(rgb), compressor_(libdeflate_alloc_compressor(level)) {}
    ~ApngCompressor() override { libdeflate_free_compressor(compressor_); }
    ApngCompressor(const ApngCompressor&) = delete;
    ApngCompressor& operator=(const ApngCompressor&) = delete;

    bool Compress(FrameWindow::Frame& frame) override;

  private:
    bool rgb_;
    libdeflate_compressor* compressor_;
    std::vector<std::uint8_t> rows_;  // the area's rows, each after its filter byte
    std::vector<std::uint8_t> filtered_, zeros_, trial_, spare_;  // RGB rows filtered
    std::vector<std::uint8_t> packed_;  // an fdAT's sequence number, then deflated rows
};

bool ApngCompressor::Compress(FrameWindow::Frame& frame) {
    if (compressor_ == nullptr) return false;
    auto& apng = static_cast<ApngFrame&>(frame);
    const Area& area = apng.area;
    // Each row: filter type 0, then indices, or red, green and blue bytes.
    const std::size_t sample = rgb_ ? 3 : 1;
    const std::size_t rowBytes = 1 + area.width * sample;
    rows_.resize(rowBytes * area.height);
    for (std::size_t y = 0; y < area.height; ++y) {
        std::uint8_t* out = rows_.data() + y * rowBytes;
        const std::uint8_t* in = apng.pixels.data() + y * area.width;
        *out++ = 0;
        if (!rgb_) {
            std::memcpy(out, in, area.width);
            continue;
        }
        for (std::size_t x = 0; x < area.width; ++x, out += 3) {
            const RgbQuad& color = apng.colors[in[x]];
            out[0] = color.rgbRed;
            out[1] = color.rgbGreen;
            out[2] = color.rgbBlue;
        }
    }

    // fdAT data begins with its sequence number; IDAT's has none.
    const std::size_t head = apng.index == 0 ? 0 : 4;
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, rows_.size());
    packed_.resize(head + bound);
    std::size_t packedSize = libdeflate_zlib_compress(compressor_, rows_.data(), rows_.size(),
                                                      packed_.data() + head, bound);
    if (packedSize == 0) return false;
    if (rgb_) {
        // True-colour rows through the PNG filters (0 to 4, chosen row by row): smaller
        // for pictures of gradients and noise, larger for flat drawn ones; the smaller
        // of the two is kept.
        filtered_.resize(rows_.size());
        zeros_.assign(rowBytes, 0);
        for (std::size_t y = 0; y < area.height; ++y) {
            const std::uint8_t* row = rows_.data() + y * rowBytes + 1;
            const std::uint8_t* above = y == 0 ? zeros_.data() : row - rowBytes;
            FilterRgbRow(row, above, rowBytes - 1, filtered_.data() + y * rowBytes, trial_);
        }
        spare_.resize(head + bound);
        const std::size_t filteredSize = libdeflate_zlib_compress(
            compressor_, filtered_.data(), filtered_.size(), spare_.data() + head, bound);
        if (filteredSize != 0 && filteredSize < packedSize) {
            packed_.swap(spare_);
            packedSize = filteredSize;
        }
    }
    apng.bytes.clear();
    AppendPngChunk(apng.bytes, "fcTL", apng.control, sizeof apng.control);
    const std::size_t size = head + packedSize;
    if (apng.index == 0) {
        AppendPngChunk(apng.bytes, "IDAT", packed_.data(), size);
    } else {
        PutBigEndian32(packed_.data(), apng.dataSequence);
        AppendPngChunk(apng.bytes, "fdAT", packed_.data(), size);
    }
    return true;
}

}  // namespace

ApngDelay ToApngDelay(FrameDelay delay) {
    std::uint64_t numerator = delay.numerator, denominator = delay.denominator;
    const std::uint64_t divisor = std::gcd(numerator, denominator);
    if (divisor != 0) {
        numerator /= divisor;
        denominator /= divisor;
    }
    if (numerator > 65535 || denominator > 65535) {
        // Longer than 65535 / denominator seconds: a coarser denominator, rounded.
        const std::uint64_t coarser = std::max<std::uint64_t>(
            1, std::min<std::uint64_t>(denominator, 65535 * denominator / numerator));
        numerator = std::min<std::uint64_t>(65535, (numerator * coarser * 2 / denominator + 1) / 2);
        denominator = coarser;
    }
    return ApngDelay{static_cast<std::uint16_t>(numerator),
                     static_cast<std::uint16_t>(denominator)};
}

ApngEncoder::ApngEncoder(OutputStream& out) : out_(out), window_(out, "APNG frames") {}

ExportResult ApngEncoder::Begin(const AnimationHeader& header) {
    header_ = header;
    rgb_ = header.paletteChanges;
    delay_ = ToApngDelay(header.delay);
    if (!tracker_.Allocate(header.width, header.height))
        return Failure(ExportFailure::NoMemory, "", "a copy of the picture");

    head_.assign(std::begin(kPngSignature), std::end(kPngSignature));
    std::uint8_t ihdr[13] = {};
    PutBigEndian32(ihdr, header.width);
    PutBigEndian32(ihdr + 4, header.height);
    ihdr[8] = 8;             // bits per sample or index
    ihdr[9] = rgb_ ? 2 : 3;  // colour type: RGB, or indexed
    AppendPngChunk(head_, "IHDR", ihdr, sizeof ihdr);
    std::uint8_t actl[8];
    PutBigEndian32(actl, header.frames);
    PutBigEndian32(actl + 4, header.plays);
    AppendPngChunk(head_, "acTL", actl, sizeof actl);

    // A frame holds the area's indices; its worker the rows (three bytes a pixel for
    // RGB), filtered and deflated twice over: 12 bytes a pixel at most.
    const int level = PngEncoder::LevelFor(header.width, header.height);
    const bool rgb = rgb_;
    return window_.Start(
        std::size_t{header.width} * header.height * (rgb ? 12 : 4),
        [] { return std::make_unique<ApngFrame>(); },
        [rgb, level] { return std::make_unique<ApngCompressor>(rgb, level); });
}

ExportResult ApngEncoder::Frame(const FrameBuffer& picture, const ColorTable& colors) {
    if (index_ == 0) {
        if (!rgb_) {
            std::uint8_t palette[256 * 3];
            for (std::size_t i = 0; i < 256; ++i) {
                palette[i * 3] = colors[i].rgbRed;
                palette[i * 3 + 1] = colors[i].rgbGreen;
                palette[i * 3 + 2] = colors[i].rgbBlue;
            }
            AppendPngChunk(head_, "PLTE", palette, sizeof palette);
        }
        ExportResult written = out_.Append(head_.data(), head_.size());
        head_.clear();
        if (!written.Ok()) return written;
    }

    FrameWindow::Frame* taken = nullptr;
    if (ExportResult result = window_.Take(taken); !result.Ok()) return result;
    auto& frame = static_cast<ApngFrame&>(*taken);
    frame.index = index_;
    frame.area = tracker_.Changes(picture, colors);
    // Nothing changed: one pixel copied over itself keeps the frame.
    if (frame.area.Empty()) frame.area = Area{0, 0, 1, 1};
    const Area& area = frame.area;

    std::uint8_t* fctl = frame.control;
    PutBigEndian32(fctl, sequence_++);
    PutBigEndian32(fctl + 4, area.width);
    PutBigEndian32(fctl + 8, area.height);
    PutBigEndian32(fctl + 12, area.x);
    PutBigEndian32(fctl + 16, area.y);
    fctl[20] = static_cast<std::uint8_t>(delay_.numerator >> 8);
    fctl[21] = static_cast<std::uint8_t>(delay_.numerator);
    fctl[22] = static_cast<std::uint8_t>(delay_.denominator >> 8);
    fctl[23] = static_cast<std::uint8_t>(delay_.denominator);
    fctl[24] = 0;  // dispose: none, the frame stays as drawn
    fctl[25] = 0;  // blend: source, the area's pixels replace what was there
    if (index_ != 0) frame.dataSequence = sequence_++;
    frame.colors = colors;
    try {
        frame.pixels.resize(std::size_t{area.width} * area.height);
    } catch (const std::bad_alloc&) {
        return Failure(ExportFailure::NoMemory, "", "an APNG frame's pixels");
    }
    for (std::size_t y = 0; y < area.height; ++y) {
        std::memcpy(frame.pixels.data() + y * area.width, picture.Row(area.y + y) + area.x,
                    area.width);
    }
    tracker_.Remember(picture, colors);
    window_.HandOver(&frame);
    ++index_;
    return {};
}

ExportResult ApngEncoder::Finish() {
    if (ExportResult result = window_.Flush(); !result.Ok()) return result;
    std::vector<std::uint8_t> end;
    AppendPngChunk(end, "IEND", nullptr, 0);
    return out_.Append(end.data(), end.size());
}

}  // namespace zarvin::exporter
