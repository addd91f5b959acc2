// SPDX-License-Identifier: GPL-3.0-or-later
// The return from the tray after a backlog: the real main window over a saved
// game is hidden as the tray hides it, its clock jumps by an hour, a day, a
// week (and whatever more is asked for), and the window is brought back as a
// tray click brings it. Prints, per backlog, the wall and CPU time from the
// call until the returned sheet has painted, and how many accessibility
// events the window sent, with accessibility off and on (on as a screen
// reader turns it on: Qt's platform accessibility made active, every event
// counted by an update handler).
//
//   velmora_backlog [SECONDS...]     (offscreen unless QT_QPA_PLATFORM says otherwise)

#include "BenchState.h"
#include "game/FileSystem.h"
#include "game/GameSession.h"
#include "game/SaveStore.h"
#include "game/SeededRandom.h"
#include "ui/common/MonotonicClock.h"
#include "ui/sheet/MainWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

class JumpingClock : public velmora::ui::MonotonicClock {
public:
    std::chrono::milliseconds now() const override { return m_now; }
    void jump(std::chrono::milliseconds by) { m_now += by; }

private:
    std::chrono::milliseconds m_now{0};
};

long long s_events = 0;

void countEvent(QAccessibleEvent *)
{
    ++s_events;
}

void setAccessibility(bool on)
{
    if (QPlatformAccessibility *a = QGuiApplicationPrivate::platformIntegration()->accessibility())
        a->setActive(on);
    QAccessible::installUpdateHandler(on ? &countEvent : nullptr);
}

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

struct Return {
    double wallMs;
    double cpuMs;
    long long events;
};

Return measure(std::chrono::seconds backlog, bool accessibility)
{
    using namespace velmora;
    JumpingClock clock;
    game::SeededRandom random(bench::Seed);
    game::GameSession session(
        std::make_unique<game::SaveStore>(QStringLiteral("."), std::make_shared<game::PosixFileSystem>()), random);
    ui::MainWindow window(session, clock);
    window.show();
    settle();
    window.hide();
    settle();
    setAccessibility(accessibility);
    s_events = 0;
    clock.jump(backlog);
    QElapsedTimer wall;
    wall.start();
    const double cpu = cpuMs();
    window.bringToFront();
    window.repaint();
    settle();
    const Return r{wall.nsecsElapsed() / 1e6, cpuMs() - cpu, s_events};
    setAccessibility(false);
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<long long> backlogs = {3600, 86400, 604800};
    if (argc > 1) {
        backlogs.clear();
        for (int i = 1; i < argc; ++i)
            backlogs.push_back(std::atoll(argv[i]));
    }
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    {
        velmora::game::SaveStore store(QStringLiteral("."), std::make_shared<velmora::game::PosixFileSystem>());
        const velmora::game::CharacterState character = velmora::bench::sampleCharacter();
        store.writeNumbersFile(character);
        store.writeTextsFile(character);
    }
    std::printf("| backlog, s | return, ms | CPU, ms | return with accessibility, ms | CPU, ms | accessibility events |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (long long seconds : backlogs) {
        const Return off = measure(std::chrono::seconds(seconds), false);
        const Return on = measure(std::chrono::seconds(seconds), true);
        std::printf("| %lld | %.1f | %.1f | %.1f | %.1f | %lld |\n", seconds, off.wallMs, off.cpuMs, on.wallMs, on.cpuMs,
                    on.events);
        std::fflush(stdout);
    }
    return 0;
}
