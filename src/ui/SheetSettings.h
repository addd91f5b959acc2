// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <QString>

#include <chrono>

namespace velmora::game {
class ShortText;
struct TickResult;
} // namespace velmora::game

namespace velmora::ui {

// The main window's client area in play, and while a character is made: the
// creation panel fills the rows the second adds below the first, across its
// whole width.
inline constexpr QSize PlayClientSize{341, 171};
inline constexpr QSize CreationClientSize{479, 351};

// A tick every second; a save every ten seconds, in the tray too.
inline constexpr std::chrono::milliseconds TickInterval{1000};
inline constexpr std::chrono::milliseconds AutosaveInterval{10000};

// The tray icon's tooltip: "Velmora - <name> [<guild>]", after a tick and
// whenever the name or the guild changes between ticks.
QString trayHint(const game::ShortText &name, const game::ShortText &guild);
QString trayHint(const game::TickResult &tick);

} // namespace velmora::ui
