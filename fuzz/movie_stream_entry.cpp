// SPDX-License-Identifier: MIT
// The body of fuzz_movie_stream: a movie on standard input, as zarvin-export reads it.
//
// Byte 0 picks how the bytes arrive and the limit, byte 1 how many of the rest a
// regular file's descriptor has passed already; the rest is what is fed. The reader's
// result is checked against what was fed and the limit; an accepted movie then goes
// through --info (text and the JSON's gathering) and --raw from memory, and each must
// give what the same bytes give when read as a file by name.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "flic/flic_layout.h"
#include "flic/movie_store.h"
#include "flic/movie_stream.h"
#include "fuzz_entries.h"
#include "memory_file.h"
#include "movie_export.h"

namespace zarvin::fuzzing {

namespace {

using exporter::ExportResult;
using exporter::MovieInfo;
using exporter::MovieInput;
using exporter::OutputStream;

// Replaces the file's content and leaves its descriptor at `at`.
bool Fill(MemoryFile& file, Input bytes, off_t at) {
    return file.Replace(bytes) && ::lseek(file.Fd(), at, SEEK_SET) == at;
}

std::vector<std::uint8_t> Content(const MemoryFile& file) {
    const off_t size = ::lseek(file.Fd(), 0, SEEK_END);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<off_t>(0, size)));
    const ssize_t n = ::pread(file.Fd(), bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

// A pipe whose buffer holds what it was given (as much of it as fits) and whose
// writing end is closed, so that a reader meets its end.
class FedPipe {
  public:
    explicit FedPipe(Input bytes) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        read_ = ends[0];
        (void)::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
        (void)::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        while (fed_ < bytes.size()) {
            const ssize_t n = ::write(ends[1], bytes.data() + fed_, bytes.size() - fed_);
            if (n <= 0) break;
            fed_ += static_cast<std::size_t>(n);
        }
        ::close(ends[1]);
    }
    ~FedPipe() {
        if (read_ >= 0) ::close(read_);
    }
    FedPipe(const FedPipe&) = delete;
    FedPipe& operator=(const FedPipe&) = delete;

    int Fd() const { return read_; }
    std::size_t Fed() const { return fed_; }

  private:
    int read_ = -1;
    std::size_t fed_ = 0;
};

// The limit, chosen by bits 1 to 3 of byte 0: the exporter's own, and the edges that
// the fed size and the header's size make.
std::size_t PickLimit(std::uint8_t choice, std::size_t fed) {
    switch (choice % 8) {
        case 0:
            return kMaxStreamBytes;
        case 1:
            return fed;
        case 2:
            return fed > 0 ? fed - 1 : 0;
        case 3:
            return kFlicHeaderSize;
        case 4:
            return kFlicHeaderSize - 1;
        case 5:
            return 0;
        case 6:
            return fed / 2;
        default:
            return fed + 1;
    }
}

bool Accepted(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kFlicHeaderSize) return false;
    FlicHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    return CheckMovieHeader(header) == OpenResult::Opened;
}

// What the stream reader made of `fed` under `limit`, checked against the rules of
// movie_stream.h written out plainly.
std::string CheckStreamRead(Input fed, std::size_t limit, StreamResult result,
                            const std::vector<std::uint8_t>& bytes) {
    if (bytes.capacity() > limit + 1) return "room beyond the limit was taken";
    if (bytes.size() > fed.size() || !std::equal(bytes.begin(), bytes.end(), fed.begin()))
        return "what was read is not what was fed";
    const bool headerIn = bytes.size() >= kFlicHeaderSize;
    switch (result.outcome) {
        case StreamOutcome::Read:
            if (bytes.size() > limit) return "more than the limit was held";
            if (bytes.size() > kFlicHeaderSize && !Accepted(bytes))
                return "the reading went on past a refused header";
            if (bytes.size() == fed.size()) return {};
            // Stopped early: only at a refused header.
            if (bytes.size() != kFlicHeaderSize || Accepted(bytes))
                return "the reading stopped before the end of an accepted stream";
            return {};
        case StreamOutcome::TooLarge:
            if (fed.size() <= limit) return "a stream within the limit was called too large";
            if (bytes.size() != limit + 1) return "too large, but not at the byte after the limit";
            if (headerIn && bytes.size() > kFlicHeaderSize && !Accepted(bytes))
                return "reading went on past a refused header";
            return {};
        case StreamOutcome::Failed:
            return "a read of a pipe or file in memory failed: " +
                   std::string(std::strerror(result.error));
        case StreamOutcome::Interrupted:
            return "interrupted without a signal";
    }
    return "an unknown outcome";
}

bool SameResult(const ExportResult& a, const ExportResult& b) {
    return a.failure == b.failure && a.open == b.open && a.read.error == b.read.error &&
           a.read.code == b.read.code && a.record == b.record && a.detail == b.detail;
}

bool SameInfo(const MovieInfo& a, const MovieInfo& b) {
    return std::memcmp(&a.header, &b.header, sizeof a.header) == 0 && a.fileSpeed == b.fileSpeed &&
           a.headerRead == b.headerRead && a.recordsStarted == b.recordsStarted &&
           a.chunkCounts == b.chunkCounts && a.recordsRead == b.recordsRead &&
           a.ringFrame == b.ringFrame;
}

