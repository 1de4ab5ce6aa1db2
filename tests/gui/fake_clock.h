// SPDX-License-Identifier: MIT
// A playback clock for tests whose time moves only when the playback waits: a wait
// for a tick jumps there at once, unless something the test scheduled comes first
// (it arrives as a message would, and the wait ends there); a wait while paused jumps
// to the next scheduled moment. So frame delays, pacing and pauses are exact ticks,
// and a test of a 60 s delay takes no time. Qt's own pending events are handled
// whenever the loop handles messages, as on the real event loop.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "playback/playback_clock.h"

namespace zarvin::test {

class FakeClock final : public PlaybackClock {
  public:
    // The tick count; a test may set it before the playback (near 2^32 to wrap).
    std::uint32_t now = 0;
    // The time the n-th frame's own work takes (decoding and the messages of its pass,
    // counted at the pass's one message handling); frames beyond the list take none.
    std::vector<std::uint32_t> frameWork;
    // Runs at every message handling, after the scheduled actions that are due.
    std::function<void()> onMessages;
    // Runs once if the playback is still going after `hangMilliseconds` of real time
    // (it should stop it); `hung` says that it did.
    std::function<void()> onHang;
    int hangMilliseconds = 20000;
    bool hung = false;

    FakeClock() { real_.start(); }

    // Runs `action` as a message at `tick` (a wait ends there).
    void At(std::uint32_t tick, std::function<void()> action) {
        scheduled_.emplace_back(tick, std::move(action));
    }
    // A wake-up at `tick` without an action: a paused playback's wait ends there.
    void WakeAt(std::uint32_t tick) {
        At(tick, [] {});
    }

    std::uint32_t GetTickCount() override { return now; }
    void ProcessMessages() override {
        if (frames_ < frameWork.size()) now += frameWork[frames_];
        ++frames_;
        Handle();
    }
    void WaitForMessages() override {
        if (const auto next = Next(); next != scheduled_.end()) {
            MoveTo(next->first);
        } else {
            ++now;  // nothing scheduled: a little time passes until the next poll
        }
        Handle();
    }
    void WaitForMessagesUntilTick(std::uint32_t tick) override {
        const auto next = Next();
        MoveTo(next != scheduled_.end() && Before(next->first, tick) ? next->first : tick);
        Handle();
    }

  private:
    using Scheduled = std::vector<std::pair<std::uint32_t, std::function<void()>>>;

    // Ticks are compared as the loop compares them, by their signed 32-bit difference,
    // so that they keep their order across the wrap at 2^32.
    static bool Before(std::uint32_t a, std::uint32_t b) {
        return static_cast<std::int32_t>(a - b) < 0;
    }
    // The earliest scheduled action (the first scheduled of equal ticks).
    Scheduled::iterator Next() {
        auto next = scheduled_.begin();
        for (auto it = scheduled_.begin(); it != scheduled_.end(); ++it) {
            if (Before(it->first, next->first)) next = it;
        }
        return next;
    }
    void MoveTo(std::uint32_t tick) {
        if (Before(now, tick)) now = tick;
    }
    void Handle() {
        for (auto next = Next(); next != scheduled_.end() && !Before(now, next->first);
             next = Next()) {
            std::function<void()> action = std::move(next->second);
            scheduled_.erase(next);
            action();
        }
        if (onMessages) onMessages();
        QCoreApplication::processEvents();
        if (!hung && real_.elapsed() > hangMilliseconds) {
            hung = true;
            if (onHang) onHang();
        }
    }

    Scheduled scheduled_;
    std::size_t frames_ = 0;
    QElapsedTimer real_;
};

// The ticks of `clock` at which `widget` was painted (the playback's repaint of each
// frame), while alive.
class PaintTicks final : public QObject {
  public:
    PaintTicks(QWidget& widget, const FakeClock& clock) : widget_(widget), clock_(clock) {
        widget_.installEventFilter(this);
    }
    ~PaintTicks() override { widget_.removeEventFilter(this); }
    PaintTicks(const PaintTicks&) = delete;
    PaintTicks& operator=(const PaintTicks&) = delete;

    std::vector<std::uint32_t> ticks;

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ticks.push_back(clock_.now);
        return false;
    }

  private:
    QWidget& widget_;
    const FakeClock& clock_;
};

}  // namespace zarvin::test
