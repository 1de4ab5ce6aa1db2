// SPDX-License-Identifier: MIT
// Builds the long movies that the decoding speed is measured on.
//   zarvin-make-long-movie loop IN OUT [FRAMES]
//       repeats IN's frames 1 .. ring as often as fits in FRAMES (default 4000) frames:
//       record 0, then (1 .. frames) again and again; the last copy of the old ring
//       frame, which turns the last picture back into the first, is the new ring frame.
//   zarvin-make-long-movie flc OUT [FRAMES [WIDTH HEIGHT]]
//       an FLC (default 1000 frames of 640 x 480) of a busy animated scene: frame 0 is
//       COLOR_256 + BYTE_RUN, every further frame and the ring frame a DELTA_FLC, with a
//       partial COLOR_256 now and then (colour cycling).
//   zarvin-make-long-movie flc-short OUT [FRAMES [WIDTH HEIGHT]]
//       the same pictures with the DELTA_FLC packets of a simpler encoder: each changed
//       stretch on its own, in packets of one or two words (EncodeDeltaFlcShort).
//   zarvin-make-long-movie pal8 IN OUT WIDTH HEIGHT
//       an FLC of the pictures of a pal8 rawvideo stream as ffmpeg writes it (IN, or "-"
//       for standard input): per picture WIDTH x HEIGHT indices, then 256 palette
//       entries of 4 bytes (blue, green, red, alpha). Frame 0 is COLOR_256 + BYTE_RUN,
//       every further frame a DELTA_FLC (with a COLOR_256 of the entries that changed,
//       when any did); the ring frame turns the last picture back into the first.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "encoders.h"
#include "flic/movie_store.h"
#include "flic_writer.h"

namespace {

namespace fw = zarvin::flicwriter;

int Fail(const std::string& message) {
    std::fprintf(stderr, "zarvin-make-long-movie: %s\n", message.c_str());
    return EXIT_FAILURE;
}

int Loop(const std::string& in, const std::string& out, unsigned maxFrames) {
    zarvin::FlicHeader header{};
    zarvin::MovieFile file;
    if (zarvin::OpenMovieFile(in, header, file) != zarvin::OpenResult::Opened) {
        return Fail(in + ": not a FLIC file");
    }
    const zarvin::FlicHeader stored = header;  // speed as stored, before conversion
    if (const zarvin::ReadStatus status = zarvin::SeekFirstFrame(file, header); !status.Ok()) {
        return Fail(in + ": " + status.Message());
    }
    std::vector<fw::Frame> records;
    auto record = std::make_unique<zarvin::FrameRecord>();
    for (unsigned index = 0; index <= header.frames; ++index) {
        if (const zarvin::ReadStatus status = zarvin::ReadFrame(file, header, *record);
            !status.Ok()) {
            zarvin::ReleaseFrameChunks(*record);
            return Fail(in + ": " + status.Message() + " (record " + std::to_string(index) + ")");
        }
        fw::Frame frame;
        frame.magic = record->header.magic;
        for (std::uint16_t k = 0; k < record->ChunkCount(); ++k) {
            const zarvin::ChunkSlot& slot = record->slots[k];
            const std::uint8_t* data = slot.data.get();
            frame.chunks.push_back(fw::Chunk{
                slot.type, fw::Bytes(data, data + (data ? slot.DataSize() : 0)), std::nullopt});
        }
        records.push_back(std::move(frame));
        zarvin::ReleaseFrameChunks(*record);
    }
    const unsigned frames = header.frames;
    if (frames == 0) return Fail(in + ": a movie of one frame has nothing to repeat");
    const unsigned repeats = std::max(1u, maxFrames / frames);

    fw::Movie movie;
    movie.magic = stored.magic;
    movie.width = stored.width;
    movie.height = stored.height;
    movie.speed = stored.speed;
    movie.frames.push_back(records[0]);
    for (unsigned r = 0; r < repeats; ++r) {
        movie.frames.insert(movie.frames.end(), records.begin() + 1, records.end());
    }
    fw::WriteFile(movie, out);
    std::printf("%s: %zu frames plus the ring frame\n", out.c_str(), movie.frames.size() - 1);
    return EXIT_SUCCESS;
}

// The animated scene: a static textured background, a plasma panel, bouncing balls
// and a scrolling band.
class Scene {
  public:
    Scene(std::uint16_t width, std::uint16_t height)
        : width_(width), height_(height), background_(static_cast<std::size_t>(width) * height) {
        for (int i = 0; i < 256; ++i) {
            wave_[static_cast<std::size_t>(i)] = static_cast<int>(
                std::lround(31.5 + 31.5 * std::sin(i * 2 * std::numbers::pi / 256)));
        }
        for (std::size_t y = 0; y < height_; ++y) {
            for (std::size_t x = 0; x < width_; ++x) {
                background_[y * width_ + x] = static_cast<std::uint8_t>(
                    16 + ((((x >> 3) ^ (y >> 3)) & 7) + (x + y) * 8 / (width_ + height_ + 1u)));
            }
        }
    }

