// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/TickSchedule.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>

class QTimer;
class QWidget;

namespace velmora::ui {

class MonotonicClock;

// When the sheet's ticks run: a timer wakes for each while the sheet is on
// screen; while it is away none does, and the ticks that fell due meanwhile
// run when the window asks for them, before anything shows or stores the
// state. The ticks stay one a second of the clock however often the sheet
// goes and comes back.
class TickDriver : public QObject {
    Q_OBJECT
public:
    // The timer, "killingTimer", is a child of `window`, beside its other
    // timers. `runTicks` runs the given number of ticks (at least one) in one
    // go. The clock must outlive the driver.
    TickDriver(QWidget *window, MonotonicClock &clock, std::function<void(std::int64_t)> runTicks);

    // Ticks fall due from now on, the first one interval later.
    void start();
    // No tick falls due until the next start: the wait is never played back.
    void stop();
    // Runs the ticks that have fallen due by now, all in one go: every door
    // that shows or stores the state comes through here first (the return from
    // the tray or a minimise, the autosave, the close, a termination signal).
    void runDueTicks();
    // The sheet went off screen (hidden, or minimised) or came back.
    void setSheetAway(bool away);
    bool sheetAway() const { return m_sheetAway; }

private:
    void timerFired();
    void runTicksDueBy(std::chrono::milliseconds now);
    void aimTimerAtNextTick(std::chrono::milliseconds now);

    MonotonicClock &m_clock;
    std::function<void(std::int64_t)> m_runTicks;
    // When the ticks fall due, on m_clock.
    game::TickSchedule m_schedule;
    QTimer *m_timer;
    bool m_sheetAway = false;
    bool m_firstTickRun = false;
};

} // namespace velmora::ui
