// SPDX-License-Identifier: MIT
#include "platform/close_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <utility>

namespace zarvin::platform {

namespace {

constexpr int kCloseSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Written by the signal handler, read by the GUI thread (a lock-free atomic is safe in a
// handler, and in a program with threads).
std::atomic<int> caughtSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free);
// The pipe that wakes the event loop: the handler writes one byte to wakeWrite.
int wakeRead = -1;
int wakeWrite = -1;

std::function<void(int)> closeHandler;

void OnCloseSignal(int signal) {
    const int savedErrno = errno;
    if (caughtSignal == 0) caughtSignal = signal;
    // The next one takes its default action (sigaction is async-signal-safe).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (const int s : kCloseSignals) {
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler == OnCloseSignal)
            ::sigaction(s, &fallback, nullptr);
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
    errno = savedErrno;
}

}  // namespace

void InstallCloseSignals(std::function<void(int signal)> onSignal) {
    closeHandler = std::move(onSignal);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;  // then the defaults stay
    wakeRead = ends[0];
    wakeWrite = ends[1];
    auto* notifier = new QSocketNotifier(wakeRead, QSocketNotifier::Read,
                                         QCoreApplication::instance());  // owned by it
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char drained[16];
        while (::read(wakeRead, drained, sizeof drained) > 0) {
        }
        notifier->setEnabled(false);  // the first signal is the one acted on
        if (closeHandler) closeHandler(caughtSignal);
    });
    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : kCloseSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    for (const int s : kCloseSignals) {
        // A signal that the process was started ignoring stays ignored (nohup, a
        // background job of a shell without job control).
        struct sigaction inherited {};
        if (::sigaction(s, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &action, nullptr);
    }
}

int CaughtCloseSignal() {
    return caughtSignal;
}

void SleepUnlessCloseSignal(std::uint32_t milliseconds) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (caughtSignal == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return;
        pollfd wake{wakeRead, POLLIN, 0};
        // Without the pipe (not installed), poll with no descriptor just sleeps.
        ::poll(&wake, wakeRead >= 0 ? 1 : 0, static_cast<int>(left.count()));
        if (wakeRead >= 0 && (wake.revents & POLLIN) != 0) return;
    }
}

}  // namespace zarvin::platform
