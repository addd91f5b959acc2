#include "FormFixture.h"

#include <QEnterEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QtTest>

#include <cmath>

using velmora::ui::TForm1;
using velmora::ui::TLabel;

namespace {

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

void mouse(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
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

void TestSheetPointer::captionNamesTheValueUnderThePointer()
{
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(QPoint, at);
    FormFixture fx;
    auto form = fx.makeForm();
    auto *value = form->findChild<TLabel *>(label);
    QVERIFY(value);
    enter(value);
    QVERIFY(!form->lblSkaz->isHidden());
    QCOMPARE(form->lblSkaz->text(), caption);
    QCOMPARE(form->lblSkaz->pos(), at);
    QCOMPARE(form->lblSkaz->size(), form->lblSkaz->sizeHint());
    leave(value);
    QVERIFY(form->lblSkaz->isHidden());
}

void TestSheetPointer::nameCaptionSitsLeftOfTheName()
{
    FormFixture fx;
    auto form = fx.makeForm();
    TLabel *name = form->lblName;
    enter(name);
    TLabel *caption = form->lblSkaz;
    QCOMPARE(caption->text(), QStringLiteral("Имя"));
    QCOMPARE(caption->x() + caption->width() + 10, name->x());
    const double top = name->height() / 2.0 - caption->height() / 2.0 + name->y();
    QCOMPARE(caption->y(), int(std::nearbyint(top)));

    // Ties go to even: heights 18 and 15 put the middle at 8 + 1.5.
    leave(name);
    name->setGeometry(216, 8, 119, 18);
    caption->setText(QStringLiteral("LBL!"));
    caption->setFixedHeight(15);
    enter(name);
    QCOMPARE(caption->y(), 10);   // Round(9 - 7.5 + 8) = Round(9.5) = 10, ties to even
    name->move(216, 7);
    enter(name);
    QCOMPARE(caption->y(), 8);    // Round(8.5) = 8
}

void TestSheetPointer::movingAcrossTwoValuesMovesTheCaption()
{
    FormFixture fx;
    auto form = fx.makeForm();
    enter(form->lblLevel);
    QCOMPARE(form->lblSkaz->text(), QStringLiteral("Уровень"));
    leave(form->lblLevel);
    QVERIFY(form->lblSkaz->isHidden());
    enter(form->Label6);
    QVERIFY(!form->lblSkaz->isHidden());
    QCOMPARE(form->lblSkaz->text(), QStringLiteral("Опыт"));
    QCOMPARE(form->lblSkaz->pos(), QPoint(112, 120));
}

void TestSheetPointer::captionDoesNotTakeThePointerFromItsValue()
{
    FormFixture fx;
    auto form = fx.makeForm();
    // The caption covers the value's left end; the pointer there must still be
    // over the value, or showing the caption would hide it again at once.
    QVERIFY(form->lblSkaz->testAttribute(Qt::WA_TransparentForMouseEvents));
    enter(form->lblLevel);
    QCOMPARE(form->childAt(QPoint(114, 106)), form->lblLevel);
}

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
    FormFixture fx;
    auto form = fx.makeForm();
    TLabel *name = form->lblName;
    name->setGeometry(216, 8, width, 18);
    mouse(name, QEvent::MouseButtonPress, QPointF(5, 5));
    QVERIFY(form->DraggingName);
    mouse(name, QEvent::MouseMove, QPointF(x, 5));
    QCOMPARE(name->x(), 216 + moved);
    QCOMPARE(name->y(), 8);
    mouse(name, QEvent::MouseButtonRelease, QPointF(x, 5));
    QVERIFY(!form->DraggingName);
}

void TestSheetPointer::dragOnlyWhileAButtonIsHeld()
{
    FormFixture fx;
    auto form = fx.makeForm();
    TLabel *name = form->lblName;
    const QPoint start = name->pos();
    mouse(name, QEvent::MouseMove, QPointF(200, 5));
    QCOMPARE(name->pos(), start);
    mouse(name, QEvent::MouseButtonPress, QPointF(5, 5), Qt::RightButton);   // any button drags
    mouse(name, QEvent::MouseMove, QPointF(name->width() / 2.0 + 30, 5));
    QCOMPARE(name->x(), start.x() + 30);
    mouse(name, QEvent::MouseButtonRelease, QPointF(0, 0), Qt::RightButton);
    mouse(name, QEvent::MouseMove, QPointF(200, 5));
    QCOMPARE(name->x(), start.x() + 30);
}

void TestSheetPointer::dragStaysWithinAWindowPosition()
{
    FormFixture fx;
    auto form = fx.makeForm();
    TLabel *name = form->lblName;
    mouse(name, QEvent::MouseButtonPress, QPointF(5, 5));
    for (int i = 0; i < 20; ++i)
        mouse(name, QEvent::MouseMove, QPointF(1e9, 5));
    QCOMPARE(name->x(), 32767);
    for (int i = 0; i < 20; ++i)
        mouse(name, QEvent::MouseMove, QPointF(-1e12, 5));
    QCOMPARE(name->x(), -32768);
}

void TestSheetPointer::draggedPlaceIsSaved()
{
    FormFixture fx;
    auto form = fx.makeForm();
    TLabel *name = form->lblName;
    const int start = name->x();
    mouse(name, QEvent::MouseButtonPress, QPointF(5, 5));
    mouse(name, QEvent::MouseMove, QPointF(name->width() / 2.0 - 40, 5));
    mouse(name, QEvent::MouseButtonRelease, QPointF(0, 5));
    form->Timer1Timer();
    QCOMPARE(FormFixture::numberAt(FormFixture::read(QStringLiteral("Save.vn")), 8), start - 40);

    // And the next start puts the name there.
    form.reset();
    auto again = fx.makeForm();
    QCOMPARE(again->lblName->x(), start - 40);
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
    FormFixture fx;
    auto form = fx.makeForm();
    form->NewGame = false;
    form->State.Guild = velmora::game::ShortText("Old Guild");
    QTest::mouseDClick(form->Label4, Qt::LeftButton);
    QVERIFY(!form->Edit3->isHidden());
    QCOMPARE(form->Edit3->geometry(), QRect(112, 32, 225, 20));
    QCOMPARE(form->Edit3->text(), QStringLiteral("Old Guild"));

    form->Edit3->setText(QString(300, QChar(u'Г')));
    QTest::keyClick(form->Edit3, Qt::Key(key));
    QVERIFY(form->Edit3->isHidden());
    QCOMPARE(form->State.Guild.size(), 255u);
    QCOMPARE(form->State.Guild.view().front(), '\xC3');
    form->killingTimerTimer();
    QCOMPARE(form->Label4->text(), QString(255, QChar(u'Г')));
}

void TestSheetPointer::escapeDoesNothingSpecial()
{
    FormFixture fx;
    auto form = fx.makeForm();
    QTest::mouseDClick(form->Label4, Qt::LeftButton);
    QTest::keyClicks(form->Edit3, QStringLiteral("abc"));
    QTest::keyClick(form->Edit3, Qt::Key_Escape);
    QVERIFY(!form->Edit3->isHidden());
    QCOMPARE(form->Edit3->text(), QStringLiteral("abc"));
    QVERIFY(form->State.Guild.empty());
}

void TestSheetPointer::renamedGuildIsSavedByTheClose()
{
    FormFixture fx;
    FormFixture::write(QStringLiteral("Save.vn"), FormFixture::numbers({3, 9, 3, 6, 5, 9, 4, 25, 100, 1, 2, 3, 10}));
    FormFixture::write(QStringLiteral("Save.vt"), FormFixture::texts({"Hero", "Monk", "Orc", "Old"}));
    auto form = fx.makeForm();
    form->show();
    QTest::mouseDClick(form->Label4, Qt::LeftButton);
    form->Edit3->setText(QStringLiteral("Новая"));
    QTest::keyClick(form->Edit3, Qt::Key_Return);
    QVERIFY(form->close());   // before any tick
    QCOMPARE(FormFixture::textAt(FormFixture::read(QStringLiteral("Save.vt")), 3), QByteArray("\xCD\xEE\xE2\xE0\xFF"));
}

QTEST_MAIN(TestSheetPointer)
#include "test_sheet_pointer.moc"
