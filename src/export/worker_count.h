// SPDX-License-Identifier: MIT
// How many threads the exporter's encoders (PNG pictures, GIF frames) compress on.
#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace zarvin::exporter {

// One per processor this process may run on (its affinity mask, so `taskset -c 0,1`
// gives two), or the count a ScopedWorkerCount set; at least 1.
unsigned WorkerCount();

// Starts up to `count` threads into `threads`, each running `work`, with SIGINT and
// SIGTERM blocked in them: those stay with the caller's thread, which decides when to
// stop. Returns how many started (fewer when the system refuses more).
unsigned StartWorkers(std::vector<std::thread>& threads, unsigned count,
                      const std::function<void()>& work);

// Sets the count for its lifetime (tests compare the bytes of different counts). Not
// for use while an export runs on another thread.
class ScopedWorkerCount {
  public:
    explicit ScopedWorkerCount(unsigned count);
    ~ScopedWorkerCount();
    ScopedWorkerCount(const ScopedWorkerCount&) = delete;
    ScopedWorkerCount& operator=(const ScopedWorkerCount&) = delete;

  private:
    unsigned previous_;
};

}  // namespace zarvin::exporter
