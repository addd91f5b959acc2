// SPDX-License-Identifier: GPL-3.0-or-later
// The first minutes of a game: making the character on the creation panel by
// keyboard, the look of the panel's controls, and the experience bar filling
// from empty.

#include "EventCounter.h"
#include "WindowFixture.h"

#include "game/GameSession.h"
#include "ui/creation/FlatFrameStyle.h"
#include "ui/namestyle/NameStyleDialog.h"
#include "ui/sheet/MainWindow.h"
#include "ui/sheet/SheetLook.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <cmath>
#include <memory>

using velmora::ui::FlatFrameStyle;
using velmora::ui::MainWindow;
using velmora::ui::NameStyleDialog;

namespace {

// A fresh start on screen: the first tick has opened the creation panel.
struct Creating {
    Creating()
    {
        window = fx.makeWindow();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return;
        WindowFixture::tick(window.get());
        // The dialog is made by its first opening: a double-click on the name.
        QTest::mouseDClick(WindowFixture::sheet(window.get(), "lblName"), Qt::LeftButton);
        dialog = qobject_cast<NameStyleDialog *>(WindowFixture::dialog(window.get()));
    }

    QWidget *w() const { return window.get(); }
    QWidget *panel() const { return WindowFixture::panel(window.get()); }

    WindowFixture fx;
    std::unique_ptr<MainWindow> window;   // gone before the fixture's directory
    NameStyleDialog *dialog = nullptr;
};

enum class Target { Confirm, Ok, NameEdit, GuildEdit, ClassBox, RaceBox, RedStepper };

QWidget *targetWidget(const Creating &c, Target t)
{
    switch (t) {
    case Target::Confirm:
        return WindowFixture::panelControl(c.w(), "Button1");
    case Target::Ok:
        return WindowFixture::dialogControl(c.w(), "Button1");
    case Target::NameEdit:
        return WindowFixture::panelControl(c.w(), "Edit1");
    case Target::GuildEdit:
        return WindowFixture::panelControl(c.w(), "Edit2");
    case Target::ClassBox:
        return WindowFixture::panelControl(c.w(), "ComboBox1");
    case Target::RaceBox:
        return WindowFixture::panelControl(c.w(), "ComboBox2");
    case Target::RedStepper:
        return WindowFixture::dialogControl(c.w(), "UpDown1");
    }
    return nullptr;
}

bool onDialog(Target t)
{
    return t == Target::Ok || t == Target::RedStepper;
}

constexpr QColor BarFill = velmora::ui::SheetLook::BarFill;

bool near(const QColor &a, const QColor &b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Columns of the fill along the middle row of a picture of the bar.
int filledColumns(const QImage &bar)
{
    int filled = 0;
    for (int x = 0; x < bar.width(); ++x)
        filled += near(bar.pixelColor(x, bar.height() / 2), BarFill);
    return filled;
}

// What the screen shows of a widget: the window's pixels as last painted,
// unlike QWidget::grab(), which paints the widget anew.
QImage onScreen(QWidget *widget)
{
    QWidget *top = widget->window();
    const QPoint at = widget->mapTo(top, QPoint(0, 0));
    return top->screen()
        ->grabWindow(top->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestFirstUse : public QObject {
    Q_OBJECT

private slots:
    void enterPressesOnlyAFocusedButton_data();
    void enterPressesOnlyAFocusedButton();
    void panelControlsHaveFlatFrames_data();
    void panelControlsHaveFlatFrames();
    void flatFramesKeepTheControlsSizes();
    void plainFusionListsStayBevelled();
    void barShowsEverySmallMove_data();
    void barShowsEverySmallMove();
};

void TestFirstUse::enterPressesOnlyAFocusedButton_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<bool>("keypad");   // the keypad's Enter, else Return
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<bool>("presses");

    const bool keypad = true;
    const bool returnKey = false;
    QTest::newRow("Return on ГОТОВО!") << Target::Confirm << returnKey << false << true;
    QTest::newRow("keypad Enter on ГОТОВО!") << Target::Confirm << keypad << false << true;
    QTest::newRow("Return on ok") << Target::Ok << returnKey << false << true;
    QTest::newRow("keypad Enter on ok") << Target::Ok << keypad << false << true;
    // A key held down: only its first press counts.
    QTest::newRow("repeated Return on ГОТОВО!") << Target::Confirm << returnKey << true << false;
    QTest::newRow("repeated keypad Enter on ok") << Target::Ok << keypad << true << false;
    // No default button: Enter elsewhere confirms nothing and closes nothing.
    QTest::newRow("Return in the name") << Target::NameEdit << returnKey << false << false;
    QTest::newRow("keypad Enter in the guild") << Target::GuildEdit << keypad << false << false;
    QTest::newRow("Return in the class list") << Target::ClassBox << returnKey << false << false;
    QTest::newRow("keypad Enter in the race list") << Target::RaceBox << keypad << false << false;
    QTest::newRow("Return on an up-down") << Target::RedStepper << returnKey << false << false;
}

void TestFirstUse::enterPressesOnlyAFocusedButton()
{
    QFETCH(Target, target);
    QFETCH(bool, keypad);
    QFETCH(bool, autoRepeat);
    QFETCH(bool, presses);

    Creating c;
    QVERIFY(c.panel() && c.panel()->isVisible());
    QVERIFY(c.dialog);
    c.dialog->open();
    QVERIFY(WindowFixture::makeActive(c.dialog));

    QWidget *control = targetWidget(c, target);
    QVERIFY(control);
    QVERIFY(WindowFixture::makeActive(onDialog(target) ? static_cast<QWidget *>(c.dialog) : c.w()));
    control->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(control->hasFocus());

    const Qt::Key code = keypad ? Qt::Key_Enter : Qt::Key_Return;
    const Qt::KeyboardModifiers modifiers = keypad ? Qt::KeypadModifier : Qt::NoModifier;
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused);
    if (autoRepeat) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers, QString(), /*autorep*/ true);
        QApplication::sendEvent(focused, &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers, QString(), /*autorep*/ true);
        QApplication::sendEvent(focused, &release);
    } else {
        QTest::keyClick(focused, code, modifiers);
    }
    QCoreApplication::processEvents();

