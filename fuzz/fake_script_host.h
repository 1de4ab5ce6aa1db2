// SPDX-License-Identifier: MIT
// A stand-in for the windows that the command-line runner drives in the script body:
// it counts the calls and holds the sliders' positions within their ranges.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "script/command_line.h"
#include "settings/slider_ranges.h"

namespace zarvin::fuzzing {

// The control panel and movie window as the runner sees them: sliders limited to
// their ranges, playback that ends at once, and a clock that moves by almost a second
// at every look (starting just before it wraps), so that WAIT ends quickly.
class FakeScriptHost : public ScriptHost {
  public:
    void SetChecked(ScriptCheckBox /*box*/, bool /*checked*/) override { ++calls; }
    void RunClickHandler(ScriptCheckBox /*box*/) override { ++calls; }
    void SetPosition(ScriptSlider slider, std::int32_t position) override {
        ++calls;
        const std::int32_t max = slider == ScriptSlider::Brightness ? kBrightnessMax
                                 : slider == ScriptSlider::Contrast ? kContrastBarMax
                                                                    : kDelayMax;
        positions[static_cast<int>(slider)] = std::clamp(position, 0, max);
    }
    void RunChangeHandler(ScriptSlider /*slider*/) override { ++calls; }
    void SetMovieWindowState(MovieWindowState /*state*/) override { ++calls; }
    void ShowMovieWindow() override { ++calls; }
    bool LoadButtonClick(std::optional<MovieRequest> /*request*/) override {
        ++calls;
        return true;
    }
    void PlayButtonClick() override { ++calls; }
    bool PlayFileButtonClick(std::optional<MovieRequest> /*request*/) override {
        ++calls;
        return true;
    }
    bool MovieLoaded() const override { return false; }
    void Close() override { ++calls; }
    bool ScriptRunning() const override { return running; }
    void SetScriptRunning(bool value) override { running = value; }
    bool ScriptDone() const override { return done; }
    void SetScriptDone(bool value) override { done = value; }
    std::uint32_t GetTickCount() override {
        ++calls;
        return tick += 997;
    }
    void Sleep(std::uint32_t /*milliseconds*/) override { ++calls; }
    bool Interrupted() const override { return false; }
    void Report(const Failure& failure) override {
        ++calls;
        if (failure.kind == FailureKind::ScriptUnreadable) unreadable = true;
    }

    std::uint64_t calls = 0;
    std::int32_t positions[3] = {};
    bool running = false;
    bool done = false;
    bool unreadable = false;
    std::uint32_t tick = 0xFFFFF000u;
};

}  // namespace zarvin::fuzzing
