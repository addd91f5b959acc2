// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowFixture.h"

#include "ui/common/Fonts.h"
#include "ui/namestyle/ArrowStepper.h"
#include "ui/sheet/MainWindow.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QDataStream>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include <memory>
#include <optional>
#include <vector>

using velmora::ui::ArrowStepper;
using velmora::ui::fontPoints;

namespace {

// Offscreen no bridge makes accessibility active, so Qt sends no events to a
// handler: what a screen reader would be told is read back through the
// interfaces after each step, as the screen reader reads it when told.
QAccessibleInterface *accessible(QObject *object)
{
    return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
}

QString accessibleName(QObject *object)
{
    QAccessibleInterface *iface = accessible(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// The objects that are labels of this one (Qt's Label relation), by object name.
QStringList labelsOf(QObject *object)
{
    QStringList names;
    if (QAccessibleInterface *iface = accessible(object))
        for (const auto &[label, relation] : iface->relations(QAccessible::Label))
            names.append(label->object() ? label->object()->objectName() : QString());
    return names;
}

// A saved character: level 5 at 34 of 99, "Hero", a monk, an orc.
void writeSave(const QByteArray &guild = "Beer/Ale", std::int32_t experience = 34, std::int32_t needed = 99)
{
    WindowFixture::write(QStringLiteral("Save.vn"),
                         WindowFixture::numbers({5, 3, 1, 2, 1, 3, experience, needed, 216, 120, 200, 50, 12}));
    WindowFixture::write(QStringLiteral("Save.vt"), WindowFixture::texts({"Hero", "Monk", "Orc", guild}));
}

// A 32-bit bitmap with an alpha mask (Qt writes bitmaps without one), blue,
// with one pixel at `clear` fully transparent when it lies in the picture.
QByteArray bitmapWithAlpha(QSize size, QPoint clear)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 headers = 14 + 108;
    const quint32 pixels = quint32(size.width() * size.height() * 4);
    out.writeRawData("BM", 2);
    out << quint32(headers + pixels) << quint16(0) << quint16(0) << headers;
    out << quint32(108) << qint32(size.width()) << qint32(size.height()) << quint16(1) << quint16(32)
        << quint32(3) << pixels << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    out << quint32(0x00FF0000) << quint32(0x0000FF00) << quint32(0x000000FF) << quint32(0xFF000000);
    out << quint32(0x73524742);   // sRGB
    for (int i = 0; i < 12; ++i)   // colour end points and gamma, unused with sRGB
        out << quint32(0);
    // Rows bottom up, each pixel blue, green, red, alpha.
    for (int y = size.height() - 1; y >= 0; --y)
        for (int x = 0; x < size.width(); ++x)
            out << quint8(0xFF) << quint8(0) << quint8(0) << quint8(QPoint(x, y) == clear ? 0 : 0xFF);
    return bytes;
}

QWidget *openDialog(QWidget *window)
{
    if (!WindowFixture::showActive(window))
        return nullptr;
    QTest::mouseDClick(WindowFixture::sheet(window, "lblName"), Qt::LeftButton);
    QWidget *dialog = WindowFixture::dialog(window);
    if (!dialog || !QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }))
        return nullptr;
    return dialog;
}

// Every interface under `root`, walked through the accessible tree itself.
void walk(QAccessibleInterface *root, QList<QAccessibleInterface *> &found)
{
    if (!root)
        return;
    found.append(root);
    for (int i = 0; i < root->childCount(); ++i)
        walk(root->child(i), found);
}

