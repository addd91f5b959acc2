#include "ui/DialogWindowProperties.h"

#include <QGuiApplication>
#include <QWidget>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#endif

namespace velmora::ui {

#if QT_CONFIG(xcb)
namespace {

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

void applyDialogWindowProperties(QWidget *window, bool beforeMap)
{
    if (!qGuiApp)
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const WId id = window->internalWinId();
    if (!x11 || !x11->connection() || !id)
        return;
    xcb_connection_t *c = x11->connection();
    const auto w = static_cast<xcb_window_t>(id);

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
            std::vector<xcb_atom_t> atoms;
            const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, w, state, XCB_ATOM_ATOM, 0, 1024);
            if (xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr)) {
                if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
                    const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
                    atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
                }
                std::free(reply);
            }
            if (std::find(atoms.begin(), atoms.end(), skipTaskbar) == atoms.end()) {
                atoms.push_back(skipTaskbar);
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                                    static_cast<uint32_t>(atoms.size()), atoms.data());
            }
        }
    }
    xcb_flush(c);
}
#else
void applyDialogWindowProperties(QWidget *, bool) {}
#endif

} // namespace velmora::ui
