// SPDX-License-Identifier: MIT
// How many threads the exporter's encoders (PNG pictures, GIF frames) compress on.
#pragma once

namespace zarvin::exporter {

// One per processor this process may run on (its affinity mask, so `taskset -c 0,1`
// gives two), or the count a ScopedWorkerCount set; at least 1.
unsigned WorkerCount();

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