// The output of one exporter run into a file in memory.
struct Run {
    ExportResult result;
    std::vector<std::uint8_t> output;
};

template <typename Work>
Run RunInto(MemoryFile& sink, Work work) {
    Run run;
    if (!Fill(sink, {}, 0)) {
        run.result.failure = exporter::ExportFailure::Output;
        run.result.detail = "cannot prepare the output";
        return run;
    }
    {
        OutputStream out(sink.Fd(), "output");
        run.result = work(out);
        if (run.result.Ok()) run.result = out.Close();
    }
    run.output = Content(sink);
    return run;
}

// --info and --raw over the movie in memory, each against the same bytes as a file.
std::string CheckExporter(const std::vector<std::uint8_t>& bytes) {
    // The input is the process's shared file; the output one of its own.
    MemoryFile& file = SharedMemoryFile();
    static MemoryFile sink;
    if (!Fill(file, bytes, 0)) return "cannot prepare the input file";
    const MovieInput memory("-", bytes);
    const MovieInput named(file.Path());
    const exporter::ExportEvents events;

    // MovieInfo is large (a count for every chunk type): two, kept for the whole run.
    static auto infoMemory = std::make_unique<MovieInfo>();
    static auto infoFile = std::make_unique<MovieInfo>();
    const ExportResult gatheredMemory = exporter::GatherMovieInfo(memory, *infoMemory, events);
    const ExportResult gatheredFile = exporter::GatherMovieInfo(named, *infoFile, events);
    if (!SameResult(gatheredMemory, gatheredFile) || !SameInfo(*infoMemory, *infoFile))
        return "--info --json: memory and file differ";
    if (!gatheredMemory.Ok() && gatheredMemory.failure != exporter::ExportFailure::Read &&
        gatheredMemory.failure != exporter::ExportFailure::TooManyChunks) {
        return "--info --json: an accepted header failed otherwise than in a record";
    }

    const Run textMemory = RunInto(sink, [&](OutputStream& out) {
        return exporter::ReadMovieInfo(memory, *infoMemory, out, events);
    });
    const Run textFile = RunInto(sink, [&](OutputStream& out) {
        return exporter::ReadMovieInfo(named, *infoFile, out, events);
    });
    // The first line names the input: "-" for the one, the path for the other.
    const auto afterName = [](const std::vector<std::uint8_t>& text) {
        const auto end = std::find(text.begin(), text.end(), '\n');
        return std::vector<std::uint8_t>(end, text.end());
    };
    if (!SameResult(textMemory.result, textFile.result) ||
        afterName(textMemory.output) != afterName(textFile.output)) {
        return "--info: memory and file differ";
    }
    if (afterName(textMemory.output).size() < 2)
        return "--info wrote no fields for an accepted header";

    FlicHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (static_cast<std::size_t>(header.width) * header.height > kMaxDecodedPixels) return {};
    const Run rawMemory =
        RunInto(sink, [&](OutputStream& out) { return exporter::ExportRaw(memory, out, events); });
    const Run rawFile =
        RunInto(sink, [&](OutputStream& out) { return exporter::ExportRaw(named, out, events); });
    if (!SameResult(rawMemory.result, rawFile.result) || rawMemory.output != rawFile.output)
        return "--raw: memory and file differ";
    const std::size_t perRecord = std::size_t{header.width} * header.height + 3 * 256;
    if (rawMemory.output.size() % perRecord != 0) return "--raw wrote a partial record";
    if (rawMemory.output.size() / perRecord > infoMemory->recordsRead)
        return "--raw wrote more records than --info read";
    return {};
}

}  // namespace

std::string RunMovieStream(Input bytes) {
    if (bytes.size() < 2) return {};
    const bool pipe = (bytes[0] & 1) == 0;
    const std::uint8_t limitChoice = static_cast<std::uint8_t>(bytes[0] >> 1);
    Input rest = bytes.subspan(2);

    std::vector<std::uint8_t> held;
    StreamResult result;
    Input fed;
    if (pipe) {
        const FedPipe feed(rest);
        if (feed.Fd() < 0) return "cannot make a pipe";
        fed = rest.first(feed.Fed());
        result = ReadMovieStream(feed.Fd(), held, PickLimit(limitChoice, fed.size()),
                                 [] { return false; });
        if (std::string fault =
                CheckStreamRead(fed, PickLimit(limitChoice, fed.size()), result, held);
            !fault.empty()) {
            return "pipe: " + fault;
        }
    } else {
        // Standard input redirected from a file whose start was read already.
        MemoryFile& file = SharedMemoryFile();
        const std::size_t passed = std::min<std::size_t>(bytes[1], rest.size());
        if (!Fill(file, rest, static_cast<off_t>(passed))) return "cannot prepare the input file";
        fed = rest.subspan(passed);
        const std::size_t limit = PickLimit(limitChoice, fed.size());
        result = ReadMovieStream(file.Fd(), held, limit, [] { return false; });
        if (std::string fault = CheckStreamRead(fed, limit, result, held); !fault.empty())
            return "file: " + fault;
    }
    if (result.outcome != StreamOutcome::Read || !Accepted(held)) return {};
    return CheckExporter(held);
}

}  // namespace zarvin::fuzzing
