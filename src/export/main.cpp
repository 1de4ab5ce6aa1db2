// SPDX-License-Identifier: MIT
// zarvin-export: decodes a FLIC file without a window, into PNG pictures, raw bytes
// or a summary of its header and chunks. The options, the numbers they take and the
// exit statuses are those of the usage text below (and of zarvin-export(1)).
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flic/movie_store.h"
#include "flic/movie_stream.h"
#include "json_info.h"
#include "movie_export.h"
#include "script/script_numbers.h"
#include "settings/slider_ranges.h"
#include "shared/cpu_dispatch.h"
#include "zarvin_version.h"

namespace {

using zarvin::exporter::ExportEvents;
using zarvin::exporter::ExportFailure;
using zarvin::exporter::ExportResult;
using zarvin::exporter::MovieInput;
using zarvin::exporter::OutputStream;

// Exit statuses (see Usage).
constexpr int kExitRejected = 1;
// Higher than kExitRejected on purpose of order: RunInfo keeps the largest status of its files, so
// one failure after an accepted header outweighs any number of refused files.
constexpr int kExitFailed = 2;
// A movie with at least this many records shows a progress line on a terminal.
constexpr std::uint32_t kLongMovieRecords = 100;
// --loop: the most plays asked for (a GIF counts at most 65535 repeats after the first).
constexpr std::int32_t kMaxPlays = 65535;
// The largest --thumbnail: the longer side of the largest picture a movie may have.
constexpr std::int32_t kMaxThumbnail = 4096;

// The limits on frames, chunks and picture pixels are spliced in from the constants the program is
// built with, so they follow a change there. The other numbers, such as 4096, 65535, 255 and 1
// GiB, are typed into the text and have to be kept in step by hand.
std::string Usage() {
    return "Usage: zarvin-export [OPTIONS] FILE OUTDIR    one PNG picture per frame record\n"
           "       zarvin-export --raw [-o OUTFILE] FILE   raw palette indices and palettes\n"
           "       zarvin-export --info [--json] [-o OUTFILE] FILE...\n"
           "                                               the header and the chunk types\n"
           "       zarvin-export --frame N [--thumbnail SIZE] [-o OUT.png] FILE\n"
           "                                               one record as a PNG picture\n"
           "       zarvin-export --gif|--apng [--loop N] [-o OUT] FILE\n"
           "                                               the movie as one animation\n"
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
           "                     without it such a folder is refused (as is an existing\n"
           "                     OUT.png or animation, which it replaces)\n"
           "  --raw              for each record: width x height palette indices, then 256\n"
           "                     palette entries of red, green and blue bytes\n"
           "  --info             the header's fields, whether the ring frame is present,\n"
           "                     missing or cut short, and how many chunks of each type;\n"
           "                     of every FILE in turn, going on after one that fails\n"
           "  --json             with --info: one JSON object per FILE and line (JSON\n"
           "                     Lines), with \"error\" for a FILE that fails\n"
           "  --frame N          record N alone as an indexed PNG: 0 is the first, -1 the\n"
           "                     last frame before the ring frame, -2 the one before it\n"
           "  --thumbnail SIZE   the picture scaled to fit SIZE x SIZE (1 to 4096) as an RGB\n"
           "                     PNG: nearest pixels when it grows, area means when it\n"
           "                     shrinks; without --frame, the first frame that is not of\n"
           "                     a single colour (the first frame when each is)\n"
           "  --gif              the frames (not the ring frame) as a lossless animated GIF:\n"
           "                     every pixel the colour of the PNG frame; a frame's delay\n"
           "                     in hundredths of a second is rounded so that each frame\n"
           "                     ends within 5 ms of its exact time (FLI: speed/70 s, FLC:\n"
           "                     speed ms a frame); delays of 0 or 1 hundredth, which\n"
           "                     browsers stretch to 10, are written with a warning\n"
           "  --apng             the frames as a lossless APNG, each delay an exact\n"
           "                     fraction; indexed when the palette never changes, RGB\n"
           "                     otherwise\n"
           "  --loop N           how often the animation plays, 0 for ever (0 to 65535);\n"
           "                     default: for ever with a ring frame, once without one\n"
           "  -o, --output FILE  write --raw, --info, the picture or the animation to FILE\n"
           "                     instead of standard output; \"-o -\" is standard output\n"
           "  -h, --help         show this text\n"
           "  --version          show the version\n"
           "\n"
           "Options take their value as --opt=VALUE or --opt VALUE. N is a whole number,\n"
           "decimal or hexadecimal after \"$\" (20, $14); X is a decimal number with an\n"
           "optional exponent (1.5, .5, 2.5E1): the number forms of the player's commands.\n"
           "--raw, pictures and animations do not go to a terminal. A FILE of \"-\" is standard "
           "input,\n"
           "held in memory (at most 1 GiB; a header that is refused ends the reading at\n"
           "once).\n"
           "\n"
           "Exit status:\n"
           "  0    done\n"
           "  1    a usage error; the file cannot be opened, is not a FLIC file or is beyond\n"
           "       the limits (more than " +
           std::to_string(zarvin::kMaxFrames) + " frames, more than " +
           std::to_string(zarvin::kMaxChunks) +
           " chunks in a frame, a\n"
           "       picture of more than " +
           std::to_string(zarvin::kMaxPicturePixels) +
           " pixels); the output was refused (a\n"
           "       terminal for --raw, OUTDIR holding frames, a folder or file that cannot\n"
           "       be made); --frame N of a record the movie does not have (nothing is\n"
           "       written)\n"
           "  2    a failure after the header was accepted (the file ends early or cannot\n"
           "       be read), or a write failure on an output (a full disk)\n"
           "  130  interrupted by SIGINT (143: by SIGTERM); no partial picture or\n"
           "       animation is left\n"
           "  141  ended by SIGPIPE, without a message: the reader of the output (a pipe)\n"
           "       went away, as in `zarvin-export --info *.flc | head -1`\n";
}

// The number of the last SIGINT or SIGTERM, or 0 while none has arrived. It is the one thing the
// handler shares with the rest of the program, which polls it through the `interrupted` callbacks.
// volatile sig_atomic_t is a type that a handler may write while ordinary code reads it.
volatile std::sig_atomic_t gSignal = 0;

// Only stores the number: printing, allocating or closing files is not allowed in a signal
// handler, so all of that waits until the main flow sees gSignal. C linkage matches what sigaction
// expects.
extern "C" void OnSignal(int signal) {
    gSignal = signal;
}

// SIGINT and SIGTERM end the work after the current record (a write that waits is
// interrupted). SIGPIPE is held off so that a write to a closed pipe returns EPIPE and
// the work ends tidily; the process then ends by SIGPIPE all the same (see Report).
void InstallSignalHandlers() {
    // The braces zero the whole structure, so that fields not set below hold no stray values.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked write returns EINTR
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The setting stays for the rest of the process, which is why EndBySignal has to restore the
    // default action before it can end by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
}

// Ends the process by the signal that interrupted it, so that a shell (or a loop in a
// script) sees the interruption: status 128 + the signal's number.
[[noreturn]] void EndBySignal(int signal) {
    // A death by signal skips the usual flush of stdio buffers at exit, so they are written out
    // first.
    std::fflush(nullptr);
    // With OnSignal or SIG_IGN still in place the raise below would be swallowed and the process
    // would live on.
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // A signal mask is inherited from the parent process. If the signal were blocked, raise would
    // only leave it pending and return.
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    // Reached only if the signal did not end the process. The status is the one a shell would
    // show: 128 + 2 = 130 for SIGINT, 128 + 13 = 141 for SIGPIPE. Neither way out runs
    // destructors, so whatever must be tidied up has to be done before the call.
    std::_Exit(128 + signal);
}

// Messages go to standard error, because standard output may be carrying the picture, the raw
// bytes or the JSON lines.
void Error(const std::string& subject, const std::string& reason) {
    std::fprintf(stderr, "zarvin-export: %s: %s\n", subject.c_str(), reason.c_str());
}

// The end of a text on standard output: 0, or a write failure's status. A reader that
// went away ends the process quietly by SIGPIPE, as the other tools of a pipeline end.
int FinishStandardOutput() {
    // Cleared so that an EPIPE found below comes from this flush and is not left over from an
    // earlier call.
    errno = 0;
    // Both tests are needed: fflush reports what is still in the buffer, while ferror remembers a
    // write that failed earlier, when the text outgrew the buffer.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return EXIT_SUCCESS;
    if (errno == EPIPE) EndBySignal(SIGPIPE);
    return kExitFailed;
}

// Returns the status as well as printing, so that main can leave with `return UsageError(...)` at
// the point where the mistake is found.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "zarvin-export: %s\nTry 'zarvin-export --help'.\n", message.c_str());
    return kExitRejected;
}

