// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorBoxWatcher.h"
#include "WindowFixture.h"
#include "game/Cp1251.h"
#include "game/GameSession.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using velmora::ui::MainWindow;

namespace {
// The initial answers as the game stores them, in Windows-1251.
QByteArray bytesOf(const velmora::game::ShortText &t)
{
    // The length is passed explicitly, so no terminating zero is needed, and QByteArray copies the
    // bytes. The copy matters for InitialName, whose argument is a temporary that is gone once the
    // initialiser ends.
    return QByteArray(t.view().data(), qsizetype(t.size()));
}
// One byte per character: the 34 characters make 34 bytes here, where UTF-8 would take 67. It is
// compared with raw bytes from Save.vt, while labels are compared with the Unicode text.
const QByteArray InitialName = bytesOf(velmora::game::toShortText(QStringLiteral("Кирбальмандынтурбинкасы Баршидович")));

QLineEdit *nameEdit(QWidget *w)
{
    return WindowFixture::panelControl<QLineEdit>(w, "Edit1");
}

QString sheetText(QWidget *w, const char *name)
{
    return WindowFixture::sheet<QLabel>(w, name)->text();
}

// The confirm button pressed with the mouse, as a person does.
void confirm(QWidget *w)
{
    QTest::mouseClick(WindowFixture::panelControl<QPushButton>(w, "Button1"), Qt::LeftButton);
}

// A fresh start, shown and active, after the tick that opens the panel; null
// (with the test failed) when the name did not take the focus.
QLineEdit *openPanelOnScreen(QWidget *w)
{
    // Activation comes before the tick because a widget has the focus only in the active window;
    // opened in an inactive one, the field could not pass the wait below.
    if (!WindowFixture::showActive(w))
        return nullptr;
    WindowFixture::tick(w);
    QLineEdit *edit1 = nameEdit(w);
    // Focus arrives through events, so it is polled with the event loop running. A missing field
    // makes the condition false until the wait times out, rather than crashing.
    if (!QTest::qWaitFor([edit1] { return edit1 && edit1->hasFocus(); }))
        return nullptr;
    return edit1;
}
} // namespace

class TestCreation : public QObject {
    Q_OBJECT

private slots:
    void freshStartOpensThePanelAtTheFirstTick();
    void thePanelIsBuiltOnlyWhenACharacterIsAskedFor_data();
    void thePanelIsBuiltOnlyWhenACharacterIsAskedFor();
    void thePanelCoversOnlyTheRowsBelowTheSheet();
    void theSheetKeepsItsPointerEventsWhileCreating();
    void confirmingStoresTheAnswersAndPlaysOn();
    void typedAndLongAnswersAreKeptAsTyped();
    void closingWhileCreatingSavesAnUnnamedCharacter();
    void textsWithoutNumbersStillAskForACharacter();
    void aFailedWriteLeavesThePanelOpenToTryAgain();
    void onlyTheNameSelectsItsTextOnTab();
    void firstTypingReplacesTheOfferedName();
    void returningToTheWindowKeepsThePlacedCursor();
    void aReturnFromAwaySelectsTheNameOnlyForAPanelOpenedAway_data();
    void aReturnFromAwaySelectsTheNameOnlyForAPanelOpenedAway();
};

void TestCreation::onlyTheNameSelectsItsTextOnTab()
{
    WindowFixture fx;
    auto w = fx.makeWindow();
    QLineEdit *edit1 = openPanelOnScreen(w.get());
    QVERIFY(edit1);
    auto *edit2 = WindowFixture::panelControl<QLineEdit>(w.get(), "Edit2");
    // A plain QLineEdit selects its whole text on Backtab as well as on Tab, so this reason puts
    // Edit2's exception to the test.
    edit2->setFocus(Qt::BacktabFocusReason);
    QVERIFY(edit2->hasFocus());
    // Gives a selection made late, from a queued call or a short timer, time to happen; checking
    // at once could pass too early.
    QTest::qWait(20);
    QVERIFY(!edit2->hasSelectedText());
    edit1->setFocus(Qt::TabFocusReason);
    QTest::qWait(20);
    QCOMPARE(edit1->selectedText(), edit1->text());
}