// The controls under `root` a screen reader shows and the user acts on,
// without a name: "objectName (role)".
QStringList unnamedControls(QWidget *root)
{
    static const QList<QAccessible::Role> controls = {
        QAccessible::EditableText, QAccessible::ComboBox, QAccessible::PushButton, QAccessible::SpinBox,
        QAccessible::List, QAccessible::ProgressBar, QAccessible::Slider, QAccessible::CheckBox,
        QAccessible::RadioButton, QAccessible::Dialog, QAccessible::Window};
    QList<QAccessibleInterface *> all;
    walk(accessible(root), all);
    QStringList unnamed;
    for (QAccessibleInterface *iface : all) {
        if (iface->state().invisible || iface->text(QAccessible::Name).trimmed().isEmpty() == false)
            continue;
        const bool control = controls.contains(iface->role()) || iface->state().focusable;
        if (control)
            unnamed.append(QStringLiteral("%1 (%2)").arg(iface->object() ? iface->object()->objectName() : QString())
                               .arg(int(iface->role()), 0, 16));
    }
    return unnamed;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void valuesAreNamedWithWhatTheyAre_data();
    void valuesAreNamedWithWhatTheyAre();
    void theWindowsHaveRolesAndTheBarTellsNoValue();
    void aPictureIsNamedAndHidesThePlaceholderItCovers_data();
    void aPictureIsNamedAndHidesThePlaceholderItCovers();
    void aLevelUpIsAnnounced();
    void creationFieldsAreLabelledByTheirCaptions_data();
    void creationFieldsAreLabelledByTheirCaptions();
    void upDownsAreSpinBoxes_data();
    void upDownsAreSpinBoxes();
    void theDialogIsNamedAndEscapeClosesIt_data();
    void theDialogIsNamedAndEscapeClosesIt();
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void theOpenMenuIsOneOfTheSheetsChildren();
    void anEditsAttributesAreOneRunOverItsText();
};

void TestAccessibility::valuesAreNamedWithWhatTheyAre_data()
{
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("name");   // %p: the bar's share of the level, in whole percent

    QTest::newRow("level, with the experience") << QByteArray("lblLevel") << 1
                                                << QStringLiteral("Уровень 5, Опыт 35 из 99, %p %");
    QTest::newRow("experience, slash spoken as a word") << QByteArray("Label6") << 1 << QStringLiteral("Опыт 35 из 99, %p %");
    QTest::newRow("experience follows the ticks") << QByteArray("Label6") << 3 << QStringLiteral("Опыт 37 из 99, %p %");
    QTest::newRow("guild, its own slash kept") << QByteArray("Label4") << 1 << QStringLiteral("Гильдия Beer/Ale");
    QTest::newRow("class") << QByteArray("Label9") << 1 << QStringLiteral("Класс Monk");
    QTest::newRow("race") << QByteArray("Label11") << 1 << QStringLiteral("Раса Orc");
    QTest::newRow("name") << QByteArray("lblName") << 1 << QStringLiteral("Имя Hero");
    // Before the first tick the labels show their initial texts.
    QTest::newRow("level before a tick") << QByteArray("lblLevel") << 0 << QStringLiteral("Уровень 0, Опыт 0 из 0, 0 %");
    QTest::newRow("experience before a tick") << QByteArray("Label6") << 0 << QStringLiteral("Опыт 0 из 0, 0 %");
}

void TestAccessibility::valuesAreNamedWithWhatTheyAre()
{
    QFETCH(QByteArray, label);
    QFETCH(int, ticks);
    QFETCH(QString, name);
    WindowFixture fx;
    writeSave();
    auto window = fx.makeWindow();
    for (int i = 0; i < ticks; ++i)
        WindowFixture::tick(window.get());
    auto *value = WindowFixture::sheet<QLabel>(window.get(), label.constData());
    QVERIFY(value);
    const int percent = WindowFixture::sheet<QProgressBar>(window.get(), "ProgressBar1")->value() / 100;
    QVERIFY(ticks == 0 || percent > 0);
    QCOMPARE(accessibleName(value), name.replace(QStringLiteral("%p"), QString::number(percent)));
}