// The player's words for a file it refuses (a folder, which opens but yields no
// bytes, has the system's).
std::string OpenFailureText(const ExportResult& result) {
    // The most specific text wins: a ready sentence (set, for example, when standard input is too
    // large), then the system's error text, then the words for the OpenResult. The last is reached
    // only with errorNumber 0, hence the 0 passed on.
    if (!result.detail.empty()) return result.detail;
    if (result.errorNumber != 0) return std::strerror(result.errorNumber);
    return zarvin::RejectionReason(result.open, 0);
}

// The name messages give a FILE: "-" is standard input.
std::string Subject(const std::string& file) {
    return file == "-" ? "standard input" : file;
}

// What a failure tells the user: the file or output it concerns, the reason, the
// exit status.
struct Described {
    std::string subject;
    std::string reason;
    // The default makes the empty value returned for ExportFailure::None mean success.
    int status = EXIT_SUCCESS;
};

// Maps each kind of failure to a subject, a reason and a status without printing anything, so that
// RunInfo can put the same reason into a JSON line that Report prints. `file` is used as it comes;
// callers pass it through Subject first.
Described Describe(const ExportResult& result, const std::string& file) {
    switch (result.failure) {
        case ExportFailure::None:
            return {};
        case ExportFailure::Open:
            return {file, OpenFailureText(result), kExitRejected};
        // Found only while records are being read, yet it is a limit of the player like a refused
        // header, so it ends with status 1 where the next case ends with 2.
        case ExportFailure::TooManyChunks:
            return {file, result.read.Message() + " (record " + std::to_string(result.record) + ")",
                    kExitRejected};
        case ExportFailure::Read:
            return {file, result.read.Message() + " (record " + std::to_string(result.record) + ")",
                    kExitFailed};
        case ExportFailure::NoMemory:
            return {file, "Out of memory (" + result.detail + ")", kExitFailed};
        // Refused and Output blame the output, so they name result.path and not the movie. Only a
        // refusal can concern \"-\" here, which is why it alone goes through Subject.
        case ExportFailure::Refused:
            return {Subject(result.path), result.detail, kExitRejected};
        case ExportFailure::Output:
            return {result.path, result.detail, kExitFailed};
        // Here `record` serves as a count of records, not as the index of a faulty one. The status
        // is for completeness: both callers of Report end the process by the signal right
        // afterwards.
        case ExportFailure::Interrupted:
            return {file, "interrupted after " + std::to_string(result.record) + " record(s)",
                    128 + gSignal};
    }
    // No enumerator falls through to this line. Leaving `default` out of the switch lets a
    // compiler warn when a new ExportFailure has no case.
    return {file, "failed", kExitFailed};
}

