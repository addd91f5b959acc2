// SPDX-License-Identifier: GPL-3.0-or-later
// The sheet away (hidden as in the tray, or minimised where there is no tray):
// no tick timer runs, and the ticks that fell due meanwhile are run in one go
// before the sheet shows or the game is stored, so that the sheet and the save
// files end as they would have after the same seconds on screen; nothing of
// the hidden sheet changes for a screen reader until it is back.

#include "ErrorBoxWatcher.h"
#include "WindowFixture.h"

#include "game/GameSession.h"
#include "ui/sheet/MainWindow.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

using velmora::ui::MainWindow;
using namespace std::chrono_literals;

namespace {

// A young character: a level-up after ten ticks, then more with varied gains.
QByteArray youngNumbers()
{
    return WindowFixture::numbers({1, 3, 1, 2, 1, 3, 1, 11, 160, 255, 0, 0, 10});
}

QByteArray youngTexts()
{
    return WindowFixture::texts({"Hero", "Monk", "Orc", "Guild"});
}

// Raw draws that give each level a spread of gains.
std::deque<std::int32_t> draws()
{
    std::deque<std::int32_t> d;
    for (int i = 0; i < 400; ++i)
        d.push_back((i * 7 + 3) % 13);
    return d;
}

const char *const ValueNames[] = {"lblLevel", "Label6", "Label4", "Label9", "Label11", "lblName"};

// How the sheet goes away and comes back.
enum class Way {
    Tray,              // hidden, as the tray hides it; back by the tray's return
    Minimised,         // minimised with no tray; back by the window manager
    MinimisedCalled,   // minimised with no tray; called forward by a second start
};

// What shows or stores the state after the seconds away.
enum class Door { Return, Autosave, Close, TerminationSignal };

void leave(QWidget *w, Way way)
{
    if (way == Way::Tray)
        w->hide();
    else
        w->setWindowState(w->windowState() | Qt::WindowMinimized);
}

void comeBack(MainWindow *w, Way way)
{
    if (way == Way::Minimised)
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    else
        w->bringToFront();
}

// The young character's sheet, shown and active; null (the test failed) when
// it did not become active.
std::unique_ptr<MainWindow> youngCharacterOnScreen(WindowFixture &fx)
{
    WindowFixture::write(QStringLiteral("Save.vn"), youngNumbers());
    WindowFixture::write(QStringLiteral("Save.vt"), youngTexts());
    auto window = fx.makeWindow();
    if (!WindowFixture::showActive(window.get())) {
        QTest::qFail("the sheet did not become active", __FILE__, __LINE__);
        return nullptr;
    }
    return window;
}

// What the sheet shows and the files hold after a door.
struct Outcome {
    QStringList values;   // each value's text and accessible name
    int bar = -1;
    QString hint;         // the tray icon's tooltip
    QByteArray numbers;
    QByteArray texts;
    int draws = 0;
};

Outcome look(QWidget *w, const WindowFixture &fx)
{
    Outcome o;
    for (const char *name : ValueNames) {
        auto *value = WindowFixture::sheet<QLabel>(w, name);
        o.values << value->text() << value->accessibleName();
    }
    o.bar = WindowFixture::sheet<QProgressBar>(w, "ProgressBar1")->value();
    o.hint = w->findChild<QObject *>(QStringLiteral("TrayIcon1"))->property("hint").toString();
    o.numbers = WindowFixture::read(QStringLiteral("Save.vn"));
    o.texts = WindowFixture::read(QStringLiteral("Save.vt"));
    o.draws = fx.random.calls;
    return o;
}

void pass(MainWindow *window, Door door)
{
    switch (door) {
    case Door::Return:
    case Door::Autosave:
        WindowFixture::autosave(window);
        break;
    case Door::Close:
        QVERIFY(window->close());
        break;
    case Door::TerminationSignal:
        QCOMPARE(window->saveBeforeExit(), MainWindow::ExitSave::Saved);
        break;
    }
}

// The young character played for `seconds`: on screen, a tick a second, or
// away, then through the door.
Outcome play(int seconds, Door door, std::optional<Way> away)
{
    WindowFixture fx;
    fx.random = velmora::testing::ScriptedRandom(draws());
    auto window = youngCharacterOnScreen(fx);
    if (!window)
        return {};
    MainWindow *w = window.get();
    if (!away) {
        for (int i = 0; i < seconds; ++i)
            WindowFixture::tick(w);
    } else {
        leave(w, *away);
        WindowFixture::clock().advance(std::chrono::seconds(seconds));
        if (door == Door::Return)
            comeBack(w, *away);
    }
    // A return is seen before anything is stored: the sheet as it came back,
    // the files as an autosave then writes them. Through the other doors the
    // sheet is seen when it next comes back on screen.
    const Outcome seen = look(w, fx);
    pass(w, door);
    Outcome stored = look(w, fx);
    if (door == Door::Return) {
        stored.values = seen.values;
        stored.bar = seen.bar;
        stored.hint = seen.hint;
    } else if (away) {
        comeBack(w, *away);
        if (!w->isVisible())   // closed
            w->show();
        const Outcome back = look(w, fx);
        stored.values = back.values;
        stored.bar = back.bar;
        stored.hint = back.hint;
    }
    return stored;
}

} // namespace

