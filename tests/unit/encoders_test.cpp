// SPDX-License-Identifier: MIT
#include "encoders.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "flic/frame_decoder.h"

namespace zarvin::flicwriter {
namespace {

using Picture = std::vector<std::uint8_t>;

// Encodes pictures and palettes with the writer's encoders and decodes them with the player's
// decoder, expecting the same data back. MakePicture and Modify build the input from seeds, so a
// failing case can be repeated. Decode lays a start picture into a frame, applies one chunk and
// returns the pixels. The round trips run over sizes and textures, and further tests cover rare
// deltas, unchanged pictures, the size of the output and the colour chunks.
enum class Texture { Noise, Constant, Runs, Mixed };

// Random pictures of different kinds: noise defeats runs, constants are one long run,
// runs of random length (up to 300) cross every packet limit, mixed has both.
Picture MakePicture(std::uint16_t width, std::uint16_t height, Texture texture, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(1, 300);
    // Widened before the multiplication: two 16-bit values are multiplied as int, which 65535 x
    // 65535 would overflow.
    Picture p(static_cast<std::size_t>(width) * height);
    std::size_t i = 0;
    while (i < p.size()) {
        // Mixed turns about half of its stretches into runs, since 128 of the 256 byte values are
        // below 128.
        bool run = texture == Texture::Constant || texture == Texture::Runs ||
                   (texture == Texture::Mixed && byte(rng) < 128);
        // One stretch covers a whole Constant picture, which therefore draws no random number and
        // is the same for every seed.
        const std::size_t n =
            texture == Texture::Constant ? p.size() : static_cast<std::size_t>(length(rng));
        const auto value = static_cast<std::uint8_t>(texture == Texture::Constant ? 7 : byte(rng));
        // The last stretch is cut at the picture's end. Stretches take no notice of rows, so a run
        // can go on in the next line.
        for (std::size_t k = 0; k < n && i < p.size(); ++k, ++i)
            p[i] = run ? value : static_cast<std::uint8_t>(byte(rng));
    }
    return p;
}

// Changes `fraction` of the pixels of `p`, in clumps so that deltas get runs, literals
// and gaps of every length.
Picture Modify(Picture p, double fraction, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> chance(0, 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> clump(1, 40);
    for (std::size_t i = 0; i < p.size();) {
        // A draw is at least 0 and below 1: with fraction 0 nothing changes, with 1 every pixel is
        // drawn anew, though it may get its old value again.
        if (chance(rng) < fraction) {
            const auto value = static_cast<std::uint8_t>(byte(rng));
            const bool run = chance(rng) < 0.5;
            for (int k = clump(rng); k > 0 && i < p.size(); --k, ++i)
                p[i] = run ? value : static_cast<std::uint8_t>(byte(rng));
        } else {
            // A gap is as long as a clump can be, 1 to 40 pixels, so the fraction of clumps is
            // roughly the fraction of pixels.
            i += static_cast<std::size_t>(clump(rng));
        }
    }
    return p;
}

// Decodes `chunk` over a frame that starts as `start` and returns the picture.
Picture Decode(const Chunk& chunk, const Picture& start, std::uint16_t width,
               std::uint16_t height) {
    OwnedFrameBuffer buffer;
    EXPECT_TRUE(buffer.Allocate(width, height));
    const FrameBuffer& frame = buffer.View();
    // Copied row by row through Row, because rows in the frame may lie further apart than the
    // width.
    for (std::size_t y = 0; y < height; ++y)
        std::copy_n(start.begin() + static_cast<std::ptrdiff_t>(y * width), width, frame.Row(y));
    const std::span<const std::uint8_t> data(chunk.data);
    // EXPECT, as the function returns a value; after a failure the comparison in the caller still
    // runs and shows the pixels.
    EXPECT_TRUE(DecodePictureChunk(chunk.type, data, frame)) << "chunk type " << chunk.type;
    Picture out(static_cast<std::size_t>(width) * height);
    for (std::size_t y = 0; y < height; ++y)
        std::copy_n(frame.Row(y), width, out.begin() + static_cast<std::ptrdiff_t>(y * width));
    return out;
}

struct Size {
    std::uint16_t width;
    std::uint16_t height;
};

// Odd widths, widths that are not multiples of 4, single columns and rows, and lines
// long enough for skips beyond one count byte.
const Size kSizes[] = {{1, 1}, {1, 37}, {2, 3}, {3, 5}, {318, 7}, {320, 200}, {641, 3}, {1000, 4}};
const Texture kTextures[] = {Texture::Noise, Texture::Constant, Texture::Runs, Texture::Mixed};

TEST(EncodersTest, FullFramesRoundTrip) {
    // Goes up with every picture, so no two are drawn from the same seed, yet each test run uses
    // the same ones.
    unsigned seed = 1;
    for (const Size s : kSizes) {
        for (const Texture t : kTextures) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " texture " << int(t));
            const Picture picture = MakePicture(s.width, s.height, t, seed++);
            // The frame starts as noise: a full-frame chunk must write every pixel, and one it
            // missed would keep its noise and show up.
            const Picture garbage = MakePicture(s.width, s.height, Texture::Noise, seed++);
            for (const Chunk& chunk : {EncodeByteRun(picture, s.width, s.height),
                                       EncodeFliCopy(picture, s.width, s.height)}) {
                // Chunk data must have an even length, also for pictures such as 1 x 1 or 3 x 5.
                EXPECT_EQ(chunk.data.size() % 2, 0u);
                EXPECT_EQ(Decode(chunk, garbage, s.width, s.height), picture)
                    << "type " << chunk.type;
            }
        }
    }
}

TEST(EncodersTest, DeltasRoundTrip) {
    unsigned seed = 100;
    for (const Size s : kSizes) {
        for (const Texture t : kTextures) {
            // 0.0 gives deltas without any change, 1.0 deltas that touch nearly everything.
            for (const double fraction : {0.0, 0.02, 0.3, 1.0}) {
                SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " texture "
                                                << int(t) << " changed " << fraction);
                const Picture before = MakePicture(s.width, s.height, t, seed++);
                const Picture after = Modify(before, fraction, seed++);
                for (const Chunk& chunk : {EncodeDeltaFlc(before, after, s.width, s.height),
                                           EncodeDeltaFlcShort(before, after, s.width, s.height),
                                           EncodeDeltaFli(before, after, s.width, s.height)}) {
                    EXPECT_EQ(chunk.data.size() % 2, 0u);
                    // Decoded over the old picture, since a delta holds only the changes and the
                    // other pixels must come from the frame.
                    EXPECT_EQ(Decode(chunk, before, s.width, s.height), after)
                        << "type " << chunk.type;
                }
            }
        }
    }
}

