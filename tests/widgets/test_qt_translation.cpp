// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/QtTranslation.h"

#include <QLineEdit>
#include <QMenu>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// The first entry of an edit's own context menu: Qt's text, not ours.
QString undoEntry()
{
    QLineEdit edit;
    // The caller owns the menu that createStandardContextMenu() returns. The text is cut at the
    // tab because Qt may append the shortcut there.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    const QAction *first = menu->actions().value(0);
    return first ? first->text().section(QLatin1Char('\t'), 0, 0) : QString();
}

} // namespace

class TestQtTranslation : public QObject {
    Q_OBJECT

private slots:
    void qtTextsFollowTheLocale_data();
    void qtTextsFollowTheLocale();
};

void TestQtTranslation::qtTextsFollowTheLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("translated");
    QTest::addColumn<QString>("undo");
    QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia) << true
                             << QStringLiteral("&Отменить действие");
    QTest::newRow("Ukrainian") << QLocale(QLocale::Ukrainian, QLocale::Ukraine) << true
                               << QStringLiteral("&Повернути");
    QTest::newRow("C") << QLocale::c() << false << QStringLiteral("&Undo");
}

void TestQtTranslation::qtTextsFollowTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(bool, translated);
    QFETCH(QString, undo);
    QCOMPARE(undoEntry(), QStringLiteral("&Undo"));
    // Destroying a QTranslator also removes it from the application, so the next row starts with
    // "&Undo" again. For the C locale the pointer is null and the text stays English.
    const std::unique_ptr<QTranslator> translator(velmora::ui::installQtTranslation(locale));
    QCOMPARE(bool(translator), translated);
    QCOMPARE(undoEntry(), undo);
}

QTEST_MAIN(TestQtTranslation)
#include "test_qt_translation.moc"