    const bool confirms = presses && target == Target::Confirm;
    const bool closes = presses && target == Target::Ok;
    QCOMPARE(WindowFixture::read(QStringLiteral("Save.vn")).size(), confirms ? 52 : 0);
    QCOMPARE(c.panel()->isVisible(), !confirms);
    QCOMPARE(c.fx.session().newGamePending(), !confirms);
    QCOMPARE(c.dialog->isVisible(), !closes);
}

void TestFirstUse::panelControlsHaveFlatFrames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("focused");
    for (const char *name : {"Edit1", "ComboBox1", "ComboBox2", "Edit2", "Button1"})
        QTest::newRow(name) << QString::fromLatin1(name) << false;
    // Focus turns the whole line to the highlight, as Fusion turns its outline.
    QTest::newRow("Edit1 focused") << QStringLiteral("Edit1") << true;
    QTest::newRow("ComboBox2 focused") << QStringLiteral("ComboBox2") << true;
}

void TestFirstUse::panelControlsHaveFlatFrames()
{
    QFETCH(QString, control);
    QFETCH(bool, focused);

    Creating c;
    QVERIFY(c.panel());
    QVERIFY(WindowFixture::makeActive(c.w()));
    auto *widget = WindowFixture::panelControl(c.w(), qPrintable(control));
    QVERIFY(widget);
    if (focused) {
        widget->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(widget->hasFocus());
    } else {
        // The focus to a control outside the panel.
        WindowFixture::sheet(c.w(), "ProgressBar1")->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(!widget->hasFocus());
    }
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), widget->size());

    // One colour along all four edges, corners included: no rounding, no light
    // top-left against a dark bottom-right.
    const QColor frame = image.pixelColor(image.width() / 2, image.height() - 1);
    auto check = [&](int x, int y) {
        return image.pixelColor(x, y) == frame
                   ? QString()
                   : QStringLiteral("(%1, %2) is %3, the bottom edge %4")
                         .arg(x)
                         .arg(y)
                         .arg(image.pixelColor(x, y).name(), frame.name());
    };
    for (int x = 0; x < image.width(); ++x)
        for (int y : {0, image.height() - 1}) {
            const QString wrong = check(x, y);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
    for (int y = 0; y < image.height(); ++y)
        for (int x : {0, image.width() - 1}) {
            const QString wrong = check(x, y);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
    if (focused)
        QVERIFY2(frame != QColor::fromRgba(FlatFrameStyle::FrameColour), qPrintable(frame.name()));
    else
        QCOMPARE(frame, QColor::fromRgba(FlatFrameStyle::FrameColour));
    // A one-pixel line: the next row in is no longer the frame.
    QVERIFY(image.pixelColor(image.width() / 2, image.height() - 2) != frame);
}

void TestFirstUse::flatFramesKeepTheControlsSizes()
{
    Creating c;
    QVERIFY(c.panel());
    // As Fusion itself measures them: the flat frames take no room of their own.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const char *name : {"Edit1", "ComboBox1", "ComboBox2", "Edit2", "Button1"}) {
        auto *widget = WindowFixture::panelControl(c.w(), name);
        QVERIFY2(widget, name);
        const QSize flat = widget->sizeHint();
        QStyle *own = widget->style();
        widget->setStyle(fusion.get());
        const QSize plain = widget->sizeHint();
        widget->setStyle(own);
        QCOMPARE(flat, plain);
    }
}

