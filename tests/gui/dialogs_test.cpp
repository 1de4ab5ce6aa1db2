// SPDX-License-Identifier: MIT
// The player's own dialogs as Qt shows them (no test provider installed): what the
// open dialog offers. Runs offscreen, and under a window manager in the tests/wm tier.
#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "windows/mainform.h"

namespace zarvin {

class DialogsTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void openDialogFilterReadsAsOne();
    void openDialogChangesNothingOnDisk();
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

// Runs `look` on the open dialog once it is up, then cancels it.
void WithOpenDialog(const std::function<void(QFileDialog&)>& look) {
    bool found = false;
    QTimer poll;
    poll.setInterval(20);
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            poll.stop();
            found = true;
            look(*dialog);
            dialog->reject();
            return;
        }
        if (++tries > 500) {
            poll.stop();
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        }
    });
    poll.start();
    (void)platform::Dialogs().ChooseOpenFile(nullptr, kOpenDialogFilter, "");
    QVERIFY2(found, "the open dialog did not come up");
}

// The dialog opens a movie and nothing else: a file dropped on a folder in its list
// stays where it was, and it offers no renaming and no new folder.
void DialogsTest::openDialogChangesNothingOnDisk() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString movie = dir.filePath(QStringLiteral("a.flc"));
    const QString folder = dir.filePath(QStringLiteral("sub"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    {
        QFile file(movie);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("FLIC");
    }
    WithOpenDialog([&](QFileDialog& dialog) {
        dialog.setDirectory(dir.path());
        auto* model = dialog.findChild<QFileSystemModel*>();
        auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
        QVERIFY(model != nullptr && list != nullptr);
        // The folder is read by a thread of the model's own.
        QTRY_VERIFY(model->index(movie).isValid() && model->index(folder).isValid() &&
                    list->visualRect(model->index(folder)).isValid());
        const QModelIndex file = model->index(movie);
        const QModelIndex target = model->index(folder);
        QVERIFY(!(model->flags(file) & Qt::ItemIsEditable));
        if (auto* newFolder = dialog.findChild<QAbstractButton*>(QStringLiteral("newFolderButton")))
            QVERIFY(!newFolder->isEnabled() || !newFolder->isVisible());
        // A drop on the folder, as the list takes it from a drag inside it.
        std::unique_ptr<QMimeData> dragged(model->mimeData({file}));
        QVERIFY(dragged != nullptr);
        const QPoint at = list->visualRect(target).center();
        QDragMoveEvent move(at, Qt::MoveAction, dragged.get(), Qt::LeftButton, {});
        QApplication::sendEvent(list->viewport(), &move);
        QDropEvent drop(at, Qt::MoveAction, dragged.get(), Qt::LeftButton, {});
        QApplication::sendEvent(list->viewport(), &drop);
        // And the model asked directly, whatever the list decided.
        (void)model->dropMimeData(dragged.get(), Qt::MoveAction, -1, -1, target);
        QApplication::processEvents();
    });
    QVERIFY2(QFile::exists(movie), "the dropped file moved");
    QVERIFY(QDir(folder).isEmpty());
}

}  // namespace zarvin

QTEST_MAIN(zarvin::DialogsTest)
#include "dialogs_test.moc"
