// SPDX-License-Identifier: GPL-3.0-or-later
// The owner window's trip to the tray and back against a fake notification
// area, on the offscreen platform: the transitions from each state, the order
// of a return and the windows that come back with the owner.

#include "EventCounter.h"
#include "FakeTray.h"
#include "TrayScene.h"
#include "tray/TrayIcon.h"
#include "tray/TrayTrip.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QWindow>

using namespace velmora::tray;

class TestTrayTrip : public QObject {
    Q_OBJECT

private slots:
    void minimise_data();
    void minimise();
    void transitions_data();
    void transitions();
    void leftClickRestoresAndTheCycleRepeats();
    void lateMinimisedReportAfterRestoreDoesNotDockAgain();
    void dialogsComeBackFromTheTrayShownAndNotMinimised();
    void aReturnTakesItsStepsInOrder_data();
    void aReturnTakesItsStepsInOrder();
    void aWaitingModalTakesTheActivationBack_data();
    void aWaitingModalTakesTheActivationBack();
    void destruction_data();
    void destruction();
    void ownerDestroyedWhileInTray();
    void defaultBackendWithoutTrayKeepsOrdinaryMinimise();
};

void TestTrayTrip::minimise_data()
{
    QTest::addColumn<bool>("goesToTray");
    QTest::addColumn<bool>("hasTray");
    QTest::addColumn<bool>("docks");

    QTest::newRow("tray there") << true << true << true;
    QTest::newRow("an icon without a trip") << false << true << false;
    QTest::newRow("no tray: ordinary minimise") << true << false << false;
}

void TestTrayTrip::minimise()
{
    QFETCH(bool, goesToTray);
    QFETCH(bool, hasTray);
    QFETCH(bool, docks);

    Scene scene(goesToTray, hasTray);
    QVERIFY(scene.exposed());
    scene.minimise();
    // Docked once the tray has taken the icon in.
    QCoreApplication::processEvents();

    QCOMPARE(scene.log.iconShown, docks);
    QCOMPARE(scene.icon->isShown(), docks);
    QVERIFY(scene.window.windowState().testFlag(Qt::WindowMinimized));
    // Docked: hidden, so no taskbar entry. Otherwise the window stays a
    // minimised window with its entry, which the user can restore.
    QCOMPARE(scene.window.isHidden(), docks);
    if (docks)
        QCOMPARE(scene.log.tip, QStringLiteral("Velmora"));

    if (!docks) {
        scene.window.setWindowState(scene.window.windowState() & ~Qt::WindowMinimized);
        QVERIFY(scene.onScreenNormal());
        QVERIFY(!scene.log.calls.contains(QStringLiteral("hide")));
    }
}

namespace {

// What happens to the owner in the transition table.
enum class Event { Minimise, Unminimise, Embedded, Click, SecondStart, Exposed, SettleTime };

} // namespace

Q_DECLARE_METATYPE(Event)

