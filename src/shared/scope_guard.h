// SPDX-License-Identifier: MIT
// Runs a cleanup when the scope is left, however it is left.
#pragma once

#include <utility>

namespace zarvin {

template <class Cleanup>
class [[nodiscard]] ScopeGuard {
  public:
    explicit ScopeGuard(Cleanup cleanup) : cleanup_(std::move(cleanup)) {}
    ~ScopeGuard() { cleanup_(); }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

  private:
    Cleanup cleanup_;
};

}  // namespace zarvin
