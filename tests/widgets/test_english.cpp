// SPDX-License-Identifier: GPL-3.0-or-later
// The game in English: chosen by the desktop's language, every text of the
// sheet, the panel and the dialog translated, each in its Russian place.
#include "ControlCheck.h"
#include "WindowFixture.h"

#include "ui/common/GameTranslation.h"
#include "ui/sheet/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Level 5, experience 40 of 100000, so no tick changes the values read here.
void writeSteadyCharacter()
{
    WindowFixture::write(QStringLiteral("Save.vn"),
                         WindowFixture::numbers({5, 15, 5, 10, 9, 17, 40, 100000, 100, 0, 0, 0, 10}));
    WindowFixture::write(QStringLiteral("Save.vt"), WindowFixture::texts({"Hero", "Monk", "Orc", "Old Guild"}));
}

QWidget *find(QWidget *window, const QString &where, const char *name)
{
    if (where == QLatin1String("sheet"))
        return WindowFixture::sheet(window, name);
    if (where == QLatin1String("panel"))
        return WindowFixture::panelControl(window, name);
    if (QLatin1String(name) == QLatin1String("Form2"))
        return WindowFixture::dialog(window);
    return WindowFixture::dialogControl(window, name);
}

// The text of `property` that a person reads or a screen reader speaks.
QString textOf(QWidget *w, const QString &property)
{
    if (property == QLatin1String("toolTip"))
        return w->toolTip();
    if (property == QLatin1String("accessibleName"))
        return w->accessibleName();
    return shownText(w);
}

// The sheet's command that opens the dialog, as Ctrl+D does.
void openNameStyle(QWidget *window)
{
    for (QAction *a : window->actions()) {
        if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_D))
            a->trigger();
    }
}

// The caption the sheet floats over a value under the pointer.
QString captionOver(QWidget *window, const char *value)
{
    QWidget *w = WindowFixture::sheet(window, value);
    QEnterEvent e(QPointF(1, 1), w->mapTo(window, QPointF(1, 1)), w->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(w, &e);
    return WindowFixture::sheet<QLabel>(window, "lblSkaz")->text();
}

} // namespace

class TestEnglish : public QObject {
    Q_OBJECT

private slots:
    void theDesktopsLanguageChoosesTheTexts_data();
    void theDesktopsLanguageChoosesTheTexts();
    void everyTextIsEnglish_data();
    void everyTextIsEnglish();
    void everyEnglishTextFitsItsPlace();
    void cleanup();

private:
    // English for a test of the translated game.
    void installEnglish();
    std::unique_ptr<QTranslator> m_english;
};

void TestEnglish::installEnglish()
{
    m_english.reset(velmora::ui::installGameTranslation(QLocale(QLocale::English, QLocale::UnitedStates)));
    QVERIFY2(m_english, "no English in the program's resources");
}

void TestEnglish::cleanup()
{
    m_english.reset();
}

void TestEnglish::theDesktopsLanguageChoosesTheTexts_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("chosen");
    // As QLocale::uiLanguages() lists them for each environment.
    QTest::newRow("C.UTF-8, POSIX") << QStringList{"C"} << "ru";
    QTest::newRow("unset") << QStringList{} << "ru";
    QTest::newRow("ru_RU.UTF-8") << QStringList{"ru-RU", "ru-Cyrl-RU", "ru"} << "ru";
    QTest::newRow("en_US.UTF-8") << QStringList{"en-US", "en-Latn-US", "en"} << "en";
    QTest::newRow("en_GB, LANGUAGE=en_GB:en") << QStringList{"en-GB", "en-Latn-GB", "en", "en-Latn-US", "en-US"}
                                             << "en";
    QTest::newRow("de_DE.UTF-8: no translation") << QStringList{"de-DE", "de-Latn-DE", "de"} << "en";
    QTest::newRow("uk_UA.UTF-8: no translation") << QStringList{"uk-UA", "uk-Cyrl-UA", "uk"} << "en";
    QTest::newRow("en_US, LANGUAGE=ru") << QStringList{"ru", "ru-Cyrl-RU", "ru-RU"} << "ru";
    QTest::newRow("en_US, LC_MESSAGES=ru_RU") << QStringList{"ru-RU", "ru-Cyrl-RU", "ru"} << "ru";
    QTest::newRow("LANGUAGE=de:ru") << QStringList{"de", "de-Latn-DE", "de-DE", "ru", "ru-Cyrl-RU", "ru-RU"}
                                    << "ru";
    QTest::newRow("LANGUAGE=de:en:ru") << QStringList{"de", "en", "ru"} << "en";
}

void TestEnglish::theDesktopsLanguageChoosesTheTexts()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, chosen);
    QCOMPARE(velmora::ui::gameLanguage(languages), chosen);
}

