// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/common/MonotonicClock.h"

#include <QElapsedTimer>

#include <chrono>

namespace velmora::testing {

// A clock that moves only when the test moves it, so that the test says when
// each tick falls due; or, for a test of the real timers, with real time too.
class ScriptedClock : public velmora::ui::MonotonicClock {
public:
    std::chrono::milliseconds now() const override
    {
        return m_now + (m_running ? std::chrono::milliseconds(m_sinceRun.elapsed()) : std::chrono::milliseconds(0));
    }
    void advance(std::chrono::milliseconds by) { m_now += by; }

    // From now on the clock also moves as real time does.
    void runInRealTime()
    {
        m_now = now();
        m_sinceRun.start();
        m_running = true;
    }
    void hold()
    {
        m_now = now();
        m_running = false;
    }

private:
    std::chrono::milliseconds m_now{0};
    QElapsedTimer m_sinceRun;
    bool m_running = false;
};

} // namespace velmora::testing
