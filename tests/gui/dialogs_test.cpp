// SPDX-License-Identifier: MIT
// The player's own dialogs as Qt shows them (no test provider installed): what the
// open dialog offers. Runs offscreen, and under a window manager in the tests/wm tier.
#include "platform/dialogs.h"

#include <QComboBox>
#include <QFileDialog>
#include <QTimer>
#include <QtTest>

#include "windows/mainform.h"

namespace zarvin {

class DialogsTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void openDialogFilterReadsAsOne();
};

void DialogsTest::openDialogFilterReadsAsOne() {
    QStringList shown;
    int tries = 0;
    // Looks for the dialog once it is up, reads its file type list and cancels it.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
                for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
            }
            poll.stop();
            dialog->reject();
            return;
        }
        if (++tries > 500) {  // not found: close whatever is up; the comparison fails
            poll.stop();
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        }
    });
    poll.start();
    const auto chosen = platform::Dialogs().ChooseOpenFile(nullptr, kOpenDialogFilter, "");
    QVERIFY(!chosen.has_value());
    QCOMPARE(shown, QStringList({"Flic files (*.flc,*.fli,*.cel)", "Animator flic files (*.fli)",
                                 "Animator pro flic files (*.flc,*.cel)", "All files (*.*)"}));
}

}  // namespace zarvin

QTEST_MAIN(zarvin::DialogsTest)
#include "dialogs_test.moc"