// Relies on the offered name being selected when the panel takes the focus: the B replaces the
// selection, then o and b are added behind it.
void TestCreation::firstTypingReplacesTheOfferedName()
{
    WindowFixture fx;
    auto w = fx.makeWindow();
    QLineEdit *edit1 = openPanelOnScreen(w.get());
    QVERIFY(edit1);
    QCOMPARE(edit1->selectedText(), QStringLiteral("Кирбальмандынтурбинкасы Баршидович"));
    QTest::keyClicks(edit1, QStringLiteral("Bob"));
    QCOMPARE(edit1->text(), QStringLiteral("Bob"));
}

// Places the cursor by mouse, gives the activation to a second window and takes it back. The field
// regains the focus, but this must not count as a fresh opening that selects the name.
void TestCreation::returningToTheWindowKeepsThePlacedCursor()
{
    WindowFixture fx;
    auto w = fx.makeWindow();
    QLineEdit *edit1 = openPanelOnScreen(w.get());
    QVERIFY(edit1);
    // A click into the name places the cursor and drops the selection.
    QTest::mouseClick(edit1, Qt::LeftButton, {}, QPoint(60, edit1->height() / 2));
    QVERIFY(!edit1->hasSelectedText());
    const int cursor = edit1->cursorPosition();
    // Position 0 would also be what a reset cursor shows, so the click has to land further in for
    // the last comparison to prove anything.
    QVERIFY(cursor > 0);

    QWidget other;
    other.resize(100, 100);
    QVERIFY(WindowFixture::showActive(&other));
    QTRY_VERIFY(!w->isActiveWindow());
    QVERIFY(WindowFixture::showActive(w.get()));
    QTRY_VERIFY(edit1->hasFocus());
    // Runs whatever the focus change has queued, so that a delayed selection would show up in the
    // next check.
    QCoreApplication::processEvents();
    QVERIFY(!edit1->hasSelectedText());
    QCOMPARE(edit1->cursorPosition(), cursor);
}

void TestCreation::aReturnFromAwaySelectsTheNameOnlyForAPanelOpenedAway_data()
{
    QTest::addColumn<bool>("panelSeenFirst");
    QTest::addColumn<bool>("awayHidden");   // else minimised

    // Hidden stands for the tray, which the offscreen platform lacks; the
    // return is the window's own, through the tray component.
    QTest::newRow("opened while hidden") << false << true;
    QTest::newRow("opened while minimised") << false << false;
    QTest::newRow("seen, then hidden: caret kept") << true << true;
    QTest::newRow("seen, then minimised: caret kept") << true << false;
}

// The tick that opens the panel comes either before the window goes away, with a cursor then
// placed by mouse, or while it is away. In the first case the return must leave the cursor alone;
// in the second the name has not been offered yet and comes up selected.
void TestCreation::aReturnFromAwaySelectsTheNameOnlyForAPanelOpenedAway()
{
    QFETCH(bool, panelSeenFirst);
    QFETCH(bool, awayHidden);

    WindowFixture fx;
    auto w = fx.makeWindow();
    QVERIFY(WindowFixture::showActive(w.get()));
    int cursor = -1;
    if (panelSeenFirst) {
        QLineEdit *edit1 = openPanelOnScreen(w.get());
        QVERIFY(edit1);
        QTest::mouseClick(edit1, Qt::LeftButton, {}, QPoint(60, edit1->height() / 2));
        cursor = edit1->cursorPosition();
        QVERIFY(cursor > 0);
    }

    if (awayHidden)
        w->hide();
    else
        w->setWindowState(w->windowState() | Qt::WindowMinimized);
    // This tick builds the panel while the window is hidden or minimised, so the name's selection
    // is left for the return.
    if (!panelSeenFirst)
        WindowFixture::tick(w.get());
    QLineEdit *edit1 = nameEdit(w.get());
    QVERIFY(edit1);
    if (awayHidden)
        w->bringToFront();
    else
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    QVERIFY(WindowFixture::showActive(w.get()));
    QTRY_VERIFY(edit1->hasFocus());
    QCoreApplication::processEvents();
    if (panelSeenFirst) {
        QVERIFY(!edit1->hasSelectedText());
        QCOMPARE(edit1->cursorPosition(), cursor);
    } else {
        QCOMPARE(edit1->selectedText(), edit1->text());
    }
}

