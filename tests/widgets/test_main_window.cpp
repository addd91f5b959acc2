// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlCheck.h"
#include "ErrorBoxWatcher.h"
#include "WindowFixture.h"

#include "game/GameError.h"
#include "game/GameSession.h"
#include "ui/common/ErrorBox.h"
#include "ui/common/PlainLabel.h"
#include "ui/creation/CharacterLists.h"
#include "ui/sheet/MainWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include <memory>
#include <optional>

using velmora::ui::MainWindow;
using velmora::ui::PlainLabel;

namespace {

const QColor Yellow(0xFF, 0xFF, 0x00);
const QColor Navy(0x00, 0x00, 0x80);

// The controls of each container in the order they are made.
// A control of the window, made with it or on first use.
enum class MadeBy {
    Window,
    FirstTick,     // the creation panel, built by the first tick that asks for a character
    GuildRename,   // the guild editor, made by the first left double-click on the guild
};

// Pairs an expected control with the event that brings it into being. controlsMatchTheTable() uses
// madeBy to decide what it has to do before it can look the control up.
struct WindowControl {
    MadeBy madeBy;
    ControlRow row;
};

// Rows of one group must stand in creation order, because namesOf() turns them into the expected
// child lists. Places are in window coordinates even for the panel's controls: Button1 at 280 with
// a height of 65 ends at 345, inside the enlarged window's 351 but past the panel's own height of
// 180.
const QList<WindowControl> &controlTable()
{
    static const QList<WindowControl> rows = {
        {MadeBy::Window, {"Label1", "velmora::ui::PlainLabel", {24, 40, 65, 65}, "Your image from 'Char.bmp' here :D", "Arial", 11, true, QColor(0x80, 0, 0), Qt::AlignCenter}},
        {MadeBy::Window, {"Image1", "velmora::ui::PlainLabel", {8, 8, 97, 129}, "", "", 0, false, {}, Qt::AlignLeft | Qt::AlignTop}},
        {MadeBy::Window, {"lblLevel", "velmora::ui::PlainLabel", {112, 104, 225, 16}, "0", "Arial", 13, true, Yellow, Qt::AlignHCenter | Qt::AlignTop}},
        {MadeBy::Window, {"Label6", "velmora::ui::PlainLabel", {112, 120, 225, 16}, "0/0", "Arial", 13, true, Yellow, Qt::AlignHCenter | Qt::AlignTop}},
        {MadeBy::Window, {"Label4", "velmora::ui::PlainLabel", {112, 32, 225, 16}, "None", "Arial", 13, true, Yellow, Qt::AlignHCenter | Qt::AlignTop}},
        {MadeBy::Window, {"Label7", "velmora::ui::PlainLabel", {8, 147, 0, 0}, "Velmora 2026", "Arial", 11, true, QColor(0xFF, 0, 0), {}}},
        {MadeBy::Window, {"Label9", "velmora::ui::PlainLabel", {112, 80, 225, 16}, "None", "Arial", 13, true, Yellow, Qt::AlignHCenter | Qt::AlignTop}},
        {MadeBy::Window, {"Label11", "velmora::ui::PlainLabel", {112, 56, 225, 16}, "None", "Arial", 13, true, Yellow, Qt::AlignHCenter | Qt::AlignTop}},
        {MadeBy::Window, {"lblName", "velmora::ui::PlainLabel", {-1, 8, 0, 0}, "Character Name", "Arial Black", 13, false, QColor(0xFF, 0, 0), Qt::AlignRight | Qt::AlignTop}},
        {MadeBy::Window, {"lblSkaz", "velmora::ui::PlainLabel", {112, 120, 0, 0}, "LBL!", "Arial", 13, true, QColor(0x00, 0x80, 0x80), {}}},
        {MadeBy::Window, {"ProgressBar1", "QProgressBar", {160, 146, 177, 17}, "", "", 0, false, {}, {}}},
        {MadeBy::GuildRename, {"Edit3", "QLineEdit", {112, 32, 225, 20}, "", "Arial", 11, false, {}, {}}},
        {MadeBy::FirstTick, {"Label12", "velmora::ui::PlainLabel", {40, 184, 0, 0}, "Имя:", "Arial", 13, true, Navy, {}}},
        {MadeBy::FirstTick, {"Label13", "velmora::ui::PlainLabel", {250, 216, 0, 0}, "Класс:", "Arial", 13, true, Navy, {}}},
        {MadeBy::FirstTick, {"Label14", "velmora::ui::PlainLabel", {37, 216, 0, 0}, "Раса:", "Arial", 13, true, Navy, {}}},
        {MadeBy::FirstTick, {"Label15", "velmora::ui::PlainLabel", {16, 240, 0, 0}, "Гильдия:", "Arial", 13, true, Navy, {}}},
        {MadeBy::FirstTick, {"Edit1", "QLineEdit", {80, 184, 393, 25}, "Кирбальмандынтурбинкасы Баршидович", "Arial", 16, true, Navy, {}}},
        {MadeBy::FirstTick, {"ComboBox1", "QComboBox", {296, 216, 177, 22}, "Bastard Lunatic", "", 0, false, {}, {}}},
        {MadeBy::FirstTick, {"ComboBox2", "QComboBox", {80, 216, 169, 22}, "Crested Dwarf", "", 0, false, {}, {}}},
        {MadeBy::FirstTick, {"Edit2", "QLineEdit", {80, 240, 393, 19}, "-=BEERguild=-", "MS Sans Serif", 11, true, {}, {}}},
        {MadeBy::FirstTick, {"Button1", "QPushButton", {88, 280, 353, 65}, "ГОТОВО!", "Arial Black", 64, false, QColor(0, 0, 0), {}}},
    };
    return rows;
}

QStringList namesOf(MadeBy madeBy)
{
    QStringList names;
    for (const WindowControl &c : controlTable())
        if (c.madeBy == madeBy)
            names.append(QLatin1String(c.row.name));
    return names;
}

// Takes the order from QObject::children(), which lists children as they were added, except that
// raise() and lower() move a widget to the end or the front. Objects that are not widgets, such as
// timers, are left out.
QStringList widgetChildren(QWidget *parent)
{
    QStringList order;
    for (QObject *o : parent->children())
        if (o->isWidgetType())
            order.append(o->objectName());
    return order;
}

QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

// The next widget in the focus chain that does not lie inside `w` (a combo box's edit).
QWidget *nextAfter(QWidget *w)
{
    // The focus chain is a ring that also holds w itself, whose parent is not w, so the loop ends.
    // Only direct children are passed over, which is enough to skip the line edit of an editable
    // combo box.
    QWidget *next = w->nextInFocusChain();
    while (next->parentWidget() == w)
        next = next->nextInFocusChain();
    return next;
}

int visibleErrorBoxes()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(w) && w->isVisible() && w->objectName() == QLatin1String("ErrorBox"))
            ++n;
    return n;
}

