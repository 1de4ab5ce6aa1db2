// SPDX-License-Identifier: MIT
// Starting a built program from a test and waiting for its end: the one way the tests
// run the player and the exporter. Its streams go to files or pipes, it may run in a
// folder, with variables set or removed, in a process group of its own; SIGPIPE is at
// its default in it, as when a shell starts it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarvin::test {

// The whole file, or nothing when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

// How a program is started beyond its arguments. A stream given no file or pipe is
// /dev/null.
struct ProcessSetup {
    std::filesystem::path workDir;  // empty: the test's current directory
    // Variables set (a value) or removed (nothing) in the test's own environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    // The whole environment instead of the test's (then `environment` applies to it).
    std::optional<std::vector<std::string>> replacedEnvironment;
    // Standard input: from this file; or from a pipe the test writes (StartedProcess::in);
    // or closed; or the test's own.
    std::string inputPath;
    bool inputPipe = false;
    bool inputClosed = false;
    bool inputInherited = false;
    // Standard output: into this file (created or emptied), or into a pipe the test
    // reads (StartedProcess::out). Standard error: into this file.
    std::string outputPath;
    bool outputPipe = false;
    // With outputPipe: the reading end closed before the program starts (every write
    // of it fails with EPIPE, or SIGPIPE ends it).
    bool outputUnread = false;
    std::string errorPath;
    // In a process group of its own, which a timeout kills whole (a wrapper's children
    // go with it).
    bool ownGroup = false;
};

struct StartedProcess {
    pid_t pid = -1;  // -1: it could not be started
    std::chrono::steady_clock::time_point start;
    int in = -1;   // the test's end of standard input's pipe; the test closes it
    int out = -1;  // the test's end of standard output's pipe; the test closes it
    bool ownGroup = false;
};

struct ProcessEnd {
    bool exited = false;    // it exited (not ended by a signal, nor killed after the timeout)
    int status = -1;        // its exit status; -1 when it did not exit
    int signal = 0;         // the signal that ended it
    bool timedOut = false;  // still running after `allowed`: killed
    double seconds = 0;     // from its start to its end
};

// Starts `argv` (argv[0] the program: a path, or a name looked up in PATH).
StartedProcess StartProcess(std::vector<std::string> argv, const ProcessSetup& setup = {});

// Waits for the process to end. One still running `allowed` from now is killed with
// SIGKILL (its group with ownGroup) and reported as timed out.
ProcessEnd FinishProcess(const StartedProcess& process,
                         std::optional<std::chrono::milliseconds> allowed = std::nullopt);

// Runs `argv` with its standard output written to `outPath` and its standard error to
// `errPath`, in `env` (the test's own environment without one), and waits for it. Its
// exit status, or -1 when it could not be started or a signal ended it.
int RunProcess(std::vector<std::string> argv, const std::string& outPath,
               const std::string& errPath,
               std::optional<std::vector<std::string>> env = std::nullopt);

}  // namespace zarvin::test
