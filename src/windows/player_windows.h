// SPDX-License-Identifier: MIT
// The player's three windows and how they work together: the control panel, the movie
// window and the about window, created hidden in this order (the control panel first,
// so that it is the main window). The forms know nothing of each other; what one asks
// of another (the movie window's title bar, the keys typed in the movie window, the
// about window) is connected here.
//
// This is also the window side that the loader and the playback loops see: the control
// panel's open dialog, buttons, check boxes, speed slider and canvas, and the movie
// window with its image component.
#pragma once

#include <QObject>
#include <QSize>
#include <cstdint>
#include <optional>
#include <string>

#include "playback/playback_clock.h"
#include "playback/player_state.h"
#include "playback/window_side.h"
#include "windows/about.h"
#include "windows/imageunt.h"
#include "windows/mainform.h"

namespace zarvin {

class PlayerWindows final : public WindowSide {
  public:
    // `clock` paces the playback loops and runs their event loop.
    PlayerWindows(PlayerState& state, PlaybackClock& clock);
    ~PlayerWindows() override;
    PlayerWindows(const PlayerWindows&) = delete;
    PlayerWindows& operator=(const PlayerWindows&) = delete;

    TDisplayForm DisplayForm;
    TImageForm ImageForm;
    TAboutForm AboutForm;

    // Shows the movie window, raised above the others with `raise`.
    void ShowMovieWindow(bool raise);

    // WindowSide
    void Report(const Failure& failure) override;
    std::optional<MovieRequest> ChooseFileName() override;
    void SetBusyCursor(bool busy) override;
    void EnableButton(PanelButton button, bool enabled) override;
    bool LoopChecked() const override;
    bool MaxPalChecked() const override;
    int SpeedBarPosition() const override;
    gdi::DeviceContext& ControlPanelDC() override;
    void SizeMovieWindow(std::uint16_t width, std::uint16_t height) override;
    void ReplaceMovieImage() override;
    void SetMovieCaption(const std::string& caption) override;
    void SetFrameNumber(std::uint32_t frame, std::uint32_t frames) override;
    void FocusMovieWindow() override;
    QSize MovieClientSize() const override;
    gdi::DeviceContext& MovieWindowDC() override;
    platform::Image& DisplayImage() override;

  private:
    // The about window in place of the other two until it is closed (AboutButtonClick).
    void ShowAbout();

    // The context of every connection between the windows; declared last, so it goes
    // before any of them.
    QObject connections_;
};

}  // namespace zarvin