// The numbers file of a saved character: level … requirement, then the name's
// left edge, colour and size in points.
QByteArray savedNumbers(std::int32_t experience, std::int32_t needed)
{
    // Experience is the seventh number and the requirement the eighth. With savedNumbers(1, 11)
    // the start-up fill is 10000 * 1 / 11, which the bar shows as 909. The last five numbers are
    // left edge 216, colour 255, 0, 0 and 10 points.
    return WindowFixture::numbers({1, 3, 1, 2, 1, 3, experience, needed, 216, 255, 0, 0, 10});
}

} // namespace

// Keeps no window between tests: a test that needs one makes its own, so sizes, bar values and
// panels changed by one test cannot show in the next.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowIsTheFixedBlackSheet();
    void controlsMatchTheTable_data();
    void controlsMatchTheTable();
    void controlsAreCreatedInOrderInTheirContainers();
    void creationPanelIsBuiltOnlyWhenACharacterIsAskedFor_data();
    void creationPanelIsBuiltOnlyWhenACharacterIsAskedFor();
    void timersRunFromCreation();
    void ticksShowInTheLabelsAndTheBarTrails();
    void levelUpEmptiesTheBar();
    void barMovesClampAtTheTop_data();
    void barMovesClampAtTheTop();
    void nameKeepsItsRightEdge();
    void textsAreNeverMarkup();
    void errorBoxShowsOneFailureAtATime();
    void pictureIsDrawnUnscaledFromItsCorner();
    void pictureThatIsNotABitmapSkipsTheRestOfStartUp_data();
    void pictureThatIsNotABitmapSkipsTheRestOfStartUp();
    void pictureNameOnSomethingElseIsNoPicture_data();
    void pictureNameOnSomethingElseIsNoPicture();

