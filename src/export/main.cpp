// zarvin-export: decodes a FLIC file without a window, into PNG pictures, raw bytes
// or a summary of its header and chunks. The options, the numbers they take and the
// exit statuses are those of the usage text below (and of zarvin-export(1)).
#include <getopt.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "movie_export.h"
#include "script/script_numbers.h"
#include "settings/slider_ranges.h"
#include "shared/cpu_dispatch.h"
#include "zarvin_version.h"

namespace {

using zarvin::exporter::ExportEvents;
using zarvin::exporter::ExportFailure;
using zarvin::exporter::ExportResult;

// Exit statuses (see Usage).
constexpr int kExitRejected = 1;
constexpr int kExitFailed = 2;
// A movie with at least this many records shows a progress line on a terminal.
constexpr std::uint32_t kLongMovieRecords = 100;

std::string Usage() {
    return "Usage: zarvin-export [OPTIONS] FILE OUTDIR    one PNG picture per frame record\n"
           "       zarvin-export --raw [-o OUTFILE] FILE   raw palette indices and palettes\n"
           "       zarvin-export --info [-o OUTFILE] FILE  the header and the chunk types\n"
           "\n"
           "Decodes a FLIC movie (FLI or FLC) with the player's own loader and decoder.\n"
           "OUTDIR receives frame-0000.png, frame-0001.png, ... one per record, the ring frame\n"
           "last; it is created when missing.\n"
           "\n"
           "Options:\n"
           "  --brightness N     0 to 255, added to every colour component of the PNG\n"
           "                     pictures (default 0)\n"
           "  --contrast X       0 to 25, a factor on every colour component, rounded to\n"
           "                     tenths (default 1.0)\n"
           "  -y, --overwrite    remove the frame-*.png files that OUTDIR holds already;\n"
           "                     without it such a folder is refused\n"
           "  --raw              for each record: width x height palette indices, then 256\n"
           "                     palette entries of red, green and blue bytes\n"
           "  --info             the header's fields, whether the ring frame is present,\n"
           "                     missing or cut short, and how many chunks of each type\n"
           "  -o, --output FILE  write --raw or --info to FILE instead of standard output\n"
           "  -h, --help         show this text\n"
           "  --version          show the version\n"
           "\n"
           "Options take their value as --opt=VALUE or --opt VALUE. N is a whole number,\n"
           "decimal or hexadecimal after \"$\" (20, $14); X is a decimal number with an\n"
           "optional exponent (1.5, .5, 2.5E1): the number forms of the player's commands.\n"
           "--raw does not write to a terminal.\n"
           "\n"
           "Exit status:\n"
           "  0    done\n"
           "  1    a usage error; the file cannot be opened, is not a FLIC file or is beyond\n"
           "       the limits (more than " +
           std::to_string(zarvin::kMaxFrames) + " frames, more than " +
           std::to_string(zarvin::kMaxChunks) +
           " chunks in a frame, a\n"
           "       picture of more than 4096 x 4096 pixels); the output was refused (a\n"
           "       terminal for --raw, OUTDIR holding frames, a folder or file that cannot\n"
           "       be made)\n"
           "  2    a failure after the header was accepted (the file ends early or cannot\n"
           "       be read), or a write failure on an output\n"
           "  130  interrupted by SIGINT (143: by SIGTERM); no partial picture is left\n";
}

volatile std::sig_atomic_t gSignal = 0;

extern "C" void OnSignal(int signal) {
    gSignal = signal;
}

// SIGINT and SIGTERM end the work after the current record (a write that waits is
// interrupted). A closed pipe is a write error with its reason, not a silent death.
void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked write returns EINTR
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

// Ends the process by the signal that interrupted it, so that a shell (or a loop in a
// script) sees the interruption: status 128 + the signal's number.
[[noreturn]] void EndBySignal(int signal) {
    std::fflush(nullptr);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

void Error(const std::string& subject, const std::string& reason) {
    std::fprintf(stderr, "zarvin-export: %s: %s\n", subject.c_str(), reason.c_str());
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "zarvin-export: %s\nTry 'zarvin-export --help'.\n", message.c_str());
    return kExitRejected;
}

std::string OpenFailureText(const ExportResult& result) {
    if (result.errorNumber != 0) return std::strerror(result.errorNumber);
    switch (result.open) {
        case zarvin::OpenResult::Opened:
        case zarvin::OpenResult::CannotOpen:
            break;
        case zarvin::OpenResult::TooShort:
            return "not a FLIC file: shorter than its 128-byte header";
        case zarvin::OpenResult::BadMagic:
            return "not a FLIC file: the header's magic is neither 0xAF11 nor 0xAF12";
        case zarvin::OpenResult::TooManyFrames:
            return "more frames than " + std::to_string(zarvin::kMaxFrames) +
                   "; the movie cannot be read";
        case zarvin::OpenResult::PictureTooLarge:
            return "a picture larger than 4096 x 4096 pixels; the movie cannot be read";
    }
    return "cannot open the file";
}

// Turns a failure into its message on standard error and its exit status.
int Report(const ExportResult& result, const std::string& file) {
    switch (result.failure) {
        case ExportFailure::None:
            return EXIT_SUCCESS;
        case ExportFailure::Open:
            Error(file, OpenFailureText(result));
            return kExitRejected;
        case ExportFailure::TooManyChunks:
            Error(file, "record " + std::to_string(result.record) +
                            " has more than 100 chunks; the movie cannot be read");
            return kExitRejected;
        case ExportFailure::Read:
            Error(file, result.read.Message() + " (record " + std::to_string(result.record) + ")");
            return kExitFailed;
        case ExportFailure::NoMemory:
            Error(file, "Out of memory (" + result.detail + ")");
            return kExitFailed;
        case ExportFailure::Refused:
            Error(result.path, result.detail);
            return kExitRejected;
        case ExportFailure::Output:
            Error(result.path, result.detail);
            return kExitFailed;
        case ExportFailure::Interrupted:
            Error(file, "interrupted after " + std::to_string(result.record) + " record(s)");
            return 128 + gSignal;
    }
    return kExitFailed;
}

// The progress line: shown only on a terminal, for long movies, updated per percent.
struct ProgressLine {
    bool enabled = false;
    bool shown = false;
    std::uint32_t lastPercent = 101;

