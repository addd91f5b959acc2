// SPDX-License-Identifier: GPL-3.0-or-later
// Counts which widgets of the real main window repaint at each tick: a label
// should repaint only in a tick that changed its text (or its place), and the
// whole sheet no more than that. Fires the window's own progression timer with the
// program's random engine on a fixed seed, in a scratch working directory that
// holds a saved game (so no creation mode).
//
//   velmora_repaints [TICKS]      (runs on any Qt platform; offscreen by default)
//
// Exit status 1 when some label repainted in a tick that did not change it.

#include "BenchState.h"
#include "game/GameSession.h"
#include "game/SaveStore.h"
#include "game/SeededRandom.h"
#include "ui/common/MonotonicClock.h"
#include "ui/common/PlainLabel.h"
#include "ui/sheet/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaObject>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// A clock that moves one second per tick, at the bench's word: the ticks fall
// due when the bench fires them, however long each takes to paint.
class SteppedClock : public velmora::ui::MonotonicClock {
public:
    std::chrono::milliseconds now() const override { return m_now; }
    void step() { m_now += std::chrono::seconds(1); }

private:
    std::chrono::milliseconds m_now{0};
};

// Paint events per widget since the last reset.
class PaintCounter : public QObject {
public:
    std::map<QObject *, int> paints;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
};

// Lets the pending repaints happen: Qt delivers them from the event loop a few
// milliseconds after the change.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Seen {
    QString text;
    QRect geometry;
    bool visible = false;
    int value = 0;
};

Seen look(QWidget *w)
{
    Seen s;
    s.geometry = w->geometry();
    s.visible = w->isVisible();
    if (auto *l = qobject_cast<QLabel *>(w))
        s.text = l->text();
    if (auto *b = qobject_cast<QProgressBar *>(w))
        s.value = b->value();
    return s;
}

bool changed(const Seen &a, const Seen &b)
{
    return a.text != b.text || a.geometry != b.geometry || a.visible != b.visible || a.value != b.value;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const int ticks = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 300;

    QTemporaryDir scratch;
    if (!scratch.isValid() || !QDir::setCurrent(scratch.path())) {
        std::fprintf(stderr, "velmora_repaints: no scratch directory\n");
        return 2;
    }
    auto store = std::make_unique<velmora::game::SaveStore>(scratch.path());
    {
        // A young character, so that the run levels up several times.
        velmora::game::CharacterState s = velmora::bench::sampleCharacter();
        s.Level = 1;
        s.Experience = 1;
        s.ExperienceNeeded = 11;
        store->writeNumbersFile(s);
        store->writeTextsFile(s);
    }

    velmora::game::SeededRandom random(velmora::bench::Seed);
    SteppedClock clock;
    velmora::game::GameSession session(std::move(store), random);
    velmora::ui::MainWindow window(session, clock);
    auto *tickTimer = window.findChild<QTimer *>(QStringLiteral("killingTimer"), Qt::FindDirectChildrenOnly);
    auto *autosaveTimer = window.findChild<QTimer *>(QStringLiteral("Timer1"), Qt::FindDirectChildrenOnly);
    if (!tickTimer || !autosaveTimer) {
        std::fprintf(stderr, "velmora_repaints: the window has no tick or autosave timer\n");
        return 2;
    }
    // The ticks are driven from here, one at a time, and nothing saves. Shown
    // first: the shown sheet starts its tick timer.
    window.show();
    tickTimer->stop();
    autosaveTimer->stop();
    settle(300);

    QList<QWidget *> widgets = window.findChildren<QWidget *>();
    widgets.prepend(&window);
    PaintCounter counter;
    for (QWidget *w : widgets)
        w->installEventFilter(&counter);

    struct Totals {
        int changedTicks = 0;
        int paints = 0;
        int needless = 0; // paints in ticks that did not change the widget
    };
    std::map<QWidget *, Totals> totals;
    int levelUps = 0;

    for (int i = 0; i < ticks; ++i) {
        std::map<QWidget *, Seen> before;
        for (QWidget *w : widgets)
            before[w] = look(w);
        const int level = session.state().Level;
        counter.paints.clear();
        // A stopped timer's timeout runs the tick handler as a firing does,
        // one second after the last.
        clock.step();
        if (!QMetaObject::invokeMethod(tickTimer, "timeout")) {
            std::fprintf(stderr, "velmora_repaints: the tick timer cannot be fired\n");
            return 2;
        }
        settle(25);
        levelUps += session.state().Level != level;
        for (QWidget *w : widgets) {
            Totals &t = totals[w];
            const bool didChange = changed(before[w], look(w));
            const auto found = counter.paints.find(w);
            const int paints = found != counter.paints.end() ? found->second : 0;
            t.changedTicks += didChange;
            t.paints += paints;
            if (!didChange)
                t.needless += paints;
        }
    }

    std::printf("%d ticks, %d level-ups, platform %s\n", ticks, levelUps, qPrintable(QGuiApplication::platformName()));
    std::printf("%-14s %-14s %8s %8s %9s\n", "widget", "class", "changed", "paints", "needless");
    int needlessLabelPaints = 0;
    int allPaints = 0;
    for (QWidget *w : widgets) {
        const Totals &t = totals[w];
        allPaints += t.paints;
        if (t.paints == 0 && t.changedTicks == 0)
            continue;
        const bool isLabel = qobject_cast<velmora::ui::PlainLabel *>(w) != nullptr;
        if (isLabel)
            needlessLabelPaints += t.needless;
        std::printf("%-14s %-14s %8d %8d %9d\n", qPrintable(w->objectName()), w->metaObject()->className(),
                    t.changedTicks, t.paints, t.needless);
    }
    std::printf("paint events per tick: %.2f\n", double(allPaints) / ticks);
    std::printf("label paints in ticks that did not change the label: %d\n", needlessLabelPaints);
    return needlessLabelPaints == 0 ? 0 : 1;
}
