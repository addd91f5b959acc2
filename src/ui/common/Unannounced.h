// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace velmora::ui {

// Runs `change` (an edit filled, its caret or selection set while it is
// hidden or unfocused) and tells a screen reader nothing of it. Orca takes a
// caret or selection event of a field that has the focus by the time it reads
// the event as a silent move of its own focus, and then says nothing of the
// focus event that follows; Orca may read the events well after Qt sent them,
// so an edit must send none on its way to the focus.
void runUnannounced(const std::function<void()> &change);

} // namespace velmora::ui
