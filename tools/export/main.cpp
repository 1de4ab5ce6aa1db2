// zarvin-export: decodes a FLIC file without a window.
//   zarvin-export [--brightness N] [--contrast X] FILE OUTDIR   one indexed PNG per record
//   zarvin-export --raw FILE                                     indices and palette to stdout
//   zarvin-export --info FILE                                    header and chunk types
// Exit status: 0 success; 1 a file that cannot be opened or is not a FLIC (also bad
// arguments and output that cannot be written); 2 a read failure after the header.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "movie_export.h"

namespace {

using zarvin::exporter::ExportEvents;
using zarvin::exporter::ExportFailure;
using zarvin::exporter::ExportResult;

// Scripts see these values as the exit status, so they have to agree with the list at the top.
constexpr int kExitFileRejected = 1;
constexpr int kExitReadFailure = 2;
// A movie with at least this many records shows a progress line on a terminal.
constexpr std::uint32_t kLongMovieRecords = 100;

void PrintUsage() {
    std::fputs(
        "usage: zarvin-export [--brightness N] [--contrast X] FILE OUTDIR\n"
        "       zarvin-export --raw FILE\n"
        "       zarvin-export --info FILE\n"
        "  OUTDIR receives frame-0000.png, frame-0001.png, ... one per record.\n"
        "  --brightness N   0..255, added to every colour component (default 0)\n"
        "  --contrast X     0.0..25.0 in steps of 0.1, multiplies every component (default 1.0)\n"
        "  --raw            for each record: width x height indices, then 256 RGB palette entries\n"
        "  --info           the header fields and the chunk types used\n",
        stderr);
}

// Returns the exit status instead of exiting, so that main can write "return UsageError(...)" at
// the point where an argument fails.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "zarvin-export: %s\n", message.c_str());
    PrintUsage();
    return kExitFileRejected;
}

// Accepts the text only if from_chars uses all of it: "12x" stops early, while "-1", "+5" and an
// empty text give an error because an unsigned parse takes no sign. "256" parses but is over the
// range. brightness is left alone on failure.
bool ParseBrightness(std::string_view text, std::uint16_t& brightness) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > 255) return false;
    brightness = static_cast<std::uint16_t>(value);
    return true;
}

// "12", "12." or "12.5": the contrast slider's position in tenths, 0..250.
bool ParseContrastTenths(std::string_view text, std::int64_t& tenths) {
    // Without a point, find returns npos and substr(0, npos) yields the whole text, so "12" needs
    // no case of its own.
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Two digits before the point are enough for 25 and keep units * 10 small. ".5" fails for want
    // of a whole part and "1.25" for its second decimal.
    if (whole.empty() || whole.size() > 2 || fraction.size() > 1) return false;
    unsigned units = 0;
    const auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), units);
    if (error != std::errc() || end != whole.data() + whole.size()) return false;
    unsigned tenth = 0;
    if (!fraction.empty()) {
        if (fraction[0] < '0' || fraction[0] > '9') return false;
        tenth = static_cast<unsigned>(fraction[0] - '0');
    }
    // "12.5" gives 12 * 10 + 5 = 125, and "12." gives 120. "25.0" is 250 and just passes; "25.1"
    // is 251 and is refused. Whole tenths avoid any rounding of a binary fraction.
    const unsigned value = units * 10 + tenth;
    if (value > 250) return false;
    tenths = value;
    return true;
}

// The cases that break and any value outside the enumeration share the general text after the
// switch, so the function returns a message on every path.
std::string OpenFailureText(zarvin::OpenResult open) {
    switch (open) {
        case zarvin::OpenResult::Opened:
            break;
        case zarvin::OpenResult::CannotOpen:
            return "cannot open the file";
        case zarvin::OpenResult::TooShort:
            return "not a FLIC file: shorter than its 128-byte header";
        case zarvin::OpenResult::BadMagic:
            return "not a FLIC file: the header's magic is neither 0xAF11 nor 0xAF12";
        case zarvin::OpenResult::TooManyFrames:
            return "more frames than 4000; the movie cannot be read";
        case zarvin::OpenResult::PictureTooLarge:
            return "a picture larger than 4096 x 4096 pixels; the movie cannot be read";
    }
    return "cannot open the file";
}

