// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>

namespace velmora::game {

// When the game's ticks fall due. A tick falls due every interval from a
// start, whether or not anybody runs it then; the caller runs those that fell
// due, in order, when it next looks. The core has no clock: every time here
// is read by the caller from a monotonic clock of its own and handed in.
class TickSchedule {
public:
    using Duration = std::chrono::milliseconds;

    explicit TickSchedule(Duration interval) : m_interval(interval) {}

    // Ticks fall due from `now` on: the first one interval later.
    void start(Duration now);
    // No tick falls due until the next start; those due and not taken are
    // dropped.
    void stop();
    bool running() const { return m_running; }

    // The ticks that have fallen due by `now` and are not taken yet.
    std::int64_t dueBy(Duration now) const;
    // The next `count` ticks are run: the one after them falls due `count`
    // intervals later.
    void take(std::int64_t count = 1);
    // How long from `now` until the next tick falls due; zero when one is
    // due already.
    Duration untilNext(Duration now) const;

private:
    Duration m_interval;
    Duration m_nextDue{0};
    bool m_running = false;
};

} // namespace velmora::game