void TestTrayTrip::transitions_data()
{
    QTest::addColumn<State>("from");
    QTest::addColumn<Event>("event");
    QTest::addColumn<State>("to");
    QTest::addColumn<bool>("ownerShown");   // not hidden (minimised or not)
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<bool>("iconShown");

    // clang-format off
    QTest::newRow("shown, minimise: the icon is asked for")
        << State::Shown << Event::Minimise << State::GoingToTray << true << true << true;
    QTest::newRow("shown, second start") << State::Shown << Event::SecondStart << State::Shown << true << false << false;
    QTest::newRow("going, tray takes the icon: hidden")
        << State::GoingToTray << Event::Embedded << State::InTray << false << true << true;
    QTest::newRow("going, un-minimised before the tray took it")
        << State::GoingToTray << Event::Unminimise << State::Shown << true << false << false;
    QTest::newRow("going, second start") << State::GoingToTray << Event::SecondStart << State::Shown << true << false << false;
    QTest::newRow("going, minimised again") << State::GoingToTray << Event::Minimise << State::GoingToTray << true << true << true;
    QTest::newRow("in place, un-minimised") << State::MinimisedInPlace << Event::Unminimise << State::Shown << true << false << false;
    QTest::newRow("in place, second start") << State::MinimisedInPlace << Event::SecondStart << State::Shown << true << false << false;
    QTest::newRow("in place, minimised again")
        << State::MinimisedInPlace << Event::Minimise << State::MinimisedInPlace << true << true << false;
    QTest::newRow("in tray, click: shown, waiting for the map")
        << State::InTray << Event::Click << State::Returning << true << false << false;
    QTest::newRow("in tray, second start") << State::InTray << Event::SecondStart << State::Returning << true << false << false;
    QTest::newRow("in tray, late minimised report") << State::InTray << Event::Minimise << State::InTray << false << true << true;
    QTest::newRow("in tray, embedded again") << State::InTray << Event::Embedded << State::InTray << false << true << true;
    QTest::newRow("returning, mapped: back") << State::Returning << Event::Exposed << State::Shown << true << false << false;
    QTest::newRow("returning, stale minimised report: no new trip")
        << State::Returning << Event::Minimise << State::Returning << true << true << false;
    QTest::newRow("returning, second start") << State::Returning << Event::SecondStart << State::Returning << true << false << false;
    QTest::newRow("settling, time passes") << State::Settling << Event::SettleTime << State::Shown << true << false << false;
    QTest::newRow("settling, minimise: a new trip")
        << State::Settling << Event::Minimise << State::GoingToTray << true << true << true;
    // clang-format on
}

void TestTrayTrip::transitions()
{
    QFETCH(State, from);
    QFETCH(Event, event);
    QFETCH(State, to);
    QFETCH(bool, ownerShown);
    QFETCH(bool, minimised);
    QFETCH(bool, iconShown);

    Scene scene(true, from != State::MinimisedInPlace);
    // Taken in only when the row says so.
    scene.log.takesIcon = from != State::GoingToTray;
    QVERIFY(scene.exposed());
    QPointer<QDialog> box;
    switch (from) {
    case State::Shown:
        break;
    case State::MinimisedInPlace:
    case State::GoingToTray:
        scene.minimise();
        break;
    case State::InTray:
        QVERIFY(scene.toTray());
        break;
    case State::Returning:
        QVERIFY(scene.toTray());
        // Shown again; the window system reports the map later.
        scene.fake->press(QSystemTrayIcon::Trigger);
        break;
    case State::Settling:
        box = new QDialog(&scene.window);
        box->open();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QVERIFY(scene.toTray());
        scene.fake->press(QSystemTrayIcon::Trigger);
        QTRY_COMPARE(scene.trip->state(), State::Settling);
        break;
    case State::Ended:
        QFAIL("not a row");
    }
    QCOMPARE(scene.trip->state(), from);

    switch (event) {
    case Event::Minimise:
        scene.minimise();
        break;
    case Event::Unminimise:
        scene.unminimise();
        break;
    case Event::Embedded:
        scene.fake->embed();
        break;
    case Event::Click:
        scene.fake->press(QSystemTrayIcon::Trigger);
        break;
    case Event::SecondStart:
        scene.trip->bringOwnerBack();
        break;
    case Event::Exposed:
        QVERIFY(scene.exposed());
        break;
    case Event::SettleTime:
        QTRY_COMPARE_WITH_TIMEOUT(scene.trip->state(), to, 2 * TrayTrip::SettleTime);
        break;
    }

    QCOMPARE(scene.trip->state(), to);
    QCOMPARE(!scene.window.isHidden(), ownerShown);
    QCOMPARE(scene.window.windowState().testFlag(Qt::WindowMinimized), minimised);
    QCOMPARE(scene.log.iconShown, iconShown);
    QCOMPARE(scene.icon->isShown(), iconShown);
    if (from == State::Returning && event == Event::Minimise) {
        // The return goes on to the end, on screen and not minimised.
        QTRY_COMPARE(scene.trip->state(), State::Shown);
        QTRY_VERIFY(scene.onScreenNormal());
        QVERIFY(!scene.log.iconShown);
    }
}

