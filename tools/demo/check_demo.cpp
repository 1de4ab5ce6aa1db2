// SPDX-License-Identifier: MIT
// Reads the demo movie with the player's own loader and decoder and checks that it is
// what the demo promises: 320 x 200 FLC at 40 ms, a full first frame, delta frames,
// colour changes in every later frame, a moving picture, and a ring frame that brings
// back exactly the first frame's picture and palette.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "flic/frame_decoder.h"
#include "flic/movie_store.h"

namespace {

using namespace zarvin;

// Receives the decoder's callbacks for the whole run; main compares the running count before and
// after a frame to learn what that frame did.
class Hooks : public DecodeHooks {
  public:
    void ApplyDisplayPalette() override { ++colourChunks; }
    void UnknownChunk(std::uint16_t type) override {
        std::fprintf(stderr, "unknown chunk type %u\n", type);
        unknown = true;
    }
    int colourChunks = 0;
    bool unknown = false;
};

int failures = 0;

// A failed check is printed and counted but does not end the run, so one pass can list several
// broken promises. main turns a non-zero count into exit status 1.
void Expect(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "%s\n", what.c_str());
    ++failures;
}

// Copies width bytes of each row through Row(), so that whatever a row's stride adds beyond its
// pixels stays out of the comparisons.
std::vector<std::uint8_t> Snapshot(const FrameBuffer& frame) {
    std::vector<std::uint8_t> out;
    for (std::size_t y = 0; y < frame.height; ++y)
        out.insert(out.end(), frame.Row(y), frame.Row(y) + frame.width);
    return out;
}

bool SamePalette(const RawPalette& a, const RawPalette& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue)
            return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zarvin-check-demo FILE\n");
        return 2;
    }
    // Static storage keeps the store, with its frame table, off the stack.
    static MovieStore store;
    MovieFile file;
    if (OpenMovieFile(argv[1], store.header, file) != OpenResult::Opened) {
        std::fprintf(stderr, "cannot open %s as a FLIC file\n", argv[1]);
        return 1;
    }
    const ReadStatus read = ReadMovie(store, file);
    if (!read.Ok()) {
        std::fprintf(stderr, "reading failed: %s\n", read.Message().c_str());
        return 1;
    }
    const FlicHeader& h = store.header;
    Expect(h.magic == kFlcMagic, "not an FLC");
    Expect(h.width == 320 && h.height == 200, "not 320 x 200");
    Expect(h.speed == 40, "speed is not 40 ms");
    Expect(h.frames >= 50, "fewer than 50 frames");

    OwnedFrameBuffer buffer;
    if (!buffer.Allocate(h.width, h.height)) return 1;
    // The palette and the buffer above live outside the loop because a delta frame changes only
    // part of what the frame before it left there.
    RawPalette palette{};
    Hooks hooks;
    std::vector<std::uint8_t> first;
    RawPalette firstPalette{};
    std::vector<std::uint8_t> previous;
    int moving = 0;
    // The bound is inclusive because record h.frames is the ring frame: 100 frames give 101
    // passes, 0 to 100.
    for (std::uint16_t i = 0; i <= h.frames; ++i) {
        const FrameRecord& record = store.frameTable[i];
        for (std::uint16_t c = 0; c < record.ChunkCount(); ++c) {
            const std::uint16_t type = record.slots[c].type;
            if (i == 0)
                Expect(type == COLOR_256 || type == BYTE_RUN,
                       "frame 0 is not COLOR_256 + BYTE_RUN");
            else
                Expect(type == COLOR_256 || type == DELTA_FLC,
                       "frame " + std::to_string(i) + " is not COLOR_256 + DELTA_FLC");
        }
        // The count has to grow by exactly one during the decode; a frame with no colour chunk
        // fails, and so does one with two.
        const int coloursBefore = hooks.colourChunks;
        DecodeFrame(record, buffer.View(), palette, hooks);
        Expect(hooks.colourChunks == coloursBefore + 1,
               "frame " + std::to_string(i) + " has no colour chunk");
        std::vector<std::uint8_t> now = Snapshot(buffer.View());
        if (i == 0) {
            first = now;
            firstPalette = palette;
        } else if (now != previous) {
            ++moving;
        }
        // After the last pass this holds the ring frame's picture, which the comparison with the
        // first one below relies on.
        previous = std::move(now);
    }
    Expect(!hooks.unknown, "unknown chunk types");
    // Passes 1 to h.frames are compared, so with 100 frames at least 100 * 9 / 10 = 90 of 100
    // pictures must differ from their predecessor.
    Expect(moving >= h.frames * 9 / 10, "the picture stands still in too many frames");
    Expect(previous == first, "the ring frame does not restore the first picture");
    Expect(SamePalette(palette, firstPalette), "the ring frame does not restore the first palette");
    FreeMovie(store);
    return failures == 0 ? 0 : 1;
}
