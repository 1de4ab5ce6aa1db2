// SPDX-License-Identifier: MIT
#include "flic/frame_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "guarded_frame.h"

namespace zarvin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::GuardedFrame;

struct RecordingHooks : DecodeHooks {
    int paletteApplied = 0;
    std::vector<std::uint16_t> unknown;
    void ApplyDisplayPalette() override { ++paletteApplied; }
    void UnknownChunk(std::uint16_t type) override { unknown.push_back(type); }
};

FrameRecord Record(std::initializer_list<std::pair<std::uint16_t, Bytes>> chunks) {
    FrameRecord record;
    std::uint16_t k = 0;
    for (const auto& [type, data] : chunks) {
        ChunkSlot& slot = record.slots[k++];
        slot.type = type;
        slot.size = static_cast<std::uint32_t>(data.size() + 6);
        if (!data.empty()) {
            slot.data.reset(new std::uint8_t[data.size()]);
            std::copy(data.begin(), data.end(), slot.data.get());
        }
    }
    record.header.chunks = k;
    return record;
}

TEST(ColorChunks, PacketsSkipAndCountColours) {
    RawPalette palette{};
    // Skip 2, set 2 colours; then skip 1, set 1.
    DecodeColorChunk(Bytes{2, 0, 2, 2, 1, 2, 3, 4, 5, 6, 1, 1, 7, 8, 9}, palette, false);
    EXPECT_EQ(palette[2].red, 1);
    EXPECT_EQ(palette[3].blue, 6);
    EXPECT_EQ(palette[4].red, 0);
    EXPECT_EQ(palette[5].green, 8);

    Bytes all{1, 0, 0, 0};  // count 0 stands for 256 colours
    for (int i = 0; i < 256; ++i) all.insert(all.end(), {63, 1, static_cast<std::uint8_t>(i & 63)});
    DecodeColorChunk(all, palette, true);
    EXPECT_EQ(palette[0].red, 252);  // 63 * 4
    EXPECT_EQ(palette[255].green, 4);
    EXPECT_EQ(palette[255].blue, 252);
}

TEST(ColorChunks, EveryColourChunkAppliesThePaletteEvenWithoutPackets) {
    RawPalette palette{};
    palette[0] = {9, 9, 9};
    GuardedFrame frame(4, 1);
    RecordingHooks hooks;
    auto record = Record({{COLOR_256, {0, 0}}, {COLOR_64, {}}, {PSTAMP, {1, 2}}});
    DecodeFrame(record, frame.View(), palette, hooks);
    EXPECT_EQ(hooks.paletteApplied, 2);
    EXPECT_EQ(palette[0].red, 9);
}

TEST(ColorChunks, OnlyColor64ScalesItsComponents) {
    RawPalette palette{};
    GuardedFrame frame(1, 1);
    RecordingHooks hooks;
    // One packet each: COLOR_64 sets entry 0, COLOR_256 entry 1, from the same bytes.
    auto record =
        Record({{COLOR_64, {1, 0, 0, 1, 63, 32, 1}}, {COLOR_256, {1, 0, 1, 1, 63, 32, 1}}});
    DecodeFrame(record, frame.View(), palette, hooks);
    const auto rgb = [](const RgbTriple& c) { return std::array<int, 3>{c.red, c.green, c.blue}; };
    EXPECT_EQ(rgb(palette[0]), (std::array<int, 3>{252, 128, 4}));
    EXPECT_EQ(rgb(palette[1]), (std::array<int, 3>{63, 32, 1}));
}

TEST(DeltaFlc, SkipLastPixelAndEmptyPacketCountMakeOneLine) {
    GuardedFrame frame(6, 4, 0);
    // L = 2: skip 1 line (0xFFFF), set last pixel to 5 (0x8005), packet count 0 (line 1 done);
    // then line 2: one packet, skip 1, copy 1 word (7, 8).
    DecodeDeltaFlc(Bytes{2, 0, 0xFF, 0xFF, 0x05, 0x80, 0, 0, 1, 0, 1, 1, 7, 8}, frame.View());
    EXPECT_EQ(frame.Row(1), (Bytes{0, 0, 0, 0, 0, 5}));
    EXPECT_EQ(frame.Row(2), (Bytes{0, 7, 8, 0, 0, 0}));
    EXPECT_EQ(frame.Row(0), Bytes(6, 0));
    EXPECT_EQ(frame.Row(3), Bytes(6, 0));
}