void TestCreation::freshStartOpensThePanelAtTheFirstTick()
{
    WindowFixture fx;
    auto w = fx.makeWindow();
    QVERIFY(fx.session().newGamePending());
    QCOMPARE(w->size(), QSize(341, 171));
    QVERIFY(!WindowFixture::panel(w.get()));

    WindowFixture::tick(w.get());
    QVERIFY(!WindowFixture::tickTimer(w.get())->isActive());
    QVERIFY(WindowFixture::sheet<QTimer>(w.get(), "Timer1")->isActive());   // the autosave goes on
    QCOMPARE(w->size(), QSize(479, 351));
    QCOMPARE(w->minimumSize(), w->maximumSize());
    for (const char *name : {"Edit1", "ComboBox1", "ComboBox2", "Edit2", "Button1", "Label15"}) {
        QWidget *control = WindowFixture::panelControl(w.get(), name);
        QVERIFY2(control, name);
        QVERIFY2(!control->isHidden(), name);
    }
    QVERIFY(!WindowFixture::panel(w.get())->isHidden());
    // This one tick still went on: a gain, and the empty texts.
    QCOMPARE(sheetText(w.get(), "Label6"), QStringLiteral("2/11"));
    QCOMPARE(sheetText(w.get(), "lblLevel"), QStringLiteral("1"));
    QCOMPARE(sheetText(w.get(), "Label9"), QString());
    QCOMPARE(sheetText(w.get(), "Label11"), QString());
    QCOMPARE(sheetText(w.get(), "Label4"), QString());
    QCOMPARE(sheetText(w.get(), "lblName"), QString());
}

void TestCreation::thePanelIsBuiltOnlyWhenACharacterIsAskedFor_data()
{
    QTest::addColumn<bool>("saved");   // a numbers file is there at the start
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("built");
    QTest::newRow("fresh, before any tick") << false << 0 << false;
    QTest::newRow("fresh, first tick") << false << 1 << true;
    // Three ticks catch a panel built again by a later tick, not only one built at the wrong time.
    QTest::newRow("fresh, three ticks") << false << 3 << true;
    QTest::newRow("saved, before any tick") << true << 0 << false;
    QTest::newRow("saved, three ticks") << true << 3 << false;
}

void TestCreation::thePanelIsBuiltOnlyWhenACharacterIsAskedFor()
{
    QFETCH(bool, saved);
    QFETCH(int, ticks);
    QFETCH(bool, built);
    WindowFixture fx;
    if (saved) {
        WindowFixture::write(QStringLiteral("Save.vn"), WindowFixture::numbers({3, 9, 3, 6, 5, 9, 4, 25, 100, 1, 2, 3, 10}));
        WindowFixture::write(QStringLiteral("Save.vt"), WindowFixture::texts({"Hero", "Monk", "Orc", "Guild"}));
    }
    auto w = fx.makeWindow();
    QWidget *first = nullptr;
    for (int i = 0; i < ticks; ++i) {
        WindowFixture::tick(w.get());
        // Remembers the first tick's panel, to tell it from a replacement built later. With no
        // ticks it stays null and is not compared.
        if (i == 0)
            first = WindowFixture::panel(w.get());
    }
    // One panel at most, the one the first tick built.
    const QList<QWidget *> panels =
        w->findChildren<QWidget *>(QStringLiteral("CreationPanel"), Qt::FindDirectChildrenOnly);
    QCOMPARE(panels.size(), built ? 1 : 0);
    if (built)
        QCOMPARE(panels.first(), first);
    QCOMPARE(w->size(), built ? QSize(479, 351) : QSize(341, 171));
    QCOMPARE(w->findChildren<QLineEdit *>(QStringLiteral("Edit1")).size(), built ? 1 : 0);
}

