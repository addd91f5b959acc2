// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlCheck.h"
#include "ErrorBoxWatcher.h"
#include "WindowFixture.h"

#include "ui/common/Fonts.h"
#include "ui/common/PlainLabel.h"
#include "ui/namestyle/ArrowStepper.h"
#include "ui/namestyle/NameStyleDialog.h"
#include "ui/sheet/MainWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

#include <memory>
#include <stdexcept>

using velmora::ui::ArrowStepper;
using velmora::ui::fontPoints;
using velmora::ui::MainWindow;
using velmora::ui::NameStyleDialog;

namespace {

// The main window on a saved character (so no creation mode) with the dialog
// it makes itself.
struct Sheet {
    // The colour and size go to places 9 to 12 of the thirteen numbers. The member fx is
    // constructed before this body runs, so its directory is there to write to, and the files are
    // there before the window is made.
    explicit Sheet(int red = 255, int green = 0, int blue = 0, int points = 10)
    {
        WindowFixture::write(QStringLiteral("Save.vn"),
                             WindowFixture::numbers({5, 15, 5, 10, 9, 17, 40, 99, 100, red, green, blue, points}));
        WindowFixture::write(QStringLiteral("Save.vt"), WindowFixture::texts({"Hero", "Monk", "Orc", "Guild"}));
        window = fx.makeWindow();
    }

    // The window's own dialog, made when first asked for; none before.
    NameStyleDialog *dialog() const { return qobject_cast<NameStyleDialog *>(WindowFixture::dialog(window.get())); }

    QLabel *name() const { return WindowFixture::sheet<QLabel>(window.get(), "lblName"); }
    QWidget *sheet(const char *objectName) const { return WindowFixture::sheet(window.get(), objectName); }
    // The name's colour is kept in its palette, as the WindowText role; this is what the dialog
    // reads and sets.
    QColor nameColour() const { return name()->palette().color(QPalette::WindowText); }
    int namePoints() const { return fontPoints(name()->font()); }

    // UpDown1-4: red, green, blue, size.
    ArrowStepper *stepper(int index) const
    {
        // Valid for 1 to 4. The text behind qPrintable lives until the end of the full expression,
        // which covers the lookup.
        return WindowFixture::dialogControl<ArrowStepper>(window.get(), qPrintable(QStringLiteral("UpDown%1").arg(index)));
    }
    // The list counts from 0 while stepper() counts from 1: steppers()[0] is UpDown1.
    QList<ArrowStepper *> steppers() const { return {stepper(1), stepper(2), stepper(3), stepper(4)}; }
    QLabel *dialogLabel(const char *objectName) const
    {
        return WindowFixture::dialogControl<QLabel>(window.get(), objectName);
    }
    QPushButton *okButton() const { return WindowFixture::dialogControl<QPushButton>(window.get(), "Button1"); }

    WindowFixture fx;
    std::unique_ptr<MainWindow> window;   // gone before the fixture's directory
};

bool showMainWindow(Sheet &s)
{
    s.window->show();
    // Pointer events sent through windowHandle() need a window that is really on screen, so the
    // tests wait for the exposure.
    return QTest::qWaitForWindowExposed(s.window.get());
}

// Opens the dialog as the user does the first time, by a double-click on the
// name; later openings show the same dialog again.
bool openDialog(Sheet &s)
{
    if (!showMainWindow(s))
        return false;
    if (NameStyleDialog *d = s.dialog())
        d->open();
    else
        QTest::mouseDClick(s.name(), Qt::LeftButton);
    return s.dialog() && WindowFixture::waitActive(s.dialog());
}

// A real double-click as the window system delivers it: press, release,
// press, release, at a point of the window, to whichever widget is there.
void doubleClickAt(QWidget *window, QPoint at)
{
    // windowHandle() is null until the widget has a native window, so the caller shows it first.
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at);
}

void clickArrow(ArrowStepper *u, ArrowStepper::Arrow arrow)
{
    QTest::mouseClick(u, Qt::LeftButton, {}, u->arrowRect(arrow).center());
}

int channel(const QColor &c, int index)
{
    return index == 0 ? c.red() : index == 1 ? c.green() : c.blue();
}

