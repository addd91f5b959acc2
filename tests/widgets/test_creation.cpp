#include "game/Cp1251.h"
#include "ErrorBoxWatcher.h"
#include "FormFixture.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using velmora::ui::TForm1;

namespace {
// The initial answers as the game stores them, in Windows-1251.
QByteArray bytesOf(const velmora::game::ShortText &t)
{
    return QByteArray(t.view().data(), qsizetype(t.size()));
}
const QByteArray InitialName = bytesOf(velmora::game::toShortText(QStringLiteral("Кирбальмандынтурбинкасы Баршидович")));
}

class TestCreation : public QObject {
    Q_OBJECT

private slots:
    void freshStartOpensThePanelAtTheFirstTick();
    void confirmingStoresTheAnswersAndPlaysOn();
    void typedAndLongAnswersAreKeptAsTyped();
    void closingWhileCreatingSavesAnUnnamedCharacter();
    void textsWithoutNumbersStillAskForACharacter();
    void aFailedWriteLeavesThePanelOpenToTryAgain();
    void onlyTheNameSelectsItsTextOnTab();
};

void TestCreation::onlyTheNameSelectsItsTextOnTab()
{
    FormFixture fx;
    auto form = fx.makeForm();
    form->show();
    QApplication::setActiveWindow(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->killingTimerTimer();
    QTRY_VERIFY(form->Edit1->hasFocus());
    form->Edit2->setFocus(Qt::BacktabFocusReason);
    QVERIFY(form->Edit2->hasFocus());
    QTest::qWait(20);
    QVERIFY(!form->Edit2->hasSelectedText());
    form->Edit1->setFocus(Qt::TabFocusReason);
    QTest::qWait(20);
    QCOMPARE(form->Edit1->selectedText(), form->Edit1->text());
}

void TestCreation::freshStartOpensThePanelAtTheFirstTick()
{
    FormFixture fx;
    auto form = fx.makeForm();
    QVERIFY(form->NewGame);
    QCOMPARE(form->size(), TForm1::PlayClientSize);
    QVERIFY(form->Button1->isHidden());

    form->killingTimerTimer();
    QVERIFY(!form->killingTimer->isActive());
    QVERIFY(form->Timer1->isActive());          // the autosave goes on
    QCOMPARE(form->size(), QSize(479, 351));
    QCOMPARE(form->minimumSize(), form->maximumSize());
    for (QWidget *w : {static_cast<QWidget *>(form->Edit1), static_cast<QWidget *>(form->ComboBox1),
                       static_cast<QWidget *>(form->ComboBox2), static_cast<QWidget *>(form->Edit2),
                       static_cast<QWidget *>(form->Button1), static_cast<QWidget *>(form->Label15)})
        QVERIFY2(!w->isHidden(), qPrintable(w->objectName()));
    // This one tick still went on: a gain, and the empty texts.
    QCOMPARE(form->Label6->text(), QStringLiteral("2/11"));
    QCOMPARE(form->lblLevel->text(), QStringLiteral("1"));
    QCOMPARE(form->Label9->text(), QString());
    QCOMPARE(form->Label11->text(), QString());
    QCOMPARE(form->Label4->text(), QString());
    QCOMPARE(form->lblName->text(), QString());
}

void TestCreation::confirmingStoresTheAnswersAndPlaysOn()
{
    FormFixture fx;
    auto form = fx.makeForm();
    form->killingTimerTimer();
    form->Button1->click();

    const QByteArray vt = FormFixture::read(QStringLiteral("Save.vt"));
    QCOMPARE(vt.size(), 1024);
    QCOMPARE(FormFixture::textAt(vt, 0), InitialName);
    QCOMPARE(FormFixture::textAt(vt, 1), QByteArray("Bastard Lunatic"));
    QCOMPARE(FormFixture::textAt(vt, 2), QByteArray("Crested Dwarf"));
    QCOMPARE(FormFixture::textAt(vt, 3), QByteArray("-=BEERguild=-"));
    const QByteArray vn = FormFixture::read(QStringLiteral("Save.vn"));
    QCOMPARE(vn.size(), 52);
    QCOMPARE(FormFixture::numberAt(vn, 0), 1);
    QCOMPARE(FormFixture::numberAt(vn, 6), 2);      // the creation tick's gain
    QCOMPARE(FormFixture::numberAt(vn, 8), 0);      // NameLeft as held, not the label's place
    QCOMPARE(FormFixture::numberAt(vn, 9), 255);    // the name's red, captured
    QCOMPARE(FormFixture::numberAt(vn, 12), 10);    // 13 px is 10 points

    QVERIFY(!form->NewGame);
    QVERIFY(form->killingTimer->isActive());
    QCOMPARE(form->size(), TForm1::PlayClientSize);
    QVERIFY(!form->Button1->isEnabled());

    form->killingTimerTimer();
    QCOMPARE(form->lblName->text(), QStringLiteral("Кирбальмандынтурбинкасы Баршидович"));
    QCOMPARE(form->Label9->text(), QStringLiteral("Bastard Lunatic"));
    QCOMPARE(form->Label11->text(), QStringLiteral("Crested Dwarf"));
    QCOMPARE(form->Label4->text(), QStringLiteral("-=BEERguild=-"));
    QCOMPARE(form->Label6->text(), QStringLiteral("3/11"));
    QCOMPARE(form->size(), TForm1::PlayClientSize);  // never back to creating

    // The next start finds the numbers and plays on.
    form.reset();
    auto again = fx.makeForm();
    QVERIFY(!again->NewGame);
    again->killingTimerTimer();
    QVERIFY(again->killingTimer->isActive());
    QCOMPARE(again->lblName->text(), QStringLiteral("Кирбальмандынтурбинкасы Баршидович"));
}

void TestCreation::typedAndLongAnswersAreKeptAsTyped()
{
    FormFixture fx;
    auto form = fx.makeForm();
    form->killingTimerTimer();
    const QString longName = QString(300, QChar(u'Я'));
    form->Edit1->setText(longName);
    QTest::keyClicks(form->ComboBox1->lineEdit(), QStringLiteral(" 2"));
    QTest::keyClick(form->ComboBox1->lineEdit(), Qt::Key_Return);
    form->ComboBox2->setEditText(QStringLiteral("Space Gnome"));
    QTest::keyClick(form->ComboBox2->lineEdit(), Qt::Key_Return);
    form->Edit2->setText(QStringLiteral("Guild ☃"));
    form->Button1->click();

    QCOMPARE(form->ComboBox1->count(), 40);   // typed text is not added to the lists
    QCOMPARE(form->ComboBox2->count(), 24);
    const QByteArray vt = FormFixture::read(QStringLiteral("Save.vt"));
    QCOMPARE(FormFixture::textAt(vt, 0), QByteArray(255, '\xDF'));
    QCOMPARE(FormFixture::textAt(vt, 1), QByteArray("Bastard Lunatic 2"));
    QCOMPARE(FormFixture::textAt(vt, 2), QByteArray("Space Gnome"));
    QCOMPARE(FormFixture::textAt(vt, 3), QByteArray("Guild ?"));
    QCOMPARE(form->State.Name.size(), 255u);
}

void TestCreation::closingWhileCreatingSavesAnUnnamedCharacter()
{
    FormFixture fx;
    auto form = fx.makeForm();
    form->show();
    form->killingTimerTimer();
    QVERIFY(form->close());
    const QByteArray vt = FormFixture::read(QStringLiteral("Save.vt"));
    QCOMPARE(vt.size(), 1024);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(FormFixture::textAt(vt, i), QByteArray());
    QCOMPARE(FormFixture::read(QStringLiteral("Save.vn")).size(), 52);

    form.reset();
    auto again = fx.makeForm();
    QVERIFY(!again->NewGame);
    again->killingTimerTimer();
    QVERIFY(again->killingTimer->isActive());
    QCOMPARE(again->size(), TForm1::PlayClientSize);
    QCOMPARE(again->lblName->text(), QString());
}

void TestCreation::textsWithoutNumbersStillAskForACharacter()
{
    FormFixture fx;
    FormFixture::write(QStringLiteral("Save.vt"), FormFixture::texts({"Old Name", "Monk", "Orc", "Old Guild"}));
    auto form = fx.makeForm();
    QVERIFY(form->NewGame);
    QCOMPARE(form->lblName->text(), QStringLiteral("Old Name"));
    QCOMPARE(form->lblName->x(), 0);
    form->killingTimerTimer();
    QCOMPARE(form->size(), QSize(479, 351));
    QCOMPARE(form->Label9->text(), QStringLiteral("Monk"));
    // The panel offers its own answers, not the loaded ones.
    QCOMPARE(form->Edit1->text(), QStringLiteral("Кирбальмандынтурбинкасы Баршидович"));
    QCOMPARE(form->Edit2->text(), QStringLiteral("-=BEERguild=-"));
    form->Button1->click();
    form->killingTimerTimer();
    QCOMPARE(form->Label9->text(), QStringLiteral("Bastard Lunatic"));
}

void TestCreation::aFailedWriteLeavesThePanelOpenToTryAgain()
{
    FormFixture fx;
    auto form = fx.makeForm();
    form->killingTimerTimer();
    // Something that is not a file where the numbers go: the texts are written,
    // the numbers fail.
    QVERIFY(QDir().mkdir(QStringLiteral("Save.vn")));
    {
        ErrorBoxWatcher watcher;
        form->Button1->click();
        QCOMPARE(watcher.messages.size(), 1);
        QVERIFY2(watcher.messages.first().startsWith(QStringLiteral("I/O error ")), qPrintable(watcher.messages.first()));
    }
    QCOMPARE(form->State.Guild.view(), std::string_view("-=BEERguild=-"));
    QVERIFY(form->NewGame);
    QVERIFY(!form->killingTimer->isActive());
    QCOMPARE(form->size(), QSize(479, 351));
    QVERIFY(form->Button1->isEnabled());

    QVERIFY(QDir().rmdir(QStringLiteral("Save.vn")));
    form->Button1->click();
    QVERIFY(!form->NewGame);
    QVERIFY(form->killingTimer->isActive());
    QCOMPARE(FormFixture::read(QStringLiteral("Save.vn")).size(), 52);
}

QTEST_MAIN(TestCreation)
#include "test_creation.moc"