// Turns a failure into its message on standard error and its exit status.
int Report(const ExportResult& result, const std::string& file) {
    // Failures of the input name the movie file, while an output failure names result.path, the
    // place that could not be written. Too many chunks counts as a rejected file, whereas running
    // out of memory shares the status of a read failure.
    switch (result.failure) {
        case ExportFailure::None:
            return EXIT_SUCCESS;
        case ExportFailure::Open:
            std::fprintf(stderr, "zarvin-export: %s: %s\n", file.c_str(),
                         OpenFailureText(result.open).c_str());
            return kExitFileRejected;
        case ExportFailure::TooManyChunks:
            std::fprintf(
                stderr,
                "zarvin-export: %s: record %u has more than 100 chunks; the movie cannot be read\n",
                file.c_str(), static_cast<unsigned>(result.record));
            return kExitFileRejected;
        case ExportFailure::Read:
            std::fprintf(stderr, "zarvin-export: %s: %s (record %u)\n", file.c_str(),
                         result.read.Message().c_str(), static_cast<unsigned>(result.record));
            return kExitReadFailure;
        case ExportFailure::NoMemory:
            std::fprintf(stderr, "zarvin-export: %s: Out of memory (%s)\n", file.c_str(),
                         result.detail.c_str());
            return kExitReadFailure;
        case ExportFailure::Output:
            std::fprintf(stderr, "zarvin-export: %s: %s\n", result.path.c_str(),
                         result.detail.c_str());
            return kExitFileRejected;
    }
    return kExitFileRejected;
}

// The progress line: shown only on a terminal, for long movies, updated per percent.
struct ProgressLine {
    bool enabled = false;
    bool shown = false;
    // 101 can never be a computed percentage, so the first update always differs from it and is
    // drawn.
    std::uint32_t lastPercent = 101;

    void Update(std::uint32_t done, std::uint32_t total) {
        if (!enabled || total < kLongMovieRecords) return;
        // Integer division lets many records share one value: of 400 records, numbers 4 to 7 all
        // give 1, and only the first of them prints. That keeps a long movie from flooding the
        // terminal.
        const std::uint32_t percent = done * 100u / total;
        if (percent == lastPercent) return;
        lastPercent = percent;
        // The carriage return without a newline makes each update overwrite the one before.
        std::fprintf(stderr, "\rzarvin-export: record %u of %u (%u%%)", static_cast<unsigned>(done),
                     static_cast<unsigned>(total), static_cast<unsigned>(percent));
        shown = true;
    }
    void Clear() {
        // Returns to the first column and erases to the end of the line, so that a message can
        // take its place. Nothing is sent if no line is showing, which keeps escape codes out of
        // redirected output and makes repeated calls harmless.
        if (shown) std::fputs("\r\033[K", stderr);
        shown = false;
        // Forgetting the last percentage makes the next Update draw the line again, even if the
        // value has not moved since a warning interrupted it.
        lastPercent = 101;
    }
};

// Gives the name for the --info listing; the number is printed beside it, so types that all read
// "unknown" can still be told apart.
const char* ChunkName(std::uint16_t type) {
    switch (type) {
        case zarvin::COLOR_256:
            return "COLOR_256";
        case zarvin::DELTA_FLC:
            return "DELTA_FLC";
        case zarvin::COLOR_64:
            return "COLOR_64";
        case zarvin::DELTA_FLI:
            return "DELTA_FLI";
        case zarvin::BLACK:
            return "BLACK";
        case zarvin::BYTE_RUN:
            return "BYTE_RUN";
        case zarvin::FLI_COPY:
            return "FLI_COPY";
        case zarvin::PSTAMP:
            return "PSTAMP";
        default:
            return "unknown";
    }
}

void PrintInfo(const std::string& file, const zarvin::exporter::MovieInfo& info) {
    const zarvin::FlicHeader& h = info.header;
    std::printf("file: %s\n", file.c_str());
    std::printf("variant: %s (magic 0x%04X)\n", h.magic == zarvin::kFliMagic ? "FLI" : "FLC",
                static_cast<unsigned>(h.magic));
    // The count comes from the header: the ring frame follows the movie's frames, so 100 frames
    // make 101 records. It is the same when the ring frame is missing from the file, which the
    // "ring frame" line then tells.
    const unsigned records = static_cast<unsigned>(h.frames) + 1u;
    std::printf("frames: %u (%u record%s, the ring frame included)\n",
                static_cast<unsigned>(h.frames), records, records == 1 ? "" : "s");
    std::printf("size: %u x %u\n", static_cast<unsigned>(h.width), static_cast<unsigned>(h.height));
    std::printf("speed: %d ms\n", static_cast<int>(h.speed));
    std::printf("first frame offset: %u\n", static_cast<unsigned>(h.oframe1));
    std::printf("ring frame: %s\n", zarvin::exporter::RingFrameText(info.ringFrame));
    std::printf("chunk types:\n");
    bool any = false;
    // The index into chunkCounts is the chunk type itself, so the list comes out in ascending
    // order of type, with types that never occurred left out.
    for (std::size_t type = 0; type < info.chunkCounts.size(); ++type) {
        if (info.chunkCounts[type] == 0) continue;
        any = true;
        std::printf("  %-9s (%zu): %u\n", ChunkName(static_cast<std::uint16_t>(type)), type,
                    static_cast<unsigned>(info.chunkCounts[type]));
    }
    if (!any) std::printf("  none\n");
}

}  // namespace

