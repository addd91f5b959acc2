// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/TickSchedule.h"

#include <algorithm>

namespace velmora::game {

void TickSchedule::start(Duration now)
{
    m_nextDue = now + m_interval;
    m_running = true;
}

void TickSchedule::stop()
{
    m_running = false;
}

std::int64_t TickSchedule::dueBy(Duration now) const
{
    if (!m_running || now < m_nextDue)
        return 0;
    // With a 100 ms interval and m_nextDue at 100, now = 250 gives 150 / 100 + 1 = 2.
    return (now - m_nextDue) / m_interval + 1;
}

void TickSchedule::take(std::int64_t count)
{
    m_nextDue += m_interval * count;
}

TickSchedule::Duration TickSchedule::untilNext(Duration now) const
{
    return std::max(m_nextDue - now, Duration{0});
}

} // namespace velmora::game