private:
    std::unique_ptr<MainWindow> makeWindow() { return m_fx->makeWindow(); }

    std::optional<WindowFixture> m_fx;
};

void TestMainWindow::init()
{
    m_fx.emplace();
}

void TestMainWindow::cleanup()
{
    m_fx.reset();
}

// Equal minimum and maximum sizes are what stop the user from resizing. The size is not final,
// though: opening the creation panel later makes the window 479 by 351.
void TestMainWindow::windowIsTheFixedBlackSheet()
{
    auto window = makeWindow();
    QCOMPARE(window->objectName(), QStringLiteral("Form1"));
    QCOMPARE(window->windowTitle(), QStringLiteral("......:::::Velmora:::::......"));
    QCOMPARE(window->size(), QSize(341, 171));
    QCOMPARE(window->minimumSize(), QSize(341, 171));
    QCOMPARE(window->maximumSize(), QSize(341, 171));
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(window->pos(), QPoint(447, 273));
    QCOMPARE(window->palette().color(QPalette::Window), QColor(Qt::black));
    QVERIFY(window->autoFillBackground());
    // pixelSize() gives -1 for a font that was set in points, so this also proves that the size
    // was set in pixels and does not follow the screen's resolution.
    QCOMPARE(window->font().pixelSize(), 11);
    QVERIFY(!window->windowIcon().isNull());
    QVERIFY(window->windowIcon().availableSizes().contains(QSize(32, 32)));
}

void TestMainWindow::controlsMatchTheTable_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < controlTable().size(); ++i)
        QTest::newRow(controlTable()[i].row.name) << i;
}

void TestMainWindow::controlsMatchTheTable()
{
    QFETCH(int, row);
    const WindowControl &c = controlTable()[row];
    // A new window for each row makes sure that the control comes from the action below and not
    // from an earlier row.
    auto window = makeWindow();
    QWidget *w = nullptr;
    switch (c.madeBy) {
    case MadeBy::Window:
        w = WindowFixture::sheet(window.get(), c.row.name);
        break;
    case MadeBy::FirstTick:
        // No save here: the first tick asks for a character.
        WindowFixture::tick(window.get());
        w = WindowFixture::panelControl(window.get(), c.row.name);
        break;
    case MadeBy::GuildRename:
        QTest::mouseDClick(WindowFixture::sheet(window.get(), "Label4"), Qt::LeftButton);
        w = WindowFixture::sheet(window.get(), c.row.name);
        break;
    }
    checkControl(w, window.get(), c.row);
    // A failed check inside checkControl() only leaves that helper, so the test has to stop itself
    // here before it goes on using w.
    if (QTest::currentTestFailed())
        return;
    // A label keeps its mouse events: they never fall through to the window.
    if (auto *l = qobject_cast<QLabel *>(w))
        QVERIFY(!l->testAttribute(Qt::WA_TransparentForMouseEvents) || l->objectName() == "lblSkaz");
}

