// SPDX-License-Identifier: MIT
#include "platform/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "platform/application.h"

namespace zarvin::platform {

namespace {

// Puts the player's modal dialogs on screen through Qt and lets another provider take their place.
// Callers reach the current provider through one file-wide pointer, which starts at the built-in
// Qt object and is never null, so a replacement affects every later call. Requests arrive as plain
// strings and button values, and are turned into Qt widgets and back into plain results here.
class QtDialogs final : public DialogProvider {
  public:
    DialogButton ShowMessage(const MessageRequest& request) override {
        QMessageBox box(QMessageBox::Critical, QString::fromStdString(request.caption),
                        QString::fromStdString(request.text));
        // Pairs each Qt button with the value it stands for, since all of them share one role and
        // only the widget tells them apart after the dialog closes.
        std::vector<std::pair<QAbstractButton*, DialogButton>> buttons;
        for (const DialogButton button : request.buttons) {
            QPushButton* added = box.addButton(QString::fromStdString(ButtonCaption(button)),
                                               QMessageBox::AcceptRole);
            buttons.emplace_back(added, button);
        }
        // With several buttons of the accept role Qt finds no escape button by itself, so the last
        // one is named for Escape and the close box.
        if (!buttons.empty()) box.setEscapeButton(buttons.back().first);
        box.exec();
        for (const auto& [widget, button] : buttons) {
            if (box.clickedButton() == widget) return button;
        }
        // A request without buttons ends here: Qt supplies its own OK button, which matches no
        // pair.
        return request.buttons.empty() ? DialogButton::Ok : request.buttons.back();
    }

    std::optional<std::string> ChooseOpenFile(QWidget* parent, const std::string& filter,
                                              const std::string& folder) override {
        QFileDialog dialog(parent);
        if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Each entry reads as its label alone ("Flic files (*.flc,*.fli)"): the labels
        // name their patterns already, and Qt would add them a second time.
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        // It opens a movie and changes nothing on disk: no renaming, deleting or new
        // folders, and a drag inside its list moves nothing.
        dialog.setOption(QFileDialog::ReadOnly);
        QStringList filters;
        for (const std::string& f : QtNameFilters(filter)) filters << QString::fromStdString(f);
        dialog.setNameFilters(filters);
        // An accepted dialog with an empty selection counts as cancelled, which keeps front()
        // below valid.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().front().toStdString();
    }

    void ShowFailure(const std::string& caption, const std::string& text) override {
        QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption),
                        QString::fromStdString(text), QMessageBox::Ok);
        box.exec();
    }
};

QtDialogs qtDialogs;
DialogProvider* provider = &qtDialogs;

}  // namespace

std::string ButtonCaption(DialogButton button) {
    switch (button) {
        case DialogButton::Ok:
            return "OK";
        case DialogButton::Abort:
            return "&Abort";
        case DialogButton::Ignore:
            return "&Ignore";
    }
    return {};
}

DialogProvider& Dialogs() {
    return *provider;
}

// The provider is not owned and must outlive its use here. A null result stands for Qt's dialogs,
// so passing the result back later restores the previous state.
DialogProvider* SetDialogProvider(DialogProvider* replacement) {
    DialogProvider* previous = provider;
    provider = replacement ? replacement : &qtDialogs;
    return previous == &qtDialogs ? nullptr : previous;
}

DialogButton MessageDlgError(const std::string& text, std::vector<DialogButton> buttons) {
    return Dialogs().ShowMessage(MessageRequest{"Error", text, std::move(buttons)});
}

std::vector<std::string> QtNameFilters(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound includes size(), so a trailing bar still yields an empty last part.
    while (start <= filter.size()) {
        const std::size_t bar = filter.find('|', start);
        parts.push_back(
            filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    std::vector<std::string> result;
    // Parts are taken in pairs: "A|*.a;*.b|B" splits into three and gives only "A (*.a *.b)", the
    // unpaired label "B" being dropped. An empty filter gives no entries.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns = parts[i + 1];
        for (char& c : patterns) {
            if (c == ';') c = ' ';
        }
        result.push_back(parts[i] + " (" + patterns + ")");
    }
    return result;
}

}  // namespace zarvin::platform