void TestTrayTrip::leftClickRestoresAndTheCycleRepeats()
{
    Scene scene;
    QVERIFY(scene.exposed());
    for (int round = 0; round < 2; ++round) {
        scene.log.calls.clear();
        QVERIFY(scene.toTray());
        QVERIFY(scene.log.iconShown);

        scene.fake->press(QSystemTrayIcon::Trigger);
        QCOMPARE(scene.log.calls, (QStringList{QStringLiteral("show"), QStringLiteral("hide")}));
        QVERIFY(!scene.log.iconShown);
        QCOMPARE(scene.icon->isShown(), false);
        QVERIFY(scene.onScreenNormal());
        QVERIFY(scene.exposed());
        QTRY_COMPARE(scene.trip->state(), State::Shown);
    }
}

void TestTrayTrip::lateMinimisedReportAfterRestoreDoesNotDockAgain()
{
    // On X11 the window manager may report the restored window as minimised
    // once more before it is back on screen (it was hidden while iconic).
    Scene scene;
    QVERIFY(scene.exposed());
    QVERIFY(scene.toTray());
    // The platform's report is queued before anything the restore causes.
    scene.window.windowHandle()->setWindowStates(Qt::WindowMinimized);
    scene.fake->press(QSystemTrayIcon::Trigger);
    scene.log.calls.clear();

    QVERIFY(scene.exposed());
    QTRY_VERIFY(scene.onScreenNormal());
    QVERIFY(!scene.log.iconShown);
    QVERIFY(scene.log.calls.isEmpty());

    // Once it is on screen, a minimise is the user's again.
    QTRY_COMPARE(scene.trip->state(), State::Shown);
    QVERIFY(scene.toTray());
    QVERIFY(scene.log.iconShown);
}

void TestTrayTrip::dialogsComeBackFromTheTrayShownAndNotMinimised()
{
    Scene scene;
    QVERIFY(scene.exposed());
    auto *open = new QDialog(&scene.window);
    open->show();
    auto *closed = new QDialog(&scene.window);
    closed->show();
    closed->hide();
    QVERIFY(QTest::qWaitForWindowExposed(open));

    // A window manager iconifies a dialog along with its owner.
    open->setWindowState(open->windowState() | Qt::WindowMinimized);
    QVERIFY(scene.toTray());
    QVERIFY(open->isHidden());

    scene.fake->press(QSystemTrayIcon::Trigger);
    QVERIFY(open->isVisible());
    QVERIFY(!open->windowState().testFlag(Qt::WindowMinimized));
    QVERIFY(closed->isHidden());
}

namespace {

// The steps of a return as they happen: the trip's two signals and the shows
// (and hides, "-box") of the owner and its dialogs, by object name.
class ReturnLog : public QObject {
public:
    explicit ReturnLog(TrayTrip *trip)
    {
        connect(trip, &TrayTrip::ownerReturning, this, [this] { steps << QStringLiteral("returning"); });
        connect(trip, &TrayTrip::ownerShown, this, [this] { steps << QStringLiteral("shown"); });
    }
    void watch(QWidget *window) { window->installEventFilter(this); }

    QStringList steps;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The platform's own Show of an un-minimised window aside.
        if (event->type() == QEvent::Show && !event->spontaneous())
            steps << watched->objectName();
        else if (event->type() == QEvent::Hide && !event->spontaneous())
            steps << QLatin1Char('-') + watched->objectName();
        return false;
    }
};

} // namespace