void TestMainWindow::controlsAreCreatedInOrderInTheirContainers()
{
    auto window = makeWindow();
    QWidget *w = window.get();
    // The sheet's controls; no panel, guild editor or dialog until asked for.
    QCOMPARE(widgetChildren(w), namesOf(MadeBy::Window));

    // What controlTable() does not hold: the settings beyond place, text, font,
    // colour and alignment.
    auto *bar = WindowFixture::sheet<QProgressBar>(w, "ProgressBar1");
    QVERIFY(WindowFixture::sheet<QLabel>(w, "Label1")->wordWrap());
    QVERIFY(WindowFixture::sheet(w, "lblSkaz")->isHidden());
    QCOMPARE(WindowFixture::sheet(w, "Label7")->toolTip().isEmpty(), false);
    QCOMPARE(bar->toolTip(), QStringLiteral("Скока экспы до левелапа"));
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 10000);
    QCOMPARE(bar->value(), 0);
    QVERIFY(!bar->isTextVisible());

    WindowFixture::tick(w);
    QWidget *panel = WindowFixture::panel(w);
    QVERIFY(panel);
    QCOMPARE(QLatin1String(panel->metaObject()->className()), QLatin1String("velmora::ui::CreationPanel"));
    // Below the sheet, across the enlarged window.
    QCOMPARE(panel->geometry(), QRect(0, 171, 479, 180));
    QCOMPARE(w->size(), QSize(479, 351));
    QCOMPARE(widgetChildren(panel), namesOf(MadeBy::FirstTick));
    // Built last, the panel lies beneath the sheet's labels, which keep their
    // pointer events; the sheet keeps its order above it.
    QCOMPARE(widgetChildren(w), QStringList{QStringLiteral("CreationPanel")} << namesOf(MadeBy::Window));

    auto *edit1 = WindowFixture::panelControl<QLineEdit>(w, "Edit1");
    auto *class1 = WindowFixture::panelControl<QComboBox>(w, "ComboBox1");
    auto *race = WindowFixture::panelControl<QComboBox>(w, "ComboBox2");
    auto *edit2 = WindowFixture::panelControl<QLineEdit>(w, "Edit2");
    auto *button = WindowFixture::panelControl<QPushButton>(w, "Button1");
    QVERIFY(edit2->font().underline());
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    // The lists the panel is made from, whole and in their order.
    QCOMPARE(itemsOf(class1), velmora::ui::characterClasses());
    QCOMPARE(itemsOf(race), velmora::ui::characterRaces());
    // Tab order within the panel: name, class, race, guild, button.
    QCOMPARE(edit1->nextInFocusChain(), class1);
    QCOMPARE(nextAfter(class1), race);
    QCOMPARE(nextAfter(race), edit2);
    QCOMPARE(edit2->nextInFocusChain(), button);

    // The keyboard's round over the whole window: the bar takes no focus, so
    // after the button comes the guild editor (shown by a double-click on the
    // guild), then the name again.
    QCOMPARE(bar->focusPolicy(), Qt::NoFocus);
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::mouseDClick(WindowFixture::sheet(w, "Label4"), Qt::LeftButton);
    QWidget *edit3 = WindowFixture::sheet(w, "Edit3");
    QVERIFY(edit3 && edit3->isVisible());
    // Made after the panel, then the dialog by a double-click on the name.
    QTest::mouseDClick(WindowFixture::sheet(w, "lblName"), Qt::LeftButton);
    QCOMPARE(widgetChildren(w), QStringList{QStringLiteral("CreationPanel")} << namesOf(MadeBy::Window)
                                                                             << QStringLiteral("Edit3")
                                                                             << QStringLiteral("Form2"));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    edit1->setFocus(Qt::OtherFocusReason);
    QStringList round;
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // An editable combo box's own edit stands for the box.
        if (qobject_cast<QComboBox *>(focus->parentWidget()))
            focus = focus->parentWidget();
        round.append(focus->objectName());
    }
    QCOMPARE(round, (QStringList{"ComboBox1", "ComboBox2", "Edit2", "Button1", "Edit3", "Edit1"}));
}

// The rows show that the numbers file decides: with it a character counts as saved, even without
// texts or when the file ends early, while texts alone still lead to a new character.
void TestMainWindow::creationPanelIsBuiltOnlyWhenACharacterIsAskedFor_data()
{
    QTest::addColumn<QByteArray>("numbers");   // empty: no numbers file
    QTest::addColumn<QByteArray>("texts");     // empty: no texts file
    QTest::addColumn<bool>("asked");
    const QByteArray texts = WindowFixture::texts({"Hero", "Monk", "Orc", "Guild"});
    QTest::newRow("no save") << QByteArray() << QByteArray() << true;
    QTest::newRow("only the texts") << QByteArray() << texts << true;
    QTest::newRow("a saved character") << savedNumbers(1, 11) << texts << false;
    QTest::newRow("numbers without texts") << savedNumbers(1, 11) << QByteArray() << false;
    // Read up to the requirement, then the file ends: a character was still saved.
    QTest::newRow("a short numbers file") << WindowFixture::numbers({7, 21, 7, 14, 13, 30, 3, 199}) << texts
                                          << false;
}

