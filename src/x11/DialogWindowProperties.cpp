// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11/DialogWindowProperties.h"

#include "x11/Properties.h"

#include <QWidget>

#include <algorithm>

namespace velmora::x11 {

void applyDialogWindowProperties(QWidget *window, bool beforeMap)
{
    const std::optional<NativeWindow> native = nativeWindow(window);
    if (!native)
        return;
    xcb_connection_t *c = native->connection;
    const xcb_window_t w = native->window;

    if (window->windowTitle().isEmpty()) {
        const xcb_atom_t netWmName = internAtom(c, "_NET_WM_NAME");
        const xcb_atom_t utf8 = internAtom(c, "UTF8_STRING");
        if (netWmName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmName, utf8, 8, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    }

    // A withdrawn window's state is its own to set; a mapped one's belongs to
    // the window manager, and Qt merges what it finds here when it maps.
    if (beforeMap) {
        const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
        const xcb_atom_t skipTaskbar = internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR");
        if (state != XCB_ATOM_NONE && skipTaskbar != XCB_ATOM_NONE) {
            std::vector<xcb_atom_t> atoms = property32(c, w, "_NET_WM_STATE");
            if (std::find(atoms.begin(), atoms.end(), skipTaskbar) == atoms.end()) {
                atoms.push_back(skipTaskbar);
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                                    static_cast<uint32_t>(atoms.size()), atoms.data());
            }
        }
    }
    xcb_flush(c);
}

} // namespace velmora::x11