    void Update(std::uint32_t done, std::uint32_t total) {
        if (!enabled || total < kLongMovieRecords) return;
        const std::uint32_t percent = done * 100u / total;
        if (percent == lastPercent) return;
        lastPercent = percent;
        std::fprintf(stderr, "\rzarvin-export: record %u of %u (%u%%)", static_cast<unsigned>(done),
                     static_cast<unsigned>(total), static_cast<unsigned>(percent));
        shown = true;
    }
    // Removes the line, or with `keep` ends it with a newline so that it stays.
    void End(bool keep = false) {
        if (shown) std::fputs(keep ? "\n" : "\r\033[K", stderr);
        shown = false;
        lastPercent = 101;
    }
};

std::optional<std::uint16_t> ParseBrightness(const char* text) {
    const std::optional<std::int32_t> number = zarvin::ParseScriptInteger(text);
    if (!number || *number < 0 || *number > zarvin::kBrightnessMax) return std::nullopt;
    return static_cast<std::uint16_t>(*number);
}

// The contrast slider's position (tenths, 0 to 250) for the number, rounded as the
// player's CONTRAST command rounds it.
std::optional<std::int32_t> ParseContrastTenths(const char* text) {
    const std::optional<zarvin::Real48> number = zarvin::ParseScriptReal(text);
    std::int32_t tenths = 0;
    if (!number || !number->TenfoldRounded(tenths) || tenths < 0 ||
        tenths > zarvin::kContrastBarMax) {
        return std::nullopt;
    }
    return tenths;
}

// The options as getopt_long knows them; the values are what it returns.
enum Option : int {
    kHelp = 'h',
    kOverwrite = 'y',
    kOutput = 'o',
    kVersion = 256,
    kRaw,
    kInfo,
    kBrightness,
    kContrast,
};

}  // namespace

