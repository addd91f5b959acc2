// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace velmora::game {
class ShortText;
struct TickResult;
} // namespace velmora::game

namespace velmora::ui {

// The tray icon's tooltip: "Velmora - <name> [<guild>]", after a tick and
// whenever the name or the guild changes between ticks.
QString trayHint(const game::ShortText &name, const game::ShortText &guild);
QString trayHint(const game::TickResult &tick);

} // namespace velmora::ui