TEST(DeltaFlc, WordRunsAndCopies) {
    GuardedFrame frame(256, 1, 0);
    DecodeDeltaFlc(Bytes{1, 0, 1, 0, 0, 0x80, 3, 4}, frame.View());  // -128: 128 words
    for (std::size_t x = 0; x < 256; ++x) ASSERT_EQ(frame.At(x, 0), x % 2 ? 4 : 3) << x;

    GuardedFrame small(6, 1, 0);
    DecodeDeltaFlc(Bytes{1, 0, 2, 0, 0, 0, 1, 1, 9, 8}, small.View());  // count 0 copies nothing
    EXPECT_EQ(small.Row(0), (Bytes{0, 9, 8, 0, 0, 0}));
}

// While more than a packet of the largest kind is left in the chunk, the decoder
// takes a quicker way over a line's packets; near the chunk's end every read is
// checked. Both must give the pixels the packets say, clipping at the row's end
// included: each line is decoded once as the chunk's last bytes and once followed by
// a long line. Lines of a few packets of any size, and long lines of short packets
// (whose data run over several of the blocks that the quick way reads ahead).
TEST(DeltaFlc, PacketsDecodeAlikeFarFromAndNearTheChunksEnd) {
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    struct Shape {
        std::uint32_t fewestPackets, morePackets;  // plus next(morePackets)
        std::vector<std::uint16_t> widths;
        bool shortPackets;
    };
    const Shape shapes[] = {{1, 6, {37, 64, 301}, false}, {120, 300, {700, 2000}, true}};
    for (const Shape& shape : shapes) {
        for (const std::uint16_t width : shape.widths) {
            for (int trial = 0; trial < 400; ++trial) {
                Bytes packets;
                Bytes expected(width, GuardedFrame::kFill);
                std::size_t x = 0;
                const std::uint32_t count = shape.fewestPackets + next(shape.morePackets);
                for (std::uint32_t p = 0; p < count; ++p) {
                    const std::uint32_t skip = shape.shortPackets ? next(4)
                                               : next(4) == 0     ? next(256)
                                                                  : next(24);
                    std::uint32_t words = shape.shortPackets
                                              ? (next(8) == 0 ? next(40) : 1 + next(2))
                                              : (next(8) == 0 ? next(128) : next(20));
                    const bool run = next(2) == 0;
                    if (run) words = std::max(words, 1u);
                    packets.push_back(static_cast<std::uint8_t>(skip));
                    packets.push_back(static_cast<std::uint8_t>(run ? 256 - words : words));
                    const std::size_t data = packets.size();
                    for (std::uint32_t i = 0; i < (run ? 2 : 2 * words); ++i)
                        packets.push_back(static_cast<std::uint8_t>(next(256)));
                    x += skip;
                    for (std::size_t i = 0; i < 2 * words && x + i < width; ++i)
                        expected[x + i] = packets[data + (run ? i % 2 : i)];
                    x += 2 * words;
                }
                const auto line = [&](Bytes& chunk) {
                    chunk.push_back(static_cast<std::uint8_t>(count & 0xFF));
                    chunk.push_back(static_cast<std::uint8_t>(count >> 8));
                    chunk.insert(chunk.end(), packets.begin(), packets.end());
                };
                Bytes atEnd{1, 0};
                line(atEnd);
                Bytes withMore{2, 0};
                line(withMore);
                withMore.insert(withMore.end(), {1, 0, 0, 127});  // row 1: a literal of 127 words
                withMore.resize(withMore.size() + 254, 3);

                GuardedFrame slow(width, 2), fast(width, 2);
                DecodeDeltaFlc(atEnd, slow.View());
                DecodeDeltaFlc(withMore, fast.View());
                ASSERT_EQ(slow.Row(0), expected) << "width " << width << ", trial " << trial;
                ASSERT_EQ(fast.Row(0), expected) << "width " << width << ", trial " << trial;
                ASSERT_TRUE(fast.GuardsIntact() && fast.PaddingIntact()) << trial;
            }
        }
    }
}

