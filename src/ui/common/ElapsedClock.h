// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/common/MonotonicClock.h"

#include <QElapsedTimer>

namespace velmora::ui {

// The program's clock: CLOCK_MONOTONIC, through QElapsedTimer. Like Qt's
// timers it stands still while the machine is suspended, so a night asleep
// adds no ticks; a change of the wall clock adds or takes none either.
class ElapsedClock final : public MonotonicClock {
public:
    ElapsedClock() { m_started.start(); }

    std::chrono::milliseconds now() const override { return std::chrono::milliseconds(m_started.elapsed()); }

private:
    QElapsedTimer m_started;
};

} // namespace velmora::ui