// Arguments are checked completely before any file is touched. The chosen mode then calls one
// exporter function, whose progress and warnings come back through the events, and Report turns
// its result into the exit status.
int main(int argc, char** argv) {
    enum class Mode { Png, Raw, Info } mode = Mode::Png;
    zarvin::exporter::PngOptions pngOptions;
    bool displayOptions = false;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--raw" || arg == "--info") {
            const Mode chosen = arg == "--raw" ? Mode::Raw : Mode::Info;
            // Repeating the same option is accepted; only the change from one of the two modes to
            // the other is an error.
            if (mode != Mode::Png && mode != chosen)
                return UsageError("--raw and --info exclude each other");
            mode = chosen;
        } else if (arg == "--brightness" || arg == "--contrast") {
            // Noted here and judged after the loop, because --raw or --info may still follow on
            // the command line.
            displayOptions = true;
            if (i + 1 >= argc) return UsageError(std::string(arg) + " needs a value");
            // The next argument is taken as the value whatever it looks like, so "--brightness -5"
            // is reported as a bad value and not as an unknown option.
            const std::string_view value = argv[++i];
            if (arg == "--brightness") {
                if (!ParseBrightness(value, pngOptions.brightness))
                    return UsageError("--brightness takes a whole number from 0 to 255, not \"" +
                                      std::string(value) + "\"");
            } else {
                std::int64_t tenths = 0;
                if (!ParseContrastTenths(value, tenths))
                    return UsageError(
                        "--contrast takes a number from 0.0 to 25.0 with at most one decimal, not "
                        "\"" +
                        std::string(value) + "\"");
                pngOptions.contrast = zarvin::Real48::FromTenths(tenths);
            }
        } else if (arg == "--help" || arg == "-h") {
            PrintUsage();
            return EXIT_SUCCESS;
        } else if (arg == "--") {
            // Everything after "--" is an operand, which allows file names that begin with a dash.
            // The inner loop uses up i, so the outer loop ends too.
            for (++i; i < argc; ++i) operands.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + std::string(arg));
        } else {
            operands.emplace_back(arg);
        }
    }
    if (displayOptions && mode != Mode::Png) {
        return UsageError("--brightness and --contrast apply to PNG output only");
    }
    // Only PNG output has a directory as its second operand. This check is what makes operands[0],
    // and operands[1] in PNG mode, valid below.
    const std::size_t wanted = mode == Mode::Png ? 2 : 1;
    if (operands.size() != wanted) return UsageError("wrong number of arguments");
    const std::string& file = operands[0];

    ProgressLine progress;
    // Standard error is tested because the line is drawn there; standard output may be a pipe
    // receiving raw data at the same time.
    progress.enabled = ::isatty(STDERR_FILENO) == 1;
    ExportEvents events;
    // Removes the progress line first, since the warning would otherwise be appended to it. The
    // callbacks hold progress by reference, so it has to outlive every export call.
    events.unknownChunk = [&progress](std::uint16_t type, std::uint32_t record) {
        progress.Clear();
        std::fprintf(stderr, "zarvin-export: warning: record %u: unknown chunk type %u skipped\n",
                     static_cast<unsigned>(record), static_cast<unsigned>(type));
    };
    events.progress = [&progress](std::uint32_t done, std::uint32_t total) {
        progress.Update(done, total);
    };

    ExportResult result;
    switch (mode) {
        case Mode::Png:
            result = zarvin::exporter::ExportPngs(file, operands[1], pngOptions, events);
            break;
        case Mode::Raw:
            result = zarvin::exporter::ExportRaw(file, STDOUT_FILENO, events);
            break;
        case Mode::Info: {
            auto info = std::make_unique<zarvin::exporter::MovieInfo>();
            result = zarvin::exporter::ReadMovieInfo(file, *info, events);
            // Standard output and standard error may be the same terminal, so the progress line
            // has to go before the report is printed.
            progress.Clear();
            if (result.Ok()) PrintInfo(file, *info);
            break;
        }
    }
    // Ends the progress display before Report can print an error; after --info it has nothing left
    // to do.
    progress.Clear();
    return Report(result, file);
}
