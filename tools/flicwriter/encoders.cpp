// SPDX-License-Identifier: MIT
#include "encoders.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "flic/flic_layout.h"

namespace zarvin::flicwriter {

namespace {

Chunk Finish(std::uint16_t type, Bytes data) {
    if (data.size() % 2 != 0) data.push_back(0);
    return Chunk{type, std::move(data), std::nullopt};
}

bool SameColour(const RgbTriple& a, const RgbTriple& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

Chunk EncodeColor(std::uint16_t type, const RawPalette& palette, const RawPalette* previous,
                  int shift) {
    // Packets of (skip, count) followed by count colours; a count of 0 means 256.
    Bytes body;
    std::uint16_t packets = 0;
    std::size_t index = 0;
    std::size_t last = 0;  // the colour index after the previous packet
    while (index < palette.size()) {
        if (previous != nullptr && SameColour(palette[index], (*previous)[index])) {
            ++index;
            continue;
        }
        std::size_t end = index + 1;
        if (previous == nullptr) {
            end = palette.size();
        } else {
            while (end < palette.size() && !SameColour(palette[end], (*previous)[end])) ++end;
        }
        PutU8(body, static_cast<std::uint8_t>(index - last));
        PutU8(body, static_cast<std::uint8_t>(end - index));  // 256 wraps to 0
        for (std::size_t i = index; i < end; ++i) {
            PutU8(body, static_cast<std::uint8_t>(palette[i].red >> shift));
            PutU8(body, static_cast<std::uint8_t>(palette[i].green >> shift));
            PutU8(body, static_cast<std::uint8_t>(palette[i].blue >> shift));
        }
        ++packets;
        index = last = end;
    }
    Bytes data;
    PutU16(data, packets);
    data.insert(data.end(), body.begin(), body.end());
    return Finish(type, std::move(data));
}

// Length of the run of equal values starting at `from`, at most `limit`.
template <typename Get>
std::size_t RunLength(Get get, std::size_t from, std::size_t end, std::size_t limit) {
    std::size_t n = 1;
    while (from + n < end && n < limit && get(from + n) == get(from)) ++n;
    return n;
}

// Splits [from, end) into run and literal packets. `emitRun(start, count)` and
// `emitLiteral(start, count)` receive element positions; runs of `minRun` or more equal
// elements become run packets.
template <typename Get, typename Run, typename Literal>
void SplitRuns(Get get, std::size_t from, std::size_t end, std::size_t minRun, std::size_t maxRun,
               std::size_t maxLiteral, Run emitRun, Literal emitLiteral) {
    std::size_t i = from;
    while (i < end) {
        const std::size_t run = RunLength(get, i, end, maxRun);
        if (run >= minRun) {
            emitRun(i, run);
            i += run;
            continue;
        }
        std::size_t j = i;
        while (j < end && j - i < maxLiteral && RunLength(get, j, end, minRun) < minRun) ++j;
        if (j == i) j = i + 1;
        emitLiteral(i, j - i);
        i = j;
    }
}

// Stretches of changed elements [begin, end), with unchanged gaps of at most
// `mergeGap` elements folded into the stretches around them.
struct Stretch {
    std::size_t begin;
    std::size_t end;
};

template <typename Changed>
std::vector<Stretch> ChangedStretches(Changed changed, std::size_t count, std::size_t mergeGap) {
    std::vector<Stretch> out;
    for (std::size_t i = 0; i < count; ++i) {
        if (!changed(i)) continue;
        if (!out.empty() && i - out.back().end <= mergeGap) {
            out.back().end = i + 1;
        } else {
            out.push_back({i, i + 1});
        }
    }
    return out;
}

}  // namespace

Chunk EncodeColor256(const RawPalette& palette, const RawPalette* previous) {
    return EncodeColor(COLOR_256, palette, previous, 0);
}

Chunk EncodeColor64(const RawPalette& palette, const RawPalette* previous) {
    return EncodeColor(COLOR_64, palette, previous, 2);
}

Chunk EncodeByteRun(Pixels pixels, std::uint16_t width, std::uint16_t height) {
    Bytes data;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels.data() + y * width;
        auto get = [row](std::size_t x) { return row[x]; };
        Bytes line;
        std::size_t packets = 0;
        SplitRuns(
            get, 0, width, 3, 127, 128,
            [&](std::size_t x, std::size_t n) {
                PutU8(line, static_cast<std::uint8_t>(n));
                PutU8(line, row[x]);
                ++packets;
            },
            [&](std::size_t x, std::size_t n) {
                PutU8(line, static_cast<std::uint8_t>(-static_cast<int>(n)));
                line.insert(line.end(), row + x, row + x + n);
                ++packets;
            });
        // The packet count is not needed to decode; it is kept for other readers
        // where it fits in its byte.
        PutU8(data, static_cast<std::uint8_t>(std::min<std::size_t>(packets, 255)));
        data.insert(data.end(), line.begin(), line.end());
    }
    return Finish(BYTE_RUN, std::move(data));
}

namespace {

// How a DELTA_FLC line is cut into packets (counts in words): unchanged gaps of up to
// `mergeGap` words are written as part of a literal, runs of `minRun` or more equal
// words become run packets of at most `maxRun`, literals hold at most `maxLiteral`.
struct FlcPacking {
    std::size_t mergeGap;
    std::size_t minRun;
    std::size_t maxRun;
    std::size_t maxLiteral;
};

Chunk DeltaFlc(Pixels previous, Pixels current, std::uint16_t width, std::uint16_t height,
               const FlcPacking& packing) {
    const std::size_t words = width / 2;
    const bool odd = width % 2 != 0;
    Bytes data;
    PutU16(data, 0);  // the line count, filled in at the end
    std::uint32_t lines = 0;
    std::size_t skipped = 0;

    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* was = previous.data() + y * width;
        const std::uint8_t* now = current.data() + y * width;
        auto word = [now](std::size_t k) {
            return static_cast<std::uint16_t>(now[2 * k] | (now[2 * k + 1] << 8));
        };
        auto wordChanged = [&](std::size_t k) {
            return was[2 * k] != now[2 * k] || was[2 * k + 1] != now[2 * k + 1];
        };
        const bool lastChanged = odd && was[width - 1] != now[width - 1];
        const std::vector<Stretch> stretches =
            ChangedStretches(wordChanged, words, packing.mergeGap);
        if (stretches.empty() && !lastChanged) {
            ++skipped;
            continue;
        }
        while (skipped > 0) {
            const std::size_t n = std::min<std::size_t>(skipped, 16384);
            PutU16(data, static_cast<std::uint16_t>(0x10000 - n));  // -n: both top bits set
            skipped -= n;
        }
        if (lastChanged) PutU16(data, static_cast<std::uint16_t>(0x8000 | now[width - 1]));

        Bytes packets;
        std::size_t count = 0;
        std::size_t x = 0;  // in words
        auto skipTo = [&](std::size_t k) {
            // A column skip byte holds at most 255 pixels: longer gaps take empty
            // literal packets that only move on.
            while (k - x > 127) {
                PutU8(packets, 254);
                PutU8(packets, 0);
                ++count;
                x += 127;
            }
            PutU8(packets, static_cast<std::uint8_t>(2 * (k - x)));
        };
        for (const Stretch& s : stretches) {
            SplitRuns(
                word, s.begin, s.end, packing.minRun, packing.maxRun, packing.maxLiteral,
                [&](std::size_t k, std::size_t n) {
                    skipTo(k);
                    PutU8(packets, static_cast<std::uint8_t>(-static_cast<int>(n)));
                    PutU16(packets, word(k));
                    ++count;
                    x = k + n;
                },
                [&](std::size_t k, std::size_t n) {
                    skipTo(k);
                    PutU8(packets, static_cast<std::uint8_t>(n));
                    for (std::size_t i = k; i < k + n; ++i) PutU16(packets, word(i));
                    ++count;
                    x = k + n;
                });
        }
        // A packet count has its two top bits clear; only widths far beyond 32,000 can
        // need more.
        if (count > 0x3FFF)
            throw std::invalid_argument("DELTA_FLC line needs more than 16383 packets");
        PutU16(data, static_cast<std::uint16_t>(count));
        data.insert(data.end(), packets.begin(), packets.end());
        ++lines;
    }
    data[0] = static_cast<std::uint8_t>(lines & 0xFF);
    data[1] = static_cast<std::uint8_t>(lines >> 8);
    return Finish(DELTA_FLC, std::move(data));
}

}  // namespace

