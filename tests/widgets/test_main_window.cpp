#include "ErrorBoxWatcher.h"
#include "FormFixture.h"
#include "Handler.h"
#include "Unit1.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

using velmora::ui::TForm1;
using velmora::ui::TLabel;

namespace {

struct ControlRow {
    const char *name;
    const char *className;
    QRect geometry;       // width 0: sized to its text, only the position is fixed
    QString text;
    QString family;       // first family asked for
    int pixelSize;
    bool bold;
    QColor colour;        // invalid: not checked
    Qt::Alignment alignment;
};

const QColor Yellow(0xFF, 0xFF, 0x00);
const QColor Navy(0x00, 0x00, 0x80);

const QList<ControlRow> &controlTable()
{
    static const QList<ControlRow> rows = {
        {"Label1", "velmora::ui::TLabel", {24, 40, 65, 65}, "Your image from 'Char.bmp' here :D", "Arial", 11, true, QColor(0x80, 0, 0), Qt::AlignCenter},
        {"Image1", "velmora::ui::TLabel", {8, 8, 97, 129}, "", "", 0, false, {}, Qt::AlignLeft | Qt::AlignTop},
        {"lblLevel", "velmora::ui::TLabel", {112, 104, 225, 16}, "0", "Arial", 13, true, Yellow, Qt::AlignHCenter | Qt::AlignTop},
        {"Label6", "velmora::ui::TLabel", {112, 120, 225, 16}, "0/0", "Arial", 13, true, Yellow, Qt::AlignHCenter | Qt::AlignTop},
        {"Label4", "velmora::ui::TLabel", {112, 32, 225, 16}, "None", "Arial", 13, true, Yellow, Qt::AlignHCenter | Qt::AlignTop},
        {"Label7", "velmora::ui::TLabel", {8, 147, 0, 0}, "Velmora 2026", "Arial", 11, true, QColor(0xFF, 0, 0), {}},
        {"Label9", "velmora::ui::TLabel", {112, 80, 225, 16}, "None", "Arial", 13, true, Yellow, Qt::AlignHCenter | Qt::AlignTop},
        {"Label11", "velmora::ui::TLabel", {112, 56, 225, 16}, "None", "Arial", 13, true, Yellow, Qt::AlignHCenter | Qt::AlignTop},
        {"Label12", "velmora::ui::TLabel", {40, 184, 0, 0}, "Имя:", "Arial", 13, true, Navy, {}},
        {"Label13", "velmora::ui::TLabel", {250, 216, 0, 0}, "Класс:", "Arial", 13, true, Navy, {}},
        {"Label14", "velmora::ui::TLabel", {37, 216, 0, 0}, "Раса:", "Arial", 13, true, Navy, {}},
        {"Label15", "velmora::ui::TLabel", {16, 240, 0, 0}, "Гильдия:", "Arial", 13, true, Navy, {}},
        {"lblName", "velmora::ui::TLabel", {0, 8, 0, 0}, "Character Name", "Arial Black", 13, false, QColor(0xFF, 0, 0), Qt::AlignRight | Qt::AlignTop},
        {"lblSkaz", "velmora::ui::TLabel", {112, 120, 0, 0}, "LBL!", "Arial", 13, true, QColor(0x00, 0x80, 0x80), {}},
        {"ProgressBar1", "QProgressBar", {160, 146, 177, 17}, "", "", 0, false, {}, {}},
        {"Edit1", "QLineEdit", {80, 184, 393, 25}, "Кирбальмандынтурбинкасы Баршидович", "Arial", 16, true, Navy, {}},
        {"ComboBox1", "QComboBox", {296, 216, 177, 22}, "Bastard Lunatic", "", 0, false, {}, {}},
        {"ComboBox2", "QComboBox", {80, 216, 169, 22}, "Crested Dwarf", "", 0, false, {}, {}},
        {"Edit2", "QLineEdit", {80, 240, 393, 19}, "-=BEERguild=-", "MS Sans Serif", 11, true, {}, {}},
        {"Button1", "QPushButton", {88, 280, 353, 65}, "ГОТОВО!", "Arial Black", 64, false, QColor(0, 0, 0), {}},
        {"Edit3", "QLineEdit", {112, 32, 225, 20}, "", "Arial", 11, false, {}, {}},
    };
    return rows;
}

QString textOf(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *b = qobject_cast<QPushButton *>(w))
        return b->text();
    return {};
}

