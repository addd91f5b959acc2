// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowFixture.h"

#include "game/GameSession.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

namespace {

// Where the keyboard goes: the focused control, else the window itself.
QWidget *keyboardTarget(QWidget *window)
{
    QWidget *focus = QApplication::focusWidget();
    return focus ? focus : window;
}

// The Menu key, as Qt delivers it: a context menu event to the focused control.
void pressMenuKey(QWidget *window)
{
    QWidget *target = keyboardTarget(window);
    // The point is taken from the middle of the text cursor's rectangle, in the target's own
    // coordinates, and then mapped to the screen for the event's global position.
    const QPoint at = target->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent e(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &e);
}

// The menu that is open now, if any.
QMenu *openMenu()
{
    // Gives null when no popup is open, and also when the popup is not a menu.
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// Closing a popup can leave the one beneath it active, so this repeats until none is left.
void closeMenus()
{
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

// The visible text of a menu entry: what it says, then its shortcut when it shows one.
QStringList entries(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions()) {
        QString text = a->text();
        // Both conditions matter: an entry may have a shortcut that its menu does not show, and
        // the tests compare what the user can read.
        if (!a->shortcut().isEmpty() && a->isShortcutVisibleInContextMenu())
            text += QLatin1Char('\t') + a->shortcut().toString(QKeySequence::NativeText);
        out << text;
    }
    return out;
}

// The order counts too: sheetMenuEntriesDoWhatTheySay reaches the entries by position, 0 for the
// rename and 1 for the name's style.
const QStringList SheetMenuEntries = {
    QStringLiteral("Переименовать гильдию\tF2"),
    QStringLiteral("Цвет и размер имени…\tCtrl+D"),
};

// A fresh start, shown and active, after the tick that opens the creation panel.
bool openPanel(QWidget *w)
{
    if (!WindowFixture::showActive(w))
        return false;
    WindowFixture::tick(w);
    QLineEdit *edit1 = WindowFixture::panelControl<QLineEdit>(w, "Edit1");
    return QTest::qWaitFor([edit1] { return edit1 && edit1->hasFocus(); });
}

} // namespace

class TestSheetKeyboard : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and data row. A failed check returns early from a
    // test, and a menu left open would take the keys of the next one.
    void cleanup() { closeMenus(); }

    void f2BeginsTheGuildRename();
    void f2OnAnOpenRenameKeepsWhatWasTyped();
    void f2WhileCreatingGoesToTheGuildAnswer();
    void shortcutOpensTheNameStyleDialog();
    void sheetMenuOffersBothCommands_data();
    void sheetMenuOffersBothCommands();
    void sheetMenuEntriesDoWhatTheySay_data();
    void sheetMenuEntriesDoWhatTheySay();
    void rightButtonDragOfTheNameMovesItAndEnds();
    void tabGoesThroughTheValuesAndReachesNothingHidden_data();
    void tabGoesThroughTheValuesAndReachesNothingHidden();
    void onlyAFocusByTheKeyboardIsMarked();
    void afterTheConfirmationTheKeyboardIsOnTheSheet_data();
    void afterTheConfirmationTheKeyboardIsOnTheSheet();
};

void TestSheetKeyboard::f2BeginsTheGuildRename()
{
    WindowFixture fx;
    WindowFixture::writeSavedCharacter("Old Guild");
    auto w = fx.makeWindow();
    QVERIFY(WindowFixture::showActive(w.get()));
    QVERIFY(!WindowFixture::guildEdit(w.get()));
    QTest::keyClick(keyboardTarget(w.get()), Qt::Key_F2);
    QLineEdit *edit = WindowFixture::guildEdit(w.get());
    QVERIFY(edit && !edit->isHidden());
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(edit->text(), QStringLiteral("Old Guild"));
    QCOMPARE(edit->selectedText(), QStringLiteral("Old Guild"));
    QTest::keyClicks(edit, QStringLiteral("Keys"));
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(edit->isHidden());
    QCOMPARE(fx.session().state().Guild.view(), std::string_view("Keys"));
}

void TestSheetKeyboard::f2OnAnOpenRenameKeepsWhatWasTyped()
{
    WindowFixture fx;
    WindowFixture::writeSavedCharacter("Old Guild");
    auto w = fx.makeWindow();
    QVERIFY(WindowFixture::showActive(w.get()));
    QTest::keyClick(keyboardTarget(w.get()), Qt::Key_F2);
    QLineEdit *edit = WindowFixture::guildEdit(w.get());
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, QStringLiteral("Ne"));
    QTest::keyClick(edit, Qt::Key_F2);
    QCOMPARE(edit->text(), QStringLiteral("Ne"));
    QVERIFY(!edit->hasSelectedText());
    QTest::keyClicks(edit, QStringLiteral("w"));
    QCOMPARE(edit->text(), QStringLiteral("New"));
    // Escape is no cancel: the edit stays with its text.
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!edit->isHidden());
    QCOMPARE(edit->text(), QStringLiteral("New"));
}