// Bytes that follow a chunk's data in memory but are not part of it: a read past the
// chunk would bring this colour into the picture.
constexpr std::uint8_t kBeyondChunk = 0xEE;

// A row of `width` zeros holding `values` from column x on.
Bytes RowWith(std::size_t width, std::size_t x, const Bytes& values) {
    Bytes row(width, 0);
    std::copy(values.begin(), values.end(), row.begin() + static_cast<std::ptrdiff_t>(x));
    return row;
}

// 1, 2, ... n.
Bytes Counting(std::size_t n) {
    Bytes values(n);
    std::iota(values.begin(), values.end(), std::uint8_t{1});
    return values;
}

// n pixels of the pair (first, second) repeated.
Bytes Alternating(std::size_t n, std::uint8_t first, std::uint8_t second) {
    Bytes values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = i % 2 ? second : first;
    return values;
}

Bytes Joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Delta chunks decode the lines and packets they declare, no more, clipped at the
// row's end, and stop at the chunk's end. Cases that carry 256 bytes more than they
// use go the decoder's quick way over a line's packets (the data then hold a packet
// of the largest kind); in a frame whose width is a multiple of 4 the byte after a
// row is the next row's first, as on the player's surface.
TEST(DeltaChunks, DecodeWhatTheyDeclareAndNoMore) {
    const Bytes spare(256, 0);
    const Bytes secondLine{1, 0, 0, 1, 9, 9};  // one packet: a literal word at column 0
    struct Case {
        const char* name;
        std::uint16_t type;
        std::uint16_t width;
        Bytes data;
        std::vector<Bytes> rows;
    } cases[] = {
        {"flc word of type 0x4000 is skipped",
         DELTA_FLC,
         8,
         {1, 0, 0x05, 0x40, 1, 0, 2, 1, 7, 8},
         {RowWith(8, 2, {7, 8}), Bytes(8, 0)}},
        {"flc one line declared, a second follows",
         DELTA_FLC,
         8,
         Joined(Joined({1, 0, 1, 0, 0, 1, 5, 6}, secondLine), spare),
         {RowWith(8, 0, {5, 6}), Bytes(8, 0)}},
        {"fli one line declared, a second follows",
         DELTA_FLI,
         8,
         {0, 0, 1, 0, 1, 0, 2, 5, 6, 1, 0, 2, 9, 9},
         {RowWith(8, 0, {5, 6}), Bytes(8, 0)}},
        {"flc literal of 16 words at width - 31",
         DELTA_FLC,
         64,
         Joined(Joined({1, 0, 1, 0, 33, 16}, Counting(32)), spare),
         {RowWith(64, 33, Counting(31)), Bytes(64, 0)}},
        {"flc run of 16 words at width - 31",
         DELTA_FLC,
         64,
         Joined({1, 0, 1, 0, 33, 0xF0, 1, 2}, spare),
         {RowWith(64, 33, Alternating(31, 1, 2)), Bytes(64, 0)}},
        {"flc literal of 16 words at width - 32",
         DELTA_FLC,
         64,
         Joined(Joined({1, 0, 1, 0, 32, 16}, Counting(32)), spare),
         {RowWith(64, 32, Counting(32)), Bytes(64, 0)}},
        {"flc literal of 127 words cut to 126",
         DELTA_FLC,
         300,
         Joined({1, 0, 1, 0, 0, 127}, Counting(252)),
         {RowWith(300, 0, Counting(252))}},
    };
    for (const Case& c : cases) {
        const std::size_t size = c.data.size();
        Bytes memory = Joined(c.data, Bytes(64, kBeyondChunk));
        GuardedFrame frame(c.width, static_cast<std::uint16_t>(c.rows.size()), 0);
        ASSERT_TRUE(DecodePictureChunk(c.type, std::span(memory.data(), size), frame.View()));
        for (std::size_t y = 0; y < c.rows.size(); ++y)
            EXPECT_EQ(frame.Row(y), c.rows[y]) << c.name << ", row " << y;
        EXPECT_TRUE(frame.GuardsIntact()) << c.name;
    }
}

