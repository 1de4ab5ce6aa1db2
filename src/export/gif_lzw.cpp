// SPDX-License-Identifier: MIT
#include "gif_lzw.h"

#include <algorithm>
#include <cstring>

namespace zarvin::exporter {

namespace {

constexpr unsigned kMinCodeSize = 8;  // every colour table written has 256 entries
constexpr std::uint32_t kClearCode = 1u << kMinCodeSize;
constexpr std::uint32_t kEndCode = kClearCode + 1;
constexpr std::uint32_t kFirstFree = kEndCode + 1;
constexpr std::uint32_t kLastCode = 4095;  // never given out: a clear comes first
constexpr std::size_t kBlockBytes = 255;
constexpr std::uint32_t kSeen = 0x100;  // marks an entry of GifLzw::latest_

// The code stream, least significant bit first, into a buffer with room for it.
class BitWriter {
  public:
    explicit BitWriter(std::uint8_t* out) : out_(out) {}
    void Put(std::uint32_t code, unsigned width) {
        bits_ |= std::uint64_t{code} << count_;
        count_ += width;
        if (count_ >= 32) {
            const auto low = static_cast<std::uint32_t>(bits_);
            std::memcpy(out_, &low, 4);  // little-endian, as the stream's bytes
            out_ += 4;
            bits_ >>= 32;
            count_ -= 32;
        }
    }
    // Writes the bits left, the last byte padded with zeros; returns the end.
    std::uint8_t* Finish() {
        for (; count_ > 0; count_ = count_ > 8 ? count_ - 8 : 0) {
            *out_++ = static_cast<std::uint8_t>(bits_);
            bits_ >>= 8;
        }
        return out_;
    }

  private:
    std::uint8_t* out_;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
};

}  // namespace

void GifLzw::Encode(const std::uint8_t* pixels, std::size_t count, std::vector<std::uint8_t>& out) {
    // At most a code per pixel, a clear code per 3837 codes, the first clear code and
    // the end code, 12 bits each; 4 bytes of slack for the writer's stores.
    const std::size_t codes = count + count / (kLastCode - kFirstFree) + 4;
    const std::size_t room = codes * 12 / 8 + 8;
    const std::size_t blocks = (room + kBlockBytes - 1) / kBlockBytes;
    // The code stream is written after room for the blocks' length bytes and moved
    // into its blocks in place, from the front (each block moves towards the front by
    // at most the length bytes before it).
    const std::size_t start = out.size();
    out.resize(start + 1 + blocks + room + 1);
    std::uint8_t* const stream = out.data() + start + 1 + blocks;
    const std::size_t tableSize = std::size_t{1} << kTableBits;
    table_.assign(tableSize, 0);
    keys_.resize(kLastCode + 1);
    latest_.assign(kLastCode + 1, 0);
    std::uint16_t* const table = table_.data();
    std::uint32_t* const keys = keys_.data();
    std::uint32_t* const latest = latest_.data();

    BitWriter writer(stream);
    unsigned width = kMinCodeSize + 1;
    std::uint32_t limit = 1u << width;  // the first code that does not fit in `width`
    std::uint32_t next = kFirstFree;
    // A code is sent; the width grows once the next free code no longer fits.
    const auto send = [&](std::uint32_t code) {
        writer.Put(code, width);
        if (next >= limit) limit = 1u << ++width;
    };
    send(kClearCode);
    if (count > 0) {
        std::uint32_t prefix = pixels[0];
        for (std::size_t i = 1; i < count; ++i) {
            const std::uint32_t pixel = pixels[i];
            // The string last found after this one, when it ends in this pixel: a run
            // or a repeated pattern costs one load a pixel.
            const std::uint32_t seen = latest[prefix];
            if (seen >> 16 == (kSeen | pixel)) {
                prefix = seen & 0xFFFF;
                continue;
            }
            const std::uint32_t key = prefix << 8 | pixel;  // 20 bits
            std::size_t slot = (key * 0x9E3779B1u) >> (32 - kTableBits);
            std::uint32_t code;
            while ((code = table[slot]) != 0 && keys[code] != key)
                slot = (slot + 1) & (tableSize - 1);
            if (code != 0) {
                latest[prefix] = (kSeen | pixel) << 16 | code;
                prefix = code;
                continue;
            }
            send(prefix);
            prefix = pixel;
            if (next >= kLastCode) {
                send(kClearCode);
                width = kMinCodeSize + 1;
                limit = 1u << width;
                next = kFirstFree;
                std::fill(table, table + tableSize, std::uint16_t{0});
                std::fill(latest, latest + kLastCode + 1, 0u);
            } else {
                keys[next] = key;
                latest[key >> 8] = (kSeen | pixel) << 16 | next;
                table[slot] = static_cast<std::uint16_t>(next++);
            }
        }
        send(prefix);
    }
    send(kEndCode);
    const std::size_t size = static_cast<std::size_t>(writer.Finish() - stream);

    // The minimum code size, the stream in blocks of up to 255 bytes, an empty block.
    std::uint8_t* at = out.data() + start;
    *at++ = kMinCodeSize;
    for (std::size_t done = 0; done < size;) {
        const std::size_t block = std::min(kBlockBytes, size - done);
        *at++ = static_cast<std::uint8_t>(block);
        std::memmove(at, stream + done, block);
        at += block;
        done += block;
    }
    *at++ = 0;
    out.resize(static_cast<std::size_t>(at - out.data()));
}

}  // namespace zarvin::exporter