void TestFirstUse::plainFusionListsStayBevelled()
{
    Creating c;
    QVERIFY(c.panel());
    auto *flat = WindowFixture::panelControl<QComboBox>(c.w(), "ComboBox1");
    QVERIFY(flat);
    // A list like the panel's, in the same place of the same window, in plain
    // Fusion: Fusion keeps a drawn combo box in a cache under its option.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    auto *plain = new QComboBox(c.panel());
    plain->setStyle(fusion.get());
    plain->setEditable(true);
    plain->setGeometry(flat->geometry());
    plain->setEditText(flat->currentText());
    plain->show();

    const QColor frame = QColor::fromRgba(FlatFrameStyle::FrameColour);
    for (int round = 0; round < 2; ++round) {
        const QImage flatImage = flat->grab().toImage();
        const QImage plainImage = plain->grab().toImage();
        QCOMPARE(flatImage.pixelColor(0, 0), frame);
        // Fusion rounds its corners: the flat picture is not reused for it.
        QVERIFY2(plainImage.pixelColor(0, 0) != frame, qPrintable(plainImage.pixelColor(0, 0).name()));
    }
    delete plain;   // before the style it uses
}

void TestFirstUse::barShowsEverySmallMove_data()
{
    QTest::addColumn<int>("start");        // the value painted before the tick
    QTest::addColumn<int>("experience");   // of 10000 needed: the tick's move
    QTest::addColumn<int>("shown");
    // The game truncates 232 / 10000 * 10000, a hair below 232 in floating point.
    QTest::newRow("232 from empty") << 0 << 232 << 231;
    QTest::newRow("465 from empty") << 0 << 465 << 465;
    QTest::newRow("697 from empty") << 0 << 697 << 697;
    QTest::newRow("232 more at half") << 5000 << 232 << 5231;
    QTest::newRow("the last 100 to full") << 9900 << 100 << 10000;
}

void TestFirstUse::barShowsEverySmallMove()
{
    QFETCH(int, start);
    QFETCH(int, experience);
    QFETCH(int, shown);

    WindowFixture fx;
    WindowFixture::write(QStringLiteral("Save.vn"),
                         WindowFixture::numbers({1, 3, 1, 2, 1, 3, experience, 10000, 216, 255, 0, 0, 10}));
    WindowFixture::write(QStringLiteral("Save.vt"), WindowFixture::texts({"Hero", "Monk", "Elf", "Guild"}));
    auto window = fx.makeWindow();
    QWidget *w = window.get();
    // Ticks come only from the test.
    WindowFixture::sheet<QTimer>(w, "killingTimer")->stop();
    WindowFixture::sheet<QTimer>(w, "Timer1")->stop();
    auto *bar = WindowFixture::sheet<QProgressBar>(w, "ProgressBar1");
    QVERIFY(bar);
    bar->setValue(start);
    auto *counter = new EventCounter(QEvent::Paint, bar);
    counter->watch(bar);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_VERIFY(counter->count > 0);
    QTest::qWait(50);   // whatever else the first show paints
    QCOMPARE(bar->value(), start);

    counter->count = 0;
    WindowFixture::tick(w);
    QCOMPARE(bar->value(), shown);
    QTRY_VERIFY2(counter->count > 0, "the bar was not painted after its move");

    // The picture on screen, as painted after the move, and the bar painted anew.
    const int inner = bar->width() - 2;   // within the one-pixel border
    const double expected = shown * double(inner) / 10000;
    for (const QImage &image : {onScreen(bar), bar->grab().toImage()}) {
        QCOMPARE(image.size(), bar->size());
        const int filled = filledColumns(image);
        QVERIFY2(std::abs(filled - expected) <= 1.0,
                 qPrintable(QStringLiteral("%1 columns filled, %2 expected").arg(filled).arg(expected)));
    }
}

QTEST_MAIN(TestFirstUse)
#include "test_first_use.moc"