TEST(DeltaFli, LinesPacketsRunsAndCopies) {
    GuardedFrame frame(200, 3, 0);
    // First line 1, two lines: line 1 has a fill of 128 (size -128) after skipping 2;
    // line 2 has no packets.
    DecodeDeltaFli(Bytes{1, 0, 2, 0, 1, 2, 0x80, 6, 0}, frame.View());
    EXPECT_EQ(frame.At(1, 1), 0);
    EXPECT_EQ(frame.At(2, 1), 6);
    EXPECT_EQ(frame.At(129, 1), 6);
    EXPECT_EQ(frame.At(130, 1), 0);

    GuardedFrame copy(4, 1, 0);
    DecodeDeltaFli(Bytes{0, 0, 1, 0, 1, 1, 2, 4, 5}, copy.View());
    EXPECT_EQ(copy.Row(0), (Bytes{0, 4, 5, 0}));
}

TEST(ByteRun, RunsAndCopiesFillLinesOfAnOddWidth) {
    // 318 wide: the stride is 320 and the picture must not shear.
    GuardedFrame frame(318, 2);
    Bytes data;
    for (int y = 0; y < 2; ++y) {
        data.insert(data.end(), {0, 0x80});  // copy 128 bytes
        for (int i = 0; i < 128; ++i) data.push_back(static_cast<std::uint8_t>(i + y));
        data.insert(data.end(), {127, 9, 63, static_cast<std::uint8_t>(10 + y)});  // 127 + 63 = 190
    }
    DecodeByteRun(data, frame.View());
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(frame.At(0, y), y);
        EXPECT_EQ(frame.At(127, y), 127 + y);
        EXPECT_EQ(frame.At(128, y), 9);
        EXPECT_EQ(frame.At(255, y), 10 + y);
        EXPECT_EQ(frame.At(317, y), 10 + y);
    }
    EXPECT_TRUE(frame.PaddingIntact());
}

TEST(FullFrames, FliCopyBlackAndPstamp) {
    GuardedFrame frame(3, 2);
    RawPalette palette{};
    RecordingHooks hooks;
    auto copy = Record({{FLI_COPY, {1, 2, 3, 4, 5, 6}}});
    DecodeFrame(copy, frame.View(), palette, hooks);
    EXPECT_EQ(frame.Row(1), (Bytes{4, 5, 6}));
    auto stamp = Record({{PSTAMP, {1, 2, 3}}});
    DecodeFrame(stamp, frame.View(), palette, hooks);
    EXPECT_EQ(frame.Row(0), (Bytes{1, 2, 3}));
    auto black = Record({{FLI_COPY, {1, 2, 3, 4, 5, 6}}, {BLACK, {}}});
    DecodeFrame(black, frame.View(), palette, hooks);
    EXPECT_EQ(frame.Row(0), Bytes(3, 0));
    EXPECT_EQ(frame.Row(1), Bytes(3, 0));
    EXPECT_TRUE(hooks.unknown.empty());  // a postage stamp is known, and skipped
}

TEST(UnknownChunks, AreReportedAndSkipped) {
    GuardedFrame frame(2, 1, 0);
    RawPalette palette{};
    auto record = Record({{27, {1}}, {FLI_COPY, {4, 5}}});
    RecordingHooks ignore;
    DecodeFrame(record, frame.View(), palette, ignore);
    EXPECT_EQ(ignore.unknown, std::vector<std::uint16_t>{27});
    EXPECT_EQ(frame.Row(0), (Bytes{4, 5}));
}

