// SPDX-License-Identifier: MIT
// The control panel, the application's main window: the row of picture buttons and
// check boxes on ButtonPanel, the brightness, contrast and delay sliders with their
// labels, the open dialog, the keyboard commands of both windows, and the start-up
// and shutdown steps.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/controls.h"
#include "platform/form.h"
#include "playback/playback_engine.h"
#include "playback/player_state.h"
#include "playback/window_side.h"
#include "windows/failure_route.h"

namespace zarvin {

inline constexpr const char* kOpenDialogFilter =
    "Flic files (*.flc,*.fli,*.cel)|*.flc;*.fli;*.cel|Animator flic files (*.fli)|*.fli|"
    "Animator pro flic files (*.flc,*.cel)|*.flc;*.cel|All files (*.*)|*.*";

// The control panel knows no other window: what it asks of the movie window and the
// about window it asks with its signals (PlayerWindows carries them out).
class TDisplayForm : public platform::Form {
    Q_OBJECT
  public:
    // The loader and the playback loops reach the windows through `windows`; `clock`
    // paces the loops and runs their event loop.
    TDisplayForm(PlayerState& state, WindowSide& windows, PlaybackClock& clock);
    ~TDisplayForm() override;

    platform::Panel* ButtonPanel;
    platform::SpeedButton* LoadButton;
    platform::SpeedButton* PlayButton;
    platform::SpeedButton* PlayFileButton;
    platform::SpeedButton* StopButton;
    platform::CheckBox* TitleCheck;
    platform::CheckBox* LoopCheck;
    platform::CheckBox* OnTopCheck;
    platform::CheckBox* MaxPalCheck;
    platform::SpeedButton* ResetButton;
    platform::SpeedButton* MinimizeButton;
    platform::SpeedButton* AboutButton;
    platform::SpeedButton* QuitButton;
    platform::Label* Label1;
    platform::TrackBar* BrightnessBar;
    platform::Label* BrightnessLabel;
    platform::Label* Label2;
    platform::TrackBar* ContrastBar;
    platform::Label* ContrastLabel;
    platform::Label* label3;
    platform::TrackBar* SpeedBar;
    platform::Label* SpeedLabel;

    // Run at every activation of the control panel: the command-line and script
    // runner plugs in here (it tests ScriptDone and ScriptRunning itself).
    std::function<void()> CommandLineRunner;

    PlayerState& State() { return state_; }
    // Where failures reach the user.
    FailureRoute& Route() { return route_; }

    // Handlers. LoadButtonClick and PlayFileButtonClick open the movie `request`
    // names, or ask with the open dialog without one (the buttons and their keys);
    // they return false when a failure after the movie's header was accepted ended
    // them.
    bool LoadButtonClick(std::optional<MovieRequest> request = std::nullopt);
    void PlayButtonClick();
    bool PlayFileButtonClick(std::optional<MovieRequest> request = std::nullopt);
    void StopButtonClick();
    void TitleCheckClick();
    void OnTopCheckClick();
    void MaxPalCheckClick();
    void ResetButtonClick();
    void MinimizeButtonClick();
    void AboutButtonClick();
    void QuitButtonClick();
    void BrightnessBarChange();
    void ContrastBarChange();
    void SpeedBarChange();
    void BrightnessBarEnter();
    void FormShow();
    void FormActivate();
    void FormClose();
    // FormClose has run (the CLOSE command, Quit): a batch run's end closes no more.
    bool Closed() const { return closed_; }
    void FormCloseQuery(bool& canClose);
    void FormKeyPress(char& key);
    // Space, in either window: pauses a running playback or resumes it. Other keys are
    // left to the controls (the arrows move a focused slider).
    bool FormKeyDown(platform::KeyCode key, bool autoRepeat);
    // A step through the frames of a paused playback (the movie window's arrows, Home
    // and End); nothing at other times.
    void StepFrame(FrameStep step);
    // A file dropped on either window is loaded and played from memory, as the
    // command line's play command does; refused while a playback or a command-line run
    // is under way.
    bool FileDropQuery() const;
    void FileDropped(const std::string& path);
    // Loads the movie `request` names and plays it from memory when it was loaded, as
    // the Load and Play buttons do (a dropped file, a file the desktop passed).
    void LoadAndPlay(MovieRequest request);

    // Where the open dialog begins (the current directory while empty). After a file
    // was chosen in it, the dialog begins in that file's folder.
    void SetOpenFolder(std::string folder) { openFolder_ = std::move(folder); }

    // The open dialog: the file chosen, or nothing when it was cancelled.
    std::optional<MovieRequest> ChooseFileName();
    void EnableButton(PanelButton button, bool enabled);

  Q_SIGNALS:
    // What the control panel's handlers ask of the other windows.
    void AboutWanted();
    // The movie window's title bar and border shown or taken away, its movie area kept.
    void MovieTitleWanted(bool shown);
    void MovieOnTopWanted(bool onTop);
    // Maximised from the normal state, back to normal from any other.
    void MovieMaximizeToggleWanted();
    // Sized to the movie and centred (SizeMovieWindow).
    void MovieSizeWanted(std::uint16_t width, std::uint16_t height);
    // Shown, and raised above the other windows with `raise`.
    void MovieWindowWanted(bool raise);

  private:
    // Moves the focus to a control, activating this window first when it is not active.
    void FocusControl(QWidget* control);

    PlayerState& state_;
    FailureRoute route_;
    PlaybackEngine engine_;
    std::string openFolder_;
    bool startedUp_ = false;
    bool closed_ = false;
    // The context of every handler's connection; declared last, so it goes first.
    QObject handlers_;
};

}  // namespace zarvin
