// SPDX-License-Identifier: MIT
// The command-line and script runner plugged into the control panel: the runner's
// requests become the control panel's own controls and handlers.
#pragma once

#include <string>
#include <vector>

#include "script/command_line.h"

namespace zarvin {

class PlayerWindows;
class TDisplayForm;
struct PlayerState;

class DisplayFormHost final : public ScriptHost {
  public:
    explicit DisplayFormHost(PlayerWindows& windows);

    void SetChecked(ScriptCheckBox box, bool checked) override;
    void RunClickHandler(ScriptCheckBox box) override;
    void SetPosition(ScriptSlider slider, std::int32_t position) override;
    void RunChangeHandler(ScriptSlider slider) override;
    void SetMovieWindowState(MovieWindowState state) override;
    void ShowMovieWindow() override;
    bool LoadButtonClick(std::optional<MovieRequest> request) override;
    void PlayButtonClick() override;
    bool PlayFileButtonClick(std::optional<MovieRequest> request) override;
    bool MovieLoaded() const override;
    void Close() override;
    bool ScriptRunning() const override;
    void SetScriptRunning(bool running) override;
    bool ScriptDone() const override;
    void SetScriptDone(bool done) override;
    std::uint32_t GetTickCount() override;
    void Sleep(std::uint32_t milliseconds) override;
    bool Interrupted() const override;
    void Report(const Failure& failure) override;

  private:
    PlayerWindows& windows_;
    TDisplayForm& form_;
    PlayerState& state_;
};

// Makes every activation of the control panel run the command line: `arguments` are
// the process's arguments without the program's name (after the GUI layer and the
// program have taken their own options out). In a batch run (the route's Batch()),
// the control panel closes as CLOSE closes it once the run has ended. Relative movie
// and script names are taken in `nameFolder` when it is given.
void InstallCommandLineRunner(PlayerWindows& windows, std::vector<std::string> arguments,
                              std::string nameFolder = {});

// Makes the first activation of the control panel open `movies` as a person opens
// them with Load and Play, one after the other: the start a desktop's launcher makes
// (--desktop). This is no command-line run: the controls keep what the settings file
// held, a file that is no movie shows the load's error dialog and a failure while
// reading its box, the player stays open, and the exit status is that of a start
// without arguments. Relative names are taken in `nameFolder` when it is given.
void InstallDesktopOpener(PlayerWindows& windows, std::vector<std::string> movies,
                          std::string nameFolder = {});

}  // namespace zarvin
