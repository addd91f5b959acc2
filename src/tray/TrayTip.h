// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace velmora::tray {

// The tray's tooltip holds at most this many characters of the hint.
inline constexpr int TrayTipLength = 63;

// The first TrayTipLength characters of a hint, without splitting a surrogate
// pair.
QString trayTipOf(const QString &hint);

// Text that a Qt label in automatic text format (as Qt's own tooltips are)
// shows exactly as the given plain text.
QString plainForAutoTextLabel(const QString &plain);

} // namespace velmora::tray
