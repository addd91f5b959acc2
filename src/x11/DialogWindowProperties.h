// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace velmora::x11 {

// Makes the window manager see a dialog as laid out: an empty title stays
// empty (Qt never leaves an X11 window's name empty, it puts the
// application's name there), and the dialog has no taskbar entry of its own
// (some window managers give transient windows one unless told). The taskbar
// state can only be set before the window is mapped. Does nothing off X11.
void applyDialogWindowProperties(QWidget *window, bool beforeMap);

} // namespace velmora::x11