int main(int argc, char** argv) {
    // The processor's kernels are chosen here, once, before anything decodes.
    if (const std::string& warning = zarvin::ActiveChoice().warning; !warning.empty())
        std::fprintf(stderr, "zarvin-export: %s\n", warning.c_str());
    // GNU getopt_long: --opt=value and --opt value, unique abbreviations of long
    // names, -yo FILE, "--" before operands that begin with "-".
    static const option kOptions[] = {
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        {"raw", no_argument, nullptr, kRaw},
        {"info", no_argument, nullptr, kInfo},
        {"brightness", required_argument, nullptr, kBrightness},
        {"contrast", required_argument, nullptr, kContrast},
        {"overwrite", no_argument, nullptr, kOverwrite},
        {"output", required_argument, nullptr, kOutput},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;  // the messages below instead of getopt's own
    const char* brightness = nullptr;
    const char* contrast = nullptr;
    const char* output = nullptr;
    bool help = false, version = false, raw = false, info = false, overwrite = false;
    for (int option; (option = getopt_long(argc, argv, ":hyo:", kOptions, nullptr)) != -1;) {
        const auto once = [](const char*& value) {
            if (value != nullptr) return false;
            value = optarg;
            return true;
        };
        switch (option) {
            case kHelp:
                help = true;
                break;
            case kVersion:
                version = true;
                break;
            case kRaw:
                raw = true;
                break;
            case kInfo:
                info = true;
                break;
            case kOverwrite:
                overwrite = true;
                break;
            case kBrightness:
                if (!once(brightness)) return UsageError("--brightness is given twice");
                break;
            case kContrast:
                if (!once(contrast)) return UsageError("--contrast is given twice");
                break;
            case kOutput:
                if (!once(output)) return UsageError("-o (--output) is given twice");
                break;
            case ':':
                return UsageError(std::string(argv[optind - 1]) + " needs a value");
            default:  // '?'
                if (optopt != 0)
                    return UsageError(std::string("unknown option -") + static_cast<char>(optopt));
                return UsageError("unknown option " + std::string(argv[optind - 1]));
        }
    }
    if (help) {
        std::fputs(Usage().c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? EXIT_SUCCESS : kExitFailed;
    }
    if (version) {
        std::printf("zarvin-export %s\n%s\n", zarvin::kVersion,
                    zarvin::KernelsLine(zarvin::ActiveKernels()).c_str());
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? EXIT_SUCCESS : kExitFailed;
    }

    enum class Mode { Png, Raw, Info } mode = Mode::Png;
    if (raw && info) return UsageError("--raw and --info exclude each other");
    if (raw) mode = Mode::Raw;
    if (info) mode = Mode::Info;

    zarvin::exporter::PngOptions pngOptions;
    if (brightness != nullptr) {
        const auto parsed = ParseBrightness(brightness);
        if (!parsed) {
            return UsageError(
                "--brightness takes a whole number from 0 to 255 ($0 to $FF), not \"" +
                std::string(brightness) + "\"");
        }
        pngOptions.brightness = *parsed;
    }
    if (contrast != nullptr) {
        const auto tenths = ParseContrastTenths(contrast);
        if (!tenths) {
            return UsageError("--contrast takes a number from 0 to 25, not \"" +
                              std::string(contrast) + "\"");
        }
        pngOptions.contrast = zarvin::Real48::FromTenths(*tenths);
    }
    pngOptions.overwrite = overwrite;
    if (mode != Mode::Png) {
        if (brightness != nullptr) return UsageError("--brightness applies to PNG output only");
        if (contrast != nullptr) return UsageError("--contrast applies to PNG output only");
        if (overwrite) return UsageError("--overwrite applies to PNG output only");
    } else if (output != nullptr) {
        return UsageError("-o applies to --raw and --info; PNG pictures go to OUTDIR");
    }

    const std::vector<std::string> operands(argv + optind, argv + argc);
    const std::size_t wanted = mode == Mode::Png ? 2 : 1;
    if (operands.size() != wanted) {
        return UsageError(mode == Mode::Png ? "a FILE and an OUTDIR are needed"
                                            : "one FILE is needed");
    }
    const std::string& file = operands[0];

    std::unique_ptr<zarvin::exporter::OutputStream> out;
    if (output != nullptr) {
        out = std::make_unique<zarvin::exporter::OutputStream>(output);
    } else {
        out = std::make_unique<zarvin::exporter::OutputStream>(STDOUT_FILENO, "standard output");
        if (mode == Mode::Raw && ::isatty(STDOUT_FILENO) == 1) {
            Error("standard output",
                  "is a terminal; --raw writes binary data: redirect the output or use -o FILE");
            return kExitRejected;
        }
    }

    InstallSignalHandlers();
    ProgressLine progress;
    progress.enabled = ::isatty(STDERR_FILENO) == 1;
    ExportEvents events;
    events.unknownChunk = [&progress](std::uint16_t type, std::uint32_t record) {
        progress.End();
        std::fprintf(stderr, "zarvin-export: warning: record %u: unknown chunk type %u skipped\n",
                     static_cast<unsigned>(record), static_cast<unsigned>(type));
    };
    events.progress = [&progress](std::uint32_t done, std::uint32_t total) {
        progress.Update(done, total);
    };
    events.interrupted = [] { return gSignal != 0; };

    ExportResult result;
    switch (mode) {
        case Mode::Png:
            result = zarvin::exporter::ExportPngs(file, operands[1], pngOptions, events);
            break;
        case Mode::Raw:
            result = zarvin::exporter::ExportRaw(file, *out, events);
            break;
        case Mode::Info: {
            auto movieInfo = std::make_unique<zarvin::exporter::MovieInfo>();
            result = zarvin::exporter::ReadMovieInfo(file, *movieInfo, *out, events);
            break;
        }
    }
    const bool interrupted = result.failure == ExportFailure::Interrupted;
    progress.End(interrupted);
    const int status = Report(result, file);
    if (interrupted) EndBySignal(gSignal);
    return status;
}
