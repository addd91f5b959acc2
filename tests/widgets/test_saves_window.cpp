#include "ErrorBoxWatcher.h"
#include "FormFixture.h"
#include "Fonts.h"

#include <QDir>
#include <QtTest>

using velmora::ui::TForm1;

namespace {
// Level 5 … requirement 99, NameLeft, red, green, blue, size in points.
std::vector<std::int32_t> savedNumbers(std::int32_t left, std::int32_t red, std::int32_t green, std::int32_t blue,
                                       std::int32_t points)
{
    return {5, 15, 5, 10, 9, 17, 40, 99, left, red, green, blue, points};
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
    FormFixture fx;
    FormFixture::write(QStringLiteral("Save.vn"), FormFixture::numbers(savedNumbers(150, 120, 200, 50, 12)));
    FormFixture::write(QStringLiteral("Save.vt"), FormFixture::texts({"\xC3\xE5\xF0\xEE\xE9", "Monk", "Orc", "Guild"}));
    ErrorBoxWatcher watcher;
    auto form = fx.makeForm();
    QVERIFY(watcher.messages.isEmpty());
    QVERIFY(!form->NewGame);
    QCOMPARE(form->lblName->text(), QStringLiteral("Герой"));
    QCOMPARE(form->lblName->x(), 150);
    QCOMPARE(form->lblName->palette().color(QPalette::WindowText), QColor(120, 200, 50));
    QCOMPARE(form->lblName->font().pixelSize(), 16);   // 12 points at 96 dpi
    QCOMPARE(*form->Pending, std::trunc(40.0 / 99.0 * 10000.0));

    form->killingTimerTimer();
    QCOMPARE(form->lblLevel->text(), QStringLiteral("5"));
    QCOMPARE(form->Label6->text(), QStringLiteral("41/99"));   // scripted draw 0: gain 1
    QCOMPARE(fx.random.lastN, 5);                               // drawn from 1 … Level
    QVERIFY(form->killingTimer->isActive());
}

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
    FormFixture fx;
    FormFixture::write(QStringLiteral("Save.vn"), FormFixture::numbers(savedNumbers(left, red, 0, 0, points)));
    FormFixture::write(QStringLiteral("Save.vt"), FormFixture::texts({"Name", "", "", ""}));
    auto form = fx.makeForm();
    QCOMPARE(form->lblName->x(), shownLeft);
    QCOMPARE(form->lblName->palette().color(QPalette::WindowText).red(), shownRed);
    QCOMPARE(velmora::ui::fontPoints(form->lblName->font()), shownPoints);

    // The next save writes what the label holds.
    form->Timer1Timer();
    const QByteArray vn = FormFixture::read(QStringLiteral("Save.vn"));
    QCOMPARE(FormFixture::numberAt(vn, 8), shownLeft);
    QCOMPARE(FormFixture::numberAt(vn, 9), shownRed);
    QCOMPARE(FormFixture::numberAt(vn, 12), shownPoints);
}

void TestSavesWindow::numbersWithoutTexts()
{
    FormFixture fx;
    FormFixture::write(QStringLiteral("Save.vn"), FormFixture::numbers(savedNumbers(40, 0, 0, 255, 10)));
    auto form = fx.makeForm();
    QVERIFY(!form->NewGame);
    QCOMPARE(form->lblName->text(), QStringLiteral("Character Name"));
    QCOMPARE(form->lblName->x() + form->lblName->width(), 335);   // the position waits for the texts
    form->killingTimerTimer();
    QCOMPARE(form->lblName->text(), QString());
    QVERIFY(form->killingTimer->isActive());
}

