// SPDX-License-Identifier: MIT
// What the loader and the playback loops use of the windows: the file to open, the
// control panel's buttons, check boxes and speed slider, its canvas, and the movie
// window with its image component. The control panel provides it.
#pragma once

#include <QSize>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/controls.h"
#include "platform/gdi.h"
#include "shared/failure.h"
#include "shared/movie_request.h"

namespace zarvin {

enum class PanelButton { Load, Play, PlayFile, Stop, Quit, About };

class WindowSide {
  public:
    virtual ~WindowSide() = default;

    // Every failure of a load or playback goes here; the windows decide what the user
    // gets of it (a dialog, a line on standard error, the exit status).
    virtual void Report(const Failure& failure) = 0;

    // Asks with the open dialog: the file chosen (its full path), or nothing when the
    // dialog was cancelled.
    virtual std::optional<MovieRequest> ChooseFileName() = 0;
    // The busy cursor over the player's windows, shown while a movie is read into memory.
    virtual void SetBusyCursor(bool busy) = 0;

    virtual void EnableButton(PanelButton button, bool enabled) = 0;
    virtual bool LoopChecked() const = 0;
    virtual bool MaxPalChecked() const = 0;
    virtual int SpeedBarPosition() const = 0;
    virtual gdi::DeviceContext& ControlPanelDC() = 0;

    virtual void SizeMovieWindow(std::uint16_t width, std::uint16_t height) = 0;
    virtual void ReplaceMovieImage() = 0;
    virtual void SetMovieCaption(const std::string& caption) = 0;
    // While a playback is paused the caption also shows the frame on the screen
    // (frame counted from 1, of `frames`); frame 0 shows the movie's caption alone.
    virtual void SetFrameNumber(std::uint32_t frame, std::uint32_t frames) = 0;
    virtual void FocusMovieWindow() = 0;
    virtual QSize MovieClientSize() const = 0;
    virtual gdi::DeviceContext& MovieWindowDC() = 0;
    // The movie window's image component as it is now; fetch it anew after any
    // message processing, since a resize replaces it.
    virtual platform::Image& DisplayImage() = 0;
};

}  // namespace zarvin