void TestMainWindow::creationPanelIsBuiltOnlyWhenACharacterIsAskedFor()
{
    QFETCH(QByteArray, numbers);
    QFETCH(QByteArray, texts);
    QFETCH(bool, asked);
    if (!numbers.isEmpty())
        WindowFixture::write(QStringLiteral("Save.vn"), numbers);
    if (!texts.isEmpty())
        WindowFixture::write(QStringLiteral("Save.vt"), texts);
    ErrorBoxWatcher watcher;
    auto window = makeWindow();
    watcher.drain();
    QCOMPARE(m_fx->session().newGamePending(), asked);
    QVERIFY(!WindowFixture::panel(window.get()));

    // Several ticks, because a session that still waits for a character can ask again on the later
    // ones, and a repeated request must not build a second panel.
    for (int i = 0; i < 5; ++i)
        WindowFixture::tick(window.get());
    QWidget *panel = WindowFixture::panel(window.get());
    QCOMPARE(panel != nullptr, asked);
    QCOMPARE(window->size(), asked ? QSize(479, 351) : QSize(341, 171));
    if (panel) {
        QVERIFY(!panel->isHidden());
        // Asking again reuses the panel.
        QCOMPARE(window->findChildren<QWidget *>(QStringLiteral("CreationPanel")).size(), 1);
    }
}

// The window is not shown here, so the timers must start on construction: killingTimer fires once
// a second and Timer1 every ten seconds. Other tests call WindowFixture::tick() instead of waiting
// for them.
void TestMainWindow::timersRunFromCreation()
{
    auto window = makeWindow();
    auto *tickTimer = WindowFixture::sheet<QTimer>(window.get(), "killingTimer");
    auto *autosaveTimer = WindowFixture::sheet<QTimer>(window.get(), "Timer1");
    QVERIFY(tickTimer->isActive());
    QCOMPARE(tickTimer->interval(), 1000);
    QVERIFY(autosaveTimer->isActive());
    QCOMPARE(autosaveTimer->interval(), 10000);
}

void TestMainWindow::ticksShowInTheLabelsAndTheBarTrails()
{
    // Playing on a saved character: no creation mode.
    WindowFixture::write(QStringLiteral("Save.vn"), savedNumbers(1, 11));
    WindowFixture::write(QStringLiteral("Save.vt"), WindowFixture::texts({"Hero", "Monk", "Elf", "Guild"}));
    auto window = makeWindow();
    QWidget *w = window.get();
    QVERIFY(!m_fx->session().newGamePending());
    auto *bar = WindowFixture::sheet<QProgressBar>(w, "ProgressBar1");
    QCOMPARE(WindowFixture::sheet<QLabel>(w, "lblLevel")->text(), QStringLiteral("0"));
    QCOMPARE(WindowFixture::sheet<QLabel>(w, "Label6")->text(), QStringLiteral("0/0"));
    QObject *tray = w->findChild<QObject *>(QStringLiteral("TrayIcon1"));
    QVERIFY(tray);
    // The loaded character is named before any tick.
    QCOMPARE(tray->property("hint").toString(), QStringLiteral("Velmora - Hero [Guild]"));

    WindowFixture::tick(w);
    QCOMPARE(tray->property("hint").toString(), QStringLiteral("Velmora - Hero [Guild]"));
    QCOMPARE(bar->value(), 909);   // the start-up fill, not this tick's gain
    QCOMPARE(WindowFixture::sheet<QLabel>(w, "Label6")->text(), QStringLiteral("2/11"));
    QCOMPARE(WindowFixture::sheet<QLabel>(w, "lblLevel")->text(), QStringLiteral("1"));
    QCOMPARE(WindowFixture::sheet<QLabel>(w, "Label9")->text(), QStringLiteral("Monk"));
    QCOMPARE(WindowFixture::sheet<QLabel>(w, "Label11")->text(), QStringLiteral("Elf"));
    QCOMPARE(WindowFixture::sheet<QLabel>(w, "Label4")->text(), QStringLiteral("Guild"));
    QCOMPARE(WindowFixture::sheet<QLabel>(w, "lblName")->text(), QStringLiteral("Hero"));

    WindowFixture::tick(w);
    QCOMPARE(bar->value(), 1818);  // the first tick's gain, one tick late
    QCOMPARE(WindowFixture::sheet<QLabel>(w, "Label6")->text(), QStringLiteral("3/11"));
}