void TestAccessibility::theWindowsHaveRolesAndTheBarTellsNoValue()
{
    WindowFixture fx;
    writeSave();
    auto window = fx.makeWindow();
    WindowFixture::tick(window.get());
    QAccessibleInterface *sheet = accessible(window.get());
    QCOMPARE(sheet->role(), QAccessible::Window);   // a frame to a screen reader
    QCOMPARE(sheet->text(QAccessible::Name), QStringLiteral("Velmora"));
    QCOMPARE(window->windowTitle(), QStringLiteral("......:::::Velmora:::::......"));

    auto *bar = WindowFixture::sheet<QProgressBar>(window.get(), "ProgressBar1");
    QAccessibleInterface *iface = accessible(bar);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::ProgressBar);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Опыт до следующего уровня"));
    // No value to read, none to set, and so no value event for a screen reader
    // to speak every ten seconds: the experience's name carries the share.
    QVERIFY(!iface->valueInterface());
    QVERIFY(bar->value() > 0);

    QWidget *dialog = openDialog(window.get());
    QVERIFY(dialog);
    QCOMPARE(accessible(dialog)->role(), QAccessible::Dialog);
    QCOMPARE(accessible(dialog)->text(QAccessible::Name), QStringLiteral("Цвет и размер имени"));
}

void TestAccessibility::aPictureIsNamedAndHidesThePlaceholderItCovers_data()
{
    QTest::addColumn<QSize>("size");            // empty: no picture
    QTest::addColumn<bool>("alpha");            // with an alpha mask, clear at `clear`
    QTest::addColumn<QPoint>("clear");
    QTest::addColumn<bool>("placeholderRead");

    const QPoint nowhere(-1, -1);
    QTest::newRow("no picture") << QSize() << false << nowhere << true;
    QTest::newRow("a picture over the whole placeholder") << QSize(200, 300) << false << nowhere << false;
    QTest::newRow("exactly to its far corner") << QSize(81, 97) << false << nowhere << false;
    QTest::newRow("a small picture leaves part of it seen") << QSize(80, 97) << false << nowhere << true;
    QTest::newRow("with alpha, opaque") << QSize(97, 129) << true << nowhere << false;
    // The placeholder lies at (16, 32) to (80, 96) in the picture.
    QTest::newRow("with alpha, a clear pixel over its corner") << QSize(97, 129) << true << QPoint(80, 96) << true;
    QTest::newRow("with alpha, a clear pixel beside it") << QSize(97, 129) << true << QPoint(81, 96) << false;
}

void TestAccessibility::aPictureIsNamedAndHidesThePlaceholderItCovers()
{
    QFETCH(QSize, size);
    QFETCH(bool, alpha);
    QFETCH(QPoint, clear);
    QFETCH(bool, placeholderRead);
    WindowFixture fx;
    writeSave();
    if (alpha) {
        WindowFixture::write(QStringLiteral("Char.bmp"), bitmapWithAlpha(size, clear));
    } else if (size.isValid()) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(QStringLiteral("Char.bmp"), "BMP"));
    }
    auto window = fx.makeWindow();
    QVERIFY(WindowFixture::showActive(window.get()));
    QWidget *image = WindowFixture::sheet(window.get(), "Image1");
    QWidget *placeholder = WindowFixture::sheet(window.get(), "Label1");
    QCOMPARE(accessibleName(image), size.isValid() ? QStringLiteral("Портрет персонажа") : QString());
    QVERIFY(accessible(placeholder));
    QCOMPARE(!accessible(placeholder)->state().invisible, placeholderRead);
    QCOMPARE(placeholder->geometry(), QRect(24, 40, 65, 65));
}

void TestAccessibility::aLevelUpIsAnnounced()
{
    WindowFixture fx;
    writeSave("Guild", 97, 99);
    auto window = fx.makeWindow();
    QVERIFY(WindowFixture::showActive(window.get()));
    const auto notice = [&window] { return WindowFixture::sheet(window.get(), "LevelUpNotice"); };
    WindowFixture::tick(window.get());   // 98 of 99
    QVERIFY(!notice() || notice()->isHidden());
    WindowFixture::tick(window.get());   // 99 of 99: level 6
    QVERIFY(notice());
    QAccessibleInterface *iface = accessible(notice());
    QCOMPARE(iface->role(), QAccessible::Notification);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Новый уровень 6"));
    QVERIFY(!iface->state().invisible);
    // Only a screen reader hears of it: nothing shows, nothing takes the focus.
    QVERIFY(notice()->size().isEmpty());
    QCOMPARE(notice()->focusPolicy(), Qt::NoFocus);
    WindowFixture::tick(window.get());
    QVERIFY(accessibleName(WindowFixture::sheet(window.get(), "lblLevel")).startsWith(QStringLiteral("Уровень 6, ")));
    // A while later the notice is gone from the tree, ready to come again.
    QTRY_VERIFY_WITH_TIMEOUT(iface->state().invisible, 5000);
}

