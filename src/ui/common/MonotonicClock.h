// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace velmora::ui {

// The time the sheet counts its ticks on, handed in from outside as chance
// is, so that tests can script it.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    // The time since a fixed moment of this clock; it never goes back.
    virtual std::chrono::milliseconds now() const = 0;
};

} // namespace velmora::ui