void TestCreation::thePanelCoversOnlyTheRowsBelowTheSheet()
{
    WindowFixture fx;
    auto w = fx.makeWindow();
    WindowFixture::tick(w.get());
    QWidget *p = WindowFixture::panel(w.get());
    QVERIFY(p);
    QCOMPARE(p->parentWidget(), w.get());
    QCOMPARE(w->size(), QSize(479, 351));
    // The panel starts at row 171, the height of the sheet, and 171 + 180 = 351 fills the enlarged
    // window. Edit1, at row 184 of the window, is therefore at row 13 inside the panel.
    QCOMPARE(p->geometry(), QRect(0, 171, 479, 180));
    // Its controls keep their places in window coordinates.
    QCOMPARE(QRect(nameEdit(w.get())->mapTo(w.get(), QPoint(0, 0)), nameEdit(w.get())->size()),
             QRect(80, 184, 393, 25));
    // Nothing of it reaches up into the sheet.
    for (QWidget *c : p->findChildren<QWidget *>())
        QVERIFY2(c->mapTo(w.get(), QPoint(0, 0)).y() >= 171, qPrintable(c->objectName()));
    QCOMPARE(w->childAt(QPoint(200, 170)), nullptr);
    QCOMPARE(w->childAt(QPoint(200, 128)), WindowFixture::sheet(w.get(), "Label6"));
}

void TestCreation::theSheetKeepsItsPointerEventsWhileCreating()
{
    WindowFixture fx;
    auto w = fx.makeWindow();
    QVERIFY(WindowFixture::showActive(w.get()));
    WindowFixture::tick(w.get());
    QVERIFY(WindowFixture::panel(w.get()));
    QCOMPARE(w->size(), QSize(479, 351));

    // Through the window, as the window system delivers the pointer.
    auto *experience = WindowFixture::sheet<QLabel>(w.get(), "Label6");
    auto *caption = WindowFixture::sheet<QLabel>(w.get(), "lblSkaz");
    QVERIFY(caption->isHidden());
    // From the bare background onto the value: Qt sends the enter only when
    // the widget under the pointer changes.
    QTest::mouseMove(w->windowHandle(), QPoint(150, 20));
    // geometry() is relative to the parent; it serves as window coordinates here as long as the
    // label's parent starts at the window's top left corner.
    QTest::mouseMove(w->windowHandle(), experience->geometry().center());
    QTRY_VERIFY(!caption->isHidden());
    QCOMPARE(caption->text(), QStringLiteral("Опыт"));

    QWidget *name = WindowFixture::sheet(w.get(), "lblName");
    QVERIFY(!WindowFixture::dialog(w.get()));
    QTest::mouseDClick(w->windowHandle(), Qt::LeftButton, {}, name->geometry().center());
    QTRY_VERIFY(WindowFixture::dialog(w.get()) && WindowFixture::dialog(w.get())->isVisible());
}

