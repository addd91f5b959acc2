// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

namespace velmora::ui {

// The game's icon, drawn at every size a title bar, a taskbar or a tray asks for.
QIcon applicationIcon();

} // namespace velmora::ui