QColor colourOf(QWidget *w)
{
    if (qobject_cast<QLineEdit *>(w))
        return w->palette().color(QPalette::Text);
    if (qobject_cast<QPushButton *>(w))
        return w->palette().color(QPalette::ButtonText);
    return w->palette().color(QPalette::WindowText);
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowIsTheFixedBlackSheet();
    void controlsMatchTheTable_data();
    void controlsMatchTheTable();
    void controlsAreCreatedInOrder();
    void timersRunFromCreation();
    void ticksShowInTheLabelsAndTheBarTrails();
    void levelUpEmptiesTheBar();
    void nameKeepsItsRightEdge();
    void textsAreNeverMarkup();
    void errorBoxShowsOneFailureAtATime();
    void pictureIsDrawnUnscaledFromItsCorner();
    void pictureThatIsNotABitmapSkipsTheRestOfStartUp_data();
    void pictureThatIsNotABitmapSkipsTheRestOfStartUp();

private:
    std::unique_ptr<TForm1> makeForm() { return m_fx->makeForm(); }

    std::optional<FormFixture> m_fx;
};

void TestMainWindow::init()
{
    m_fx.emplace();
}

void TestMainWindow::cleanup()
{
    m_fx.reset();
}

void TestMainWindow::windowIsTheFixedBlackSheet()
{
    auto form = makeForm();
    QCOMPARE(form->objectName(), QStringLiteral("Form1"));
    QCOMPARE(form->windowTitle(), QStringLiteral("......:::::Velmora:::::......"));
    QCOMPARE(form->size(), QSize(341, 171));
    QCOMPARE(form->minimumSize(), QSize(341, 171));
    QCOMPARE(form->maximumSize(), QSize(341, 171));
    QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(form->pos(), QPoint(447, 273));
    QCOMPARE(form->palette().color(QPalette::Window), QColor(Qt::black));
    QVERIFY(form->autoFillBackground());
    QCOMPARE(form->font().pixelSize(), 11);
    QVERIFY(!form->windowIcon().isNull());
    QVERIFY(form->windowIcon().availableSizes().contains(QSize(32, 32)));
}

void TestMainWindow::controlsMatchTheTable_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < controlTable().size(); ++i)
        QTest::newRow(controlTable()[i].name) << i;
}

void TestMainWindow::controlsMatchTheTable()
{
    QFETCH(int, row);
    const ControlRow &c = controlTable()[row];
    auto form = makeForm();
    QWidget *w = form->findChild<QWidget *>(QLatin1String(c.name));
    QVERIFY2(w, c.name);
    QCOMPARE(QLatin1String(w->metaObject()->className()), QLatin1String(c.className));
    if (c.geometry.width() > 0)
        QCOMPARE(w->geometry(), c.geometry);
    else if (c.geometry.x() > 0)
        QCOMPARE(w->pos(), c.geometry.topLeft());
    QCOMPARE(textOf(w), c.text);
    if (!c.family.isEmpty()) {
        QCOMPARE(w->font().families().value(0), c.family);
        QCOMPARE(w->font().families().value(1), QStringLiteral("Liberation Sans"));
        QCOMPARE(w->font().pixelSize(), c.pixelSize);
        if (c.family == QLatin1String("Arial Black"))
            QCOMPARE(w->font().weight(), QFont::Black);
        else
            QCOMPARE(w->font().bold(), c.bold);
    }
    if (c.colour.isValid())
        QCOMPARE(colourOf(w), c.colour);
    if (auto *l = qobject_cast<QLabel *>(w)) {
        QCOMPARE(l->textFormat(), Qt::PlainText);
        if (c.alignment)
            QCOMPARE(l->alignment(), c.alignment);
        // A label keeps its mouse events: they never fall through to the window.
        QVERIFY(!l->testAttribute(Qt::WA_TransparentForMouseEvents) || l->objectName() == "lblSkaz");
    }
}