Chunk EncodeDeltaFlc(Pixels previous, Pixels current, std::uint16_t width, std::uint16_t height) {
    // Gaps of one unchanged word cost no more as part of a literal than as a skip.
    return DeltaFlc(previous, current, width, height, FlcPacking{1, 2, 128, 127});
}

Chunk EncodeDeltaFlcShort(Pixels previous, Pixels current, std::uint16_t width,
                          std::uint16_t height) {
    return DeltaFlc(previous, current, width, height, FlcPacking{0, 2, 2, 2});
}

Chunk EncodeDeltaFli(Pixels previous, Pixels current, std::uint16_t width, std::uint16_t height) {
    auto lineChanged = [&](std::size_t y) {
        return !std::equal(previous.begin() + static_cast<std::ptrdiff_t>(y * width),
                           previous.begin() + static_cast<std::ptrdiff_t>((y + 1) * width),
                           current.begin() + static_cast<std::ptrdiff_t>(y * width));
    };
    std::size_t first = 0;
    while (first < height && !lineChanged(first)) ++first;
    std::size_t end = height;
    while (end > first && !lineChanged(end - 1)) --end;

    Bytes data;
    if (first == end) {  // nothing changed
        PutU16(data, 0);
        PutU16(data, 0);
        return Finish(DELTA_FLI, std::move(data));
    }
    PutU16(data, static_cast<std::uint16_t>(first));
    PutU16(data, static_cast<std::uint16_t>(end - first));

    for (std::size_t y = first; y < end; ++y) {
        const std::uint8_t* was = previous.data() + y * width;
        const std::uint8_t* now = current.data() + y * width;
        auto get = [now](std::size_t x) { return now[x]; };
        auto changed = [&](std::size_t x) { return was[x] != now[x]; };
        // Merge gaps of up to two pixels (a new packet costs two bytes); when a line
        // still needs more than 255 packets, merge wider gaps until it does not.
        for (std::size_t mergeGap = 2;; mergeGap = mergeGap * 2 + 1) {
            Bytes packets;
            std::size_t count = 0;
            std::size_t x = 0;
            auto skipTo = [&](std::size_t to) {
                while (to - x > 255) {
                    PutU8(packets, 255);
                    PutU8(packets, 0);  // an empty literal that only moves on
                    ++count;
                    x += 255;
                }
                PutU8(packets, static_cast<std::uint8_t>(to - x));
            };
            for (const Stretch& s : ChangedStretches(changed, width, mergeGap)) {
                SplitRuns(
                    get, s.begin, s.end, 3, 128, 127,
                    [&](std::size_t at, std::size_t n) {
                        skipTo(at);
                        PutU8(packets, static_cast<std::uint8_t>(-static_cast<int>(n)));
                        PutU8(packets, now[at]);
                        ++count;
                        x = at + n;
                    },
                    [&](std::size_t at, std::size_t n) {
                        skipTo(at);
                        PutU8(packets, static_cast<std::uint8_t>(n));
                        packets.insert(packets.end(), now + at, now + at + n);
                        ++count;
                        x = at + n;
                    });
            }
            if (count <= 255) {
                PutU8(data, static_cast<std::uint8_t>(count));
                data.insert(data.end(), packets.begin(), packets.end());
                break;
            }
            if (mergeGap >= width)
                throw std::invalid_argument("DELTA_FLI line needs more than 255 packets");
        }
    }
    return Finish(DELTA_FLI, std::move(data));
}

Chunk EncodeFliCopy(Pixels pixels, std::uint16_t width, std::uint16_t height) {
    const std::size_t n = static_cast<std::size_t>(width) * height;
    return Finish(FLI_COPY, Bytes(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(n)));
}

Chunk EncodeFliCopyAnimatorPro(Pixels pixels, std::uint16_t width, std::uint16_t height) {
    Chunk chunk = EncodeFliCopy(pixels, width, height);
    chunk.size = static_cast<std::uint32_t>(std::size_t{width} * height + 4);
    return chunk;
}

}  // namespace zarvin::flicwriter