// A failure of the output itself, after which nothing more can be written.
bool IsOutputFailure(const ExportResult& result) {
    // RunInfo stops on these, since the remaining files would meet the same output; any other
    // failure but an interruption concerns one file and lets the run go on.
    return result.failure == ExportFailure::Refused || result.failure == ExportFailure::Output;
}

// Turns a failure into its message on standard error and its exit status.
int Report(const ExportResult& result, const std::string& file) {
    // Callers end the progress line before they come here, so that the message starts on a line of
    // its own. A success prints nothing.
    if (result.Ok()) return EXIT_SUCCESS;
    // The reader of a pipe went away: no message, as in the rest of a pipeline.
    if (result.failure == ExportFailure::Output && result.errorNumber == EPIPE)
        EndBySignal(SIGPIPE);
    // Comes after the EPIPE test because EndBySignal does not return; a closed pipe therefore
    // never gets as far as a message.
    const Described described = Describe(result, file);
    Error(described.subject, described.reason);
    return described.status;
}

// The progress line: shown only on a terminal, for long movies, updated per percent.
struct ProgressLine {
    // Set once by main, when standard error is a terminal; redirected error output gets no
    // progress text.
    bool enabled = false;
    bool shown = false;
    // No percentage reaches 101, so the first Update after a start or an End always differs from
    // it and draws the line.
    std::uint32_t lastPercent = 101;

