// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon against a fake notification area, on the offscreen platform:
// its tooltip and picture, and which presses it reports.

#include "FakeTray.h"
#include "TrayScene.h"
#include "tray/TrayIcon.h"
#include "tray/TrayTip.h"
#include "tray/TrayTrip.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <QTextDocument>

using namespace velmora::tray;

namespace {

// What a label in automatic text format (the kind Qt's tooltips use) shows for
// a text, as plain characters.
QString shownByAutoTextLabel(const QString &text)
{
    QLabel label;
    label.setTextFormat(Qt::AutoText);
    label.setText(text);
    if (!Qt::mightBeRichText(label.text()))
        return label.text();
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

} // namespace

class TestTrayIcon : public QObject {
    Q_OBJECT

private slots:
    void constructionTakesDisplayNameAndShowsNothing();
    void hintRefresh_data();
    void hintRefresh();
    void iconChangeRefreshesShownIcon();
    void tooltipIsCut_data();
    void tooltipIsCut();
    void richLookingHintStaysLiteral_data();
    void richLookingHintStaysLiteral();
    void presses_data();
    void presses();
};

void TestTrayIcon::constructionTakesDisplayNameAndShowsNothing()
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmora display"));
    TrayLog log;
    QWidget window;
    auto *icon = new TrayIcon(&window, new FakeTray(&log));
    auto *trip = new TrayTrip(&window, icon);
    QCOMPARE(icon->hint(), QStringLiteral("Velmora display"));
    QCOMPARE(icon->isShown(), false);
    QVERIFY(icon->icon().isNull());
    QCOMPARE(trip->state(), State::Shown);
    QVERIFY(log.calls.isEmpty());
    QGuiApplication::setApplicationDisplayName(QString());
}

void TestTrayIcon::hintRefresh_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QStringList>("calls");

    const QString tick = QStringLiteral("Velmora - Кирбальмандынтурбинкасы [-=BEERguild=-]");
    QTest::newRow("changed while shown") << true << tick << QStringList{QStringLiteral("modify")};
    QTest::newRow("unchanged while shown") << true << QStringLiteral("Velmora") << QStringList{};
    QTest::newRow("changed while hidden") << false << tick << QStringList{};
}

void TestTrayIcon::hintRefresh()
{
    QFETCH(bool, shown);
    QFETCH(QString, hint);
    QFETCH(QStringList, calls);

    Scene scene;
    QVERIFY(scene.exposed());
    if (shown)
        QVERIFY(scene.toTray());
    scene.log.calls.clear();

    scene.icon->setHint(hint);
    QCOMPARE(scene.log.calls, calls);
    QCOMPARE(scene.icon->hint(), hint);
    // Shown now or later, the icon carries the latest hint.
    if (!shown)
        scene.minimise();
    QCOMPARE(scene.log.tip, hint);
}

void TestTrayIcon::iconChangeRefreshesShownIcon()
{
    Scene scene;
    QVERIFY(scene.exposed());
    QPixmap red(32, 32);
    red.fill(Qt::red);
    const QIcon redIcon(red);

    scene.log.calls.clear();
    scene.icon->setIcon(redIcon); // hidden: nothing to refresh
    QVERIFY(scene.log.calls.isEmpty());
    scene.minimise();
    QCOMPARE(scene.log.iconKey, redIcon.cacheKey());

    QPixmap blue(32, 32);
    blue.fill(Qt::blue);
    const QIcon blueIcon(blue);
    scene.log.calls.clear();
    scene.icon->setIcon(blueIcon);
    QCOMPARE(scene.log.calls, QStringList{QStringLiteral("modify")});
    QCOMPARE(scene.log.iconKey, blueIcon.cacheKey());
    QCOMPARE(scene.icon->icon().cacheKey(), blueIcon.cacheKey());
}

