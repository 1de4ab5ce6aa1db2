#include "apng_export.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "png_chunks.h"
#include "png_encoder.h"

namespace zarvin::exporter {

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

ApngEncoder::ApngEncoder(OutputStream& out) : out_(out) {}

ApngEncoder::~ApngEncoder() {
    libdeflate_free_compressor(compressor_);
}

ExportResult ApngEncoder::DeflateFailure() const {
    ExportResult result;
    result.failure = ExportFailure::Output;
    result.path = out_.Name();
    result.detail = "the PNG encoder (libdeflate) failed";
    return result;
}

ExportResult ApngEncoder::Flush() {
    ExportResult result = out_.Append(bytes_.data(), bytes_.size());
    bytes_.clear();
    return result;
}

ExportResult ApngEncoder::Begin(const AnimationHeader& header) {
    header_ = header;
    rgb_ = header.paletteChanges;
    delay_ = ToApngDelay(header.delay);
    if (!tracker_.Allocate(header.width, header.height)) {
        ExportResult result;
        result.failure = ExportFailure::NoMemory;
        result.detail = "a copy of the picture";
        return result;
    }
    compressor_ = libdeflate_alloc_compressor(PngEncoder::LevelFor(header.width, header.height));
    if (compressor_ == nullptr) return DeflateFailure();

    bytes_.assign(std::begin(kPngSignature), std::end(kPngSignature));
    std::uint8_t ihdr[13] = {};
    PutBigEndian32(ihdr, header.width);
    PutBigEndian32(ihdr + 4, header.height);
    ihdr[8] = 8;             // bits per sample or index
    ihdr[9] = rgb_ ? 2 : 3;  // colour type: RGB, or indexed
    AppendPngChunk(bytes_, "IHDR", ihdr, sizeof ihdr);
    std::uint8_t actl[8];
    PutBigEndian32(actl, header.frames);
    PutBigEndian32(actl + 4, header.plays);
    AppendPngChunk(bytes_, "acTL", actl, sizeof actl);
    return {};
}

ExportResult ApngEncoder::Frame(const FrameBuffer& picture, const ColorTable& colors) {
    if (index_ == 0 && !rgb_) {
        std::uint8_t palette[256 * 3];
        for (std::size_t i = 0; i < 256; ++i) {
            palette[i * 3] = colors[i].rgbRed;
            palette[i * 3 + 1] = colors[i].rgbGreen;
            palette[i * 3 + 2] = colors[i].rgbBlue;
        }
        AppendPngChunk(bytes_, "PLTE", palette, sizeof palette);
    }
    Area area = tracker_.Changes(picture, colors);
    // Nothing changed: one pixel copied over itself keeps the frame.
    if (area.Empty()) area = Area{0, 0, 1, 1};

    std::uint8_t fctl[26] = {};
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
    AppendPngChunk(bytes_, "fcTL", fctl, sizeof fctl);

    // Each row: filter type 0, then indices, or red, green and blue bytes.
    const std::size_t sample = rgb_ ? 3 : 1;
    const std::size_t rowBytes = 1 + area.width * sample;
    rows_.resize(rowBytes * area.height);
    for (std::size_t y = 0; y < area.height; ++y) {
        std::uint8_t* out = rows_.data() + y * rowBytes;
        const std::uint8_t* in = picture.Row(area.y + y) + area.x;
        *out++ = 0;
        if (!rgb_) {
            std::memcpy(out, in, area.width);
            continue;
        }
        for (std::size_t x = 0; x < area.width; ++x, out += 3) {
            const RgbQuad& color = colors[in[x]];
            out[0] = color.rgbRed;
            out[1] = color.rgbGreen;
            out[2] = color.rgbBlue;
        }
    }

    // fdAT data begins with its sequence number; IDAT's has none.
    const std::size_t head = index_ == 0 ? 0 : 4;
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, rows_.size());
    packed_.resize(head + bound);
    const std::size_t packedSize = libdeflate_zlib_compress(compressor_, rows_.data(), rows_.size(),
                                                            packed_.data() + head, bound);
    if (packedSize == 0) return DeflateFailure();
    const std::size_t size = head + packedSize;
    if (index_ == 0) {
        AppendPngChunk(bytes_, "IDAT", packed_.data(), size);
    } else {
        PutBigEndian32(packed_.data(), sequence_++);
        AppendPngChunk(bytes_, "fdAT", packed_.data(), size);
    }
    tracker_.Remember(picture, colors);
    ++index_;
    return Flush();
}

ExportResult ApngEncoder::Finish() {
    AppendPngChunk(bytes_, "IEND", nullptr, 0);
    return Flush();
}

}  // namespace zarvin::exporter
