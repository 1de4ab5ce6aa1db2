// SPDX-License-Identifier: MIT
// zarvin-export: decodes a FLIC file without a window, into PNG pictures, raw bytes,
// an animation or a summary of its header and chunks. The options, the numbers they
// take and the exit statuses are those of the usage text (export_options.cpp) and of
// zarvin-export(1). Failures become their message and exit status here alone.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export_options.h"
#include "flic/movie_store.h"
#include "flic/movie_stream.h"
#include "json_info.h"
#include "movie_export.h"
#include "shared/cpu_dispatch.h"
#include "zarvin_version.h"

namespace {

using zarvin::exporter::ExportEvents;
using zarvin::exporter::ExportFailure;
using zarvin::exporter::ExportMode;
using zarvin::exporter::ExportOptions;
using zarvin::exporter::ExportResult;
using zarvin::exporter::MovieInput;
using zarvin::exporter::OutputStream;

// Exit statuses (see Usage).
constexpr int kExitRejected = 1;
constexpr int kExitFailed = 2;
// A movie with at least this many records shows a progress line on a terminal.
constexpr std::uint32_t kLongMovieRecords = 100;

// Set by the handler, read by the main thread (a lock-free atomic is safe in a handler).
std::atomic<int> gSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free);

// Only stores the number: printing, allocating or closing files is not allowed in a signal
// handler, so all of that waits until the main flow sees gSignal. C linkage matches what sigaction
// expects.
extern "C" void OnSignal(int signal) {
    gSignal = signal;
}

// SIGINT and SIGTERM end the work after the current record (a write that waits is
// interrupted), unless the exporter was started with the signal ignored (a background
// job of a script, `trap '' TERM`): that one stays ignored. SIGPIPE is held off so that
// a write to a closed pipe returns EPIPE and the work ends tidily; the process then ends
// by SIGPIPE all the same (see Report).
void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked write returns EINTR
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction inherited {};
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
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

// An open of the movie that a signal cut short (a FIFO nobody writes to) is an
// interruption, not a file that cannot be opened.
ExportResult InterruptedOpenAsInterruption(ExportResult result) {
    if (result.failure == ExportFailure::Open && result.errorNumber == EINTR && gSignal != 0)
        result.failure = ExportFailure::Interrupted;
    return result;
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
    auto info = std::make_unique<zarvin::exporter::MovieInfo>();
    out.SetInterrupted(events.interrupted);
    int worst = EXIT_SUCCESS;
    bool printed = false;
    std::vector<std::uint8_t> standardInput;
    for (const std::string& file : files) {
        ExportResult result;
        MovieInput input(file);
        if (file == "-") {
            result = ReadStandardInput(standardInput);
            input = MovieInput(file, standardInput);
        }
        if (!result.Ok()) {
            *info = {};
            if (json && result.failure != ExportFailure::Interrupted) {
                const std::string line = zarvin::exporter::InfoJsonLine(
                    file, *info, Describe(result, Subject(file)).reason);
                ExportResult written = out.Open();
                if (written.Ok()) written = out.Append(line.data(), line.size());
                if (written.Ok()) written = out.Flush();
                if (!written.Ok()) result = written;
            }
        } else if (json) {
            result = InterruptedOpenAsInterruption(
                zarvin::exporter::GatherMovieInfo(input, *info, events));
            if (result.failure != ExportFailure::Interrupted) {
                const std::string error = result.Ok() ? "" : Describe(result, Subject(file)).reason;
                const std::string line = zarvin::exporter::InfoJsonLine(file, *info, error);
                ExportResult written = out.Open();
                if (written.Ok()) written = out.Append(line.data(), line.size());
                if (written.Ok()) written = out.Flush();
                if (!written.Ok()) result = written;
            }
        } else {
            result = InterruptedOpenAsInterruption(
                zarvin::exporter::ReadMovieInfo(input, *info, out, events, printed));
            printed = printed || info->recordsStarted;
        }
        const bool interrupted = result.failure == ExportFailure::Interrupted;
        progress.End(interrupted);
        // An unfinished file is gone before the process ends.
        if (interrupted || IsOutputFailure(result)) out.Discard();
        const int status = Report(result, Subject(file));
        if (interrupted) EndBySignal(gSignal);
        if (IsOutputFailure(result)) return status;
        worst = std::max(worst, status);
    }
    if (ExportResult closed = out.Close(); !closed.Ok()) return Report(closed, files.back());
    return worst;
}