class TestTicksAway : public QObject {
    Q_OBJECT

private slots:
    void theSecondsAwayEndAsTheSecondsShown_data();
    void theSecondsAwayEndAsTheSecondsShown();
    void noTickRunsAwayAndTheAutosaveRunsThemFirst_data();
    void noTickRunsAwayAndTheAutosaveRunsThemFirst();
    void aFailedAutosaveLeavesTheTicksRun();
    void theCatchUpStopsAtTheTickThatAsksForACharacter();
    void theTimerComesBackAimedAtTheNextTick();
    void aBacklogIsSilentAwayAndToldOnceOnReturn();
};

void TestTicksAway::theSecondsAwayEndAsTheSecondsShown_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<Door>("door");
    QTest::addColumn<Way>("way");
    const std::pair<Way, const char *> ways[] = {{Way::Tray, "tray"},
                                                 {Way::Minimised, "minimised"},
                                                 {Way::MinimisedCalled, "minimised, second start"}};
    const std::pair<Door, const char *> doors[] = {{Door::Return, "return"},
                                                   {Door::Autosave, "autosave"},
                                                   {Door::Close, "close"},
                                                   {Door::TerminationSignal, "termination signal"}};
    // Before the first level-up, the level-up's own tick, several levels, and
    // a backlog of many.
    for (int seconds : {9, 10, 75, 400})
        for (const auto &[door, doorName] : doors)
            for (const auto &[way, wayName] : ways)
                QTest::addRow("%d s, %s, %s", seconds, wayName, doorName) << seconds << door << way;
}

void TestTicksAway::theSecondsAwayEndAsTheSecondsShown()
{
    QFETCH(int, seconds);
    QFETCH(Door, door);
    QFETCH(Way, way);
    const Outcome shown = play(seconds, door, std::nullopt);
    if (QTest::currentTestFailed())
        return;
    const Outcome away = play(seconds, door, way);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(shown.draws, seconds);
    QCOMPARE(away.draws, seconds);
    QCOMPARE(away.values, shown.values);
    QCOMPARE(away.bar, shown.bar);
    QCOMPARE(away.hint, shown.hint);
    QCOMPARE(away.numbers.size(), 52);
    QCOMPARE(away.numbers, shown.numbers);
    QCOMPARE(away.texts, shown.texts);
}

void TestTicksAway::noTickRunsAwayAndTheAutosaveRunsThemFirst_data()
{
    QTest::addColumn<Way>("way");
    QTest::newRow("tray") << Way::Tray;
    QTest::newRow("minimised") << Way::Minimised;
}

