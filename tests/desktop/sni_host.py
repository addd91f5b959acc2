#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A StatusNotifierWatcher with a host of its own, for the desktop tests.

Run on a private session bus (DBUS_SESSION_BUS_ADDRESS) before the game starts:
it owns org.kde.StatusNotifierWatcher, says a host is registered (Qt only puts
its tray icons on D-Bus when one is), keeps the list of registered items and
drops an item when its owner leaves the bus. It prints one line per event on
standard output: "ready", "registered SERVICE", "unregistered SERVICE".

The test reads the items through the same bus with SniBus below.
"""

import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
PROPERTIES = "org.freedesktop.DBus.Properties"

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""


def say(line):
    print(line, flush=True)


class Watcher:
    def __init__(self, bus):
        self.bus = bus
        self.items = []  # "service/path" as hosts list them

    def call(self, _bus, sender, _path, _interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = params.unpack()
            # An item may name its path instead of a bus name: then it is the
            # caller's, at that path.
            if service.startswith("/"):
                entry = sender + service
            else:
                entry = service + "/StatusNotifierItem"
            if entry not in self.items:
                self.items.append(entry)
                self.emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (entry,)))
                say("registered " + entry)
            invocation.return_value(None)
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def get_property(self, _bus, _sender, _path, _interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def emit(self, signal, params):
        self.bus.emit_signal(None, WATCHER_PATH, WATCHER, signal, params)

    def owner_changed(self, _bus, _sender, _path, _interface, _signal, params):
        name, _old, new = params.unpack()
        if new:
            return
        for entry in list(self.items):
            if entry.split("/", 1)[0] == name:
                self.items.remove(entry)
                self.emit("StatusNotifierItemUnregistered", GLib.Variant("(s)", (entry,)))
                say("unregistered " + entry)


def serve():
    address = os.environ["DBUS_SESSION_BUS_ADDRESS"]
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
    watcher = Watcher(bus)
    info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
    bus.register_object(WATCHER_PATH, info, watcher.call, watcher.get_property, None)
    bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                         "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE,
                         watcher.owner_changed)
    for name in (WATCHER, "org.kde.StatusNotifierHost-%d" % os.getpid()):
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "RequestName",
                              GLib.Variant("(su)", (name, 4)),  # do not queue
                              GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
        if reply.unpack()[0] != 1:
            say("error: could not own " + name)
            return 1
    watcher.emit("StatusNotifierHostRegistered", None)
    loop = GLib.MainLoop()
    # The bus going away ends the desktop, and this host with it.
    bus.connect("closed", lambda *_args: loop.quit())
    say("ready")
    loop.run()
    return 0


class SniBus:
    """Synchronous look at the watcher and its items from the test's side."""

    def __init__(self, address):
        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                 | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        self.bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)

    def _call(self, name, path, interface, method, params, reply):
        result = self.bus.call_sync(name, path, interface, method, params,
                                    GLib.VariantType(reply) if reply else None,
                                    Gio.DBusCallFlags.NONE, 5000, None)
        return result.unpack() if result is not None else None

    def _get(self, name, path, interface, prop):
        (value,) = self._call(name, path, PROPERTIES, "Get",
                              GLib.Variant("(ss)", (interface, prop)), "(v)")
        return value

    def items(self):
        return list(self._get(WATCHER, WATCHER_PATH, WATCHER, "RegisteredStatusNotifierItems"))

    @staticmethod
    def _split(entry):
        service, _, path = entry.partition("/")
        return service, "/" + path

    def item_property(self, entry, prop):
        service, path = self._split(entry)
        return self._get(service, path, ITEM_INTERFACE, prop)

    def tooltip_title(self, entry):
        # (icon name, icon pixmaps, title, description)
        return self.item_property(entry, "ToolTip")[2]

    def activate(self, entry, x=0, y=0):
        service, path = self._split(entry)
        self._call(service, path, ITEM_INTERFACE, "Activate", GLib.Variant("(ii)", (x, y)), None)

    def context_menu(self, entry, x=0, y=0):
        service, path = self._split(entry)
        self._call(service, path, ITEM_INTERFACE, "ContextMenu", GLib.Variant("(ii)", (x, y)), None)

    def owner_pid(self, entry):
        service, _path = self._split(entry)
        (pid,) = self._call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                            "GetConnectionUnixProcessID", GLib.Variant("(s)", (service,)), "(u)")
        return pid


if __name__ == "__main__":
    sys.exit(serve())
