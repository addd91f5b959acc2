// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorBoxWatcher.h"
#include "WindowFixture.h"

#include "game/GameSession.h"
#include "ui/common/Fonts.h"
#include "ui/sheet/MainWindow.h"

#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <cmath>

namespace {
// Level 5 … requirement 99, NameLeft, red, green, blue, size in points.
std::vector<std::int32_t> savedNumbers(std::int32_t left, std::int32_t red, std::int32_t green, std::int32_t blue,
                                       std::int32_t points)
{
    // The order is the file's own, and the tests read it back by index: 0 is the level, 1 to 5 the
    // stats, 6 the experience, 7 the requirement, 8 the left edge, 9 to 11 the colour and 12 the
    // size. Moving an entry here breaks every numberAt check below.
    return {5, 15, 5, 10, 9, 17, 40, 99, left, red, green, blue, points};
}

QLabel *nameLabel(QWidget *window)
{
    return WindowFixture::sheet<QLabel>(window, "lblName");
}
} // namespace

class TestSavesWindow : public QObject {
    Q_OBJECT

private slots:
    void aSavedCharacterLoadsAndPlaysOn();
    void appearanceIsAppliedAsTheLabelCanHoldIt_data();
    void appearanceIsAppliedAsTheLabelCanHoldIt();
    void numbersWithoutTexts();
    void aShortNumbersFileStillLoadsTheTexts();
    void autosaveAndCloseWriteTheLabelsAppearance();
    void aFailedSaveAtCloseKeepsTheWindowOpen();
};

void TestSavesWindow::aSavedCharacterLoadsAndPlaysOn()
{
    WindowFixture fx;
    WindowFixture::write(QStringLiteral("Save.vn"), WindowFixture::numbers(savedNumbers(150, 120, 200, 50, 12)));
    WindowFixture::write(QStringLiteral("Save.vt"), WindowFixture::texts({"\xC3\xE5\xF0\xEE\xE9", "Monk", "Orc", "Guild"}));
    ErrorBoxWatcher watcher;
    auto window = fx.makeWindow();
    QWidget *w = window.get();
    watcher.drain();
    QVERIFY(watcher.messages.isEmpty());
    QVERIFY(!fx.session().newGamePending());
    QCOMPARE(nameLabel(w)->text(), QStringLiteral("Герой"));
    QCOMPARE(nameLabel(w)->x(), 150);
    QCOMPARE(nameLabel(w)->palette().color(QPalette::WindowText), QColor(120, 200, 50));
    QCOMPARE(nameLabel(w)->font().pixelSize(), 16);   // 12 points at 96 dpi
    QCOMPARE(*fx.session().pendingStep(), std::trunc(40.0 / 99.0 * 10000.0));

    WindowFixture::tick(w);
    QCOMPARE(WindowFixture::sheet<QLabel>(w, "lblLevel")->text(), QStringLiteral("5"));
    QCOMPARE(WindowFixture::sheet<QLabel>(w, "Label6")->text(), QStringLiteral("41/99"));   // scripted draw 0: gain 1
    QCOMPARE(fx.random.lastN, 5);                                                            // drawn from 1 … Level
    QVERIFY(WindowFixture::tickTimer(w)->isActive());
}

// The first three columns go into the file, the last three are expected on the label. A colour is
// cut to its low byte, so 300 gives 300 - 256 = 44 and -1 gives 255. Sizes are held to 1 … 1000
// and places to -32768 … 32767.
void TestSavesWindow::appearanceIsAppliedAsTheLabelCanHoldIt_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("shownLeft");
    QTest::addColumn<int>("shownRed");
    QTest::addColumn<int>("shownPoints");
    QTest::newRow("red beyond a byte keeps its low 8 bits") << 10 << 300 << 10 << 10 << 44 << 10;
    QTest::newRow("negative colour") << 10 << -1 << 10 << 10 << 255 << 10;
    QTest::newRow("size 0 becomes 1") << 10 << 0 << 0 << 10 << 0 << 1;
    QTest::newRow("a huge size is bounded") << 10 << 0 << 5000000 << 10 << 0 << 1000;
    QTest::newRow("a place far right is bounded") << 100000 << 0 << 10 << 32767 << 0 << 10;
    // The smallest int is written as a subtraction because 2147483648 does not fit an int as a
    // literal. Minus binds tighter than <<, so the row still gets one value.
    QTest::newRow("a place far left is bounded") << -2147483647 - 1 << 0 << 10 << -32768 << 0 << 10;
}