// The output of a mode other than PNG frames: the -o file, or standard output (which
// the binary modes refuse when it is a terminal: nullptr, with the message said).
std::unique_ptr<OutputStream> OpenOutput(const ExportOptions& options) {
    const ExportMode mode = options.mode;
    if (options.output) {
        // Written under a temporary name and renamed when complete; --raw and --info
        // replace an existing file as they always have, the others only with -y.
        const bool replace =
            mode == ExportMode::Raw || mode == ExportMode::Info || options.png.overwrite;
        return std::make_unique<OutputStream>(*options.output, OutputStream::Replace{replace});
    }
    if (mode != ExportMode::Info && ::isatty(STDOUT_FILENO) == 1) {
        Error("standard output", std::string("is a terminal; ") +
                                     (mode == ExportMode::Raw     ? "--raw writes binary data"
                                      : mode == ExportMode::Frame ? "a PNG picture is binary data"
                                      : mode == ExportMode::Gif   ? "--gif writes binary data"
                                                                  : "--apng writes binary data") +
                                     ": redirect the output or use -o FILE");
        return nullptr;
    }
    return std::make_unique<OutputStream>(STDOUT_FILENO, "standard output");
}

// The export the options ask for, its failure reported; the exit status.
int Run(const ExportOptions& options) {
    ProgressLine progress;
    progress.enabled = ::isatty(STDERR_FILENO) == 1;
    std::unique_ptr<OutputStream> out;
    if (options.mode != ExportMode::Png) {
        out = OpenOutput(options);
        if (!out) return kExitRejected;
    }
    InstallSignalHandlers();
    // Text for the terminal that shows the progress line goes on a line of its own.
    if (out && !options.output && ::isatty(STDOUT_FILENO) == 1)
        out->SetBeforeWrite([&progress] { progress.End(); });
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
    events.warning = [&progress](const std::string& text) {
        progress.End();
        std::fprintf(stderr, "zarvin-export: warning: %s\n", text.c_str());
    };
    if (options.mode == ExportMode::Info)
        return RunInfo(options.operands, options.json, *out, events, progress);

    const std::string& file = options.operands[0];
    std::vector<std::uint8_t> standardInput;
    MovieInput input(file);
    ExportResult result;
    if (file == "-") {
        result = ReadStandardInput(standardInput);
        input = MovieInput(file, standardInput);
    }
    if (result.Ok()) {
        namespace ex = zarvin::exporter;
        switch (options.mode) {
            case ExportMode::Png:
                result = ex::ExportPngs(input, options.operands[1], options.png, events);
                break;
            case ExportMode::Raw:
                result = ex::ExportRaw(input, *out, events);
                break;
            case ExportMode::Frame:
                result = ex::ExportFrame(input, options.frame, *out, events);
                break;
            case ExportMode::Info:
                break;
            case ExportMode::Gif:
            case ExportMode::Apng:
                result = ex::ExportAnimation(input, *out, options.animation, events);
                break;
        }
    }
    out.reset();  // an unfinished file is gone before the process ends
    result = InterruptedOpenAsInterruption(std::move(result));
    const bool interrupted = result.failure == ExportFailure::Interrupted;
    progress.End(interrupted);
    const int status = Report(result, Subject(file));
    if (interrupted) EndBySignal(gSignal);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The processor's kernels are chosen here, once, before anything decodes.
    if (const std::string& warning = zarvin::ActiveChoice().warning; !warning.empty())
        std::fprintf(stderr, "zarvin-export: %s\n", warning.c_str());
    const zarvin::exporter::ParsedOptions parsed = zarvin::exporter::ParseExportOptions(argc, argv);
    if (!parsed.error.empty()) return UsageError(parsed.error);
    if (parsed.options.help) {
        std::fputs(zarvin::exporter::Usage().c_str(), stdout);
        return FinishStandardOutput();
    }
    if (parsed.options.version) {
        std::printf("zarvin-export %s\n%s\n", zarvin::kVersion,
                    zarvin::KernelsLine(zarvin::ActiveKernels()).c_str());
        return FinishStandardOutput();
    }
    return Run(parsed.options);
}
