// SPDX-License-Identifier: MIT
// What a form's key handlers receive of each kind of key: the character of the key
// press handler and the key of the key-down handler.
#include "platform/key_translation.h"

#include <QKeyEvent>
#include <QTest>

using zarvin::platform::KeyCode;

// Sends one synthetic key press per table row through KeyCharacter and KeyDownCode and compares
// both results with the row. QtTest calls the data function first, then the test function once for
// each row, which fetches its columns by the names and types they were declared with. KeyCode has
// to be a metatype because the table stores its cells by metatype.
Q_DECLARE_METATYPE(KeyCode)

class KeyTranslationTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void translatesKeys_data();
    void translatesKeys();
};

void KeyTranslationTest::translatesKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("character");
    QTest::addColumn<KeyCode>("code");
    QTest::newRow("letter") << int(Qt::Key_A) << "a" << int('a') << KeyCode::Other;
    QTest::newRow("shifted letter") << int(Qt::Key_A) << "A" << int('A') << KeyCode::Other;
    QTest::newRow("grave accent") << int(Qt::Key_QuoteLeft) << "`" << 96 << KeyCode::Other;
    QTest::newRow("escape") << int(Qt::Key_Escape) << "\x1b" << 27 << KeyCode::Other;
    // With empty text the character has to come from the key itself: Key_Escape still gives 27, as
    // Key_Enter gives 13 and Key_Backspace 8 below.
    QTest::newRow("escape without text") << int(Qt::Key_Escape) << "" << 27 << KeyCode::Other;
    QTest::newRow("return") << int(Qt::Key_Return) << "\r" << 13 << KeyCode::Other;
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << "" << 13 << KeyCode::Other;
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << "" << 8 << KeyCode::Other;
    // The text holds character 9, yet 0 is expected, so text alone does not decide the character.
    QTest::newRow("tab") << int(Qt::Key_Tab) << "\t" << 0 << KeyCode::Other;
    QTest::newRow("backtab") << int(Qt::Key_Backtab) << "\t" << 0 << KeyCode::Other;
    QTest::newRow("space") << int(Qt::Key_Space) << " " << int(' ') << KeyCode::Space;
    QTest::newRow("left") << int(Qt::Key_Left) << "" << 0 << KeyCode::Left;
    QTest::newRow("right") << int(Qt::Key_Right) << "" << 0 << KeyCode::Right;
    QTest::newRow("home") << int(Qt::Key_Home) << "" << 0 << KeyCode::Home;
    QTest::newRow("end") << int(Qt::Key_End) << "" << 0 << KeyCode::End;
    QTest::newRow("up") << int(Qt::Key_Up) << "" << 0 << KeyCode::Other;
    QTest::newRow("function key") << int(Qt::Key_F1) << "" << 0 << KeyCode::Other;
    QTest::newRow("latin-1 letter")
        << int(Qt::Key_Eacute) << QString(QChar(0xE9)) << 0xE9 << KeyCode::Other;
    // U+20AC does not fit in one byte and must give 0, not its low byte 0xAC; U+00E9 above still
    // fits.
    QTest::newRow("beyond latin-1")
        << int(Qt::Key_unknown) << QString(QChar(0x20AC)) << 0 << KeyCode::Other;
}

void KeyTranslationTest::translatesKeys() {
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, character);
    QFETCH(KeyCode, code);
    const QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    // Where char is signed, 0xE9 would widen to -23 and miss the expected 233, hence the cast.
    QCOMPARE(static_cast<unsigned char>(zarvin::platform::KeyCharacter(event)), character);
    QCOMPARE(zarvin::platform::KeyDownCode(event), code);
}

QTEST_GUILESS_MAIN(KeyTranslationTest)
#include "key_translation_test.moc"