void TestSavesWindow::appearanceIsAppliedAsTheLabelCanHoldIt()
{
    QFETCH(int, left);
    QFETCH(int, red);
    QFETCH(int, points);
    QFETCH(int, shownLeft);
    QFETCH(int, shownRed);
    QFETCH(int, shownPoints);
    WindowFixture fx;
    WindowFixture::write(QStringLiteral("Save.vn"), WindowFixture::numbers(savedNumbers(left, red, 0, 0, points)));
    WindowFixture::write(QStringLiteral("Save.vt"), WindowFixture::texts({"Name", "", "", ""}));
    auto window = fx.makeWindow();
    QWidget *w = window.get();
    QCOMPARE(nameLabel(w)->x(), shownLeft);
    QCOMPARE(nameLabel(w)->palette().color(QPalette::WindowText).red(), shownRed);
    QCOMPARE(velmora::ui::fontPoints(nameLabel(w)->font()), shownPoints);

    // The next save writes what the label holds.
    WindowFixture::autosave(w);
    // The file must now hold the bounded values, not the ones it was loaded with: the row with red
    // 300 reads back 44.
    const QByteArray vn = WindowFixture::read(QStringLiteral("Save.vn"));
    QCOMPARE(WindowFixture::numberAt(vn, 8), shownLeft);
    QCOMPARE(WindowFixture::numberAt(vn, 9), shownRed);
    QCOMPARE(WindowFixture::numberAt(vn, 12), shownPoints);
}

void TestSavesWindow::numbersWithoutTexts()
{
    WindowFixture fx;
    WindowFixture::write(QStringLiteral("Save.vn"), WindowFixture::numbers(savedNumbers(40, 0, 0, 255, 10)));
    auto window = fx.makeWindow();
    QWidget *w = window.get();
    QVERIFY(!fx.session().newGamePending());
    QCOMPARE(nameLabel(w)->text(), QStringLiteral("Character Name"));
    QCOMPARE(nameLabel(w)->x() + nameLabel(w)->width(), 335);   // the position waits for the texts
    WindowFixture::tick(w);
    QCOMPARE(nameLabel(w)->text(), QString());
    QVERIFY(WindowFixture::tickTimer(w)->isActive());
}