void TestEnglish::everyTextIsEnglish_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("text");
    const struct {
        const char *where, *name, *property, *text;
    } rows[] = {
        {"sheet", "ProgressBar1", "toolTip", "How much XP till lvl up"},
        {"sheet", "ProgressBar1", "accessibleName", "Experience to the next level"},
        {"sheet", "Label7", "toolTip", "Velmora: an idle role-playing game"},
        {"sheet", "Label1", "text", "Your image from 'Char.bmp' here :D"},
        // %1: the experience the tick left, whatever it was; the level speaks
        // it too, with the bar's share.
        {"sheet", "lblLevel", "accessibleName", "Level 5, Experience %1 of 100000, 0 %"},
        {"sheet", "Label6", "accessibleName", "Experience %1 of 100000, 0 %"},
        {"sheet", "Label4", "accessibleName", "Guild Old Guild"},
        {"sheet", "Label9", "accessibleName", "Class Monk"},
        {"sheet", "Label11", "accessibleName", "Race Orc"},
        {"sheet", "lblName", "accessibleName", "Name Hero"},
        // Kept: the game's name and the title it always had.
        {"sheet", "Label7", "text", "Velmora 2026"},
        {"dialog", "Form2", "accessibleName", "Name colour and size"},
        {"dialog", "UpDown1", "accessibleName", "Red"},
        {"dialog", "UpDown2", "accessibleName", "Green"},
        {"dialog", "UpDown3", "accessibleName", "Blue"},
        {"dialog", "UpDown4", "accessibleName", "Size"},
        {"dialog", "lblSize", "text", "Size"},
        {"dialog", "Button1", "text", "ok"},
        {"panel", "Label12", "text", "Name:"},
        {"panel", "Label13", "text", "Class:"},
        {"panel", "Label14", "text", "Race:"},
        {"panel", "Label15", "text", "Guild:"},
        {"panel", "Button1", "text", "DONE!"},
        // Kept: the answers are stored in Save.vt as they stand.
        {"panel", "Edit1", "text", "Кирбальмандынтурбинкасы Баршидович"},
        {"panel", "Edit2", "text", "-=BEERguild=-"},
        {"panel", "ComboBox1", "text", "Bastard Lunatic"},
        {"panel", "ComboBox2", "text", "Crested Dwarf"},
    };
    for (const auto &row : rows) {
        QTest::addRow("%s %s %s", row.where, row.name, row.property)
            << QString::fromLatin1(row.where) << QByteArray(row.name) << QString::fromLatin1(row.property)
            << QString::fromUtf8(row.text);
    }
}

void TestEnglish::everyTextIsEnglish()
{
    QFETCH(QString, where);
    QFETCH(QByteArray, name);
    QFETCH(QString, property);
    QFETCH(QString, text);
    installEnglish();
    WindowFixture fx;
    if (where != QLatin1String("panel"))
        writeSteadyCharacter();
    auto w = fx.makeWindow();
    QVERIFY(WindowFixture::showActive(w.get()));
    WindowFixture::tick(w.get());
    if (where == QLatin1String("dialog"))
        openNameStyle(w.get());
    QWidget *widget = find(w.get(), where, name.constData());
    QVERIFY2(widget, name.constData());
    if (text.contains(QLatin1String("%1"))) {
        const QString value = qobject_cast<QLabel *>(find(w.get(), QStringLiteral("sheet"), "Label6"))->text();
        QVERIFY(value.endsWith(QLatin1String("/100000")));
        text = text.arg(value.section(QLatin1Char('/'), 0, 0));
    }
    QCOMPARE(textOf(widget, property), text);
}

// The places are the Russian layout's: each caption ends before its field,
// the button's word fits the button, the dialog's caption ends before its
// button, and the sheet's captions and menu say their English words.
void TestEnglish::everyEnglishTextFitsItsPlace()
{
    installEnglish();
    WindowFixture fx;
    writeSteadyCharacter();
    auto sheet = fx.makeWindow();
    QVERIFY(WindowFixture::showActive(sheet.get()));
    WindowFixture::tick(sheet.get());
    QCOMPARE(sheet->windowTitle(), QStringLiteral("......:::::Velmora:::::......"));
    const struct {
        const char *value, *caption;
    } captions[] = {{"lblLevel", "Level"}, {"Label6", "Experience"}, {"Label4", "Guild"},
                    {"Label9", "Class"},   {"Label11", "Race"},      {"lblName", "Name"}};
    for (const auto &c : captions) {
        QCOMPARE(captionOver(sheet.get(), c.value), QString::fromLatin1(c.caption));
        const QWidget *shown = WindowFixture::sheet(sheet.get(), "lblSkaz");
        QVERIFY2(sheet->rect().contains(shown->geometry()), c.caption);
    }
    QStringList menu;
    for (const QAction *a : sheet->actions())
        menu << a->text();
    QCOMPARE(menu, (QStringList{"Rename guild", "Name colour and size…"}));
    openNameStyle(sheet.get());
    const QWidget *sizeCaption = WindowFixture::dialogControl(sheet.get(), "lblSize");
    const QWidget *ok = WindowFixture::dialogControl(sheet.get(), "Button1");
    QVERIFY(sizeCaption && ok);
    QVERIFY(sizeCaption->geometry().right() < ok->geometry().left());

    WindowFixture newGame;
    auto w = newGame.makeWindow();
    QVERIFY(WindowFixture::showActive(w.get()));
    WindowFixture::tick(w.get());
    const struct {
        const char *caption, *field;
    } fields[] = {{"Label12", "Edit1"}, {"Label13", "ComboBox1"}, {"Label14", "ComboBox2"}, {"Label15", "Edit2"}};
    for (const auto &f : fields) {
        const QWidget *caption = WindowFixture::panelControl(w.get(), f.caption);
        const QWidget *field = WindowFixture::panelControl(w.get(), f.field);
        QVERIFY(caption && field);
        QVERIFY2(caption->geometry().right() < field->geometry().left(), f.caption);
    }
    const auto *button = WindowFixture::panelControl<QPushButton>(w.get(), "Button1");
    QVERIFY(button->fontMetrics().horizontalAdvance(button->text()) < button->width());
}

QTEST_MAIN(TestEnglish)
#include "test_english.moc"
