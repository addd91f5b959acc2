// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace velmora::x11 {

// How far a window's frame must move to lie inside an area: nowhere when it
// does, else the least distance. On an axis where the frame is larger than the
// area, its left or top edge goes to the area's, which keeps the title bar on
// screen.
QPoint shiftIntoArea(const QRect &frame, const QRect &area);

// Once the window is mapped (only then does the window manager's frame have a
// size), moves it the least distance that brings it whole into its screen's
// available area; a window that fits keeps its place. Call it as the window is
// shown. Does nothing off X11, where no window places itself.
void keepOnScreenOnceMapped(QWidget *window);

} // namespace velmora::x11
