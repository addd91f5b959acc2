// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace velmora::ui {

// What a screen reader is told the game's own windows and its bar are: the
// sheet ("Form1") a frame, the name style dialog ("Form2") a dialog, so that
// Orca finds their titles and calls the dialog a dialog (a plain top-level
// widget is a filler to it); the sheet's open context menu one of the frame's
// children (Qt leaves popups out of the application's tree); and the
// experience bar ("ProgressBar1") a bar without a value, which therefore
// sends no value events: Orca speaks a moving bar's percentage every ten
// seconds wherever the focus is, while the experience's spoken text carries
// the bar's share; and every line edit one whose text attributes come in one
// run (LineEditAccessible); and a menu's commands items that tell their
// shortcut as Orca reads one (MenuItemAccessible). Installed once, before the first window is made.
void installAccessibleRoles();

} // namespace velmora::ui