void TestSheetKeyboard::f2WhileCreatingGoesToTheGuildAnswer()
{
    WindowFixture fx;
    auto w = fx.makeWindow();
    QVERIFY(openPanel(w.get()));
    auto *edit2 = WindowFixture::panelControl<QLineEdit>(w.get(), "Edit2");
    QTest::keyClick(keyboardTarget(w.get()), Qt::Key_F2);
    QTRY_VERIFY(edit2->hasFocus());
    QVERIFY(!WindowFixture::guildEdit(w.get()) || WindowFixture::guildEdit(w.get())->isHidden());
    QTest::keyClick(edit2, Qt::Key_End);
    QTest::keyClicks(edit2, QStringLiteral("!"));
    QCOMPARE(edit2->text(), QStringLiteral("-=BEERguild=-!"));
}

void TestSheetKeyboard::shortcutOpensTheNameStyleDialog()
{
    WindowFixture fx;
    WindowFixture::writeSavedCharacter("Guild");
    auto w = fx.makeWindow();
    QVERIFY(WindowFixture::showActive(w.get()));
    QVERIFY(!WindowFixture::dialog(w.get()));
    QTest::keyClick(keyboardTarget(w.get()), Qt::Key_D, Qt::ControlModifier);
    QWidget *dialog = WindowFixture::dialog(w.get());
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
}

// An empty place together with a right click means the bare background. The name is the one
// control that opens no menu, because the right button drags it.
void TestSheetKeyboard::sheetMenuOffersBothCommands_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("at");   // the control under a right click
    QTest::addColumn<bool>("opens");
    QTest::newRow("Menu key") << "menu key" << "" << true;
    QTest::newRow("Shift+F10") << "shift+f10" << "" << true;
    QTest::newRow("right click on the level") << "right click" << "lblLevel" << true;
    QTest::newRow("right click on the guild") << "right click" << "Label4" << true;
    QTest::newRow("right click on the bar") << "right click" << "ProgressBar1" << true;
    QTest::newRow("right click on the credit") << "right click" << "Label7" << true;
    QTest::newRow("right click on the background") << "right click" << "" << true;
    QTest::newRow("right click on the name") << "right click" << "lblName" << false;
}

void TestSheetKeyboard::sheetMenuOffersBothCommands()
{
    QFETCH(QString, how);
    QFETCH(QString, at);
    QFETCH(bool, opens);
    WindowFixture fx;
    WindowFixture::writeSavedCharacter("Guild");
    auto w = fx.makeWindow();
    QVERIFY(WindowFixture::showActive(w.get()));
    if (how == QLatin1String("menu key")) {
        pressMenuKey(w.get());
    } else if (how == QLatin1String("shift+f10")) {
        QTest::keyClick(keyboardTarget(w.get()), Qt::Key_F10, Qt::ShiftModifier);
    } else {
        // Through the window, as the window system delivers a click.
        QWidget *control = at.isEmpty() ? nullptr : WindowFixture::sheet(w.get(), qPrintable(at));
        const QPoint point = control ? control->geometry().center() : QPoint(150, 150);
        QCOMPARE(w->childAt(point), control);
        QTest::mouseClick(w->windowHandle(), Qt::RightButton, {}, point);
    }
    if (!opens) {
        QCoreApplication::processEvents();
        QVERIFY(!openMenu());
        return;
    }
    QTRY_VERIFY(openMenu());
    QCOMPARE(openMenu()->objectName(), QStringLiteral("SheetMenu"));
    QCOMPARE(entries(openMenu()), SheetMenuEntries);
}

void TestSheetKeyboard::sheetMenuEntriesDoWhatTheySay_data()
{
    QTest::addColumn<int>("entry");
    QTest::newRow("rename the guild") << 0;
    QTest::newRow("colour and size of the name") << 1;
}