    void Draw(unsigned t, std::vector<std::uint8_t>& pixels) const {
        pixels = background_;
        const std::size_t panelW = width_ * 2u / 5u, panelH = height_ * 2u / 5u;
        const std::size_t panelX = width_ / 10u, panelY = height_ / 10u;
        for (std::size_t y = 0; y < panelH; ++y) {
            std::uint8_t* row = &pixels[(panelY + y) * width_ + panelX];
            for (std::size_t x = 0; x < panelW; ++x) {
                const int v = Wave(x * 2 + t * 3) + Wave(y * 3 + t * 2) + Wave(x + y + t * 5) +
                              Wave((x >> 1) + (y >> 1) * 3 + t);
                row[x] = static_cast<std::uint8_t>(64 + (v >> 2));
            }
        }
        for (unsigned b = 0; b < 12; ++b) {
            const int radius = 10 + static_cast<int>(b % 4) * 6;
            const int cx =
                Bounce(37 + b * 53 + t * (2 + b % 5), static_cast<int>(width_) - 2 * radius) +
                radius;
            const int cy =
                Bounce(11 + b * 41 + t * (1 + b % 3), static_cast<int>(height_) - 2 * radius) +
                radius;
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int d2 = dx * dx + dy * dy;
                    if (d2 > radius * radius) continue;
                    const int shade = 15 - d2 * 15 / (radius * radius + 1);
                    pixels[static_cast<std::size_t>(cy + dy) * width_ +
                           static_cast<std::size_t>(cx + dx)] =
                        static_cast<std::uint8_t>(128 + (b % 8) * 16 + shade);
                }
            }
        }
        const std::size_t bandH = std::min<std::size_t>(32, height_ / 8u);
        for (std::size_t y = height_ - bandH; y < height_; ++y) {
            for (std::size_t x = 0; x < width_; ++x) {
                const std::size_t u = (x + t * 4) / 8;
                const std::size_t hash = (u * 2654435761u) >> 13;
                pixels[y * width_ + x] = static_cast<std::uint8_t>(
                    ((hash >> (y % 8)) & 1) ? 255 - (u % 16) : 32 + (y & 15));
            }
        }
    }

  private:
    int Wave(std::size_t i) const { return wave_[i & 255]; }
    // A place in 0 .. span - 1 that goes back and forth as `position` grows.
    static int Bounce(unsigned position, int span) {
        if (span <= 0) return 0;
        const int p = static_cast<int>(position % static_cast<unsigned>(2 * span));
        return p < span ? p : 2 * span - 1 - p;
    }

    std::size_t width_, height_;
    std::vector<std::uint8_t> background_;
    int wave_[256]{};
};

zarvin::RawPalette ScenePalette(unsigned t) {
    zarvin::RawPalette palette{};
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned cycled = i >= 64 && i < 128 ? 64 + ((i - 64 + t / 25) % 64) : i;
        palette[i] = zarvin::RgbTriple{static_cast<std::uint8_t>(cycled * 7 % 256),
                                       static_cast<std::uint8_t>(cycled * 3 % 256),
                                       static_cast<std::uint8_t>(255 - cycled)};
    }
    return palette;
}

using DeltaEncoder = fw::Chunk (*)(fw::Pixels, fw::Pixels, std::uint16_t, std::uint16_t);

int Flc(const std::string& out, unsigned frames, std::uint16_t width, std::uint16_t height,
        DeltaEncoder encodeDelta) {
    if (frames == 0 || frames > zarvin::kMaxFrames || width < 64 || height < 64) {
        return Fail("frames must be 1..4000, width and height at least 64");
    }
    const Scene scene(width, height);
    fw::Movie movie;
    movie.width = width;
    movie.height = height;
    movie.speed = 40;
    movie.prefix = fw::PrefixChunk(16);

    std::vector<std::uint8_t> first, previous, current;
    scene.Draw(0, first);
    const zarvin::RawPalette firstPalette = ScenePalette(0);
    movie.frames.push_back(
        fw::Frame{{fw::EncodeColor256(firstPalette), fw::EncodeByteRun(first, width, height)},
                  zarvin::kFrameMagic,
                  std::nullopt});
    previous = first;
    zarvin::RawPalette previousPalette = firstPalette;
    for (unsigned t = 1; t <= frames; ++t) {
        const bool ring = t == frames;  // the ring frame turns the last picture into the first
        const zarvin::RawPalette palette = ring ? firstPalette : ScenePalette(t);
        if (ring) {
            current = first;
        } else {
            scene.Draw(t, current);
        }
        fw::Frame frame;
        frame.magic = zarvin::kFrameMagic;
        if (t % 25 == 0 || ring)
            frame.chunks.push_back(fw::EncodeColor256(palette, &previousPalette));
        frame.chunks.push_back(encodeDelta(previous, current, width, height));
        movie.frames.push_back(std::move(frame));
        previous.swap(current);
        previousPalette = palette;
    }
    fw::WriteFile(movie, out);
    std::printf("%s: %u frames plus the ring frame, %u x %u\n", out.c_str(), frames, width, height);
    return EXIT_SUCCESS;
}