void TestTrayIcon::tooltipIsCut_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<bool>("changedWhileShown");

    const QString sixtyThree = QString(63, QLatin1Char('a'));
    QTest::newRow("62 stays") << QString(62, QLatin1Char('a')) << QString(62, QLatin1Char('a')) << false;
    QTest::newRow("63 stays") << sixtyThree << sixtyThree << false;
    QTest::newRow("64 loses one") << sixtyThree + QLatin1Char('b') << sixtyThree << false;
    QTest::newRow("64 loses one, on refresh") << sixtyThree + QLatin1Char('b') << sixtyThree << true;

    // The tick's hint with the longest name and guild the game stores.
    const QString name = QString(255, QChar(0x0416));  // Ж
    const QString guild = QString(255, QLatin1Char('g'));
    const QString tickHint = QStringLiteral("Velmora - ") + name + QStringLiteral(" [") + guild + QStringLiteral("]");
    QTest::newRow("tick hint, longest name") << tickHint << tickHint.left(63) << true;

    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    QTest::newRow("no half character at the cut")
        << QString(62, QLatin1Char('a')) + smile << QString(62, QLatin1Char('a')) << false;
}

void TestTrayIcon::tooltipIsCut()
{
    QFETCH(QString, hint);
    QFETCH(QString, tip);
    QFETCH(bool, changedWhileShown);

    Scene scene;
    QVERIFY(scene.exposed());
    if (changedWhileShown) {
        scene.minimise();
        scene.icon->setHint(hint);
    } else {
        scene.icon->setHint(hint);
        scene.minimise();
    }
    QCOMPARE(scene.log.tip, tip);
    QCOMPARE(scene.icon->hint(), hint); // the property keeps it whole
}

void TestTrayIcon::richLookingHintStaysLiteral_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("bold tag") << QStringLiteral("<b>x</b>");
    QTest::newRow("tag at the start") << QStringLiteral("<i>Bob</i> the <u>Bold</u>");
    QTest::newRow("entity") << QStringLiteral("&lt;3");
    QTest::newRow("ampersand") << QStringLiteral("Tom & Jerry");
    QTest::newRow("doctype") << QStringLiteral("<!DOCTYPE html><p>hi");
    QTest::newRow("two spaces and a quote") << QStringLiteral("<b>a  \"b\"</b>");
    QTest::newRow("plain name") << QStringLiteral("Кирбальмандынтурбинкасы Баршидович");
}

void TestTrayIcon::richLookingHintStaysLiteral()
{
    QFETCH(QString, name);
    const QString hint = QStringLiteral("Velmora - ") + name + QStringLiteral(" [-=BEERguild=-]");

    Scene scene;
    QVERIFY(scene.exposed());
    scene.icon->setHint(hint);
    scene.minimise();
    // The notification area is given the text itself...
    QCOMPARE(scene.log.tip, trayTipOf(hint));
    // ...and where Qt draws the tooltip (XEmbed), its label shows it literally.
    QCOMPARE(shownByAutoTextLabel(plainForAutoTextLabel(scene.log.tip)), scene.log.tip);
    if (!Qt::mightBeRichText(scene.log.tip))
        QCOMPARE(plainForAutoTextLabel(scene.log.tip), scene.log.tip);
}

void TestTrayIcon::presses_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<bool>("restores");

    QTest::newRow("left button") << QSystemTrayIcon::Trigger << true;
    QTest::newRow("right button") << QSystemTrayIcon::Context << false;
    QTest::newRow("middle button") << QSystemTrayIcon::MiddleClick << false;
    QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << false;
    QTest::newRow("unknown") << QSystemTrayIcon::Unknown << false;
}

void TestTrayIcon::presses()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(bool, restores);

    Scene scene;
    QVERIFY(scene.exposed());
    QVERIFY(scene.toTray());
    scene.log.calls.clear();

    scene.fake->press(reason);
    QCOMPARE(scene.log.iconShown, !restores);
    QCOMPARE(scene.icon->isShown(), !restores);
    QCOMPARE(scene.onScreenNormal(), restores);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    if (!restores)
        QVERIFY(scene.log.calls.isEmpty());
}

QTEST_MAIN(TestTrayIcon)
#include "test_tray_icon.moc"
