// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sheet/TickDriver.h"

#include "ui/common/ErrorBox.h"
#include "ui/common/MonotonicClock.h"
#include "ui/common/StartupPhases.h"
#include "ui/sheet/TimerIntervals.h"

#include <QTimer>
#include <QWidget>

#include <utility>

namespace velmora::ui {

namespace {

// How far a coarse timer may fire from its moment, either way: a twentieth.
constexpr std::chrono::milliseconds CoarseTimerSlack = TickInterval / 20;

} // namespace

// A child of the window, so that its handlers find the window's error box; a
// member of the window too, it leaves the window's children as it goes first.
TickDriver::TickDriver(QWidget *window, MonotonicClock &clock, std::function<void(std::int64_t)> runTicks)
    : QObject(window),
      m_clock(clock),
      m_runTicks(std::move(runTicks)),
      m_schedule(TickInterval),
      m_timer(new QTimer(window))
{
    m_timer->setObjectName(QStringLiteral("killingTimer"));
    m_timer->setInterval(TickInterval);
    connect(m_timer, &QTimer::timeout, this, guarded(this, &TickDriver::timerFired));
}

void TickDriver::start()
{
    const std::chrono::milliseconds now = m_clock.now();
    m_schedule.start(now);
    aimTimerAtNextTick(now);
}

void TickDriver::stop()
{
    m_schedule.stop();
    m_timer->stop();
}

// A firing runs the tick nearest to it (a coarse timer may fire a little
// before the tick's moment), then aims the timer at the next one.
void TickDriver::timerFired()
{
    const std::chrono::milliseconds now = m_clock.now();
    runTicksDueBy(now + TickInterval / 2);
    aimTimerAtNextTick(now);
}

void TickDriver::runDueTicks()
{
    runTicksDueBy(m_clock.now());
}

// All at once, as the timer would have run them one by one: the core draws
// each tick's gain and moves the bar by each tick's clamped steps, and the
// window shows the end once. A tick that stops the schedule (the creation
// panel opens) ends the run: the rest never fall due.
void TickDriver::runTicksDueBy(std::chrono::milliseconds now)
{
    const std::int64_t due = m_schedule.dueBy(now);
    if (due == 0)
        return;
    m_schedule.take(due);
    if (std::exchange(m_firstTickRun, true)) {
        m_runTicks(due);
        return;
    }
    // The start-up marks bracket the first tick, whichever door runs it.
    markPhase("first tick");
    m_runTicks(due);
    markPhase("first tick handled");
}

// Off screen nobody sees a tick, so no timer wakes the program for one: the
// ticks are counted on the clock and run when the sheet comes back or the
// state is stored.
void TickDriver::setSheetAway(bool away)
{
    if (away == m_sheetAway)
        return;
    m_sheetAway = away;
    const std::chrono::milliseconds now = m_clock.now();
    // Leaving too: the tray's tooltip carries the last tick.
    runTicksDueBy(now);
    aimTimerAtNextTick(now);
}

// The timer runs only while the sheet is on screen and ticks fall due, aimed
// at the next tick's moment.
void TickDriver::aimTimerAtNextTick(std::chrono::milliseconds now)
{
    if (m_sheetAway || !m_schedule.running()) {
        m_timer->stop();
        return;
    }
    const std::chrono::milliseconds wait = m_schedule.untilNext(now);
    // Within a coarse timer's own slack the steady interval keeps the phase;
    // further off, one shorter or longer wait brings the firings back.
    const std::chrono::milliseconds interval
        = std::chrono::abs(wait - TickInterval) <= CoarseTimerSlack ? TickInterval : wait;
    if (!m_timer->isActive() || m_timer->interval() != interval.count())
        m_timer->start(interval);
}

} // namespace velmora::ui
