// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace velmora::ui {

// How often the sheet's timers fire: a tick every second; a save every ten
// seconds, in the tray too.
inline constexpr std::chrono::milliseconds TickInterval{1000};
inline constexpr std::chrono::milliseconds AutosaveInterval{10000};

} // namespace velmora::ui