void TestAccessibility::creationFieldsAreLabelledByTheirCaptions_data()
{
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("name");   // empty: a list, named by its text

    for (const bool picture : {false, true}) {
        const char *with = picture ? ", with a picture" : "";
        QTest::addRow("name%s", with) << picture << QByteArray("Edit1") << QStringList{"Label12"} << QStringLiteral("Имя:");
        QTest::addRow("class%s", with) << picture << QByteArray("ComboBox1") << QStringList{"Label13"} << QString();
        QTest::addRow("race%s", with) << picture << QByteArray("ComboBox2") << QStringList{"Label14"} << QString();
    }
    QTest::newRow("guild") << false << QByteArray("Edit2") << QStringList{"Label15"} << QStringLiteral("Гильдия:");
    // The picture takes the caption's place: no label, the name all the same.
    QTest::newRow("guild, with a picture") << true << QByteArray("Edit2") << QStringList{} << QStringLiteral("Гильдия");
}

void TestAccessibility::creationFieldsAreLabelledByTheirCaptions()
{
    QFETCH(bool, picture);
    QFETCH(QByteArray, field);
    QFETCH(QStringList, labels);
    QFETCH(QString, name);
    WindowFixture fx;
    if (picture) {
        QImage image(97, 129, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(QStringLiteral("Char.bmp"), "BMP"));
    }
    auto window = fx.makeWindow();
    WindowFixture::tick(window.get());
    QWidget *control = WindowFixture::panelControl(window.get(), field.constData());
    QVERIFY(control);
    QCOMPARE(labelsOf(control), labels);
    if (!name.isEmpty())
        QCOMPARE(accessibleName(control), name);
    for (const QString &label : labels)
        QVERIFY(!WindowFixture::panelControl(window.get(), qPrintable(label))->isHidden());
}

void TestAccessibility::upDownsAreSpinBoxes_data()
{
    QTest::addColumn<QByteArray>("upDown");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("position");   // as read from the saved name: (120, 200, 50), 12 points
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("step");
    QTest::addColumn<QByteArray>("number");   // the label that shows the position; none for the size

    QTest::newRow("red") << QByteArray("UpDown1") << QStringLiteral("Красный") << 120 << 0 << 255 << 3 << QByteArray("Label1");
    QTest::newRow("green") << QByteArray("UpDown2") << QStringLiteral("Зелёный") << 200 << 0 << 255 << 3 << QByteArray("Label2");
    QTest::newRow("blue") << QByteArray("UpDown3") << QStringLiteral("Синий") << 50 << 0 << 255 << 3 << QByteArray("Label3");
    QTest::newRow("size") << QByteArray("UpDown4") << QStringLiteral("Размер") << 12 << 1 << 22 << 1 << QByteArray();
}