void TestMainWindow::levelUpEmptiesTheBar()
{
    WindowFixture::write(QStringLiteral("Save.vn"), savedNumbers(1, 11));
    // Four empty texts still make a saved character, so no creation panel gets in the way.
    WindowFixture::write(QStringLiteral("Save.vt"), WindowFixture::texts({"", "", "", ""}));
    auto window = makeWindow();
    QWidget *w = window.get();
    QVERIFY(!m_fx->session().newGamePending());
    auto *bar = WindowFixture::sheet<QProgressBar>(w, "ProgressBar1");
    auto *level = WindowFixture::sheet<QLabel>(w, "lblLevel");
    auto *experience = WindowFixture::sheet<QLabel>(w, "Label6");
    // Ten gains of 1 bring the experience from 1 to 11. Adding 909 on each tick would leave the
    // bar at 9090, but the tick that fills the level empties it. Level 2 shows only with the
    // eleventh tick.
    for (int i = 0; i < 10; ++i)
        WindowFixture::tick(w);
    QCOMPARE(experience->text(), QStringLiteral("11/11"));
    QCOMPARE(level->text(), QStringLiteral("1"));
    QCOMPARE(bar->value(), 0);
    WindowFixture::tick(w);
    QCOMPARE(level->text(), QStringLiteral("2"));
    QCOMPARE(experience->text(), QStringLiteral("2/25"));
    QCOMPARE(bar->value(), 909);   // the old level's last gain against 11
}

void TestMainWindow::barMovesClampAtTheTop_data()
{
    QTest::addColumn<int>("experience");   // against 10000 needed: the start-up step
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("shown");
    // Relative moves clamp at the top of the range instead of being ignored.
    QTest::newRow("past the top") << 5000 << 9900 << 10000;
    // 9900 + 100 = 10000 lands exactly on the maximum. The row before overshoots with 14900, a
    // value that QProgressBar::setValue() would ignore if it were passed on as it is.
    QTest::newRow("to the top") << 100 << 9900 << 10000;
    QTest::newRow("within the range") << 5000 << 100 << 5100;
}

void TestMainWindow::barMovesClampAtTheTop()
{
    QFETCH(int, experience);
    QFETCH(int, start);
    QFETCH(int, shown);
    // With 10000 needed, the same as the bar's range, the start-up step equals the experience, so
    // a row can choose the size of the step directly.
    WindowFixture::write(QStringLiteral("Save.vn"), savedNumbers(experience, 10000));
    WindowFixture::write(QStringLiteral("Save.vt"), WindowFixture::texts({"", "", "", ""}));
    auto window = makeWindow();
    QCOMPARE(*m_fx->session().pendingStep(), double(experience));
    auto *bar = WindowFixture::sheet<QProgressBar>(window.get(), "ProgressBar1");
    // The bar is placed by hand between start-up and the first tick, so that tick makes one known
    // move: in the last row 100 + 5000 = 5100.
    bar->setValue(start);
    WindowFixture::tick(window.get());
    QCOMPARE(bar->value(), shown);
}

// lblName sizes itself to its text and font and is anchored where x + width = 335, so a change of
// either has to move its left edge.
void TestMainWindow::nameKeepsItsRightEdge()
{
    auto window = makeWindow();
    auto *name = WindowFixture::sheet<PlainLabel>(window.get(), "lblName");
    QVERIFY(name);
    QCOMPARE(name->x() + name->width(), 335);
    QCOMPARE(name->y(), 8);
    name->setText(QStringLiteral("A much longer character name"));
    QCOMPARE(name->x() + name->width(), 335);
    // A left edge below 216 means a width above 335 - 216 = 119. This proves that the label has
    // really grown, and that the right edge did not stay put merely because the size was
    // unchanged.
    QVERIFY(name->x() < 216);
    name->setText(QStringLiteral("Al"));
    QCOMPARE(name->x() + name->width(), 335);
    // A new font resizes the label without a new text, a second way in which the right edge could
    // be lost.
    QFont bigger = name->font();
    bigger.setPixelSize(30);
    name->setFont(bigger);
    QCOMPARE(name->x() + name->width(), 335);
    QCOMPARE(name->height(), name->sizeHint().height());

    // The caption label keeps its left edge instead.
    auto *caption = WindowFixture::sheet<PlainLabel>(window.get(), "lblSkaz");
    caption->setText(QStringLiteral("A longer caption"));
    QCOMPARE(caption->x(), 112);
}