// Reads one picture and its palette of a pal8 rawvideo stream; false at its end.
bool ReadPal8Picture(std::FILE* in, std::vector<std::uint8_t>& pixels,
                     zarvin::RawPalette& palette) {
    if (std::fread(pixels.data(), 1, pixels.size(), in) != pixels.size()) return false;
    std::uint8_t entries[256 * 4];
    if (std::fread(entries, 1, sizeof entries, in) != sizeof entries) return false;
    for (std::size_t i = 0; i < 256; ++i) {
        palette[i] = zarvin::RgbTriple{entries[i * 4 + 2], entries[i * 4 + 1], entries[i * 4]};
    }
    return true;
}

int Pal8(const std::string& in, const std::string& out, std::uint16_t width, std::uint16_t height) {
    if (width == 0 || height == 0) return Fail("width and height must not be 0");
    std::FILE* stream = in == "-" ? stdin : std::fopen(in.c_str(), "rb");
    if (stream == nullptr) return Fail(in + ": " + std::strerror(errno));
    const std::size_t pictureBytes = static_cast<std::size_t>(width) * height;
    std::vector<std::uint8_t> first(pictureBytes), previous, current(pictureBytes);
    zarvin::RawPalette firstPalette{}, previousPalette{}, palette{};
    fw::Movie movie;
    movie.width = width;
    movie.height = height;
    movie.speed = 40;
    movie.prefix = fw::PrefixChunk(16);
    if (!ReadPal8Picture(stream, first, firstPalette)) {
        if (stream != stdin) std::fclose(stream);
        return Fail(in + ": not one whole picture of " + std::to_string(width) + " x " +
                    std::to_string(height));
    }
    movie.frames.push_back(
        fw::Frame{{fw::EncodeColor256(firstPalette), fw::EncodeByteRun(first, width, height)},
                  zarvin::kFrameMagic,
                  std::nullopt});
    previous = first;
    previousPalette = firstPalette;
    bool more = true;
    while (more) {
        if (movie.frames.size() == zarvin::kMaxFrames) {
            more = false;  // the last one fits only as the ring frame
        } else {
            more = ReadPal8Picture(stream, current, palette);
        }
        if (!more) {  // the ring frame
            current = first;
            palette = firstPalette;
        }
        fw::Frame frame;
        frame.magic = zarvin::kFrameMagic;
        if (std::memcmp(palette.data(), previousPalette.data(), sizeof palette) != 0)
            frame.chunks.push_back(fw::EncodeColor256(palette, &previousPalette));
        frame.chunks.push_back(fw::EncodeDeltaFlc(previous, current, width, height));
        movie.frames.push_back(std::move(frame));
        previous.swap(current);
        previousPalette = palette;
    }
    if (stream != stdin) std::fclose(stream);
    fw::WriteFile(movie, out);
    std::printf("%s: %zu frames plus the ring frame, %u x %u\n", out.c_str(),
                movie.frames.size() - 1, width, height);
    return EXIT_SUCCESS;
}

unsigned Number(const char* text) {
    return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "loop" && (argc == 4 || argc == 5)) {
            return Loop(argv[2], argv[3], argc == 5 ? Number(argv[4]) : 4000);
        }
        if ((mode == "flc" || mode == "flc-short") && (argc == 3 || argc == 4 || argc == 6)) {
            const unsigned frames = argc >= 4 ? Number(argv[3]) : 1000;
            const auto width = static_cast<std::uint16_t>(argc == 6 ? Number(argv[4]) : 640);
            const auto height = static_cast<std::uint16_t>(argc == 6 ? Number(argv[5]) : 480);
            return Flc(argv[2], frames, width, height,
                       mode == "flc" ? fw::EncodeDeltaFlc : fw::EncodeDeltaFlcShort);
        }
        if (mode == "pal8" && argc == 6) {
            return Pal8(argv[2], argv[3], static_cast<std::uint16_t>(Number(argv[4])),
                        static_cast<std::uint16_t>(Number(argv[5])));
        }
    } catch (const std::exception& error) {
        return Fail(error.what());
    }
    std::fputs(
        "usage: zarvin-make-long-movie loop IN OUT [FRAMES]\n"
        "       zarvin-make-long-movie flc OUT [FRAMES [WIDTH HEIGHT]]\n"
        "       zarvin-make-long-movie flc-short OUT [FRAMES [WIDTH HEIGHT]]\n"
        "       zarvin-make-long-movie pal8 IN OUT WIDTH HEIGHT\n",
        stderr);
    return EXIT_FAILURE;
}
