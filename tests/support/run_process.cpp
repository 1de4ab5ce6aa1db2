// SPDX-License-Identifier: MIT
#include "run_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace zarvin::test {

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// posix_spawn takes arrays of mutable char pointers ended by null. They point into argv and env,
// which are held by value and must not be changed before the child has started. argv needs at
// least the program's path, which is used without a PATH search.
int RunProcess(std::vector<std::string> argv, const std::string& outPath,
               const std::string& errPath, std::optional<std::vector<std::string>> env) {
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<char*> envp;
    if (env) {
        for (std::string& entry : *env) envp.push_back(entry.data());
    }
    // Added even when env is an empty list, which gives the child an empty environment; without
    // env, environ is passed instead.
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Stays -1 unless the child is started, waited for and exits normally.
    int result = -1;
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env ? envp.data() : environ) ==
        0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

}  // namespace zarvin::test
