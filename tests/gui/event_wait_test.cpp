// SPDX-License-Identifier: MIT
// Waiting in the event loop until a tick: the wake-up it arms belongs to the
// application and goes with it, its timer file closed, however many applications a
// process runs one after the other.
#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/application.h"

namespace {

// The timer files the process holds open.
int OpenTimerFiles() {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string() == "anon_inode:[timerfd]") ++count;
    }
    return count;
}

bool Check(bool ok, const char* what, int round) {
    if (!ok) std::fprintf(stderr, "FAIL (application %d): %s\n", round, what);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    namespace platform = zarvin::platform;
    const int before = OpenTimerFiles();
    bool ok = true;
    for (int round = 1; round <= 3; ++round) {
        {
            QCoreApplication app(argc, argv);
            platform::WaitForMessagesUntilTick(platform::GetTickCount() + 2);
            platform::WaitForMessagesUntilTick(platform::GetTickCount() + 2);
            ok &= Check(OpenTimerFiles() <= before + 1, "one wake-up serves every wait", round);
        }
        ok &= Check(OpenTimerFiles() == before, "the wake-up's timer file closed with it", round);
    }
    return ok ? 0 : 1;
}