void TestMainWindow::controlsAreCreatedInOrder()
{
    auto form = makeForm();
    QStringList order;
    for (QObject *o : form->children())
        if (o->isWidgetType())
            order.append(o->objectName());
    QStringList expected;
    for (const ControlRow &c : controlTable())
        expected.append(QLatin1String(c.name));
    QCOMPARE(order, expected);

    // The remaining settings of the table that are not geometry, text or font.
    QVERIFY(form->Label1->wordWrap());
    QVERIFY(form->lblSkaz->isHidden());
    QVERIFY(form->Edit3->isHidden());
    QCOMPARE(form->Label7->toolTip().isEmpty(), false);
    QCOMPARE(form->ProgressBar1->toolTip(), QStringLiteral("Скока экспы до левелапа"));
    QCOMPARE(form->ProgressBar1->minimum(), 0);
    QCOMPARE(form->ProgressBar1->maximum(), 10000);
    QCOMPARE(form->ProgressBar1->value(), 0);
    QVERIFY(!form->ProgressBar1->isTextVisible());
    QVERIFY(form->Edit2->font().underline());
    QCOMPARE(form->Button1->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(form->ComboBox1->count(), 40);
    QCOMPARE(form->ComboBox2->count(), 24);
    // Tab order: bar, name, class, race, guild, button, guild editor.
    QCOMPARE(form->ProgressBar1->nextInFocusChain(), form->Edit1);
    QCOMPARE(form->Edit1->nextInFocusChain(), form->ComboBox1);
    QWidget *afterClass = form->ComboBox1->nextInFocusChain();
    while (afterClass->parentWidget() == form->ComboBox1)
        afterClass = afterClass->nextInFocusChain();
    QCOMPARE(afterClass, form->ComboBox2);
    QWidget *afterRace = form->ComboBox2->nextInFocusChain();
    while (afterRace->parentWidget() == form->ComboBox2)
        afterRace = afterRace->nextInFocusChain();
    QCOMPARE(afterRace, form->Edit2);
    QCOMPARE(form->Edit2->nextInFocusChain(), form->Button1);
    QCOMPARE(form->Button1->nextInFocusChain(), form->Edit3);
}

void TestMainWindow::timersRunFromCreation()
{
    auto form = makeForm();
    QVERIFY(form->killingTimer->isActive());
    QCOMPARE(form->killingTimer->interval(), 1000);
    QVERIFY(form->Timer1->isActive());
    QCOMPARE(form->Timer1->interval(), 10000);
}

void TestMainWindow::ticksShowInTheLabelsAndTheBarTrails()
{
    // Playing on a saved character: no creation mode.
    auto form = makeForm();
    form->NewGame = false;
    form->State.Name = velmora::game::ShortText("Hero");
    form->State.CharacterClass = velmora::game::ShortText("Monk");
    form->State.Race = velmora::game::ShortText("Elf");
    form->State.Guild = velmora::game::ShortText("Guild");
    QCOMPARE(form->lblLevel->text(), QStringLiteral("0"));
    QCOMPARE(form->Label6->text(), QStringLiteral("0/0"));

    form->killingTimerTimer();
    QCOMPARE(form->ProgressBar1->value(), 909);   // the start-up fill, not this tick's gain
    QCOMPARE(form->Label6->text(), QStringLiteral("2/11"));
    QCOMPARE(form->lblLevel->text(), QStringLiteral("1"));
    QCOMPARE(form->Label9->text(), QStringLiteral("Monk"));
    QCOMPARE(form->Label11->text(), QStringLiteral("Elf"));
    QCOMPARE(form->Label4->text(), QStringLiteral("Guild"));
    QCOMPARE(form->lblName->text(), QStringLiteral("Hero"));

    form->killingTimerTimer();
    QCOMPARE(form->ProgressBar1->value(), 1818);  // the first tick's gain, one tick late
    QCOMPARE(form->Label6->text(), QStringLiteral("3/11"));
}

void TestMainWindow::levelUpEmptiesTheBar()
{
    auto form = makeForm();
    form->NewGame = false;
    for (int i = 0; i < 10; ++i)
        form->killingTimerTimer();
    QCOMPARE(form->Label6->text(), QStringLiteral("11/11"));
    QCOMPARE(form->lblLevel->text(), QStringLiteral("1"));
    QCOMPARE(form->ProgressBar1->value(), 0);
    form->killingTimerTimer();
    QCOMPARE(form->lblLevel->text(), QStringLiteral("2"));
    QCOMPARE(form->Label6->text(), QStringLiteral("2/25"));
    QCOMPARE(form->ProgressBar1->value(), 909);   // the old level's last gain against 11

    // Relative moves clamp at the top of the range instead of being ignored.
    form->ProgressBar1->setValue(9900);
    form->Pending = 5000.0;
    form->killingTimerTimer();
    QCOMPARE(form->ProgressBar1->value(), 10000);
}

void TestMainWindow::nameKeepsItsRightEdge()
{
    auto form = makeForm();
    TLabel *name = form->lblName;
    QCOMPARE(name->x() + name->width(), 335);
    QCOMPARE(name->y(), 8);
    name->setText(QStringLiteral("A much longer character name"));
    QCOMPARE(name->x() + name->width(), 335);
    QVERIFY(name->x() < 216);
    name->setText(QStringLiteral("Al"));
    QCOMPARE(name->x() + name->width(), 335);
    QFont bigger = name->font();
    bigger.setPixelSize(30);
    name->setFont(bigger);
    QCOMPARE(name->x() + name->width(), 335);
    QCOMPARE(name->height(), name->sizeHint().height());

    // The caption label keeps its left edge instead.
    form->lblSkaz->setText(QStringLiteral("A longer caption"));
    QCOMPARE(form->lblSkaz->x(), 112);
}

void TestMainWindow::textsAreNeverMarkup()
{
    auto form = makeForm();
    form->NewGame = false;
    form->State.Name = velmora::game::ShortText("<b>x</b>");
    form->State.Guild = velmora::game::ShortText("<i>g</i>&amp;");
    form->killingTimerTimer();
    QCOMPARE(form->lblName->text(), QStringLiteral("<b>x</b>"));
    QCOMPARE(form->lblName->textFormat(), Qt::PlainText);
    QCOMPARE(form->Label4->text(), QStringLiteral("<i>g</i>&amp;"));
    QCOMPARE(form->Label4->textFormat(), Qt::PlainText);
}

void TestMainWindow::errorBoxShowsOneFailureAtATime()
{
    ErrorBoxWatcher watcher;
    bool nestedRanWhileOpen = false;
    bool nestedResult = true;
    QTimer::singleShot(0, [&] {
        nestedRanWhileOpen = velmora::ui::ErrorBox::isOpen();
        nestedResult = velmora::ui::runHandler([] { throw velmora::game::GameError("Second failure"); });
    });
    bool reachedEnd = false;
    const bool ok = velmora::ui::runHandler([&] {
        throw velmora::game::GameError("Disk full");
        reachedEnd = true;
    });
    QVERIFY(!ok);
    QVERIFY(!reachedEnd);
    QVERIFY(nestedRanWhileOpen);
    QVERIFY(!nestedResult);
    QCOMPARE(watcher.messages, QStringList{QStringLiteral("Disk full.")});
    QCOMPARE(watcher.titles, QStringList{QStringLiteral("Velmora")});
    QCOMPARE(watcher.critical, 1);
    QVERIFY(!velmora::ui::ErrorBox::isOpen());

    // A message that already ends in a full stop gets no second one.
    QCOMPARE(velmora::ui::ErrorBox::withFullStop(QStringLiteral("Done.")), QStringLiteral("Done."));
    QVERIFY(velmora::ui::runHandler([] {}));
}

void TestMainWindow::pictureIsDrawnUnscaledFromItsCorner()
{
    QImage picture(200, 300, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(96, 128, qRgb(0, 255, 0));
    QVERIFY(picture.save(QStringLiteral("Char.bmp"), "BMP"));

    ErrorBoxWatcher watcher;
    auto form = makeForm();
    QVERIFY(watcher.messages.isEmpty());
    const QPixmap shown = form->Image1->pixmap();
    QCOMPARE(shown.size(), QSize(97, 129));
    const QImage img = shown.toImage();
    QCOMPARE(img.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(img.pixel(96, 128), qRgb(0, 255, 0));
    QCOMPARE(form->Image1->geometry(), QRect(8, 8, 97, 129));
    QCOMPARE(form->Label1->geometry(), QRect(24, 40, 65, 65));
    // No save here, so the first tick opens the creation panel: without its guild caption.
    QVERIFY(form->NewGame);
    form->killingTimerTimer();
    QVERIFY(!form->Label14->isHidden());
    QVERIFY(form->Label15->isHidden());
    QCOMPARE(form->ProgressBar1->value(), 909);   // start-up ran to its end
}

void TestMainWindow::pictureThatIsNotABitmapSkipsTheRestOfStartUp_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("directory");
    QImage png(10, 10, QImage::Format_RGB32);
    png.fill(Qt::red);
    QByteArray pngBytes;
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");
    QTest::newRow("a PNG renamed") << pngBytes << false;
    QTest::newRow("text") << QByteArray("not a picture") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("a cut-off bitmap") << QByteArray("BM\x36\x00\x00\x00", 6) << false;
    QTest::newRow("a directory") << QByteArray() << true;
}

void TestMainWindow::pictureThatIsNotABitmapSkipsTheRestOfStartUp()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, directory);
    if (directory) {
        QVERIFY(QDir().mkdir(QStringLiteral("Char.bmp")));
    } else {
        QFile f(QStringLiteral("Char.bmp"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    ErrorBoxWatcher watcher;
    auto form = makeForm();
    QCOMPARE(watcher.messages, QStringList{QStringLiteral("Bitmap image is not valid.")});
    QVERIFY(form->Image1->pixmap().isNull());
    // The step after the picture was skipped: the first tick moves the bar by 0.
    QVERIFY(!form->Pending.has_value());
    QVERIFY(form->killingTimer->isActive());
    QVERIFY(form->Timer1->isActive());
    form->killingTimerTimer();
    QCOMPARE(form->ProgressBar1->value(), 0);
    QVERIFY(!form->Label15->isHidden());          // no picture took its place
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
