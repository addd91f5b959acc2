// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QPushButton;

namespace velmora::ui {

// Enter and the keypad's Enter press the button while it has the keyboard
// focus, as Space does (Qt's buttons outside a dialog take only Space). A key
// held down presses it once: its repeats are dropped.
void pressOnEnter(QPushButton *button);

} // namespace velmora::ui
