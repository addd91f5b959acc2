// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

class QWidget;

namespace velmora::x11 {

// A window's native side: Qt's own connection to the X server (the one
// every part of the game shares, never one of its own) and the window's id.
struct NativeWindow {
    xcb_connection_t *connection;
    xcb_window_t window;
};

// The native side of `window` once it has one; none off X11 (another platform,
// or no application yet) and before the native window exists.
std::optional<NativeWindow> nativeWindow(const QWidget *window);

// Small readers of X11 window properties, for the few the windows look at
// themselves. Each asks the server and waits for its answer.

// The atom of a name, or XCB_ATOM_NONE when the server gives none.
xcb_atom_t internAtom(xcb_connection_t *c, const char *name);

// The 32-bit items of a property (CARDINAL, ATOM, WINDOW …), empty when the
// window has no such property or it holds another format.
std::vector<std::uint32_t> property32(xcb_connection_t *c, xcb_window_t window, const char *name);

} // namespace velmora::x11
