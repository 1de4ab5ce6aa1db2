// SPDX-License-Identifier: MIT
// The one place where failures reach the user. Every failure and skip of the player's
// parts arrives here as a Failure value and becomes, in this order:
//   - a line on standard error, "zarvin: NAME: reason" (nothing ever goes to standard
//     output);
//   - the mark that the command-line run failed, which the exit status reports;
//   - for a person at the screen, the dialog or box that the player has always shown
//     for it (none for a rejected movie while a run is in progress).
// When nobody can answer a dialog (the --batch option, or a platform without a screen),
// no dialog is shown: each takes its safe answer (OK; Ignore for an unknown chunk; the
// open dialog is cancelled).
#pragma once

#include <optional>
#include <string>

#include "shared/failure.h"

class QWidget;

namespace zarvin {

struct PlayerState;

// The line on standard error for a failure, without its line end.
std::string StandardErrorLine(const Failure& failure);

class FailureRoute {
  public:
    explicit FailureRoute(PlayerState& state);
    ~FailureRoute();
    FailureRoute(const FailureRoute&) = delete;
    FailureRoute& operator=(const FailureRoute&) = delete;

    // Nobody is there to answer a dialog.
    void SetUnattended(bool unattended) { unattended_ = unattended; }
    // --batch: also close the player when the command-line run ends.
    void SetBatch(bool batch) { batch_ = batch; }
    bool Batch() const { return batch_; }

    void Report(const Failure& failure);

    // Around the command-line run: a failure that escapes it as an exception fails it.
    void BeginRun() { runOpen_ = true; }
    void EndRun() { runOpen_ = false; }

    // The open dialog: the chosen file's full path, or nothing when cancelled. When
    // nobody can answer it, it is cancelled at once, and that is reported.
    std::optional<std::string> ChooseOpenFile(QWidget* parent, const std::string& filter,
                                              const std::string& folder);

    // 0 when the command-line run did everything it asked (or there was none) and the
    // settings were written at close, 1 when something in the run failed or was
    // skipped or the settings could not be written.
    int ExitStatus() const { return runFailed_ || settingsLost_ ? 1 : 0; }

  private:
    void ShowDialog(const Failure& failure);

    PlayerState& state_;
    bool unattended_ = false;
    bool batch_ = false;
    bool runFailed_ = false;
    bool runOpen_ = false;
    bool settingsLost_ = false;
};

}  // namespace zarvin