TEST(FrameWithoutChunks, ChangesNothing) {
    GuardedFrame frame(2, 1, 3);
    RawPalette palette{};
    palette[1] = {1, 2, 3};
    RecordingHooks hooks;
    FrameRecord empty;
    DecodeFrame(empty, frame.View(), palette, hooks);
    EXPECT_EQ(frame.Row(0), (Bytes{3, 3}));
    EXPECT_EQ(palette[1].blue, 3);
    EXPECT_EQ(hooks.paletteApplied, 0);
}

// Data that lies about its counts, positions or sizes: the decoder must stay inside
// the chunk's data and the frame (the guards and, under ASan, the data blocks show it),
// and it must finish.
TEST(HostileChunks, StayInsideTheirDataAndTheFrame) {
    Bytes zeroRuns(1 << 16, 0);  // BYTE_RUN runs of 0, repeated to the end
    Bytes manyRuns{0};           // more than 255 runs on one line, each of one pixel
    for (int i = 0; i < 600; ++i) manyRuns.insert(manyRuns.end(), {1, 7});
    struct Case {
        const char* name;
        std::uint16_t type;
        Bytes data;
    } cases[] = {
        {"flc line skip past the height", DELTA_FLC, {2, 0, 0x00, 0xC0, 1, 0, 0, 2, 1, 2, 3, 4}},
        {"flc packets past the row", DELTA_FLC, {1, 0, 2, 0, 250, 0x81, 9, 9, 250, 0x7F, 1}},
        {"flc many lines, little data", DELTA_FLC, {0xFF, 0xFF, 0, 0}},
        {"flc last pixel far below", DELTA_FLC, {1, 0, 0x00, 0xC0, 0x00, 0xC0, 0x07, 0x80, 0, 0}},
        {"fli first line past the height", DELTA_FLI, {0xFF, 0x7F, 3, 0, 1, 0, 0x80, 1}},
        {"fli skips past the row", DELTA_FLI, {0, 0, 1, 0, 3, 255, 0x81, 1, 255, 0x7F, 2, 3}},
        {"fli copy longer than data", DELTA_FLI, {0, 0, 1, 0, 1, 0, 100, 1, 2}},
        {"byte run zero runs", BYTE_RUN, zeroRuns},
        {"byte run over the width", BYTE_RUN, {0, 0x7F, 1, 0x7F, 2, 0x81, 5}},
        {"byte run many runs", BYTE_RUN, manyRuns},
        {"byte run truncated copy", BYTE_RUN, {0, 0x80, 1, 2}},
        {"fli copy short", FLI_COPY, {1, 2, 3}},
        {"colour index past 255", COLOR_256, {2, 0, 255, 2, 1, 1, 1, 2, 2, 2, 0, 3, 1}},
        {"colour count past the data", COLOR_64, {1, 0, 0, 0, 1, 2}},
        {"colour packets past the data", COLOR_256, {0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        GuardedFrame frame(10, 3);
        RawPalette palette{};
        RecordingHooks hooks;
        // Copy into a block of exactly the data's size so that ASan sees any overread.
        auto record = Record({{c.type, c.data}});
        DecodeFrame(record, frame.View(), palette, hooks);
        EXPECT_TRUE(frame.GuardsIntact()) << c.name;
        EXPECT_TRUE(frame.PaddingIntact()) << c.name;
    }
}

TEST(HostileChunks, EmptyFramesTakeNoWrites) {
    for (auto [w, h] : {std::pair{0, 0}, {0, 5}, {5, 0}}) {
        GuardedFrame frame(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
        DecodeDeltaFlc(Bytes{1, 0, 0x05, 0x80, 1, 0, 0, 1, 1, 1}, frame.View());
        DecodeByteRun(Bytes{0, 5, 1}, frame.View());
        DecodeBlack(frame.View());
        EXPECT_TRUE(frame.GuardsIntact()) << w << "x" << h;
    }
}

}  // namespace
}  // namespace zarvin
