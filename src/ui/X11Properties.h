// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace velmora::ui {

// Small readers of X11 window properties, for the few the windows look at
// themselves. Each asks the server and waits for its answer.

// The atom of a name, or XCB_ATOM_NONE when the server gives none.
xcb_atom_t internAtom(xcb_connection_t *c, const char *name);

// The 32-bit items of a property (CARDINAL, ATOM, WINDOW …), empty when the
// window has no such property or it holds another format.
std::vector<std::uint32_t> property32(xcb_connection_t *c, xcb_window_t window, const char *name);

} // namespace velmora::ui
