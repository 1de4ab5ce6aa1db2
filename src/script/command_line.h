// SPDX-License-Identifier: MIT
// The command-line and script runner: works through the tokens of the command line,
// or of a script file named by it, once, driving the control panel's controls and
// handlers the way a user would.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/failure.h"
#include "shared/movie_request.h"

namespace zarvin {

enum class ScriptCheckBox { Loop, Title, OnTop, MaxPal };
enum class ScriptSlider { Brightness, Contrast, Speed };
enum class MovieWindowState { Normal, Maximized };

// What the runner needs of the control panel and the movie window.
class ScriptHost {
  public:
    virtual ~ScriptHost() = default;

    // Sets a check box from code; the box runs its own click handler when its state
    // changes, and nothing when it already had that state.
    virtual void SetChecked(ScriptCheckBox box, bool checked) = 0;
    // Runs a check box's click handler (TitleCheckClick, OnTopCheckClick,
    // MaxPalCheckClick).
    virtual void RunClickHandler(ScriptCheckBox box) = 0;
    // Sets a slider's position from code: limited to the slider's range, and no change
    // handler runs.
    virtual void SetPosition(ScriptSlider slider, std::int32_t position) = 0;
    // Runs a slider's change handler (BrightnessBarChange, ContrastBarChange,
    // SpeedBarChange).
    virtual void RunChangeHandler(ScriptSlider slider) = 0;

    virtual void SetMovieWindowState(MovieWindowState state) = 0;
    // Shows the movie window and brings it to the front.
    virtual void ShowMovieWindow() = 0;

    // Load and play from file open the movie `request` names; without one (a PLAY or
    // PLAYFILE without a name) the open dialog asks. They return false when a failure
    // after the movie's header was accepted ended them; the run then ends.
    virtual bool LoadButtonClick(std::optional<MovieRequest> request) = 0;
    virtual void PlayButtonClick() = 0;
    virtual bool PlayFileButtonClick(std::optional<MovieRequest> request) = 0;
    virtual bool MovieLoaded() const = 0;
    // Closes the control panel (refused while playing), which ends the application
    // once the message loop runs again.
    virtual void Close() = 0;

    virtual bool ScriptRunning() const = 0;
    virtual void SetScriptRunning(bool running) = 0;
    virtual bool ScriptDone() const = 0;
    virtual void SetScriptDone(bool done) = 0;

    // Milliseconds of a steady clock, wrapping at 2^32.
    virtual std::uint32_t GetTickCount() = 0;
    // Blocks the thread; no window messages are handled meanwhile. Returns early when
    // the player has been asked to close from outside (Interrupted).
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // The player has been asked to close from outside (a signal): the run ends after
    // the token under way, and a WAIT ends at once.
    virtual bool Interrupted() const = 0;
    // Hands on a failure or a skip of the run (an unreadable script, an unknown
    // command, a bad number) to where the player reports failures.
    virtual void Report(const Failure& failure) = 0;
};

// Works through the tokens once: does nothing unless there is at least one argument
// and no run has completed or is in progress. It stops early when the host is
// interrupted. `arguments` are the process's arguments
// without the program's name and options. A failure after a movie's header was
// accepted, or a script that cannot be read, ends the run; however it ends, it ends
// as a completed run (ScriptDone set, ScriptRunning clear), so that no later
// activation starts it again and the load and play operations report to a person
// again. Relative movie and script names are taken in `nameFolder` when it is given
// (the folder the player was started in, when it has moved since); a movie keeps the
// name as given for its caption and messages.
void RunCommandLine(ScriptHost& host, const std::vector<std::string>& arguments,
                    const std::string& nameFolder = {});

}  // namespace zarvin