void TestTicksAway::noTickRunsAwayAndTheAutosaveRunsThemFirst()
{
    QFETCH(Way, way);
    WindowFixture fx;
    auto window = youngCharacterOnScreen(fx);
    QVERIFY(window);
    MainWindow *w = window.get();
    WindowFixture::tick(w);
    QCOMPARE(fx.random.calls, 1);
    QVERIFY(WindowFixture::tickTimer(w)->isActive());

    leave(w, way);
    // Five seconds fall due; the event loop runs long enough for any timer of
    // a second to fire, and nothing draws.
    WindowFixture::clock().advance(5s);
    QTest::qWait(1300);
    QCOMPARE(fx.random.calls, 1);
    QVERIFY(!WindowFixture::tickTimer(w)->isActive());
    QCOMPARE(WindowFixture::sheet<QLabel>(w, "Label6")->text(), QStringLiteral("2/11"));

    // The autosave of the sheet away writes all six ticks; the hidden sheet
    // shows them only when it is back.
    WindowFixture::autosave(w);
    QCOMPARE(fx.random.calls, 6);
    QCOMPARE(WindowFixture::numberAt(WindowFixture::read(QStringLiteral("Save.vn")), 6), 7);
    QCOMPARE(WindowFixture::sheet<QLabel>(w, "Label6")->text(), QStringLiteral("2/11"));
    QVERIFY(!WindowFixture::tickTimer(w)->isActive());

    // Back on screen, the timer runs again.
    comeBack(w, way);
    QTRY_VERIFY(WindowFixture::tickTimer(w)->isActive());
    QCOMPARE(fx.random.calls, 6);
    QCOMPARE(WindowFixture::sheet<QLabel>(w, "Label6")->text(), QStringLiteral("7/11"));
}

void TestTicksAway::aFailedAutosaveLeavesTheTicksRun()
{
    WindowFixture fx;
    auto window = youngCharacterOnScreen(fx);
    QVERIFY(window);
    MainWindow *w = window.get();
    leave(w, Way::Tray);
    // The numbers file cannot be written: the save fails.
    fx.failWritesOf("Save.vn");
    WindowFixture::clock().advance(4s);
    ErrorBoxWatcher watcher;
    WindowFixture::autosave(w);
    watcher.drain();
    QCOMPARE(watcher.messages.size(), 1);
    QCOMPARE(fx.random.calls, 4);
    QCOMPARE(fx.session().state().Experience, 5);

    comeBack(w, Way::Tray);
    QCOMPARE(fx.random.calls, 4);
    QCOMPARE(WindowFixture::sheet<QLabel>(w, "Label6")->text(), QStringLiteral("5/11"));
}

void TestTicksAway::theCatchUpStopsAtTheTickThatAsksForACharacter()
{
    WindowFixture fx;
    auto window = fx.makeWindow();
    MainWindow *w = window.get();
    QVERIFY(fx.session().newGamePending());
    QVERIFY(WindowFixture::showActive(w));
    leave(w, Way::Tray);
    WindowFixture::clock().advance(30s);
    comeBack(w, Way::Tray);
    // Only the first tick ran: it opened the panel and stopped the ticks.
    QCOMPARE(fx.random.calls, 1);
    QCOMPARE(w->size(), QSize(479, 351));
    QCOMPARE(WindowFixture::sheet<QLabel>(w, "Label6")->text(), QStringLiteral("2/11"));
    QVERIFY(!WindowFixture::tickTimer(w)->isActive());

    // The wait in the panel, shown or away, is never played back.
    WindowFixture::clock().advance(20s);
    leave(w, Way::Tray);
    WindowFixture::autosave(w);
    comeBack(w, Way::Tray);
    QCOMPARE(fx.random.calls, 1);
    auto *edit1 = WindowFixture::panelControl<QLineEdit>(w, "Edit1");
    QVERIFY(edit1);
    edit1->setText(QStringLiteral("Zed"));
    QTest::mouseClick(WindowFixture::panelControl<QPushButton>(w, "Button1"), Qt::LeftButton);
    QCOMPARE(w->size(), QSize(341, 171));
    QVERIFY(WindowFixture::tickTimer(w)->isActive());

    // From the confirmation on the ticks fall due again, a second apart.
    WindowFixture::clock().advance(2500ms);
    leave(w, Way::Tray);
    comeBack(w, Way::Tray);
    QCOMPARE(fx.random.calls, 3);
    QCOMPARE(WindowFixture::sheet<QLabel>(w, "lblName")->text(), QStringLiteral("Zed"));
}

void TestTicksAway::theTimerComesBackAimedAtTheNextTick()
{
    WindowFixture fx;
    auto window = youngCharacterOnScreen(fx);
    QVERIFY(window);
    MainWindow *w = window.get();
    QTimer *timer = WindowFixture::tickTimer(w);
    QCOMPARE(timer->interval(), 1000);

    // Back 3.3 s after the start: three ticks run, the fourth is due in 0.7 s.
    leave(w, Way::Tray);
    WindowFixture::clock().advance(3300ms);
    comeBack(w, Way::Tray);
    QCOMPARE(fx.random.calls, 3);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 700);

    // Its firing, a little early as a coarse timer's may be, runs that tick and
    // goes back to the steady second.
    WindowFixture::clock().advance(680ms);
    WindowFixture::fire(timer);
    QCOMPARE(fx.random.calls, 4);
    QCOMPARE(timer->interval(), 1000);
    // A firing that finds no tick due runs none.
    WindowFixture::fire(timer);
    QCOMPARE(fx.random.calls, 4);
}