    // Called for every progress event but draws only when the whole percentage changes, which
    // keeps terminal output to about a hundred lines' worth however long the movie is.
    void Update(std::uint32_t done, std::uint32_t total) {
        // The lower bound on `total` also keeps a total of 0 away from the division below.
        if (!enabled || total < kLongMovieRecords) return;
        // Whole-number division rounds down: 37 of 250 records is 3700 / 250 = 14 percent, and 100
        // appears only when done equals total.
        const std::uint32_t percent = done * 100u / total;
        if (percent == lastPercent) return;
        lastPercent = percent;
        // The carriage return takes the cursor back to the start, so each update overwrites the
        // one before. No newline follows, so other output has to call End first.
        std::fprintf(stderr, "\rzarvin-export: record %u of %u (%u%%)", static_cast<unsigned>(done),
                     static_cast<unsigned>(total), static_cast<unsigned>(percent));
        shown = true;
    }
    // Removes the line, or with `keep` ends it with a newline so that it stays.
    void End(bool keep = false) {
        // Without `keep`, a carriage return and the terminal's erase-to-end-of-line sequence wipe
        // the text. Nothing is written when no line is showing, so End may be called at any time
        // and more than once.
        if (shown) std::fputs(keep ? "\n" : "\r\033[K", stderr);
        shown = false;
        // Forgetting the percentage makes the line come back at the next Update, after a warning
        // has interrupted it or when the next file of --info begins.
        lastPercent = 101;
    }
};

// Text that is no number and a number out of range give the same empty result, and main words one
// message for both.
std::optional<std::uint16_t> ParseBrightness(const char* text) {
    const std::optional<std::int32_t> number = zarvin::ParseScriptInteger(text);
    // The range has to be checked before the cast: -1 would otherwise turn into 65535.
    if (!number || *number < 0 || *number > zarvin::kBrightnessMax) return std::nullopt;
    return static_cast<std::uint16_t>(*number);
}

// The contrast slider's position (tenths, 0 to 250) for the number, rounded as the
// player's CONTRAST command rounds it.
std::optional<std::int32_t> ParseContrastTenths(const char* text) {
    // The range is tested on the rounded tenths, not on the number typed: 1.26 becomes 13, and
    // 25.04 becomes 250 and is still accepted, while 25.06 becomes 251 and is refused.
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
    // Options with a short form use its letter, because getopt_long returns that letter for -h and
    // the table returns the same value for --help. One case then serves both spellings.
    kHelp = 'h',
    kOverwrite = 'y',
    kOutput = 'o',
    // Options with only a long form count up from 256, above any character value, so they cannot
    // collide with a short option or with the ':' and '?' that getopt_long returns.
    kVersion = 256,
    kRaw,
    kInfo,
    kJson,
    kFrame,
    kThumbnail,
    kBrightness,
    kContrast,
    kGif,
    kApng,
    kLoop,
};

// Reads standard input into `bytes`, for the FILE "-". What stops the reading is
// reported like a file that cannot be opened.
ExportResult ReadStandardInput(std::vector<std::uint8_t>& bytes) {
    // The callback lets a signal end the wait for input that may never come, such as a pipe left
    // open. The handlers must be installed by then, which main does before any reading.
    const zarvin::StreamResult read = zarvin::ReadMovieStream(
        STDIN_FILENO, bytes, zarvin::kMaxStreamBytes, [] { return gSignal != 0; });
    ExportResult result;
    switch (read.outcome) {
        // The result stays as constructed, which counts as Ok, and the caller goes on to decode
        // `bytes`.
        case zarvin::StreamOutcome::Read:
            break;
        case zarvin::StreamOutcome::TooLarge:
            result.failure = ExportFailure::Open;
            result.open = zarvin::OpenResult::CannotOpen;
            // The detail takes precedence in OpenFailureText, so the user sees this sentence and
            // not the general words for CannotOpen.
            result.detail = "more than " + std::to_string(zarvin::kMaxStreamBytes) +
                            " bytes; a movie on standard input is held in memory and may be "
                            "at most 1 GiB";
            break;
        case zarvin::StreamOutcome::Failed:
            result.failure = ExportFailure::Open;
            result.open = zarvin::OpenResult::CannotOpen;
            // With no detail set, OpenFailureText turns this number into the system's own message.
            result.errorNumber = read.error;
            break;
        case zarvin::StreamOutcome::Interrupted:
            result.failure = ExportFailure::Interrupted;
            break;
    }
    return result;
}

