// SPDX-License-Identifier: MIT
#include "run_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

// Starts a child program with posix_spawnp, its streams led by file actions to files, pipes or
// /dev/null, and later reaps it with waitpid. StartProcess returns the pid, the start time and the
// test's pipe ends; FinishProcess takes that result, waits with or without a limit and turns the
// wait status into a ProcessEnd. RunProcess chains the two for output that goes to files. A failed
// start travels as pid -1, which FinishProcess answers with a default ProcessEnd. Pipes are used
// between the two calls.
extern char** environ;

namespace zarvin::test {

namespace {

using Clock = std::chrono::steady_clock;

// The environment `setup` asks for, as NAME=VALUE entries.
std::vector<std::string> Environment(const ProcessSetup& setup) {
    std::vector<std::string> entries;
    if (setup.replacedEnvironment) {
        entries = *setup.replacedEnvironment;
    } else {
        for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
    }
    for (const auto& [name, value] : setup.environment) {
        const std::string prefix = name + "=";
        // Erased before the push, so a set variable replaces the old entry instead of standing
        // beside it. The "=" in the prefix limits the match to the whole name: A erases A=1 but
        // not AB=2.
        std::erase_if(entries, [&](const std::string& e) { return e.starts_with(prefix); });
        if (value) entries.push_back(prefix + *value);
    }
    return entries;
}

// Opens `path` (or /dev/null) as descriptor `fd` of the child.
void OpenIn(posix_spawn_file_actions_t& actions, int fd, const std::string& path, int flags) {
    posix_spawn_file_actions_addopen(&actions, fd, path.empty() ? "/dev/null" : path.c_str(), flags,
                                     0644);
}

}  // namespace

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

StartedProcess StartProcess(std::vector<std::string> argv, const ProcessSetup& setup) {
    StartedProcess started;
    if (argv.empty()) return started;
    std::vector<char*> args;
    // The pointers lead into the strings of argv, which must stay unchanged until the spawn.
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<std::string> environment = Environment(setup);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int in[2] = {-1, -1}, out[2] = {-1, -1};
    // Close-on-exec keeps the original descriptors out of the child, which would otherwise hold
    // the writing end of its own input and never see its end. The copies made by dup2 stay open.
    if (setup.inputPipe && pipe2(in, O_CLOEXEC) != 0) return started;
    if (setup.outputPipe && pipe2(out, O_CLOEXEC) != 0) {
        if (in[0] >= 0) ::close(in[0]), ::close(in[1]);
        return started;
    }
    if (setup.outputPipe && setup.outputUnread) {
        ::close(out[0]);
        out[0] = -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added, so relative stream paths below are taken in
    // workDir.
    if (!setup.workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, setup.workDir.c_str());
    if (setup.inputPipe) {
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    } else if (setup.inputClosed) {
        posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
    } else if (!setup.inputInherited) {
        OpenIn(actions, STDIN_FILENO, setup.inputPath, O_RDONLY);
    }
    if (setup.outputPipe) {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    } else {
        OpenIn(actions, STDOUT_FILENO, setup.outputPath, O_WRONLY | O_CREAT | O_TRUNC);
    }
    OpenIn(actions, STDERR_FILENO, setup.errorPath, O_WRONLY | O_CREAT | O_TRUNC);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec; without this a test that ignores SIGPIPE would
    // pass that on.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGDEF;
    if (setup.ownGroup) {
        // Group 0 means a new group numbered as the child's pid, which lets FinishProcess kill
        // -pid.
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);

    started.start = Clock::now();
    started.ownGroup = setup.ownGroup;
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data()) == 0) {
        started.pid = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child's ends are closed here whether or not it started. While the test held the output's
    // writing end, its own reads would never reach the end.
    if (in[0] >= 0) {
        ::close(in[0]);
        started.in = in[1];
    }
    if (out[1] >= 0) {
        ::close(out[1]);
        started.out = out[0];
    }
    if (started.pid < 0) {
        if (started.in >= 0) ::close(started.in);
        if (started.out >= 0) ::close(started.out);
        started.in = started.out = -1;
    }
    return started;
}

ProcessEnd FinishProcess(const StartedProcess& process,
                         std::optional<std::chrono::milliseconds> allowed) {
    ProcessEnd end;
    if (process.pid < 0) return end;
    // The limit counts from this call, while `seconds` counts from the start.
    const Clock::time_point deadline = allowed ? Clock::now() + *allowed : Clock::time_point::max();
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(process.pid, &status, allowed ? WNOHANG : 0);
        if (done == process.pid) break;
        if (done < 0) return end;
        // Checked after waitpid, so a process that has already ended is not called timed out, even
        // with a limit of 0.
        if (Clock::now() >= deadline) {
            ::kill(process.ownGroup ? -process.pid : process.pid, SIGKILL);
            ::waitpid(process.pid, &status, 0);
            end.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    end.seconds = std::chrono::duration<double>(Clock::now() - process.start).count();
    // A killed process keeps status -1 and signal 0; SIGKILL is not reported as its signal.
    if (end.timedOut) return end;
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

int RunProcess(std::vector<std::string> argv, const std::string& outPath,
               const std::string& errPath, std::optional<std::vector<std::string>> env) {
    ProcessSetup setup;
    setup.outputPath = outPath;
    setup.errorPath = errPath;
    setup.replacedEnvironment = std::move(env);
    setup.inputInherited = true;
    return FinishProcess(StartProcess(std::move(argv), setup)).status;
}

}  // namespace zarvin::test
