// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon's tooltip names the character and its guild as soon as they
// change, not only at the next tick: in the tray no tick runs, so a hint set
// only by ticks would show the old guild, or no name at all.
#include "WindowFixture.h"

#include "ui/sheet/MainWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <functional>

namespace {

QString hint(QWidget *w)
{
    return w->findChild<QObject *>(QStringLiteral("TrayIcon1"))->property("hint").toString();
}

// Where the keyboard goes: the focused control, else the window itself.
QWidget *keyboardTarget(QWidget *window)
{
    QWidget *focus = QApplication::focusWidget();
    return focus ? focus : window;
}

// A tick names the old guild; then F2, a new name typed over the selected old
// one, Enter: as a person renames.
bool renameGuild(QWidget *w, const QString &guild)
{
    WindowFixture::tick(w);
    QTest::keyClick(keyboardTarget(w), Qt::Key_F2);
    auto *edit = WindowFixture::sheet<QLineEdit>(w, "Edit3");
    if (!edit || !QTest::qWaitFor([edit] { return edit->hasFocus(); }))
        return false;
    QTest::keyClicks(edit, guild);
    QTest::keyClick(edit, Qt::Key_Return);
    return edit->isHidden();
}

// The creation panel's name typed over the proposed one, then its button.
bool confirmCharacter(QWidget *w, const QString &name)
{
    WindowFixture::tick(w);
    auto *edit1 = WindowFixture::panelControl<QLineEdit>(w, "Edit1");
    if (!edit1 || !QTest::qWaitFor([edit1] { return edit1->hasFocus(); }))
        return false;
    QTest::keyClicks(edit1, name);
    QTest::mouseClick(WindowFixture::panelControl<QPushButton>(w, "Button1"), Qt::LeftButton);
    return WindowFixture::panel(w)->isHidden();
}

} // namespace

class TestTrayHint : public QObject {
    Q_OBJECT
private slots:
    void hintFollowsTheCharacterWithoutATick_data();
    void hintFollowsTheCharacterWithoutATick();
    void noCharacterYetNamesTheGameOnly();
};

void TestTrayHint::hintFollowsTheCharacterWithoutATick_data()
{
    QTest::addColumn<bool>("saved");
    QTest::addColumn<std::function<bool(QWidget *)>>("change");
    QTest::addColumn<QString>("expected");
    QTest::newRow("loaded") << true << std::function<bool(QWidget *)>([](QWidget *) { return true; })
                            << QStringLiteral("Velmora - Hero [Old Guild]");
    QTest::newRow("renamed") << true
                             << std::function<bool(QWidget *)>([](QWidget *w) { return renameGuild(w, "Keys"); })
                             << QStringLiteral("Velmora - Hero [Keys]");
    QTest::newRow("confirmed") << false
                               << std::function<bool(QWidget *)>([](QWidget *w) { return confirmCharacter(w, "Ann"); })
                               << QStringLiteral("Velmora - Ann [-=BEERguild=-]");
}

// The change on screen, then straight to the tray (hidden, as the tray hides
// it), where no tick runs until the sheet is back.
void TestTrayHint::hintFollowsTheCharacterWithoutATick()
{
    QFETCH(bool, saved);
    QFETCH(std::function<bool(QWidget *)>, change);
    QFETCH(QString, expected);
    WindowFixture fx;
    if (saved)
        WindowFixture::writeSavedCharacter("Old Guild");
    auto window = fx.makeWindow();
    QWidget *w = window.get();
    QVERIFY(WindowFixture::showActive(w));
    QVERIFY(change(w));
    w->hide();
    QCOMPARE(hint(w), expected);
    QVERIFY(!WindowFixture::sheet<QTimer>(w, "killingTimer")->isActive());
}

void TestTrayHint::noCharacterYetNamesTheGameOnly()
{
    WindowFixture fx;
    auto window = fx.makeWindow();
    QCOMPARE(hint(window.get()), QStringLiteral("Velmora"));
}

QTEST_MAIN(TestTrayHint)
#include "test_tray_hint.moc"