// --info for every file in turn: a bad file is reported and the next one is read; the
// exit status is the worst of them. An interruption, or a failure of the output, ends
// the run at once.
int RunInfo(const std::vector<std::string>& files, bool json, OutputStream& out,
            const ExportEvents& events, ProgressLine& progress) {
    // One object serves all files in turn. It is emptied by hand below when standard input fails,
    // because no reading function gets to fill it then and the JSON line must not show the fields
    // of the file before.
    auto info = std::make_unique<zarvin::exporter::MovieInfo>();
    out.SetInterrupted(events.interrupted);
    int worst = EXIT_SUCCESS;
    // Becomes true once some file has got as far as its records and stays true; ReadMovieInfo is
    // told so for each later file.
    bool printed = false;
    // Declared outside the loop so that the bytes outlive the MovieInput made from them. It is
    // filled once at most, since main refuses a second \"-\".
    std::vector<std::uint8_t> standardInput;
    for (const std::string& file : files) {
        ExportResult result;
        MovieInput input(file);
        if (file == "-") {
            result = ReadStandardInput(standardInput);
            input = MovieInput(file, standardInput);
        }
        // True only when standard input could not be read; a named file is opened later, by the
        // functions called in the other branches. Without --json nothing is written to the output
        // here and Report alone tells the user.
        if (!result.Ok()) {
            *info = {};
            // An interrupted file gets no JSON line, so a reader never takes a half-read movie for
            // a finished or a failed one.
            if (json && result.failure != ExportFailure::Interrupted) {
                // The line names the file as it was typed, \"-\" included, while the reason and
                // the messages use the words from Subject.
                const std::string line = zarvin::exporter::InfoJsonLine(
                    file, *info, Describe(result, Subject(file)).reason);
                ExportResult written = out.Open();
                if (written.Ok()) written = out.Append(line.data(), line.size());
                if (written.Ok()) written = out.Flush();
                // A failed write replaces the file's own failure, because it is the one that must
                // end the run. Otherwise the file's failure is kept and is reported on standard
                // error too, besides its JSON line.
                if (!written.Ok()) result = written;
            }
        } else if (json) {
            result = zarvin::exporter::GatherMovieInfo(input, *info, events);
            if (result.failure != ExportFailure::Interrupted) {
                // An empty text stands for success. On failure the line still carries the fields
                // gathered before it.
                const std::string error = result.Ok() ? "" : Describe(result, Subject(file)).reason;
                const std::string line = zarvin::exporter::InfoJsonLine(file, *info, error);
                ExportResult written = out.Open();
                if (written.Ok()) written = out.Append(line.data(), line.size());
                // Flushed after each file, so that a program reading the lines gets each one as
                // soon as its file is done.
                if (written.Ok()) written = out.Flush();
                if (!written.Ok()) result = written;
            }
        } else {
            // The text form is written by ReadMovieInfo itself while it reads, so unlike the JSON
            // branch there is nothing to append here.
            result = zarvin::exporter::ReadMovieInfo(input, *info, out, events, printed);
            printed = printed || info->recordsStarted;
        }
        const bool interrupted = result.failure == ExportFailure::Interrupted;
        // The progress line goes before the message is printed; after an interruption it is kept,
        // to show how far the work had come.
        progress.End(interrupted);
        const int status = Report(result, Subject(file));
        // Follows Report, so that the \"interrupted after\" message is out before the process
        // ends.
        if (interrupted) EndBySignal(gSignal);
        if (IsOutputFailure(result)) return status;
        // A run whose files give 0, 2 and 1 ends with 2.
        worst = std::max(worst, status);
    }
    // Closing can bring up a write error that had not shown yet, so it is checked before success
    // is claimed. files.back() exists because main refuses an empty list.
    if (ExportResult closed = out.Close(); !closed.Ok()) return Report(closed, files.back());
    return worst;
}

}  // namespace

