// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowFixture.h"

#include "game/GameSession.h"
#include "ui/common/PlainLabel.h"

#include <QEnterEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QtTest>

#include <cmath>

using velmora::ui::PlainLabel;

namespace {

// An enter event carries the same point three times, relative to the widget, to its window and to
// the screen, so the point is mapped for each.
void enter(QWidget *w)
{
    QEnterEvent e(QPointF(1, 1), w->mapTo(w->window(), QPointF(1, 1)), w->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(w, &e);
}

void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// Builds the event as Qt reports it: a move names no button as its cause but lists the held ones,
// and a release lists none. A move sent through here therefore says that a button is held even
// when no press came before it, which the drag tests make use of.
void mouse(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

PlainLabel *fieldCaption(QWidget *window)
{
    return WindowFixture::sheet<PlainLabel>(window, "lblSkaz");
}


} // namespace

class TestSheetPointer : public QObject {
    Q_OBJECT

private slots:
    void captionNamesTheValueUnderThePointer_data();
    void captionNamesTheValueUnderThePointer();
    void nameCaptionSitsLeftOfTheName();
    void movingAcrossTwoValuesMovesTheCaption();
    void captionDoesNotTakeThePointerFromItsValue();
    void dragMovesTheNamesMiddleToThePointer_data();
    void dragMovesTheNamesMiddleToThePointer();
    void dragOnlyWhileAButtonIsHeld();
    void dragStaysWithinAWindowPosition();
    void draggedPlaceIsSaved();
    void guildIsRenamedInPlace_data();
    void guildIsRenamedInPlace();
    void renamingStartsWithTheGuildSelected();
    void escapeDoesNothingSpecial();
    void renamedGuildIsSavedByTheClose();
};

void TestSheetPointer::captionNamesTheValueUnderThePointer_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("level") << "lblLevel" << "Уровень" << QPoint(112, 104);
    QTest::newRow("experience") << "Label6" << "Опыт" << QPoint(112, 120);
    QTest::newRow("guild") << "Label4" << "Гильдия" << QPoint(112, 32);
    QTest::newRow("class") << "Label9" << "Класс" << QPoint(112, 80);
    QTest::newRow("race") << "Label11" << "Раса" << QPoint(112, 56);
}

// The window is never shown here, so isHidden is the right question: it tells whether the caption
// itself was hidden, while isVisible would be false for any child of an unshown window.
void TestSheetPointer::captionNamesTheValueUnderThePointer()
{
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(QPoint, at);
    WindowFixture fx;
    auto w = fx.makeWindow();
    auto *value = WindowFixture::sheet<PlainLabel>(w.get(), qPrintable(label));
    QVERIFY(value);
    enter(value);
    QVERIFY(!fieldCaption(w.get())->isHidden());
    QCOMPARE(fieldCaption(w.get())->text(), caption);
    QCOMPARE(fieldCaption(w.get())->pos(), at);
    // The caption is fitted to its text on each enter; a size left from a longer caption would
    // fail here.
    QCOMPARE(fieldCaption(w.get())->size(), fieldCaption(w.get())->sizeHint());
    leave(value);
    QVERIFY(fieldCaption(w.get())->isHidden());
}

// The name can move and change its width, so its caption has no fixed place. It is put 10 pixels
// to the left of the name, with the two middles on one height.
void TestSheetPointer::nameCaptionSitsLeftOfTheName()
{
    WindowFixture fx;
    auto w = fx.makeWindow();
    auto *name = WindowFixture::sheet<PlainLabel>(w.get(), "lblName");
    enter(name);
    auto *caption = fieldCaption(w.get());
    QCOMPARE(caption->text(), QStringLiteral("Имя"));
    QCOMPARE(caption->x() + caption->width() + 10, name->x());
    const double top = name->height() / 2.0 - caption->height() / 2.0 + name->y();
    QCOMPARE(caption->y(), int(std::nearbyint(top)));

    // Ties go to even: heights 18 and 15 put the middle at 8 + 1.5.
    leave(name);
    name->setGeometry(216, 8, 119, 18);
    caption->setText(QStringLiteral("LBL!"));
    // Entering fits the caption to its text, as the test above shows. The fixed height holds it at
    // 15, which is what produces the half pixel.
    caption->setFixedHeight(15);
    enter(name);
    QCOMPARE(caption->y(), 10);   // 9 - 7.5 + 8 = 9.5, rounded to the even 10
    // No leave comes in between, so this also shows that a repeated enter works out the place
    // again.
    name->move(216, 7);
    enter(name);
    QCOMPARE(caption->y(), 8);    // 8.5, rounded to the even 8
}

// The same caption label serves both values: it is hidden by the leave and comes back with the
// other text at the other place.
void TestSheetPointer::movingAcrossTwoValuesMovesTheCaption()
{
    WindowFixture fx;
    auto w = fx.makeWindow();
    enter(WindowFixture::sheet(w.get(), "lblLevel"));
    QCOMPARE(fieldCaption(w.get())->text(), QStringLiteral("Уровень"));
    leave(WindowFixture::sheet(w.get(), "lblLevel"));
    QVERIFY(fieldCaption(w.get())->isHidden());
    enter(WindowFixture::sheet(w.get(), "Label6"));
    QVERIFY(!fieldCaption(w.get())->isHidden());
    QCOMPARE(fieldCaption(w.get())->text(), QStringLiteral("Опыт"));
    QCOMPARE(fieldCaption(w.get())->pos(), QPoint(112, 120));
}

void TestSheetPointer::captionDoesNotTakeThePointerFromItsValue()
{
    WindowFixture fx;
    auto w = fx.makeWindow();
    // The caption covers the value's left end; the pointer there must still be
    // over the value, or showing the caption would hide it again at once.
    QVERIFY(fieldCaption(w.get())->testAttribute(Qt::WA_TransparentForMouseEvents));
    enter(WindowFixture::sheet(w.get(), "lblLevel"));
    // The caption for the level starts at (112, 104), so this point is two pixels inside it.
    // childAt passes over widgets that are transparent for the mouse and finds the value beneath.
    QCOMPARE(w->childAt(QPoint(114, 106)), WindowFixture::sheet(w.get(), "lblLevel"));
}

// The shift is the pointer's x within the label minus half the width, cut toward zero. For width
// 119 the half is 59.5: 70 - 59.5 = 10.5 gives 10, 49 - 59.5 = -10.5 gives -10, and -500 - 59.5 =
// -559.5 gives -559.
void TestSheetPointer::dragMovesTheNamesMiddleToThePointer_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("moved");
    QTest::newRow("11 right of an even middle") << 120 << 71.0 << 11;
    QTest::newRow("10.5 right: the half is dropped") << 119 << 70.0 << 10;
    QTest::newRow("10.5 left: toward zero") << 119 << 49.0 << -10;
    QTest::newRow("at the middle") << 120 << 60.0 << 0;
    QTest::newRow("far outside, to the left") << 119 << -500.0 << -559;
}