void TestCreation::confirmingStoresTheAnswersAndPlaysOn()
{
    WindowFixture fx;
    auto w = fx.makeWindow();
    w->show();
    WindowFixture::tick(w.get());
    confirm(w.get());

    const QByteArray vt = WindowFixture::read(QStringLiteral("Save.vt"));
    QCOMPARE(vt.size(), 1024);
    QCOMPARE(WindowFixture::textAt(vt, 0), InitialName);
    QCOMPARE(WindowFixture::textAt(vt, 1), QByteArray("Bastard Lunatic"));
    QCOMPARE(WindowFixture::textAt(vt, 2), QByteArray("Crested Dwarf"));
    QCOMPARE(WindowFixture::textAt(vt, 3), QByteArray("-=BEERguild=-"));
    const QByteArray vn = WindowFixture::read(QStringLiteral("Save.vn"));
    QCOMPARE(vn.size(), 52);
    QCOMPARE(WindowFixture::numberAt(vn, 0), 1);
    QCOMPARE(WindowFixture::numberAt(vn, 6), 2);      // the creation tick's gain
    QCOMPARE(WindowFixture::numberAt(vn, 8), 0);      // NameLeft as held, not the label's place
    QCOMPARE(WindowFixture::numberAt(vn, 9), 255);    // the name's red, captured
    QCOMPARE(WindowFixture::numberAt(vn, 12), 10);    // 13 px is 10 points

    QVERIFY(!fx.session().newGamePending());
    QVERIFY(WindowFixture::tickTimer(w.get())->isActive());
    QCOMPARE(w->size(), QSize(341, 171));
    QVERIFY(!WindowFixture::panelControl(w.get(), "Button1")->isEnabled());

    WindowFixture::tick(w.get());
    QCOMPARE(sheetText(w.get(), "lblName"), QStringLiteral("Кирбальмандынтурбинкасы Баршидович"));
    QCOMPARE(sheetText(w.get(), "Label9"), QStringLiteral("Bastard Lunatic"));
    QCOMPARE(sheetText(w.get(), "Label11"), QStringLiteral("Crested Dwarf"));
    QCOMPARE(sheetText(w.get(), "Label4"), QStringLiteral("-=BEERguild=-"));
    QCOMPARE(sheetText(w.get(), "Label6"), QStringLiteral("3/11"));
    QCOMPARE(w->size(), QSize(341, 171));  // never back to creating

    // The next start finds the numbers and plays on.
    w.reset();
    auto again = fx.makeWindow();
    QVERIFY(!fx.session().newGamePending());
    WindowFixture::tick(again.get());
    QVERIFY(WindowFixture::tickTimer(again.get())->isActive());
    QCOMPARE(sheetText(again.get(), "lblName"), QStringLiteral("Кирбальмандынтурбинкасы Баршидович"));
}

void TestCreation::typedAndLongAnswersAreKeptAsTyped()
{
    WindowFixture fx;
    auto w = fx.makeWindow();
    w->show();
    WindowFixture::tick(w.get());
    auto *classBox = WindowFixture::panelControl<QComboBox>(w.get(), "ComboBox1");
    auto *raceBox = WindowFixture::panelControl<QComboBox>(w.get(), "ComboBox2");
    const int classes = classBox->count();
    const int races = raceBox->count();
    const QString longName = QString(300, QChar(u'Я'));
    nameEdit(w.get())->setText(longName);
    QTest::keyClicks(classBox->lineEdit(), QStringLiteral(" 2"));
    QTest::keyClick(classBox->lineEdit(), Qt::Key_Return);
    raceBox->setEditText(QStringLiteral("Space Gnome"));
    QTest::keyClick(raceBox->lineEdit(), Qt::Key_Return);
    WindowFixture::panelControl<QLineEdit>(w.get(), "Edit2")->setText(QStringLiteral("Guild ☃"));
    confirm(w.get());

    QCOMPARE(classBox->count(), classes);   // typed text is not added to the lists
    QCOMPARE(raceBox->count(), races);
    const QByteArray vt = WindowFixture::read(QStringLiteral("Save.vt"));
    QCOMPARE(WindowFixture::textAt(vt, 0), QByteArray(255, '\xDF'));
    QCOMPARE(WindowFixture::textAt(vt, 1), QByteArray("Bastard Lunatic 2"));
    QCOMPARE(WindowFixture::textAt(vt, 2), QByteArray("Space Gnome"));
    QCOMPARE(WindowFixture::textAt(vt, 3), QByteArray("Guild ?"));
    QCOMPARE(fx.session().state().Name.size(), 255u);
}