// A control of the dialog; for an up-down also its range, step and position.
struct DialogControl {
    ControlRow row;
    int min = 0, max = 0, increment = 0, position = 0;
};

// The rows are static, so the names used for the data rows and the reference taken in
// controlsMatchTheTable stay valid. The values are those of a dialog just made: the steppers are
// at their lowest position, 0 for a colour and 1 for the size, and the labels' 255 does not follow
// them yet.
const QList<DialogControl> &controlTable()
{
    static const QList<DialogControl> rows = {
        {{"UpDown1", "velmora::ui::ArrowStepper", {8, 8, 17, 25}, {}, {}, 0, false, {}, {}}, 0, 255, 3, 0},
        {{"Label1", "velmora::ui::PlainLabel", {32, 10, 0, 0}, "255", "Arial", 19, true, QColor(0xFF, 0, 0), {}}},
        {{"UpDown2", "velmora::ui::ArrowStepper", {72, 8, 17, 25}, {}, {}, 0, false, {}, {}}, 0, 255, 3, 0},
        {{"Label2", "velmora::ui::PlainLabel", {96, 10, 0, 0}, "255", "Arial", 19, true, QColor(0, 0xFF, 0), {}}},
        {{"UpDown3", "velmora::ui::ArrowStepper", {136, 8, 17, 25}, {}, {}, 0, false, {}, {}}, 0, 255, 3, 0},
        {{"Label3", "velmora::ui::PlainLabel", {160, 10, 0, 0}, "255", "Arial", 19, true, QColor(0, 0, 0xFF), {}}},
        {{"UpDown4", "velmora::ui::ArrowStepper", {48, 48, 17, 25}, {}, {}, 0, false, {}, {}}, 1, 22, 1, 1},
        {{"lblSize", "velmora::ui::PlainLabel", {72, 53, 0, 0}, "Size", "MS Sans Serif", 11, false, {}, {}}},
        {{"Button1", "QPushButton", {136, 56, 57, 17}, "ok", "MS Sans Serif", 11, false, {}, {}}},
    };
    return rows;
}

} // namespace

class TestDialog : public QObject {
    Q_OBJECT

private slots:
    void windowIsASmallResizableDialogOfTheMainWindow();
    void controlsMatchTheTable_data();
    void controlsMatchTheTable();
    void openingAndClicking_data();
    void openingAndClicking();
    void activationReadsTheNameWithoutRunningTheChangeHandlers();
    void arrowKeysStepTheFocusedUpDownAndTabFollowsTheTable();
    void anUpDownIsOnlyItsArrows();
    void aHeldArrowRepeats();
    void theMainWindowPlaysOnWhileItIsOpen();
    void doubleClickOpensOnlyFromNameOrBackground_data();
    void doubleClickOpensOnlyFromNameOrBackground();
    void onlyALeftDoubleClickOpens_data();
    void onlyALeftDoubleClickOpens();
    void aDoubleClickBringsTheDialogBackNotMinimised_data();
    void aDoubleClickBringsTheDialogBackNotMinimised();
    void okAndTitleBarCloseHideItAndTheAppearanceStays();
    void okThenClosingTheMainWindowSavesTheNewAppearance();
};

