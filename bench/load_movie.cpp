// SPDX-License-Identifier: MIT
// zarvin-load-movie [--decode PASSES] FILE: loads a whole movie into the frame table, as
// the player's Load does, and reports the memory it took: the process's peak resident
// size before the load (frame table reserved) and after it, next to the file's size.
// With --decode, it then decodes every record in order PASSES times, as a playback
// from memory does, and reports the fastest pass: the decoder's time alone, without
// reading the file or writing anything (the kernels as ZARVIN_SIMD chooses them).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "display/frame_buffer.h"
#include "display/palette.h"
#include "flic/frame_decoder.h"
#include "flic/movie_store.h"
#include "inputs.h"
#include "shared/cpu_dispatch.h"

namespace {

// A "VmHWM:"/"VmRSS:" line of /proc/self/status, in KiB; -1 when unknown.
long StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind with position 0 matches only at the start of a line, and the colon keeps a field
        // from matching a longer name that begins with it. strtol skips the blanks after the colon
        // and stops at the unit, so "VmHWM:   5120 kB" gives 5120.
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    // Also reached when the status file cannot be opened, as getline then fails at once.
    return -1;
}

// The fastest of `passes` passes over every record, in milliseconds.
double FastestPass(const zarvin::MovieStore& store, int passes) {
    zarvin::OwnedFrameBuffer frame;
    if (!frame.Allocate(store.header.width, store.header.height)) return -1;
    zarvin::RawPalette palette{};
    zarvin::NoDecodeHooks hooks;
    double fastest = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        for (std::uint32_t i = 0; i <= store.header.frames; ++i) {
            zarvin::DecodeFrame(store.frameTable[static_cast<std::uint16_t>(i)], frame.View(),
                                palette, hooks);
        }
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        fastest = pass == 0 ? took.count() : std::min(fastest, took.count());
    }
    return fastest;
}

}  // namespace

int main(int argc, char** argv) {
    int passes = 0;
    if (argc == 4 && std::string(argv[1]) == "--decode") passes = std::atoi(argv[2]);
    if ((argc != 2 && argc != 4) || (argc == 4 && passes < 1)) {
        std::fputs("usage: zarvin-load-movie [--decode PASSES] FILE\n", stderr);
        return EXIT_FAILURE;
    }
    const std::string name = argv[argc - 1];
    const auto store = std::make_unique<zarvin::MovieStore>();
    const long peakBefore = StatusKiB("VmHWM");

    zarvin::MovieFile file;
    if (zarvin::OpenMovieFile(name, store->header, file) != zarvin::OpenResult::Opened) {
        std::fprintf(stderr, "zarvin-load-movie: %s: not a FLIC file that can be read\n",
                     name.c_str());
        return EXIT_FAILURE;
    }
    const std::uint64_t fileSize = file.Size();
    if (const zarvin::ReadStatus status = zarvin::ReadMovie(*store, file); !status.Ok()) {
        std::fprintf(stderr, "zarvin-load-movie: %s: %s\n", name.c_str(), status.Message().c_str());
        return status.error == zarvin::ReadError::TooManyChunks ? 1 : 2;
    }
    const long peakAfter = StatusKiB("VmHWM");

    std::uint64_t chunks = 0, dataBytes = 0;
    for (std::uint32_t i = 0; i <= store->header.frames; ++i) {
        const zarvin::FrameRecord& record = store->frameTable[static_cast<std::uint16_t>(i)];
        for (std::uint16_t k = 0; k < record.ChunkCount(); ++k) {
            ++chunks;
            if (record.slots[k].data) dataBytes += record.slots[k].DataSize();
        }
    }
    std::printf("file: %s\n", name.c_str());
    std::printf("records: %u, chunks: %llu, chunk data: %llu bytes\n", store->header.frames + 1u,
                static_cast<unsigned long long>(chunks),
                static_cast<unsigned long long>(dataBytes));
    if (store->ringFrame != zarvin::RingFrame::Present) {
        std::printf("ring frame: %s\n",
                    store->ringFrame == zarvin::RingFrame::Missing ? "missing" : "cut short");
    }
    std::printf("file size: %llu KiB\n", static_cast<unsigned long long>(fileSize / 1024));
    std::printf("frame table: %zu KiB (4001 records of %zu bytes)\n",
                zarvin::kFrameTableSize * sizeof(zarvin::FrameRecord) / 1024,
                sizeof(zarvin::FrameRecord));
    std::printf("peak resident before loading (table reserved): %ld KiB\n", peakBefore);
    std::printf("peak resident after loading: %ld KiB\n", peakAfter);
    std::printf("growth by loading: %ld KiB (file size + %ld KiB)\n", peakAfter - peakBefore,
                peakAfter - peakBefore - static_cast<long>(fileSize / 1024));
    if (passes > 0) {
        std::printf("decoding every record, fastest of %d passes: %.1f ms (%s)\n", passes,
                    FastestPass(*store, passes),
                    zarvin::KernelsLine(zarvin::ActiveKernels()).c_str());
    }
    zarvin::FreeMovie(*store);
    return EXIT_SUCCESS;
}