void TestSheetPointer::dragMovesTheNamesMiddleToThePointer()
{
    QFETCH(int, width);
    QFETCH(double, x);
    QFETCH(int, moved);
    WindowFixture fx;
    auto w = fx.makeWindow();
    auto *name = WindowFixture::sheet<PlainLabel>(w.get(), "lblName");
    name->setGeometry(216, 8, width, 18);
    // The press is far from the middle on purpose: the place of the grip plays no part, as the
    // expected shift depends only on the later move.
    mouse(name, QEvent::MouseButtonPress, QPointF(5, 5));
    mouse(name, QEvent::MouseMove, QPointF(x, 5));
    QCOMPARE(name->x(), 216 + moved);
    QCOMPARE(name->y(), 8);
    mouse(name, QEvent::MouseButtonRelease, QPointF(x, 5));
    // Released, the name no longer follows the pointer.
    const QPoint released = name->pos();
    // This move still reports a held button, so the name stays put only if the release itself
    // ended the drag.
    mouse(name, QEvent::MouseMove, QPointF(x + 77, 5));
    QCOMPARE(name->pos(), released);
}

void TestSheetPointer::dragOnlyWhileAButtonIsHeld()
{
    WindowFixture fx;
    auto w = fx.makeWindow();
    auto *name = WindowFixture::sheet<PlainLabel>(w.get(), "lblName");
    const QPoint start = name->pos();
    // The event claims that the left button is held, but no press came first, so nothing may move:
    // the drag begins with the press, not with the button state of a move.
    mouse(name, QEvent::MouseMove, QPointF(200, 5));
    QCOMPARE(name->pos(), start);
    mouse(name, QEvent::MouseButtonPress, QPointF(5, 5), Qt::RightButton);   // any button drags
    // Counted from the middle, this is exactly 30 to the right for an even or an odd width, so no
    // rounding enters the result.
    mouse(name, QEvent::MouseMove, QPointF(name->width() / 2.0 + 30, 5));
    QCOMPARE(name->x(), start.x() + 30);
    mouse(name, QEvent::MouseButtonRelease, QPointF(0, 0), Qt::RightButton);
    mouse(name, QEvent::MouseMove, QPointF(200, 5));
    QCOMPARE(name->x(), start.x() + 30);
}

// Pushes the name far beyond both ends and expects it to stop at 32767 and -32768, the same limits
// that apply to a loaded place.
void TestSheetPointer::dragStaysWithinAWindowPosition()
{
    WindowFixture fx;
    auto w = fx.makeWindow();
    auto *name = WindowFixture::sheet<PlainLabel>(w.get(), "lblName");
    mouse(name, QEvent::MouseButtonPress, QPointF(5, 5));
    // Each move counts from where the name is now, so the shifts add up, and repeating them shows
    // that the limit holds once it is reached.
    for (int i = 0; i < 20; ++i)
        mouse(name, QEvent::MouseMove, QPointF(1e9, 5));
    QCOMPARE(name->x(), 32767);
    for (int i = 0; i < 20; ++i)
        mouse(name, QEvent::MouseMove, QPointF(-1e12, 5));
    QCOMPARE(name->x(), -32768);
}