void TestTrayTrip::aReturnTakesItsStepsInOrder_data()
{
    QTest::addColumn<bool>("hasTray");
    QTest::addColumn<bool>("boxOpensAway");
    QTest::addColumn<QString>("returnBy");
    QTest::addColumn<QStringList>("steps");

    const QStringList fromTray{"returning", "owner", "shown", "dialog", "box"};
    // Off screen before the owner is shown: a window manager that has not yet
    // let it go would lose its map anew.
    const QStringList mappedAnew{"returning", "-box", "owner", "shown", "dialog", "box"};
    // The owner stays shown while minimised: nothing is shown again.
    const QStringList inPlace{"returning", "shown"};
    QTest::newRow("tray: box opened before the dialog, shown after it") << true << false << "click" << fromTray;
    QTest::newRow("tray: box opened in the tray, mapped anew") << true << true << "click" << mappedAnew;
    QTest::newRow("tray: brought back by a call") << true << false << "call" << fromTray;
    QTest::newRow("no tray: the window manager's un-minimise") << false << true << "window manager" << inPlace;
    QTest::newRow("no tray: brought back by a call") << false << false << "call" << inPlace;
}

void TestTrayTrip::aReturnTakesItsStepsInOrder()
{
    QFETCH(bool, hasTray);
    QFETCH(bool, boxOpensAway);
    QFETCH(QString, returnBy);
    QFETCH(QStringList, steps);

    Scene scene(true, hasTray);
    QVERIFY(scene.exposed());
    scene.window.setObjectName(QStringLiteral("owner"));
    auto *box = new QDialog(&scene.window);
    box->setObjectName(QStringLiteral("box"));
    auto *dialog = new QDialog(&scene.window);
    dialog->setObjectName(QStringLiteral("dialog"));
    if (!boxOpensAway)
        box->open();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));

    scene.minimise();
    QTRY_COMPARE(scene.window.isHidden(), hasTray);
    if (boxOpensAway)
        box->open();
    QVERIFY(box->isModal());

    ReturnLog log(scene.trip);
    for (QWidget *w : {static_cast<QWidget *>(&scene.window), static_cast<QWidget *>(dialog),
                       static_cast<QWidget *>(box)})
        log.watch(w);
    // At each step, what a person would see of the owner.
    QList<bool> ownerShownAt;
    connect(scene.trip, &TrayTrip::ownerReturning, &log, [&] { ownerShownAt << scene.onScreenNormal(); });
    connect(scene.trip, &TrayTrip::ownerShown, &log, [&] { ownerShownAt << scene.onScreenNormal(); });

    if (returnBy == QLatin1String("click"))
        scene.fake->press(QSystemTrayIcon::Trigger);
    else if (returnBy == QLatin1String("call"))
        scene.trip->bringOwnerBack();
    else
        scene.unminimise();

    // A box opened in the tray is mapped anew once the owner is on screen.
    QTRY_COMPARE(log.steps, steps);
    QCOMPARE(ownerShownAt, (QList<bool>{!hasTray && returnBy != QLatin1String("call"), true}));
    QVERIFY(scene.onScreenNormal());
    for (QWidget *w : {static_cast<QWidget *>(dialog), static_cast<QWidget *>(box)}) {
        QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
        QVERIFY2(!w->windowState().testFlag(Qt::WindowMinimized), qPrintable(w->objectName()));
    }
    QVERIFY(!scene.icon->isShown());
}

void TestTrayTrip::aWaitingModalTakesTheActivationBack_data()
{
    QTest::addColumn<QString>("activated");
    QTest::addColumn<bool>("settled");
    QTest::addColumn<bool>("modalTakesIt");

    // The owner is blocked while the box waits, then and later; a dialog that
    // came back with the box only while the windows are still being mapped.
    QTest::newRow("owner, during the return") << "owner" << false << true;
    QTest::newRow("owner, long after") << "owner" << true << true;
    QTest::newRow("dialog, during the return") << "dialog" << false << true;
    QTest::newRow("dialog, long after") << "dialog" << true << false;
}

