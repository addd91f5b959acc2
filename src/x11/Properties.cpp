// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11/Properties.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>
#include <cstring>

namespace velmora::x11 {

std::optional<NativeWindow> nativeWindow(const QWidget *window)
{
    if (!qGuiApp)
        return std::nullopt;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const WId id = window->internalWinId();
    if (!x11 || !x11->connection() || !id)
        return std::nullopt;
    return NativeWindow{x11->connection(), static_cast<xcb_window_t>(id)};
}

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

std::vector<std::uint32_t> property32(xcb_connection_t *c, xcb_window_t window, const char *name)
{
    std::vector<std::uint32_t> items;
    const xcb_atom_t atom = internAtom(c, name);
    if (atom == XCB_ATOM_NONE)
        return items;
    const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    if (xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->format == 32) {
            const auto *data = static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
            items.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    return items;
}

} // namespace velmora::x11