namespace {

// The accessibility events sent for the widgets of one window, with
// accessibility on as a screen reader turns it on.
class AccessibleEvents {
public:
    explicit AccessibleEvents(QWidget *window)
    {
        s_window = window;
        s_events.clear();
        m_previous = QAccessible::installUpdateHandler(&record);
        setActive(true);
    }
    ~AccessibleEvents()
    {
        setActive(false);
        QAccessible::installUpdateHandler(m_previous);
        s_window = nullptr;
    }
    AccessibleEvents(const AccessibleEvents &) = delete;
    AccessibleEvents &operator=(const AccessibleEvents &) = delete;

    // Whether accessibility could be turned on (the platform has it).
    static bool available() { return QGuiApplicationPrivate::platformIntegration()->accessibility(); }

    // "objectName: event type" for each event since the last take.
    QStringList take() { return std::exchange(s_events, {}); }

private:
    static void setActive(bool active)
    {
        if (QPlatformAccessibility *a = QGuiApplicationPrivate::platformIntegration()->accessibility())
            a->setActive(active);
    }

    static void record(QAccessibleEvent *event)
    {
        QObject *object = event->object();
        for (QObject *o = object; o; o = o->parent()) {
            if (o == s_window) {
                s_events << QStringLiteral("%1: %2").arg(object->objectName()).arg(int(event->type()), 0, 16);
                return;
            }
        }
    }

    static inline QWidget *s_window = nullptr;
    static inline QStringList s_events;
    QAccessible::UpdateHandler m_previous = nullptr;
};

} // namespace

// A long stay in the tray, its ticks run by the autosaves there: the hidden
// sheet sends a screen reader nothing, and back on screen it shows the end of
// the stay as the same seconds on screen would have, with one notice of the
// level reached however many levels passed.
void TestTicksAway::aBacklogIsSilentAwayAndToldOnceOnReturn()
{
    constexpr int Seconds = 400;
    const Outcome shown = play(Seconds, Door::Return, std::nullopt);
    if (QTest::currentTestFailed())
        return;

    WindowFixture fx;
    fx.random = velmora::testing::ScriptedRandom(draws());
    auto window = youngCharacterOnScreen(fx);
    QVERIFY(window);
    MainWindow *w = window.get();
    leave(w, Way::Tray);
    AccessibleEvents events(w);
    QVERIFY(AccessibleEvents::available());
    QVERIFY(QAccessible::isActive());
    for (int i = 0; i < Seconds / 10; ++i) {
        WindowFixture::clock().advance(10s);
        WindowFixture::autosave(w);
    }
    QCOMPARE(fx.random.calls, Seconds);
    QCOMPARE(events.take(), QStringList());

    comeBack(w, Way::Tray);
    const Outcome back = look(w, fx);
    QCOMPARE(back.values, shown.values);
    QCOMPARE(back.bar, shown.bar);
    QCOMPARE(back.hint, shown.hint);
    const int level = fx.session().state().Level;
    QVERIFY2(level > 4, "the stay passes several levels");
    QWidget *notice = WindowFixture::sheet(w, "LevelUpNotice");
    QVERIFY(notice);
    QCOMPARE(notice->accessibleName(), QStringLiteral("Новый уровень %1").arg(level));
    const QString shownEvent = QStringLiteral("LevelUpNotice: %1").arg(int(QAccessible::ObjectShow), 0, 16);
    QCOMPARE(events.take().count(shownEvent), 1);

    // Away again without a level-up: the return tells nothing.
    leave(w, Way::Tray);
    WindowFixture::clock().advance(3s);
    comeBack(w, Way::Tray);
    QCOMPARE(fx.session().state().Level, level);
    QCOMPARE(events.take().count(shownEvent), 0);
}

QTEST_MAIN(TestTicksAway)
#include "test_ticks_away.moc"