void TestCreation::closingWhileCreatingSavesAnUnnamedCharacter()
{
    WindowFixture fx;
    auto w = fx.makeWindow();
    w->show();
    WindowFixture::tick(w.get());
    QVERIFY(w->close());
    const QByteArray vt = WindowFixture::read(QStringLiteral("Save.vt"));
    QCOMPARE(vt.size(), 1024);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(WindowFixture::textAt(vt, i), QByteArray());
    QCOMPARE(WindowFixture::read(QStringLiteral("Save.vn")).size(), 52);

    w.reset();
    auto again = fx.makeWindow();
    QVERIFY(!fx.session().newGamePending());
    WindowFixture::tick(again.get());
    QVERIFY(WindowFixture::tickTimer(again.get())->isActive());
    QCOMPARE(again->size(), QSize(341, 171));
    QCOMPARE(sheetText(again.get(), "lblName"), QString());
}

// Only the numbers file decides whether a character is asked for; texts alone are loaded and
// shown, then replaced when the panel is confirmed.
void TestCreation::textsWithoutNumbersStillAskForACharacter()
{
    WindowFixture fx;
    WindowFixture::write(QStringLiteral("Save.vt"), WindowFixture::texts({"Old Name", "Monk", "Orc", "Old Guild"}));
    auto w = fx.makeWindow();
    w->show();
    QVERIFY(fx.session().newGamePending());
    QCOMPARE(sheetText(w.get(), "lblName"), QStringLiteral("Old Name"));
    QCOMPARE(WindowFixture::sheet(w.get(), "lblName")->x(), 0);
    WindowFixture::tick(w.get());
    QCOMPARE(w->size(), QSize(479, 351));
    QCOMPARE(sheetText(w.get(), "Label9"), QStringLiteral("Monk"));
    // The panel offers its own answers, not the loaded ones.
    QCOMPARE(nameEdit(w.get())->text(), QStringLiteral("Кирбальмандынтурбинкасы Баршидович"));
    QCOMPARE(WindowFixture::panelControl<QLineEdit>(w.get(), "Edit2")->text(), QStringLiteral("-=BEERguild=-"));
    confirm(w.get());
    WindowFixture::tick(w.get());
    QCOMPARE(sheetText(w.get(), "Label9"), QStringLiteral("Bastard Lunatic"));
}

void TestCreation::aFailedWriteLeavesThePanelOpenToTryAgain()
{
    WindowFixture fx;
    auto w = fx.makeWindow();
    w->show();
    WindowFixture::tick(w.get());
    // The numbers file cannot be written: the texts are, the numbers fail.
    fx.failWritesOf("Save.vn", EACCES);
    {
        ErrorBoxWatcher watcher;
        confirm(w.get());
        watcher.drain();
        QCOMPARE(watcher.messages, QStringList{QStringLiteral("File access denied.")});
    }
    QCOMPARE(WindowFixture::read(QStringLiteral("Save.vt")).size(), 1024);
    QVERIFY(!QFile::exists(QStringLiteral("Save.vn")));
    QCOMPARE(fx.session().state().Guild.view(), std::string_view("-=BEERguild=-"));
    QVERIFY(fx.session().newGamePending());
    QVERIFY(!WindowFixture::tickTimer(w.get())->isActive());
    QCOMPARE(w->size(), QSize(479, 351));
    QVERIFY(WindowFixture::panelControl(w.get(), "Button1")->isEnabled());

    fx.repairFiles();
    confirm(w.get());
    QVERIFY(!fx.session().newGamePending());
    QVERIFY(WindowFixture::tickTimer(w.get())->isActive());
    QCOMPARE(WindowFixture::read(QStringLiteral("Save.vn")).size(), 52);
}

QTEST_MAIN(TestCreation)
#include "test_creation.moc"
