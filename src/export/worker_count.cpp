// SPDX-License-Identifier: MIT
#include "worker_count.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <system_error>

namespace zarvin::exporter {

namespace {

// Decides how many threads to use and starts them with the stop signals masked. The count is
// shared by the whole process: ScopedWorkerCount swaps it in and puts the former value back, so
// nested scopes must end in reverse order.
std::atomic<unsigned> chosen{0};  // 0: by the affinity mask

}  // namespace

unsigned WorkerCount() {
    if (const unsigned count = chosen.load(std::memory_order_relaxed); count != 0) return count;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

unsigned StartWorkers(std::vector<std::thread>& threads, unsigned count,
                      const std::function<void()>& work) {
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    // A new thread inherits its creator's mask, so the signals are blocked before the first thread
    // starts; the caller's own mask returns after the loop.
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    unsigned started = 0;
    for (; started < count; ++started) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            // If the very first thread is refused, the function returns 0 and `work` has not run.
            break;  // the threads started so far do the work
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

// A count of 0 becomes 1, since a stored 0 would select the affinity mask.
ScopedWorkerCount::ScopedWorkerCount(unsigned count)
    : previous_(chosen.exchange(std::max(1u, count), std::memory_order_relaxed)) {}

ScopedWorkerCount::~ScopedWorkerCount() {
    chosen.store(previous_, std::memory_order_relaxed);
}

}  // namespace zarvin::exporter