void TestAccessibility::upDownsAreSpinBoxes()
{
    QFETCH(QByteArray, upDown);
    QFETCH(QString, name);
    QFETCH(int, position);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, step);
    QFETCH(QByteArray, number);
    WindowFixture fx;
    writeSave();
    auto window = fx.makeWindow();
    QVERIFY(openDialog(window.get()));
    auto *stepper = WindowFixture::dialogControl<ArrowStepper>(window.get(), upDown.constData());
    QVERIFY(stepper);
    QAccessibleInterface *iface = accessible(stepper);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::SpinBox);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QVERIFY(iface->state().focusable);
    QAccessibleValueInterface *value = iface->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), position);
    QCOMPARE(value->minimumValue().toInt(), min);
    QCOMPARE(value->maximumValue().toInt(), max);
    QCOMPARE(value->minimumStepSize().toInt(), step);
    QCOMPARE(iface->text(QAccessible::Value), QString::number(position));

    // A key press: the value a screen reader reads moves with it.
    QSignalSpy changing(stepper, &ArrowStepper::changing);
    stepper->setFocus();
    QTest::keyClick(stepper, Qt::Key_Down);
    QCOMPARE(stepper->position(), position - step);
    QCOMPARE(value->currentValue().toInt(), position - step);
    QCOMPARE(iface->text(QAccessible::Value), QString::number(position - step));

    // A value set from outside: one step toward it, through the change handler.
    value->setCurrentValue(position - step + 1);
    QCOMPARE(stepper->position(), position);
    value->setCurrentValue(max + 1000);
    QCOMPARE(stepper->position(), position + step);
    value->setCurrentValue(min - 1000);
    QCOMPARE(stepper->position(), position);
    value->setCurrentValue(position);
    QCOMPARE(stepper->position(), position);
    QCOMPARE(changing.size(), 4);
    // The same path as the key: the dialog showed it and applied it to the name.
    value->setCurrentValue(min);
    QCOMPARE(stepper->position(), position - step);
    if (number.isEmpty())
        QCOMPARE(fontPoints(WindowFixture::sheet(window.get(), "lblName")->font()), position - step);
    else
        QCOMPARE(WindowFixture::dialogControl<QLabel>(window.get(), number.constData())->text(),
                 QString::number(position - step));

    // The limits hold: from the top, setting above it moves nothing.
    stepper->setPosition(max);
    value->setCurrentValue(max + 1);
    QCOMPARE(stepper->position(), max);
    // A disabled up-down takes no value, as it takes no key.
    stepper->setEnabled(false);
    value->setCurrentValue(min);
    QCOMPARE(stepper->position(), max);
}

void TestAccessibility::theDialogIsNamedAndEscapeClosesIt_data()
{
    QTest::addColumn<QByteArray>("focused");
    QTest::newRow("on an up-down") << QByteArray("UpDown2");
    QTest::newRow("on ok") << QByteArray("Button1");
}

void TestAccessibility::theDialogIsNamedAndEscapeClosesIt()
{
    QFETCH(QByteArray, focused);
    WindowFixture fx;
    writeSave();
    auto window = fx.makeWindow();
    QWidget *dialog = openDialog(window.get());
    QVERIFY(dialog);
    QCOMPARE(accessibleName(dialog), QStringLiteral("Цвет и размер имени"));
    QCOMPARE(dialog->windowTitle(), QString());

    QWidget *control = WindowFixture::dialogControl(window.get(), focused.constData());
    QVERIFY(control);
    control->setFocus();
    QVERIFY(QTest::qWaitFor([control] { return control->hasFocus(); }));
    const QColor colour = WindowFixture::sheet(window.get(), "lblName")->palette().color(QPalette::WindowText);
    QTest::keyClick(control, Qt::Key_Escape);
    QVERIFY(dialog->isHidden());
    // Closed as its close button closes it: hidden, kept, the name as it was.
    QCOMPARE(WindowFixture::dialog(window.get()), dialog);
    QCOMPARE(WindowFixture::sheet(window.get(), "lblName")->palette().color(QPalette::WindowText), colour);
}

void TestAccessibility::everyControlIsNamed_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("playing, the guild's edit open") << "renaming";
    QTest::newRow("creating") << "creating";
    QTest::newRow("creating, with a picture") << "picture";
    QTest::newRow("the name style dialog") << "dialog";
}