void TestDialog::windowIsASmallResizableDialogOfTheMainWindow()
{
    Sheet s;
    QVERIFY2(!s.dialog(), "made before it was asked for");
    QVERIFY(openDialog(s));
    // The reference is used after close() too, which holds because closing does not delete the
    // dialog.
    NameStyleDialog &d = *s.dialog();
    QCOMPARE(d.objectName(), QStringLiteral("Form2"));
    QCOMPARE(d.windowTitle(), QString());
    QCOMPARE(d.windowType(), Qt::Dialog);
    QCOMPARE(d.parentWidget(), s.window.get());
    const Qt::WindowFlags f = d.windowFlags();
    QVERIFY(f & Qt::WindowTitleHint);
    QVERIFY(f & Qt::WindowSystemMenuHint);
    QVERIFY(f & Qt::WindowCloseButtonHint);
    QVERIFY(!(f & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(f & Qt::WindowContextHelpButtonHint));
    QCOMPARE(d.windowModality(), Qt::NonModal);
    QCOMPARE(d.size(), QSize(199, 74));
    QCOMPARE(d.pos(), QPoint(237, 630));
    // Resizable: nothing pins its size.
    QVERIFY(d.minimumSize() != d.maximumSize());
    QCOMPARE(d.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QVERIFY(d.autoFillBackground());
    // The background uses the palette's Button colour in place of the usual Window colour.
    QCOMPARE(d.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
    QCOMPARE(d.font().families().value(0), QStringLiteral("MS Sans Serif"));
    // The size is set in pixels; pointSize() would be -1 for such a font.
    QCOMPARE(d.font().pixelSize(), 11);
    // Transient for the main window, which it stays in front of.
    QCOMPARE(d.windowHandle()->transientParent(), s.window->windowHandle());
    // Closed, it is only hidden.
    QVERIFY(d.close());
    QVERIFY(d.isHidden());
    QCOMPARE(s.dialog(), &d);
}

void TestDialog::controlsMatchTheTable_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < controlTable().size(); ++i)
        QTest::newRow(controlTable()[i].row.name) << i;
}

void TestDialog::controlsMatchTheTable()
{
    QFETCH(int, row);
    const DialogControl &c = controlTable()[row];
    // Declared before the dialog and so destroyed after it: the dialog goes first, while its
    // parent window and the name still exist.
    Sheet s;
    // As made, before any activation reads the name into it.
    NameStyleDialog dialog(WindowFixture::sheet<velmora::ui::PlainLabel>(s.window.get(), "lblName"), s.window.get());
    QWidget *w = dialog.findChild<QWidget *>(QLatin1String(c.row.name));
    checkControl(w, &dialog, c.row);
    // A failed check inside the helper leaves only the helper, so the test has to stop itself; w
    // may be null or of the wrong kind by then.
    if (QTest::currentTestFailed())
        return;
    if (auto *u = qobject_cast<ArrowStepper *>(w)) {
        QCOMPARE(u->min(), c.min);
        QCOMPARE(u->max(), c.max);
        QCOMPARE(u->increment(), c.increment);
        QCOMPARE(u->position(), c.position);
        QCOMPARE(u->focusPolicy(), Qt::StrongFocus);
        return;
    }
    // The rest draw in the dialog's own text colour.
    if (!c.row.colour.isValid())
        QCOMPARE(w->palette().color(QPalette::WindowText), dialog.palette().color(QPalette::WindowText));
}

// A row saves a colour and a size, clicks one arrow as many times as the trail has entries and
// lists the end state. Rows with no stepper have an empty trail and show what opening alone does.
void TestDialog::openingAndClicking_data()
{
    QTest::addColumn<QList<int>>("saved");     // red, green, blue, points in the save
    QTest::addColumn<int>("upDown");           // 1-4, 0: none clicked
    QTest::addColumn<int>("direction");        // +1 up arrow, -1 down arrow
    QTest::addColumn<QList<int>>("trail");     // the clicked up-down's position after each click
    QTest::addColumn<QList<int>>("shown");     // red, green, blue, points at the end

    using L = QList<int>;
    QTest::newRow("loaded colour is shown, the name kept") << L{120, 200, 50, 12} << 0 << 0 << L{} << L{120, 200, 50, 12};
    // The stepper's range for the size is 1 to 22, so 30 comes out as 22 and, in the next row, 0
    // as 1; the clamped size is set on the name as well.
    QTest::newRow("size 30 shows as 22 and applies") << L{10, 20, 30, 30} << 0 << 0 << L{} << L{10, 20, 30, 22};
    QTest::newRow("size 0 shows as 1") << L{10, 20, 30, 0} << 0 << 0 << L{} << L{10, 20, 30, 1};
    QTest::newRow("red 255 up stays 255") << L{255, 0, 0, 10} << 1 << +1 << L{255} << L{255, 0, 0, 10};
    // A step is 3 and the result is held in range: 254 + 3 = 257 becomes 255.
    QTest::newRow("red 254 up gives 255") << L{254, 0, 0, 10} << 1 << +1 << L{255} << L{255, 0, 0, 10};
    QTest::newRow("twelve ups from red 0 give 36")
        << L{0, 0, 0, 10} << 1 << +1 << L{3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36} << L{36, 0, 0, 10};
    QTest::newRow("red 1 down gives 0") << L{1, 0, 0, 10} << 1 << -1 << L{0} << L{0, 0, 0, 10};
    QTest::newRow("green up moves green only") << L{7, 100, 9, 10} << 2 << +1 << L{103, 106} << L{7, 106, 9, 10};
    QTest::newRow("blue down moves blue only") << L{7, 8, 200, 10} << 3 << -1 << L{197} << L{7, 8, 197, 10};
    // 2 - 3 = -1 is held at 0, and the second click stays there.
    QTest::newRow("blue 2 down gives 0") << L{7, 8, 2, 10} << 3 << -1 << L{0, 0} << L{7, 8, 0, 10};
    QTest::newRow("size 22 up stays 22") << L{0, 0, 0, 22} << 4 << +1 << L{22} << L{0, 0, 0, 22};
    QTest::newRow("size steps by one") << L{0, 0, 0, 12} << 4 << -1 << L{11, 10} << L{0, 0, 0, 10};
    QTest::newRow("size 1 down stays 1") << L{0, 0, 0, 1} << 4 << -1 << L{1} << L{0, 0, 0, 1};
}

void TestDialog::openingAndClicking()
{
    QFETCH(QList<int>, saved);
    QFETCH(int, upDown);
    QFETCH(int, direction);
    QFETCH(QList<int>, trail);
    QFETCH(QList<int>, shown);

    Sheet s(saved[0], saved[1], saved[2], saved[3]);
    const QFont fontBefore = s.name()->font();
    const QColor colourBefore = s.nameColour();
    // Taken before the dialog opens, because opening alone can change the font size and with it
    // the name's width.
    const int rightEdge = s.name()->x() + s.name()->width();
    QVERIFY(openDialog(s));
    const QList<QLabel *> numbers = {s.dialogLabel("Label1"), s.dialogLabel("Label2"), s.dialogLabel("Label3")};

    // Null when the row names no stepper; its trail is empty then, so the loop does not use the
    // pointer.
    ArrowStepper *clicked = upDown ? s.steppers()[upDown - 1] : nullptr;
    for (int i = 0; i < trail.size(); ++i) {
        clickArrow(clicked, direction > 0 ? ArrowStepper::Arrow::Up : ArrowStepper::Arrow::Down);
        // Each click shows at once, in the dialog and on the name.
        QCOMPARE(clicked->position(), trail[i]);
        // Steppers 1 to 3 have a number label and a colour channel; the size has neither and is
        // read from the font.
        if (upDown <= 3) {
            QCOMPARE(numbers[upDown - 1]->text(), QString::number(trail[i]));
            QCOMPARE(channel(s.nameColour(), upDown - 1), trail[i]);
        } else {
            QCOMPARE(s.namePoints(), trail[i]);
        }
    }

    for (int i = 0; i < 3; ++i) {
        QCOMPARE(s.steppers()[i]->position(), shown[i]);
        QCOMPARE(numbers[i]->text(), QString::number(shown[i]));
    }
    QCOMPARE(s.stepper(4)->position(), shown[3]);
    QCOMPARE(s.nameColour(), QColor(shown[0], shown[1], shown[2]));
    QCOMPARE(s.namePoints(), shown[3]);
    // Opening alone changes the name only where it clamped.
    if (!clicked && shown[3] == fontPoints(fontBefore)) {
        QCOMPARE(s.name()->font(), fontBefore);
        QCOMPARE(s.nameColour(), colourBefore);
    }
    // The name keeps its right edge whatever its size.
    QCOMPARE(s.name()->x() + s.name()->width(), rightEdge);
}

void TestDialog::activationReadsTheNameWithoutRunningTheChangeHandlers()
{
    Sheet s(120, 200, 50, 30);
    QVERIFY(showMainWindow(s));
    // A dialog over the window's name, so the spies are there before its first activation.
    NameStyleDialog d(WindowFixture::sheet<velmora::ui::PlainLabel>(s.window.get(), "lblName"), s.window.get());
    QList<std::shared_ptr<QSignalSpy>> spies;
    for (const char *name : {"UpDown1", "UpDown2", "UpDown3", "UpDown4"})
        spies.append(std::make_shared<QSignalSpy>(d.findChild<ArrowStepper *>(QLatin1String(name)),
                                                  &ArrowStepper::changing));
    const auto stepper = [&d](const char *name) { return d.findChild<ArrowStepper *>(QLatin1String(name)); };

    d.open();
    QVERIFY(WindowFixture::waitActive(&d));
    QCOMPARE(stepper("UpDown1")->position(), 120);
    QCOMPARE(stepper("UpDown4")->position(), 22);
    QCOMPARE(s.namePoints(), 22);

    // Changed behind the dialog's back while it is hidden: the next opening reads it again.
    d.close();
    QVERIFY(d.isHidden());
    QPalette p = s.name()->palette();
    p.setColor(QPalette::WindowText, QColor(9, 99, 222));
    s.name()->setPalette(p);
    QFont f = s.name()->font();
    velmora::ui::setFontPoints(f, 5);
    s.name()->setFont(f);
    s.window->activateWindow();
    QVERIFY(WindowFixture::waitActive(s.window.get()));
    d.open();
    QVERIFY(WindowFixture::waitActive(&d));
    QCOMPARE(stepper("UpDown1")->position(), 9);
    QCOMPARE(stepper("UpDown2")->position(), 99);
    QCOMPARE(stepper("UpDown3")->position(), 222);
    QCOMPARE(stepper("UpDown4")->position(), 5);
    QCOMPARE(d.findChild<QLabel *>(QStringLiteral("Label3"))->text(), QStringLiteral("222"));

    for (const auto &spy : spies)
        QCOMPARE(spy->count(), 0);

    // A position set in code never counts as a change; a click does.
    stepper("UpDown2")->setPosition(42);
    QCOMPARE(spies[1]->count(), 0);
    QCOMPARE(s.nameColour(), QColor(9, 99, 222));
    clickArrow(stepper("UpDown2"), ArrowStepper::Arrow::Up);
    QCOMPARE(spies[1]->count(), 1);
    QCOMPARE(s.nameColour(), QColor(9, 45, 222));
}

void TestDialog::arrowKeysStepTheFocusedUpDownAndTabFollowsTheTable()
{
    Sheet s(0, 0, 0, 10);
    QVERIFY(openDialog(s));
    NameStyleDialog &d = *s.dialog();
    QCOMPARE(d.focusWidget(), s.stepper(1));

    // A key press is one step, as a click is: two presses up from 0 give 6, one down gives 3.
    QTest::keyClick(s.stepper(1), Qt::Key_Up);
    QTest::keyClick(s.stepper(1), Qt::Key_Up);
    QCOMPARE(s.stepper(1)->position(), 6);
    QCOMPARE(s.dialogLabel("Label1")->text(), QStringLiteral("6"));
    QCOMPARE(s.nameColour().red(), 6);
    QTest::keyClick(s.stepper(1), Qt::Key_Down);
    QCOMPARE(s.stepper(1)->position(), 3);

    // Tab order: red, green, blue, size, ok.
    const QList<QWidget *> order = {s.stepper(2), s.stepper(3), s.stepper(4), s.okButton(), s.stepper(1)};
    for (QWidget *next : order) {
        QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
        QCOMPARE(d.focusWidget(), next);
    }
    // One more tab leads to green. Its step leaves red at 3, so the keys reach only the focused
    // stepper.
    QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
    QTest::keyClick(d.focusWidget(), Qt::Key_Up);
    QCOMPARE(s.stepper(2)->position(), 3);
    QCOMPARE(s.nameColour(), QColor(3, 3, 0));
    QCOMPARE(s.stepper(1)->position(), 3);

    // From green over blue to the size, whose step is 1: 10 becomes 11.
    QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
    QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
    QCOMPARE(d.focusWidget(), s.stepper(4));
    QTest::keyClick(s.stepper(4), Qt::Key_Up);
    QCOMPARE(s.namePoints(), 11);

    // "ok" from the keyboard closes it too.
    QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
    QCOMPARE(d.focusWidget(), s.okButton());
    QTest::keyClick(s.okButton(), Qt::Key_Space);
    QVERIFY(d.isHidden());
}

void TestDialog::anUpDownIsOnlyItsArrows()
{
    Sheet s(100, 0, 0, 10);
    QVERIFY(openDialog(s));
    ArrowStepper *u = s.stepper(1);
    u->setFocus();

    // No typing, no page steps, no wheel.
    QTest::keyClicks(u, QStringLiteral("7"));
    // The page keys and the 7 must do nothing; only the Ctrl+Up that follows moves the position,
    // from 100 to 103.
    QTest::keyClick(u, Qt::Key_PageUp);
    QTest::keyClick(u, Qt::Key_PageDown);
    QTest::keyClick(u, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(u->position(), 103);   // the Ctrl+Up was one plain step
    const QPointF at = u->rect().center();
    // An angle of 120 is one notch of an ordinary wheel, enough to move a widget that follows the
    // wheel.
    QWheelEvent wheel(at, u->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(u, &wheel);
    QCOMPARE(u->position(), 103);
    QCOMPARE(s.dialog()->findChildren<QLineEdit *>().size(), 0);
    QCOMPARE(u->children().size(), 0);   // nothing inside it but itself

    // Only the left button presses an arrow.
    QTest::mouseClick(u, Qt::RightButton, {}, u->arrowRect(ArrowStepper::Arrow::Up).center());
    QCOMPARE(u->position(), 103);
    // A quick pair of clicks is two steps, as two clicks are.
    doubleClickAt(s.dialog(), u->mapTo(s.dialog(), u->arrowRect(ArrowStepper::Arrow::Down).center()));
    // Both presses count, including the one Qt reports as a double-click: 103 - 3 - 3 = 97.
    QCOMPARE(u->position(), 97);
    QCOMPARE(s.dialogLabel("Label1")->text(), QStringLiteral("97"));
}

void TestDialog::aHeldArrowRepeats()
{
    Sheet s(0, 0, 0, 10);
    QVERIFY(openDialog(s));
    ArrowStepper *u = s.stepper(3);
    const QPoint up = u->arrowRect(ArrowStepper::Arrow::Up).center();
    QTest::mousePress(u, Qt::LeftButton, {}, up);
    // The first step comes with the press, not with the release or after a delay.
    QCOMPARE(u->position(), 3);
    QCOMPARE(u->pressedArrow(), ArrowStepper::Arrow::Up);
    // Reaching 12 takes three more steps of 3 with no further input, so the repeat must be
    // running.
    QTRY_VERIFY_WITH_TIMEOUT(u->position() >= 12, 5000);
    QTest::mouseRelease(u, Qt::LeftButton, {}, up);
    QCOMPARE(u->pressedArrow(), ArrowStepper::Arrow::None);
    // How many repeats fit in depends on timing, so the position is read after the release rather
    // than expected as a fixed number.
    const int released = u->position();
    QCOMPARE(s.nameColour().blue(), released);
    QCOMPARE(s.dialogLabel("Label3")->text(), QString::number(released));
    // A repeat left running would get time to step again here.
    QTest::qWait(600);
    QCOMPARE(u->position(), released);

    // Hidden while held: it lets go rather than stepping on unseen.
    QTest::mousePress(u, Qt::LeftButton, {}, up);
    s.dialog()->close();
    // The button has not been released, so hiding alone must have stopped the repeat.
    const int atHide = u->position();
    QTest::qWait(600);
    QCOMPARE(u->position(), atHide);
}

void TestDialog::theMainWindowPlaysOnWhileItIsOpen()
{
    Sheet s;
    QVERIFY(openDialog(s));
    QVERIFY(!s.dialog()->isModal());
    QCOMPARE(QGuiApplication::modalWindow(), nullptr);
    // The real timer ticks on while the dialog is up, on a clock that runs.
    WindowFixture::clock().runInRealTime();
    // Any change of this text will do as proof of a tick, so the test does not depend on the
    // amount gained.
    const QString before = WindowFixture::sheet<QLabel>(s.window.get(), "Label6")->text();
    QTRY_VERIFY_WITH_TIMEOUT(WindowFixture::sheet<QLabel>(s.window.get(), "Label6")->text() != before, 5000);
    QVERIFY(s.dialog()->isVisible());
    // And the sheet takes input: the guild editor opens beside the dialog.
    doubleClickAt(s.window.get(), s.sheet("Label4")->geometry().center());
    QVERIFY(s.sheet("Edit3")->isVisible());
    QVERIFY(s.dialog()->isVisible());
}

void TestDialog::doubleClickOpensOnlyFromNameOrBackground_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("opens");
    QTest::newRow("name") << QStringLiteral("lblName") << true;
    QTest::newRow("background") << QString() << true;
    QTest::newRow("experience") << QStringLiteral("Label6") << false;
    QTest::newRow("picture") << QStringLiteral("Image1") << false;
    QTest::newRow("bar") << QStringLiteral("ProgressBar1") << false;
    QTest::newRow("guild") << QStringLiteral("Label4") << false;
}

void TestDialog::doubleClickOpensOnlyFromNameOrBackground()
{
    QFETCH(QString, target);
    QFETCH(bool, opens);
    Sheet s;
    QVERIFY(showMainWindow(s));
    QPoint at(150, 20);   // no control there
    if (!target.isEmpty()) {
        QWidget *w = s.sheet(qPrintable(target));
        QVERIFY(w);
        at = w->mapTo(s.window.get(), w->rect().center());
    }
    QCOMPARE(s.window->childAt(at), target.isEmpty() ? nullptr : s.sheet(qPrintable(target)));
    doubleClickAt(s.window.get(), at);
    QCOMPARE(s.dialog() && s.dialog()->isVisible(), opens);
    if (opens)
        QVERIFY(WindowFixture::waitActive(s.dialog()));
}

void TestDialog::onlyALeftDoubleClickOpens_data()
{
    QTest::addColumn<QString>("target");   // empty: the window's background
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QString>("opens");    // "dialog", "guild editor" or nothing
    const QString dialog = QStringLiteral("dialog");
    const QString editor = QStringLiteral("guild editor");
    QTest::newRow("name, left") << QStringLiteral("lblName") << Qt::LeftButton << dialog;
    QTest::newRow("name, right") << QStringLiteral("lblName") << Qt::RightButton << QString();
    QTest::newRow("name, middle") << QStringLiteral("lblName") << Qt::MiddleButton << QString();
    QTest::newRow("background, left") << QString() << Qt::LeftButton << dialog;
    QTest::newRow("background, right") << QString() << Qt::RightButton << QString();
    QTest::newRow("background, middle") << QString() << Qt::MiddleButton << QString();
    QTest::newRow("guild, left") << QStringLiteral("Label4") << Qt::LeftButton << editor;
    QTest::newRow("guild, right") << QStringLiteral("Label4") << Qt::RightButton << QString();
    QTest::newRow("guild, middle") << QStringLiteral("Label4") << Qt::MiddleButton << QString();
}

void TestDialog::onlyALeftDoubleClickOpens()
{
    QFETCH(QString, target);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QString, opens);
    Sheet s;
    QVERIFY(showMainWindow(s));
    // The guild editor, made when first asked for.
    const auto editorShown = [&s] {
        QWidget *editor = s.sheet("Edit3");
        return editor && !editor->isHidden();
    };
    QVERIFY(!editorShown());
    if (target.isEmpty()) {
        const QPoint at(150, 20);   // no control there
        QCOMPARE(s.window->childAt(at), nullptr);
        QTest::mouseDClick(s.window.get(), button, {}, at);
    } else {
        QWidget *w = s.sheet(qPrintable(target));
        QVERIFY(w);
        QTest::mouseDClick(w, button);
    }
    // Let anything queued by the double-click run before looking.
    QCoreApplication::processEvents();
    QCOMPARE(s.dialog() && s.dialog()->isVisible(), opens == QLatin1String("dialog"));
    QCOMPARE(editorShown(), opens == QLatin1String("guild editor"));
    if (opens == QLatin1String("dialog"))
        QVERIFY(WindowFixture::waitActive(s.dialog()));
}

void TestDialog::aDoubleClickBringsTheDialogBackNotMinimised_data()
{
    QTest::addColumn<bool>("closedSince");
    QTest::newRow("minimised, still shown") << false;
    QTest::newRow("minimised, then closed") << true;
}

void TestDialog::aDoubleClickBringsTheDialogBackNotMinimised()
{
    QFETCH(bool, closedSince);
    Sheet s;
    QVERIFY(openDialog(s));
    NameStyleDialog *d = s.dialog();
    // What a window manager leaves of a dialog iconified with the main window.
    d->setWindowState(d->windowState() | Qt::WindowMinimized);
    if (closedSince)
        QVERIFY(d->close());
    s.window->activateWindow();
    QVERIFY(WindowFixture::waitActive(s.window.get()));

    doubleClickAt(s.window.get(), s.name()->mapTo(s.window.get(), s.name()->rect().center()));
    QVERIFY(d->isVisible());
    QVERIFY(!d->windowState().testFlag(Qt::WindowMinimized));
    QVERIFY(WindowFixture::waitActive(d));
}

void TestDialog::okAndTitleBarCloseHideItAndTheAppearanceStays()
{
    Sheet s(30, 60, 90, 10);
    QVERIFY(openDialog(s));
    // A QPointer turns null when its object is deleted, so the checks of it after closing show
    // that the dialog was only hidden.
    QPointer<NameStyleDialog> dialog = s.dialog();
    clickArrow(s.stepper(1), ArrowStepper::Arrow::Up);
    clickArrow(s.stepper(4), ArrowStepper::Arrow::Up);
    QTest::mouseClick(s.okButton(), Qt::LeftButton);
    QVERIFY(dialog);
    QVERIFY(dialog->isHidden());
    QVERIFY(s.window->isVisible());
    QCOMPARE(s.nameColour(), QColor(33, 60, 90));
    QCOMPARE(s.namePoints(), 11);
    QCOMPARE(s.stepper(1)->position(), 33);   // kept while hidden

    QVERIFY(openDialog(s));
    clickArrow(s.stepper(2), ArrowStepper::Arrow::Down);
    // The title bar's close: a close event, as the window manager sends.
    QVERIFY(dialog->close());
    QVERIFY(dialog);
    QVERIFY(dialog->isHidden());
    QVERIFY(s.window->isVisible());
    // Red is still 33 from the first visit; green went down one step, 60 - 3 = 57.
    QCOMPARE(s.nameColour(), QColor(33, 57, 90));
}

void TestDialog::okThenClosingTheMainWindowSavesTheNewAppearance()
{
    Sheet s(120, 200, 50, 12);
    ErrorBoxWatcher watcher;
    QVERIFY(openDialog(s));
    NameStyleDialog &d = *s.dialog();
    clickArrow(s.stepper(1), ArrowStepper::Arrow::Up);
    clickArrow(s.stepper(1), ArrowStepper::Arrow::Up);
    clickArrow(s.stepper(2), ArrowStepper::Arrow::Down);
    clickArrow(s.stepper(3), ArrowStepper::Arrow::Up);
    for (int i = 0; i < 3; ++i)
        clickArrow(s.stepper(4), ArrowStepper::Arrow::Up);
    QTest::mouseClick(s.okButton(), Qt::LeftButton);
    QVERIFY(d.isHidden());

    QVERIFY(s.window->close());
    QVERIFY(watcher.messages.isEmpty());
    const QByteArray vn = WindowFixture::read(QStringLiteral("Save.vn"));
    QCOMPARE(vn.size(), 52);
    // The divisions turn byte offsets into places of four-byte numbers: 36 / 4 = 9 is red. From
    // 120, 200 and 50 the clicks give 120 + 2 * 3 = 126, 200 - 3 = 197 and 50 + 3 = 53; the size
    // goes from 12 to 15 in three steps of 1.
    QCOMPARE(WindowFixture::numberAt(vn, 36 / 4), 126);
    QCOMPARE(WindowFixture::numberAt(vn, 40 / 4), 197);
    QCOMPARE(WindowFixture::numberAt(vn, 44 / 4), 53);
    QCOMPARE(WindowFixture::numberAt(vn, 48 / 4), 15);
}

QTEST_MAIN(TestDialog)
#include "test_dialog.moc"