void TestMainWindow::textsAreNeverMarkup()
{
    WindowFixture::write(QStringLiteral("Save.vn"), savedNumbers(1, 11));
    WindowFixture::write(QStringLiteral("Save.vt"), WindowFixture::texts({"<b>x</b>", "", "", "<i>g</i>&amp;"}));
    auto window = makeWindow();
    QVERIFY(!m_fx->session().newGamePending());
    WindowFixture::tick(window.get());
    auto *name = WindowFixture::sheet<QLabel>(window.get(), "lblName");
    auto *guild = WindowFixture::sheet<QLabel>(window.get(), "Label4");
    QCOMPARE(name->text(), QStringLiteral("<b>x</b>"));
    // text() returns the string as it was set, whatever the format, so only textFormat() tells
    // that the tags are shown as typed. QLabel's default format would guess from the content and
    // could render them.
    QCOMPARE(name->textFormat(), Qt::PlainText);
    QCOMPARE(guild->text(), QStringLiteral("<i>g</i>&amp;"));
    QCOMPARE(guild->textFormat(), Qt::PlainText);
}

void TestMainWindow::errorBoxShowsOneFailureAtATime()
{
    QWidget window;
    velmora::ui::ErrorBox box(&window);
    ErrorBoxWatcher watcher;
    bool nestedRanWhileOpen = false;
    bool nestedResult = true;
    bool reachedEnd = false;
    const bool ok = velmora::ui::runHandler(&window, [&] {
        throw velmora::game::GameError("Disk full");
        reachedEnd = true;
    });
    QVERIFY(!ok);
    QVERIFY(!reachedEnd);
    // The box opens once the failing handler has returned.
    QCOMPARE(visibleErrorBoxes(), 0);
    // Queued behind the box's opening: another handler fails while the box is
    // on screen, the event loop running on without a loop of the box's own.
    QTimer::singleShot(0, [&] {
        nestedRanWhileOpen = box.isOpen() && visibleErrorBoxes() == 1;
        nestedResult = velmora::ui::runHandler(&window, [] { throw velmora::game::GameError("Second failure"); });
    });
    watcher.drain();
    QVERIFY(nestedRanWhileOpen);
    QVERIFY(!nestedResult);
    QCOMPARE(watcher.messages, QStringList{QStringLiteral("Disk full.")});
    QCOMPARE(watcher.titles, QStringList{QStringLiteral("Velmora")});
    QCOMPARE(watcher.critical, 1);
    QCOMPARE(watcher.openAtOnce, 1);
    QVERIFY(!box.isOpen());

    QVERIFY(velmora::ui::runHandler(&window, [] {}));
}