// Works in stages: the options are collected as text, the mode is settled, values and combinations
// are checked, and only then are the output, the signal handlers and the input set up. A usage
// error therefore returns before a movie is read. One result then runs through reading and
// exporting to a single Report at the end, except for --info, which RunInfo handles per file.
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
        {"json", no_argument, nullptr, kJson},
        {"frame", required_argument, nullptr, kFrame},
        {"thumbnail", required_argument, nullptr, kThumbnail},
        {"brightness", required_argument, nullptr, kBrightness},
        {"contrast", required_argument, nullptr, kContrast},
        {"overwrite", no_argument, nullptr, kOverwrite},
        {"output", required_argument, nullptr, kOutput},
        {"gif", no_argument, nullptr, kGif},
        {"apng", no_argument, nullptr, kApng},
        {"loop", required_argument, nullptr, kLoop},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;  // the messages below instead of getopt's own
    const char* brightness = nullptr;
    const char* contrast = nullptr;
    const char* output = nullptr;
    const char* loop = nullptr;
    bool gif = false, apng = false;
    const char* frame = nullptr;
    const char* thumbnail = nullptr;
    bool help = false, version = false, raw = false, info = false, json = false, overwrite = false;
    // The leading colon makes getopt_long return ':' for a missing value, which would otherwise
    // look like an unknown option ('?'). The colon after \"o\" says that -o takes a value.
    for (int option; (option = getopt_long(argc, argv, ":hyo:", kOptions, nullptr)) != -1;) {
        // Stores the option's text unless one is there already, and returns false for a repeat.
        // The pointer refers into argv and stays valid for the whole run. Plain switches need no
        // such guard, since setting a flag twice changes nothing.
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
            case kJson:
                json = true;
                break;
            case kOverwrite:
                overwrite = true;
                break;
            case kGif:
                gif = true;
                break;
            case kApng:
                apng = true;
                break;
            case kLoop:
                if (!once(loop)) return UsageError("--loop is given twice");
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
            case kFrame:
                if (!once(frame)) return UsageError("--frame is given twice");
                break;
            case kThumbnail:
                if (!once(thumbnail)) return UsageError("--thumbnail is given twice");
                break;
            case ':':
                // The option that lacks its value was the last argument consumed, just before
                // optind.
                return UsageError(std::string(argv[optind - 1]) + " needs a value");
            default:  // '?'
                // For an unknown short option optopt holds the letter, which matters in a cluster
                // such as -yx, where the word alone would not show the culprit. For an unknown
                // long name it is 0 and the whole word is shown.
                if (optopt != 0)
                    return UsageError(std::string("unknown option -") + static_cast<char>(optopt));
                return UsageError("unknown option " + std::string(argv[optind - 1]));
        }
    }
    // Tested after the loop but before any combination is checked: --help with both --raw and
    // --gif still shows the help, while an unknown option beside it has already ended as a usage
    // error.
    if (help) {
        std::fputs(Usage().c_str(), stdout);
        return FinishStandardOutput();
    }
    if (version) {
        std::printf("zarvin-export %s\n%s\n", zarvin::kVersion,
                    zarvin::KernelsLine(zarvin::ActiveKernels()).c_str());
        return FinishStandardOutput();
    }

    enum class Mode { Png, Raw, Info, Frame, Gif, Apng } mode = Mode::Png;
    // --frame and --thumbnail count as one mode, because they may be given together: --frame 3
    // --thumbnail 64 is one scaled picture.
    const bool oneFrame = frame != nullptr || thumbnail != nullptr;
    // Adds the flags as 0 or 1: --raw with --gif makes 2 and is refused, none at all makes 0 and
    // leaves Mode::Png. Since one flag at most is set from here on, the order of the assignments
    // below does not matter.
    if (int(raw) + int(info) + int(oneFrame) + int(gif) + int(apng) > 1)
        return UsageError(
            "--raw, --info, --frame or --thumbnail, --gif and --apng exclude each other");
    if (raw) mode = Mode::Raw;
    if (info) mode = Mode::Info;
    if (oneFrame) mode = Mode::Frame;
    if (gif) mode = Mode::Gif;
    if (apng) mode = Mode::Apng;
    const bool animation = mode == Mode::Gif || mode == Mode::Apng;
    if (json && mode != Mode::Info) return UsageError("--json applies to --info only");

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
        // The factor is rebuilt from the rounded tenths, so 1.26 on the command line works as
        // exactly the same contrast as 1.3.
        pngOptions.contrast = zarvin::Real48::FromTenths(*tenths);
    }
    pngOptions.overwrite = overwrite;
    zarvin::exporter::AnimationOptions animationOptions;
    // Any mode but Gif ends up with Apng here. That does no harm, as only the two animation modes
    // use these options.
    animationOptions.format = mode == Mode::Gif ? zarvin::exporter::AnimationFormat::Gif
                                                : zarvin::exporter::AnimationFormat::Apng;
    animationOptions.brightness = pngOptions.brightness;
    animationOptions.contrast = pngOptions.contrast;
    if (loop != nullptr) {
        const std::optional<std::int32_t> plays = zarvin::ParseScriptInteger(loop);
        if (!plays || *plays < 0 || *plays > kMaxPlays) {
            return UsageError("--loop takes a whole number from 0 to " + std::to_string(kMaxPlays) +
                              ", not \"" + std::string(loop) + "\"");
        }
        // Left at its default without --loop, so that the number of plays can depend on the ring
        // frame.
        animationOptions.plays = static_cast<std::uint32_t>(*plays);
        if (!animation) return UsageError("--loop applies to --gif and --apng only");
    }
    zarvin::exporter::FrameOptions frameOptions;
    // A copy, so brightness, contrast and overwrite have to be complete in pngOptions by now.
    frameOptions.png = pngOptions;
    if (frame != nullptr) {
        // Only the form of the number is checked. Whether the movie has such a record, and which
        // one a negative number means, can be told only once the movie is open.
        frameOptions.record = zarvin::ParseScriptInteger(frame);
        if (!frameOptions.record) {
            return UsageError(
                "--frame takes a whole number (negative: counted from the end), "
                "not \"" +
                std::string(frame) + "\"");
        }
    }
    if (thumbnail != nullptr) {
        const std::optional<std::int32_t> size = zarvin::ParseScriptInteger(thumbnail);
        if (!size || *size < 1 || *size > kMaxThumbnail) {
            return UsageError("--thumbnail takes a size from 1 to " +
                              std::to_string(kMaxThumbnail) + ", not \"" + std::string(thumbnail) +
                              "\"");
        }
        frameOptions.thumbnail = static_cast<std::uint32_t>(*size);
    }
    // One picture and the animations take brightness and contrast, and -y for the -o file.
    if (mode == Mode::Raw || mode == Mode::Info) {
        // Tests whether the option was given, not its value, so even --brightness 0 is refused
        // here.
        if (brightness != nullptr)
            return UsageError("--brightness applies to PNG, GIF and APNG output only");
        if (contrast != nullptr)
            return UsageError("--contrast applies to PNG, GIF and APNG output only");
        if (overwrite) return UsageError("--overwrite applies to PNG, GIF and APNG output only");
    } else if (mode == Mode::Png && output != nullptr) {
        return UsageError(
            "-o applies to --raw and --info, to one picture (--frame, --thumbnail) and to "
            "--gif and --apng; PNG pictures go to OUTDIR");
    }

    // GNU getopt_long moves operands behind the options as it goes, so everything from optind on
    // is an operand, even when options were typed after a FILE.
    const std::vector<std::string> operands(argv + optind, argv + argc);
    if (mode == Mode::Info) {
        if (operands.empty()) return UsageError("at least one FILE is needed");
        // The first \"-\" reads the stream to its end and would leave nothing for a second one.
        if (std::count(operands.begin(), operands.end(), "-") > 1)
            return UsageError("standard input (-) can be read only once");
    } else if (operands.size() != (mode == Mode::Png ? 2u : 1u)) {
        return UsageError(mode == Mode::Png ? "a FILE and an OUTDIR are needed"
                                            : "one FILE is needed");
    }
    const std::string& file = operands[0];

    // "-o -" is standard output, as no -o is.
    if (output != nullptr && std::string_view(output) == "-") output = nullptr;
    // Held by pointer so that it can be destroyed at a chosen moment near the end, before a signal
    // may end the process.
    std::unique_ptr<zarvin::exporter::OutputStream> out;
    if (output != nullptr) {
        if (mode == Mode::Frame || animation) {
            // Written under a temporary name and renamed when complete.
            out = std::make_unique<OutputStream>(output, OutputStream::Replace{overwrite});
        } else {
            // Raw and info output goes straight to the named file, without the temporary name or
            // the question of overwriting.
            out = std::make_unique<zarvin::exporter::OutputStream>(output);
        }
    } else {
        out = std::make_unique<zarvin::exporter::OutputStream>(STDOUT_FILENO, "standard output");
        if ((mode == Mode::Raw || mode == Mode::Frame || animation) &&
            ::isatty(STDOUT_FILENO) == 1) {
            // Info is text and may go to a terminal; Png mode writes to OUTDIR and does not use
            // this stream. The check comes before any input is read, so a refusal costs no
            // waiting.
            Error("standard output", std::string("is a terminal; ") +
                                         (mode == Mode::Raw     ? "--raw writes binary data"
                                          : mode == Mode::Frame ? "a PNG picture is binary data"
                                          : gif                 ? "--gif writes binary data"
                                                                : "--apng writes binary data") +
                                         ": redirect the output or use -o FILE");
            return kExitRejected;
        }
    }

    // Installed before standard input is read, and only once the command line is accepted, so
    // --help and --version run with the signal actions they inherited.
    InstallSignalHandlers();
    ProgressLine progress;
    progress.enabled = ::isatty(STDERR_FILENO) == 1;
    ExportEvents events;
    // The callbacks hold `progress` by reference, so it must outlive `events`; both are locals of
    // main, with `progress` declared first. Ending the line before the warning keeps the two texts
    // from running together.
    events.unknownChunk = [&progress](std::uint16_t type, std::uint32_t record) {
        progress.End();
        std::fprintf(stderr, "zarvin-export: warning: record %u: unknown chunk type %u skipped\n",
                     static_cast<unsigned>(record), static_cast<unsigned>(type));
    };
    events.progress = [&progress](std::uint32_t done, std::uint32_t total) {
        progress.Update(done, total);
    };
    events.interrupted = [] { return gSignal != 0; };
    events.warning = [&progress](const std::string& text) {
        progress.End();
        std::fprintf(stderr, "zarvin-export: warning: %s\n", text.c_str());
    };

    // RunInfo reads standard input, reports and ends by signal on its own, so nothing below
    // applies to it.
    if (mode == Mode::Info) return RunInfo(operands, json, *out, events, progress);

    // Declared before `input`, so that the bytes are destroyed after the object made from them.
    std::vector<std::uint8_t> standardInput;
    MovieInput input(file);
    ExportResult result;
    if (file == "-") {
        result = ReadStandardInput(standardInput);
        input = MovieInput(file, standardInput);
    }
    // When standard input failed or was interrupted, the export is skipped and that result goes
    // straight to the report below.
    if (result.Ok()) {
        switch (mode) {
            case Mode::Png:
                result = zarvin::exporter::ExportPngs(input, operands[1], pngOptions, events);
                break;
            case Mode::Raw:
                result = zarvin::exporter::ExportRaw(input, *out, events);
                break;
            case Mode::Frame:
                result = zarvin::exporter::ExportFrame(input, frameOptions, *out, events);
                break;
            // Cannot be reached, since RunInfo has returned already; the case keeps the switch
            // complete over Mode.
            case Mode::Info:
                break;
            case Mode::Gif:
            case Mode::Apng:
                result = zarvin::exporter::ExportAnimation(input, *out, animationOptions, events);
                break;
        }
    }
    // Has to come before Report and EndBySignal: both can end the process by a signal, which runs
    // no destructors and would leave the temporary file behind.
    out.reset();  // an unfinished file is gone before the process ends
    const bool interrupted = result.failure == ExportFailure::Interrupted;
    progress.End(interrupted);
    const int status = Report(result, Subject(file));
    // Last, after the output is released and the message is printed, so that the calling shell
    // sees a process ended by the signal and not a plain exit status.
    if (interrupted) EndBySignal(gSignal);
    return status;
}