TEST(EncodersTest, DeltaCornerCases) {
    struct Case {
        const char* what;
        std::uint16_t width;
        std::uint16_t height;
        // Counted through the picture as row x width + column: 14 in a width of 5 is row 2, column
        // 4, and 1601 in a width of 1000 is row 1, column 601.
        std::vector<std::size_t> changed;  // pixel positions that change
    };
    const Case cases[] = {
        {"only the last column of an odd width", 5, 4, {4, 14}},
        {"only the first pixel", 6, 3, {0}},
        {"only the last pixel of the last line", 7, 7, {48}},
        {"two pixels 600 columns apart", 1000, 2, {1001, 1601}},
        {"lines more than 16384 apart", 1, 40000, {3, 20000, 39999}},
        {"a single line, width 1", 1, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture before(static_cast<std::size_t>(c.width) * c.height, 9);
        Picture after = before;
        for (std::size_t at : c.changed) after[at] = 200;
        EXPECT_EQ(
            Decode(EncodeDeltaFlc(before, after, c.width, c.height), before, c.width, c.height),
            after);
        EXPECT_EQ(Decode(EncodeDeltaFlcShort(before, after, c.width, c.height), before, c.width,
                         c.height),
                  after);
        EXPECT_EQ(
            Decode(EncodeDeltaFli(before, after, c.width, c.height), before, c.width, c.height),
            after);
    }
}

TEST(EncodersTest, UnchangedPictureGivesEmptyDeltas) {
    const Picture p = MakePicture(320, 200, Texture::Mixed, 5);
    // The line count alone: no line is touched.
    EXPECT_EQ(EncodeDeltaFlc(p, p, 320, 200).data, (Bytes{0, 0}));
    // Four bytes here, as this chunk begins with the number of its first line and then the line
    // count, both 0.
    EXPECT_EQ(EncodeDeltaFli(p, p, 320, 200).data, (Bytes{0, 0, 0, 0}));
}

TEST(EncodersTest, RunsCompress) {
    // A flat picture must come out as runs, not literals.
    const Picture flat(320 * 200, 3);
    // 64000 / 20 is 3200 bytes, or 16 for each of the 200 lines; literals would need more than 320
    // a line.
    EXPECT_LT(EncodeByteRun(flat, 320, 200).data.size(), 320u * 200 / 20);
    Picture dot = flat;
    // Row 100, column 160. The limits below leave room for a few counts and the pixel, but not for
    // the 320 pixels of the line.
    dot[100 * 320 + 160] = 4;
    EXPECT_LT(EncodeDeltaFlc(flat, dot, 320, 200).data.size(), 16u);
    EXPECT_LT(EncodeDeltaFli(flat, dot, 320, 200).data.size(), 16u);
}

RawPalette RandomPalette(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    RawPalette p;
    for (RgbTriple& c : p)
        c = {static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
             static_cast<std::uint8_t>(byte(rng))};
    return p;
}

// COLOR_64 keeps six bits of a component and the decoder multiplies them by 4, so the two low bits
// are lost: 255 comes back as 252 and 7 as 4.
RawPalette SixBit(RawPalette p) {
    for (RgbTriple& c : p) {
        c.red &= 0xFC;
        c.green &= 0xFC;
        c.blue &= 0xFC;
    }
    return p;
}

TEST(EncodersTest, PalettesRoundTrip) {
    const RawPalette before = RandomPalette(1);
    RawPalette after = before;
    // Neighbouring entries at the start, two single ones and the very last; the loop below adds a
    // block of 30. The packets thus have to skip and count in several ways.
    for (std::size_t i : {0u, 1u, 2u, 77u, 200u, 255u}) after[i] = {1, 2, 3};
    for (std::size_t i = 100; i < 130; ++i) after[i] = {9, 8, 7};

    struct Case {
        const char* what;
        Chunk chunk;
        RawPalette start;
        RawPalette expected;
        bool sixBit;
    };
    // The full chunks start from an unrelated palette and must replace all of it. The "changes
    // only" chunks start from the old one, whose untouched entries have to survive; for the 64
    // kind that start is cut to six bits as well.
    const Case cases[] = {
        {"256 full", EncodeColor256(after), RandomPalette(2), after, false},
        {"256 changes only", EncodeColor256(after, &before), before, after, false},
        {"64 full", EncodeColor64(after), RandomPalette(3), SixBit(after), true},
        {"64 changes only", EncodeColor64(after, &before), SixBit(before), SixBit(after), true},
        {"256 unchanged", EncodeColor256(before, &before), before, before, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.chunk.type, c.sixBit ? COLOR_64 : COLOR_256);
        EXPECT_EQ(c.chunk.data.size() % 2, 0u);
        RawPalette palette = c.start;
        DecodeColorChunk(c.chunk.data, palette, c.sixBit);
        // All 256 entries are compared, so a packet that lands one entry off is caught.
        for (std::size_t i = 0; i < 256; ++i) {
            EXPECT_EQ(palette[i].red, c.expected[i].red) << i;
            EXPECT_EQ(palette[i].green, c.expected[i].green) << i;
            EXPECT_EQ(palette[i].blue, c.expected[i].blue) << i;
        }
    }
    // Without a change the data is a packet count of 0 and nothing more.
    EXPECT_EQ(EncodeColor256(before, &before).data, (Bytes{0, 0}));
}

}  // namespace
}  // namespace zarvin::flicwriter