void TestSheetKeyboard::sheetMenuEntriesDoWhatTheySay()
{
    QFETCH(int, entry);
    WindowFixture fx;
    WindowFixture::writeSavedCharacter("Old Guild");
    auto w = fx.makeWindow();
    QVERIFY(WindowFixture::showActive(w.get()));
    pressMenuKey(w.get());
    QTRY_VERIFY(openMenu());
    QMenu *menu = openMenu();
    // Opened by a key, the menu starts on its first entry once it has the
    // keyboard (offscreen, no window system gives it: asked for here).
    QVERIFY(!menu->activeAction());
    menu->windowHandle()->requestActivate();
    QTRY_COMPARE(menu->activeAction(), menu->actions().value(0));
    for (int i = 0; i < entry; ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!openMenu());
    if (entry == 0) {
        QVERIFY(WindowFixture::guildEdit(w.get()) && !WindowFixture::guildEdit(w.get())->isHidden());
        QCOMPARE(WindowFixture::guildEdit(w.get())->text(), QStringLiteral("Old Guild"));
        QTRY_VERIFY(WindowFixture::guildEdit(w.get())->hasFocus());
    } else {
        QVERIFY(WindowFixture::dialog(w.get()));
        QTRY_VERIFY(WindowFixture::dialog(w.get())->isVisible());
    }
}

void TestSheetKeyboard::rightButtonDragOfTheNameMovesItAndEnds()
{
    WindowFixture fx;
    WindowFixture::writeSavedCharacter("Guild");
    auto w = fx.makeWindow();
    QVERIFY(WindowFixture::showActive(w.get()));
    QWidget *name = WindowFixture::sheet(w.get(), "lblName");
    name->setGeometry(200, 8, 120, 18);
    const QPoint grip = name->geometry().topLeft() + QPoint(60, 9);   // the middle
    // Press, move and release through the window, where Qt makes its context
    // menu event of the press.
    QTest::mousePress(w->windowHandle(), Qt::RightButton, {}, grip);
    QVERIFY(!openMenu());
    QTest::mouseMove(w->windowHandle(), grip + QPoint(30, 0));
    QCOMPARE(name->pos(), QPoint(230, 8));
    QTest::mouseRelease(w->windowHandle(), Qt::RightButton, {}, grip + QPoint(30, 0));
    QVERIFY(!openMenu());
    // Released, the name no longer follows the pointer.
    QTest::mouseMove(w->windowHandle(), grip + QPoint(-40, 0));
    QCOMPARE(name->pos(), QPoint(230, 8));
}

// Brings a new window to one of the keyboard's states: "playing" (a saved
// character), "renamed" (and its guild renamed by F2 and Enter), "creating"
// (the creation panel open) or "confirmed" (a new character confirmed).
bool reachState(WindowFixture &fx, std::unique_ptr<QWidget> &w, const QString &state)
{
    if (state == QLatin1String("playing") || state == QLatin1String("renamed"))
        WindowFixture::writeSavedCharacter("Guild");
    w = fx.makeWindow();
    if (!WindowFixture::showActive(w.get()))
        return false;
    if (state == QLatin1String("renamed")) {
        QTest::keyClick(keyboardTarget(w.get()), Qt::Key_F2);
        if (!QTest::qWaitFor([&w] { return WindowFixture::guildEdit(w.get())->hasFocus(); }))
            return false;
        QTest::keyClick(WindowFixture::guildEdit(w.get()), Qt::Key_Return);
        return WindowFixture::guildEdit(w.get())->isHidden();
    }
    if (state == QLatin1String("creating") || state == QLatin1String("confirmed")) {
        if (!openPanel(w.get()))
            return false;
        if (state == QLatin1String("confirmed")) {
            QTest::mouseClick(WindowFixture::panelControl(w.get(), "Button1"), Qt::LeftButton);
            return WindowFixture::panel(w.get())->isHidden();
        }
    }
    return true;
}

void TestSheetKeyboard::tabGoesThroughTheValuesAndReachesNothingHidden_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("playing") << "playing";
    QTest::newRow("after a rename") << "renamed";
    QTest::newRow("creating") << "creating";
    QTest::newRow("after the confirmation") << "confirmed";
}