void TestSavesWindow::aShortNumbersFileStillLoadsTheTexts()
{
    FormFixture fx;
    // Level, the five stats, experience and requirement, then the file ends.
    FormFixture::write(QStringLiteral("Save.vn"), FormFixture::numbers({7, 21, 7, 14, 13, 30, 3, 199}));
    FormFixture::write(QStringLiteral("Save.vt"), FormFixture::texts({"Kept", "Monk", "Orc", "Guild"}));
    ErrorBoxWatcher watcher;
    auto form = fx.makeForm();
    QCOMPARE(watcher.messages, QStringList{QStringLiteral("Read beyond end of file.")});
    QCOMPARE(form->State.Level, 7);
    QCOMPARE(form->State.ExperienceNeeded, 199);
    QCOMPARE(form->State.NameFontSize, 0);                    // not read: the new character's
    QCOMPARE(form->lblName->text(), QStringLiteral("Kept"));  // the texts were not lost
    QCOMPARE(form->lblName->x() + form->lblName->width(), 335); // no position was read
    QCOMPARE(form->lblName->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // The rest of start-up was skipped: no new-game check, no bar fill.
    QVERIFY(!form->NewGame);
    QVERIFY(!form->Pending.has_value());

    // The autosave now writes the intact texts back, not four empty ones.
    form->Timer1Timer();
    QCOMPARE(FormFixture::textAt(FormFixture::read(QStringLiteral("Save.vt")), 0), QByteArray("Kept"));
    QCOMPARE(FormFixture::read(QStringLiteral("Save.vn")).size(), 52);
}

void TestSavesWindow::autosaveAndCloseWriteTheLabelsAppearance()
{
    FormFixture fx;
    FormFixture::write(QStringLiteral("Save.vn"), FormFixture::numbers(savedNumbers(100, 1, 2, 3, 10)));
    FormFixture::write(QStringLiteral("Save.vt"), FormFixture::texts({"Hero", "Monk", "Orc", "Guild"}));
    auto form = fx.makeForm();
    QPalette p = form->lblName->palette();
    p.setColor(QPalette::WindowText, QColor(10, 20, 30));
    form->lblName->setPalette(p);
    form->lblName->move(-20, form->lblName->y());
    form->killingTimerTimer();
    form->Timer1->setInterval(1);   // let the real timer fire once
    QTRY_COMPARE_WITH_TIMEOUT(FormFixture::numberAt(FormFixture::read(QStringLiteral("Save.vn")), 9), 10, 2000);
    form->Timer1->stop();
    QByteArray vn = FormFixture::read(QStringLiteral("Save.vn"));
    QCOMPARE(vn.size(), 52);
    QCOMPARE(FormFixture::numberAt(vn, 0), 5);
    QCOMPARE(FormFixture::numberAt(vn, 6), 41);
    QCOMPARE(FormFixture::numberAt(vn, 8), -20);
    QCOMPARE(FormFixture::numberAt(vn, 10), 20);
    QCOMPARE(FormFixture::numberAt(vn, 11), 30);

    form->show();
    form->killingTimerTimer();
    QVERIFY(form->close());
    vn = FormFixture::read(QStringLiteral("Save.vn"));
    QCOMPARE(FormFixture::numberAt(vn, 6), 42);
    QCOMPARE(FormFixture::textAt(FormFixture::read(QStringLiteral("Save.vt")), 1), QByteArray("Monk"));
}

void TestSavesWindow::aFailedSaveAtCloseKeepsTheWindowOpen()
{
    FormFixture fx;
    FormFixture::write(QStringLiteral("Save.vn"), FormFixture::numbers(savedNumbers(100, 1, 2, 3, 10)));
    auto form = fx.makeForm();
    form->show();
    // A directory where the texts go: the numbers are saved, the texts fail.
    QVERIFY(QDir().mkdir(QStringLiteral("Save.vt")));
    ErrorBoxWatcher watcher;
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());
    QCOMPARE(watcher.messages.size(), 1);
    QVERIFY(watcher.messages.first().endsWith(QLatin1Char('.')));

    // Once the fault is gone the close goes through.
    QVERIFY(QDir().rmdir(QStringLiteral("Save.vt")));
    QVERIFY(form->close());
    QCOMPARE(FormFixture::read(QStringLiteral("Save.vt")).size(), 1024);
}

QTEST_MAIN(TestSavesWindow)
#include "test_saves_window.moc"