void TestTrayTrip::aWaitingModalTakesTheActivationBack()
{
    QFETCH(QString, activated);
    QFETCH(bool, settled);
    QFETCH(bool, modalTakesIt);

    Scene scene;
    QVERIFY(scene.exposed());
    auto *dialog = new QDialog(&scene.window);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto *box = new QDialog(&scene.window);
    box->open();
    QVERIFY(QTest::qWaitForWindowExposed(box));

    QVERIFY(scene.toTray());
    scene.fake->press(QSystemTrayIcon::Trigger);
    QTRY_COMPARE(QApplication::activeWindow(), box);
    if (settled)
        QTRY_COMPARE_WITH_TIMEOUT(scene.trip->state(), State::Shown, 2 * TrayTrip::SettleTime);

    // The window manager hands the focus to a window mapped after the box asked for it.
    QWidget *other = activated == QLatin1String("owner") ? &scene.window : static_cast<QWidget *>(dialog);
    EventCounter activations(QEvent::WindowActivate);
    activations.watch(other);
    other->activateWindow();
    QTRY_COMPARE(activations.count, 1);
    if (modalTakesIt) {
        QTRY_COMPARE(QApplication::activeWindow(), box);
    } else {
        QTest::qWait(100);
        QCOMPARE(QApplication::activeWindow(), other);
    }
}

void TestTrayTrip::destruction_data()
{
    QTest::addColumn<bool>("inTray");
    QTest::addColumn<bool>("windowClosed");
    QTest::addColumn<bool>("windowShownAfter");

    QTest::newRow("in the tray: icon goes, window comes back") << true << false << true;
    QTest::newRow("window closed at program end: icon asked away, no flash") << false << true << false;
    QTest::newRow("window on screen: stays") << false << false << true;
}

void TestTrayTrip::destruction()
{
    QFETCH(bool, inTray);
    QFETCH(bool, windowClosed);
    QFETCH(bool, windowShownAfter);

    Scene scene;
    QVERIFY(scene.exposed());
    if (inTray)
        QVERIFY(scene.toTray());
    if (windowClosed)
        scene.window.close();
    scene.log.calls.clear();

    delete scene.trip;
    QCOMPARE(scene.log.calls, QStringList{QStringLiteral("hide")});
    QVERIFY(!scene.log.iconShown);
    QCOMPARE(scene.window.isVisible(), windowShownAfter);
    if (windowShownAfter)
        QVERIFY(scene.onScreenNormal());
}

void TestTrayTrip::ownerDestroyedWhileInTray()
{
    TrayLog log;
    EventCounter shows(QEvent::Show);
    auto *window = new QWidget;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *trip = new TrayTrip(window, new TrayIcon(window, new FakeTray(&log)));
    window->setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(window->isHidden());
    QCOMPARE(trip->state(), State::InTray);
    shows.watch(window);

    delete window; // takes the component with it
    QCOMPARE(log.calls.last(), QStringLiteral("hide"));
    QVERIFY(!log.iconShown);
    QCOMPARE(shows.count, 0);
}

void TestTrayTrip::defaultBackendWithoutTrayKeepsOrdinaryMinimise()
{
    // The offscreen platform has no notification area, like a desktop without a
    // tray: Qt's own backend must say so and the minimise stay ordinary.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *icon = new TrayIcon(&window);
    auto *trip = new TrayTrip(&window, icon);
    window.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    QVERIFY(window.isVisible());
    QCOMPARE(icon->isShown(), false);
    QCOMPARE(trip->state(), State::MinimisedInPlace);
    QVERIFY(!icon->show());
    QCOMPARE(icon->isShown(), false);
    QVERIFY(window.isVisible());
}

QTEST_MAIN(TestTrayTrip)
#include "test_tray_trip.moc"