void TestMainWindow::pictureIsDrawnUnscaledFromItsCorner()
{
    // The picture is larger than Image1's 97 by 129, so any scaling would show. The two marked
    // pixels are the first and the last of the part that fits, (0, 0) and (96, 128).
    QImage picture(200, 300, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(96, 128, qRgb(0, 255, 0));
    QVERIFY(picture.save(QStringLiteral("Char.bmp"), "BMP"));

    ErrorBoxWatcher watcher;
    auto window = makeWindow();
    QWidget *w = window.get();
    watcher.drain();
    QVERIFY(watcher.messages.isEmpty());
    auto *image = WindowFixture::sheet<QLabel>(w, "Image1");
    const QPixmap shown = image->pixmap();
    QCOMPARE(shown.size(), QSize(97, 129));
    const QImage img = shown.toImage();
    QCOMPARE(img.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(img.pixel(96, 128), qRgb(0, 255, 0));
    QCOMPARE(image->geometry(), QRect(8, 8, 97, 129));
    QCOMPARE(WindowFixture::sheet(w, "Label1")->geometry(), QRect(24, 40, 65, 65));
    // No save here, so the first tick opens the creation panel: without its guild caption.
    QVERIFY(m_fx->session().newGamePending());
    WindowFixture::tick(w);
    QVERIFY(!WindowFixture::panelControl(w, "Label14")->isHidden());
    QVERIFY(WindowFixture::panelControl(w, "Label15")->isHidden());
    QCOMPARE(WindowFixture::sheet<QProgressBar>(w, "ProgressBar1")->value(), 909);   // start-up ran to its end
}

void TestMainWindow::pictureThatIsNotABitmapSkipsTheRestOfStartUp_data()
{
    QTest::addColumn<QByteArray>("content");
    QImage png(10, 10, QImage::Format_RGB32);
    png.fill(Qt::red);
    QByteArray pngBytes;
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");
    QTest::newRow("a PNG renamed") << pngBytes;
    QTest::newRow("text") << QByteArray("not a picture");
    QTest::newRow("empty") << QByteArray();
    // The length 6 is given because the bytes contain zeros; without it the array would end after
    // three bytes.
    QTest::newRow("a cut-off bitmap") << QByteArray("BM\x36\x00\x00\x00", 6);
    // Headers whole, rows missing: the reader would show whatever memory held.
    QImage whole(97, 129, QImage::Format_RGB888);
    whole.fill(Qt::green);
    QByteArray bmpBytes;
    QBuffer bmp(&bmpBytes);
    bmp.open(QIODevice::WriteOnly);
    whole.save(&bmp, "BMP");
    // A 24-bit row of 97 pixels takes 292 bytes with padding, so 129 rows need 37668 bytes. The
    // 5000 bytes kept here hold the headers and about 16 rows.
    QTest::newRow("a bitmap cut after its headers") << bmpBytes.left(5000);
}

// The failure ends start-up early but leaves the window working: there is one message, no picture
// and no first step, while both timers run and the creation panel still opens.
void TestMainWindow::pictureThatIsNotABitmapSkipsTheRestOfStartUp()
{
    QFETCH(QByteArray, content);
    QFile f(QStringLiteral("Char.bmp"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closing writes out the buffered bytes, so the window finds the whole content when it reads
    // the file.
    f.close();
    ErrorBoxWatcher watcher;
    auto window = makeWindow();
    QWidget *w = window.get();
    watcher.drain();
    QCOMPARE(watcher.messages, QStringList{QStringLiteral("Bitmap image is not valid.")});
    QVERIFY(WindowFixture::sheet<QLabel>(w, "Image1")->pixmap().isNull());
    // The step after the picture was skipped: the first tick moves the bar by 0.
    QVERIFY(!m_fx->session().pendingStep().has_value());
    QVERIFY(WindowFixture::sheet<QTimer>(w, "killingTimer")->isActive());
    QVERIFY(WindowFixture::sheet<QTimer>(w, "Timer1")->isActive());
    WindowFixture::tick(w);
    QCOMPARE(WindowFixture::sheet<QProgressBar>(w, "ProgressBar1")->value(), 0);
    QVERIFY(!WindowFixture::panelControl(w, "Label15")->isHidden());   // no picture took its place
}

void TestMainWindow::pictureNameOnSomethingElseIsNoPicture_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("a directory") << false;
    // Nobody writes into it: opened for reading the usual way, it would hang the start.
    QTest::newRow("a FIFO") << true;
}

// A directory or FIFO named Char.bmp counts as no picture at all, so unlike a broken file it
// brings no message and start-up goes on.
void TestMainWindow::pictureNameOnSomethingElseIsNoPicture()
{
    QFETCH(bool, fifo);
    if (fifo)
        QCOMPARE(::mkfifo("Char.bmp", 0600), 0);
    else
        QVERIFY(QDir().mkdir(QStringLiteral("Char.bmp")));
    ErrorBoxWatcher watcher;
    auto window = makeWindow();
    QWidget *w = window.get();
    watcher.drain();
    QCOMPARE(watcher.messages, QStringList());
    QVERIFY(WindowFixture::sheet<QLabel>(w, "Image1")->pixmap().isNull());
    // Start-up ran to its end: the bar's first step is the start-up fill.
    QCOMPARE(m_fx->session().pendingStep(), std::optional<double>(909.0));
    // No save exists here, so this tick builds the panel, and Label15 stays visible in it because
    // no picture was loaded.
    WindowFixture::tick(w);
    QVERIFY(!WindowFixture::panelControl(w, "Label15")->isHidden());
}

// QTEST_MAIN creates the QApplication that widgets need and runs the test slots. The moc file is
// included because a class with Q_OBJECT is defined in this source file itself.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
