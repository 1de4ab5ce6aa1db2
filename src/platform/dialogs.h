// SPDX-License-Identifier: MIT
// The modal dialogs of the player behind one replaceable provider, so that tests can
// answer them without a person: the message dialog, the open-file dialog and the
// top-level error box.
#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace zarvin::platform {

enum class DialogButton { Ok, Abort, Ignore };

// The text of a message dialog's button as the user sees it ("&Abort").
std::string ButtonCaption(DialogButton button);

struct MessageRequest {
    std::string caption;  // "Error"
    std::string text;
    std::vector<DialogButton> buttons;
};

class DialogProvider {
  public:
    virtual ~DialogProvider() = default;
    // The message dialog of the error kind; returns the button pressed (closing it
    // any other way answers the last button).
    virtual DialogButton ShowMessage(const MessageRequest& request) = 0;
    // The open-file dialog with a filter in the form "Label|*.a;*.b|Label|*.c",
    // showing `folder` at first (the current directory when it is empty). Returns
    // the chosen file's full path, nothing when cancelled.
    virtual std::optional<std::string> ChooseOpenFile(QWidget* parent, const std::string& filter,
                                                      const std::string& folder) = 0;
    // The top-level error box (stop icon, OK).
    virtual void ShowFailure(const std::string& caption, const std::string& text) = 0;
};

// The provider in use: Qt's dialogs unless one was installed.
DialogProvider& Dialogs();
// Installs a provider (nullptr restores Qt's dialogs); returns the one it replaces.
DialogProvider* SetDialogProvider(DialogProvider* provider);

// The modal message dialog of the error kind, caption "Error".
DialogButton MessageDlgError(const std::string& text, std::vector<DialogButton> buttons);

// Converts "Label|*.a;*.b|..." into Qt's name filters ("Label (*.a *.b)").
std::vector<std::string> QtNameFilters(const std::string& filter);

}  // namespace zarvin::platform