void TestSheetKeyboard::tabGoesThroughTheValuesAndReachesNothingHidden()
{
    QFETCH(QString, state);
    WindowFixture fx;
    std::unique_ptr<QWidget> w;
    QVERIFY(reachState(fx, w, state));
    if (state != QLatin1String("creating")) {
        // The program puts the focus on the level; Tab goes on in the order
        // the sheet is read (name, guild, race, class, level, experience)
        // and round, Shift+Tab back; a click focuses no value.
        const auto focused = [] {
            QWidget *focus = QApplication::focusWidget();
            return focus ? focus->objectName() : QString();
        };
        QTRY_COMPARE(focused(), QStringLiteral("lblLevel"));
        // The values the focus reaches in six presses of a key.
        const auto sixPresses = [&w, &focused](Qt::Key key, Qt::KeyboardModifiers modifiers) {
            QStringList reached;
            while (reached.size() < 6) {
                QTest::keyClick(keyboardTarget(w.get()), key, modifiers);
                reached << focused();
            }
            return reached;
        };
        QCOMPARE(sixPresses(Qt::Key_Tab, Qt::NoModifier),
                 (QStringList{"Label6", "lblName", "Label4", "Label11", "Label9", "lblLevel"}));
        QCOMPARE(sixPresses(Qt::Key_Backtab, Qt::ShiftModifier),
                 (QStringList{"Label9", "Label11", "Label4", "lblName", "Label6", "lblLevel"}));
        QTest::mouseClick(WindowFixture::sheet(w.get(), "Label4"), Qt::LeftButton);
        QCOMPARE(focused(), QStringLiteral("lblLevel"));
    }
    QSet<QWidget *> reached;
    for (int i = 0; i < 14; ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(!focus || focus->isVisible(), focus ? qPrintable(focus->objectName()) : "");
        if (focus)
            reached << focus;
        QTest::keyClick(keyboardTarget(w.get()), Qt::Key_Tab);
    }
    // While creating, Tab goes round the panel's five controls.
    if (state == QLatin1String("creating"))
        QCOMPARE(reached.size(), 5);
}


// The sheet looks as it always did until the keyboard moves the focus: then a
// frame marks the focused value, and stays while the window is away and back.
void TestSheetKeyboard::onlyAFocusByTheKeyboardIsMarked()
{
    WindowFixture fx;
    WindowFixture::writeSavedCharacter("Guild");
    auto w = fx.makeWindow();
    QVERIFY(WindowFixture::showActive(w.get()));
    WindowFixture::tick(w.get());
    QWidget *level = WindowFixture::sheet(w.get(), "lblLevel");
    QTRY_VERIFY(level->hasFocus());
    const QImage unmarked = w->grab().toImage();
    QTest::keyClick(level, Qt::Key_Tab);
    QTest::keyClick(keyboardTarget(w.get()), Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(level->hasFocus());
    const QImage marked = w->grab().toImage();
    QVERIFY(marked != unmarked);
    // Only the level's own rectangle changed.
    const QRect place = level->geometry();
    for (int y = 0; y < marked.height(); ++y)
        for (int x = 0; x < marked.width(); ++x)
            if (!place.contains(x, y) && marked.pixel(x, y) != unmarked.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("changed outside the level at %1,%2").arg(x).arg(y)));
    // The program's own focus (a rename's end) is not marked.
    QTest::keyClick(level, Qt::Key_F2);
    QTRY_VERIFY(WindowFixture::guildEdit(w.get())->hasFocus());
    QTest::keyClick(WindowFixture::guildEdit(w.get()), Qt::Key_Return);
    QVERIFY(level->hasFocus());
    QCOMPARE(w->grab().toImage(), unmarked);
}

void TestSheetKeyboard::afterTheConfirmationTheKeyboardIsOnTheSheet_data()
{
    QTest::addColumn<bool>("byKeyboard");   // Enter on the button, else a click
    QTest::newRow("click") << false;
    QTest::newRow("Enter") << true;
}

// Hiding the panel takes the focus away from its button, and the focus must then rest on something
// visible. Otherwise keys would go on into a hidden edit.
void TestSheetKeyboard::afterTheConfirmationTheKeyboardIsOnTheSheet()
{
    QFETCH(bool, byKeyboard);
    WindowFixture fx;
    auto w = fx.makeWindow();
    QVERIFY(openPanel(w.get()));
    auto *edit1 = WindowFixture::panelControl<QLineEdit>(w.get(), "Edit1");
    auto *button = WindowFixture::panelControl<QPushButton>(w.get(), "Button1");
    // Kept for later: after "zz" is typed, the hidden name edit must still hold this text.
    const QString name = edit1->text();
    if (byKeyboard) {
        // Return works on the focused control, so the button gets the focus first, as Tab would
        // give it. The click takes the other route to the same slot of the test.
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
    } else {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QVERIFY(WindowFixture::panel(w.get())->isHidden());

    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QVERIFY2(focus->isVisible(), qPrintable(focus->objectName()));
    QTest::keyClicks(keyboardTarget(w.get()), QStringLiteral("zz"));
    QCOMPARE(edit1->text(), name);
    // The Menu key opens the sheet's menu, not the hidden edit's.
    pressMenuKey(w.get());
    QTRY_VERIFY(openMenu());
    QCOMPARE(openMenu()->objectName(), QStringLiteral("SheetMenu"));
}

// The tests share one QApplication, whose focus and popup state the helpers read.
QTEST_MAIN(TestSheetKeyboard)
#include "test_sheet_keyboard.moc"