void TestAccessibility::everyControlIsNamed()
{
    QFETCH(QString, state);
    WindowFixture fx;
    if (state == QLatin1String("renaming") || state == QLatin1String("dialog"))
        writeSave();
    if (state == QLatin1String("picture")) {
        QImage image(97, 129, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(QStringLiteral("Char.bmp"), "BMP"));
    }
    auto window = fx.makeWindow();
    QVERIFY(WindowFixture::showActive(window.get()));
    WindowFixture::tick(window.get());
    QWidget *root = window.get();
    if (state == QLatin1String("renaming")) {
        QTest::keyClick(window.get(), Qt::Key_F2);
        QVERIFY(WindowFixture::sheet(window.get(), "Edit3"));
    } else if (state == QLatin1String("dialog")) {
        root = openDialog(window.get());
        QVERIFY(root);
    } else {
        QVERIFY(WindowFixture::panel(window.get()) && WindowFixture::panel(window.get())->isVisible());
    }
    QList<QAccessibleInterface *> all;
    walk(accessible(root), all);
    QVERIFY2(all.size() > 8, "the tree is walked");
    const QStringList unnamed = unnamedControls(root);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

void TestAccessibility::theOpenMenuIsOneOfTheSheetsChildren()
{
    WindowFixture fx;
    writeSave();
    auto window = fx.makeWindow();
    QVERIFY(WindowFixture::showActive(window.get()));
    const auto menuInTree = [&window] {
        QList<QAccessibleInterface *> all;
        walk(accessible(window.get()), all);
        for (QAccessibleInterface *iface : all)
            if (iface->role() == QAccessible::PopupMenu && iface->object()
                && iface->object()->objectName() == QLatin1String("SheetMenu"))
                return iface;
        return static_cast<QAccessibleInterface *>(nullptr);
    };
    QVERIFY(!menuInTree());
    QTest::keyClick(window.get(), Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(menuInTree());
    QAccessibleInterface *menu = menuInTree();
    // The window system gives the menu the keyboard (offscreen, asked for).
    static_cast<QWidget *>(menu->object())->windowHandle()->requestActivate();
    QTRY_VERIFY(menu->child(0)->state().focused);
    QCOMPARE(accessible(window.get())->indexOfChild(menu), accessible(window.get())->childCount() - 1);
    QCOMPARE(menu->childCount(), 2);
    QCOMPARE(menu->child(0)->text(QAccessible::Name), QStringLiteral("Переименовать гильдию"));
    QVERIFY(menu->child(0)->state().focused);
    // Its key as an accelerator in AT-SPI's "mnemonic;path;accelerator": Qt's
    // bare "F2" reads to Orca as a path, which it does not speak.
    QAccessibleActionInterface *press = menu->child(0)->actionInterface();
    QVERIFY(press);
    QCOMPARE(press->keyBindingsForAction(QAccessibleActionInterface::pressAction()), QStringList{";;F2"});
    QCOMPARE(menu->child(1)->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
             QStringList{";;Ctrl+D"});
    QCOMPARE(menu->child(0)->role(), QAccessible::MenuItem);
    QCOMPARE(menu->child(0)->parent()->object(), menu->object());
    QTest::keyClick(static_cast<QWidget *>(menu->object()), Qt::Key_Escape);
    QTRY_VERIFY(!menuInTree());
}

// Orca builds an edit's line from its attribute runs: an empty run at the
// offset asked about (Qt's own answer) cost the last character.
void TestAccessibility::anEditsAttributesAreOneRunOverItsText()
{
    WindowFixture fx;
    writeSave("-=BEERguild=-");
    auto window = fx.makeWindow();
    QVERIFY(WindowFixture::showActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F2);
    auto *edit = WindowFixture::sheet<QLineEdit>(window.get(), "Edit3");
    QVERIFY(edit);
    QAccessibleTextInterface *text = accessible(edit)->textInterface();
    QVERIFY(text);
    QCOMPARE(accessible(edit)->role(), QAccessible::EditableText);
    QCOMPARE(accessible(edit)->text(QAccessible::Name), QStringLiteral("Гильдия"));
    const int count = text->characterCount();
    QCOMPARE(text->text(0, count), QStringLiteral("-=BEERguild=-"));
    for (const int offset : {0, 5, count - 1, count}) {
        int start = -1, end = -1;
        text->attributes(offset, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, count);
    }
    // The rest of what Qt's own view offers still answers.
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(0, count));
    QCOMPARE(text->cursorPosition(), edit->cursorPosition());
    QVERIFY(accessible(edit)->state().editable && accessible(edit)->state().focused);
    accessible(edit)->editableTextInterface()->replaceText(0, 3, QStringLiteral("X"));
    QCOMPARE(edit->text(), QStringLiteral("XEERguild=-"));
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