// Takes a dragged place through the autosave, where it is number 8 of the file, and into a second
// window. The first window is destroyed before the second reads the files.
void TestSheetPointer::draggedPlaceIsSaved()
{
    WindowFixture fx;
    auto w = fx.makeWindow();
    auto *name = WindowFixture::sheet<PlainLabel>(w.get(), "lblName");
    const int start = name->x();
    mouse(name, QEvent::MouseButtonPress, QPointF(5, 5));
    mouse(name, QEvent::MouseMove, QPointF(name->width() / 2.0 - 40, 5));
    mouse(name, QEvent::MouseButtonRelease, QPointF(0, 5));
    WindowFixture::autosave(w.get());
    QCOMPARE(WindowFixture::numberAt(WindowFixture::read(QStringLiteral("Save.vn")), 8), start - 40);

    // And the next start puts the name there.
    w.reset();
    // The same fixture is used again, so this window finds the files that the first one saved.
    auto again = fx.makeWindow();
    QCOMPARE(WindowFixture::sheet(again.get(), "lblName")->x(), start - 40);
}

void TestSheetPointer::guildIsRenamedInPlace_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
}

void TestSheetPointer::guildIsRenamedInPlace()
{
    QFETCH(int, key);
    WindowFixture fx;
    WindowFixture::writeSavedCharacter("Old Guild");
    auto w = fx.makeWindow();
    QVERIFY(!fx.session().newGamePending());
    QTest::mouseDClick(WindowFixture::sheet(w.get(), "Label4"), Qt::LeftButton);
    QVERIFY(!WindowFixture::guildEdit(w.get())->isHidden());
    QCOMPARE(WindowFixture::guildEdit(w.get())->geometry(), QRect(112, 32, 225, 20));
    QCOMPARE(WindowFixture::guildEdit(w.get())->text(), QStringLiteral("Old Guild"));

    WindowFixture::guildEdit(w.get())->setText(QString(300, QChar(u'Г')));
    QTest::keyClick(WindowFixture::guildEdit(w.get()), Qt::Key(key));
    QVERIFY(WindowFixture::guildEdit(w.get())->isHidden());
    QCOMPARE(fx.session().state().Guild.size(), 255u);
    QCOMPARE(fx.session().state().Guild.view().front(), '\xC3');
    WindowFixture::tick(w.get());
    QCOMPARE(WindowFixture::sheet<QLabel>(w.get(), "Label4")->text(), QString(255, QChar(u'Г')));
}

void TestSheetPointer::renamingStartsWithTheGuildSelected()
{
    WindowFixture fx;
    WindowFixture::writeSavedCharacter("Old Guild");
    auto w = fx.makeWindow();
    w->show();
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTest::mouseDClick(WindowFixture::sheet(w.get(), "Label4"), Qt::LeftButton);
    QLineEdit *edit = WindowFixture::guildEdit(w.get());
    QTRY_VERIFY(edit->hasFocus());
    QCoreApplication::processEvents();
    QCOMPARE(edit->selectedText(), QStringLiteral("Old Guild"));
    // Typing replaces the old name rather than adding to it.
    QTest::keyClicks(edit, QStringLiteral("Neu"));
    QCOMPARE(edit->text(), QStringLiteral("Neu"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(fx.session().state().Guild.view(), std::string_view("Neu"));
}

void TestSheetPointer::escapeDoesNothingSpecial()
{
    WindowFixture fx;
    auto w = fx.makeWindow();
    QTest::mouseDClick(WindowFixture::sheet(w.get(), "Label4"), Qt::LeftButton);
    QTest::keyClicks(WindowFixture::guildEdit(w.get()), QStringLiteral("abc"));
    QTest::keyClick(WindowFixture::guildEdit(w.get()), Qt::Key_Escape);
    QVERIFY(!WindowFixture::guildEdit(w.get())->isHidden());
    QCOMPARE(WindowFixture::guildEdit(w.get())->text(), QStringLiteral("abc"));
    QVERIFY(fx.session().state().Guild.empty());
}

void TestSheetPointer::renamedGuildIsSavedByTheClose()
{
    WindowFixture fx;
    WindowFixture::writeSavedCharacter("Old");
    auto w = fx.makeWindow();
    w->show();
    QTest::mouseDClick(WindowFixture::sheet(w.get(), "Label4"), Qt::LeftButton);
    WindowFixture::guildEdit(w.get())->setText(QStringLiteral("Новая"));
    QTest::keyClick(WindowFixture::guildEdit(w.get()), Qt::Key_Return);
    QVERIFY(w->close());   // before any tick
    QCOMPARE(WindowFixture::textAt(WindowFixture::read(QStringLiteral("Save.vt")), 3), QByteArray("\xCD\xEE\xE2\xE0\xFF"));
}

// Creates the QApplication that the widgets need and runs the slots above.
QTEST_MAIN(TestSheetPointer)
#include "test_sheet_pointer.moc"