// Eight numbers stop just before index 8, the left edge. What was read before the end stays in the
// state, one error box appears, and the texts are loaded all the same.
void TestSavesWindow::aShortNumbersFileStillLoadsTheTexts()
{
    WindowFixture fx;
    // Level, the five stats, experience and requirement, then the file ends.
    WindowFixture::write(QStringLiteral("Save.vn"), WindowFixture::numbers({7, 21, 7, 14, 13, 30, 3, 199}));
    WindowFixture::write(QStringLiteral("Save.vt"), WindowFixture::texts({"Kept", "Monk", "Orc", "Guild"}));
    ErrorBoxWatcher watcher;
    auto window = fx.makeWindow();
    QWidget *w = window.get();
    watcher.drain();
    const velmora::game::GameSession &session = fx.session();
    QCOMPARE(watcher.messages, QStringList{QStringLiteral("Read beyond end of file.")});
    QCOMPARE(session.state().Level, 7);
    QCOMPARE(session.state().ExperienceNeeded, 199);
    QCOMPARE(session.state().NameFontSize, 0);                  // not read: the new character's
    QCOMPARE(nameLabel(w)->text(), QStringLiteral("Kept"));     // the texts were not lost
    QCOMPARE(nameLabel(w)->x() + nameLabel(w)->width(), 335);   // no position was read
    QCOMPARE(nameLabel(w)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // The rest of start-up was skipped: no new-game check, no bar fill.
    QVERIFY(!session.newGamePending());
    QVERIFY(!session.pendingStep().has_value());

    // The autosave now writes the intact texts back, not four empty ones.
    WindowFixture::autosave(w);
    QCOMPARE(WindowFixture::textAt(WindowFixture::read(QStringLiteral("Save.vt")), 0), QByteArray("Kept"));
    // The short file is back to its full thirteen numbers, 13 * 4 = 52 bytes.
    QCOMPARE(WindowFixture::read(QStringLiteral("Save.vn")).size(), 52);
}

// Changes the label directly and leaves the game state alone, so the new colour and place can
// reach the file only if saving reads them from the label.
void TestSavesWindow::autosaveAndCloseWriteTheLabelsAppearance()
{
    WindowFixture fx;
    WindowFixture::write(QStringLiteral("Save.vn"), WindowFixture::numbers(savedNumbers(100, 1, 2, 3, 10)));
    WindowFixture::write(QStringLiteral("Save.vt"), WindowFixture::texts({"Hero", "Monk", "Orc", "Guild"}));
    auto window = fx.makeWindow();
    QWidget *w = window.get();
    QLabel *name = nameLabel(w);
    QPalette p = name->palette();
    p.setColor(QPalette::WindowText, QColor(10, 20, 30));
    name->setPalette(p);
    // A negative left edge shows that the place is written and read as a signed number.
    name->move(-20, name->y());
    WindowFixture::tick(w);
    auto *autosaveTimer = WindowFixture::sheet<QTimer>(w, "Timer1");
    autosaveTimer->setInterval(1);   // let the real timer fire once
    // The file starts with red 1, so reading 10 proves that the timer wrote it. The wait allows
    // two seconds, because the timer fires only while events are processed.
    QTRY_COMPARE_WITH_TIMEOUT(WindowFixture::numberAt(WindowFixture::read(QStringLiteral("Save.vn")), 9), 10, 2000);
    // Stopped here, the timer cannot write again, so the 42 found after the close must come from
    // the close itself: the file still held 41.
    autosaveTimer->stop();
    QByteArray vn = WindowFixture::read(QStringLiteral("Save.vn"));
    QCOMPARE(vn.size(), 52);
    QCOMPARE(WindowFixture::numberAt(vn, 0), 5);
    QCOMPARE(WindowFixture::numberAt(vn, 6), 41);
    QCOMPARE(WindowFixture::numberAt(vn, 8), -20);
    QCOMPARE(WindowFixture::numberAt(vn, 10), 20);
    QCOMPARE(WindowFixture::numberAt(vn, 11), 30);

    w->show();
    WindowFixture::tick(w);
    QVERIFY(w->close());
    vn = WindowFixture::read(QStringLiteral("Save.vn"));
    QCOMPARE(WindowFixture::numberAt(vn, 6), 42);
    QCOMPARE(WindowFixture::textAt(WindowFixture::read(QStringLiteral("Save.vt")), 1), QByteArray("Monk"));
}

// A save that fails at the close must refuse the close, or the progress would be lost with the
// window. The user sees one error box and can try again.
void TestSavesWindow::aFailedSaveAtCloseKeepsTheWindowOpen()
{
    WindowFixture fx;
    WindowFixture::write(QStringLiteral("Save.vn"), WindowFixture::numbers(savedNumbers(100, 1, 2, 3, 10)));
    auto window = fx.makeWindow();
    QWidget *w = window.get();
    w->show();
    // The texts file cannot be written: the numbers are saved, the texts fail.
    fx.failWritesOf("Save.vt");
    ErrorBoxWatcher watcher;
    // QWidget::close returns false when the window refuses the close event.
    QVERIFY(!w->close());
    watcher.drain();
    QVERIFY(w->isVisible());
    QCOMPARE(watcher.messages.size(), 1);
    QVERIFY(watcher.messages.first().endsWith(QLatin1Char('.')));

    // Once the fault is gone the close goes through.
    fx.repairFiles();
    QVERIFY(w->close());
    // The texts file is complete although none was there at the start: 1024 bytes for the four
    // strings.
    QCOMPARE(WindowFixture::read(QStringLiteral("Save.vt")).size(), 1024);
}

// The window tests need a QApplication, which this macro creates. The moc output is included below
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestSavesWindow)
#include "test_saves_window.moc"

