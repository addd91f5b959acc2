# SPDX-License-Identifier: GPL-3.0-or-later
"""Minimise to the tray where the tray is a StatusNotifier host on D-Bus.

A watcher and host of our own (sni_host.py) own org.kde.StatusNotifierWatcher on
the desktop's private session bus before the game starts, so Qt puts its icon
on D-Bus instead of docking an XEmbed window; icewm offers no XEmbed tray here.
The test plays the host: it sees the game's item register when the window is
minimised, reads the item's tooltip and activates it as a click would.
"""

import subprocess
import time

from sni_host import SniBus
from velmora_desktop import (DesktopTestCase, HarnessError, _spawn, _stop, main, numbers_file,
                             texts_file, wait_until)

NAME = "<b>Кирбальмандынтурбинкасы</b> Баршидович & сын"
GUILD = "-=BEERguild=- с очень длинным названием"
HINT = "Velmora - " + NAME + " [" + GUILD + "]"


def saved_character():
    return {"Save.vn": numbers_file(Level=2, Experience=3, ExperienceNeeded=24),
            "Save.vt": texts_file(name=NAME, character_class="Knight", race="Elf", guild=GUILD)}


class SniTrayTest(DesktopTestCase):
    desktop_options = {"tray": False, "dbus": True}
    host = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        env = cls.desktop.env
        script = __file__.rsplit("/", 1)[0] + "/sni_host.py"
        cls.host = _spawn(["/usr/bin/python3", "-E", "-s", "-B", script], env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        line = cls.host.stdout.readline().decode(errors="replace").strip()
        if line != "ready":
            cls.tearDownClass()
            raise HarnessError(f"the StatusNotifier host did not come up: {line!r}")
        cls.bus = SniBus(env["DBUS_SESSION_BUS_ADDRESS"])

    @classmethod
    def tearDownClass(cls):
        if cls.host is not None:
            _stop(cls.host, grace=5.0)
            cls.host.stdout.close()
            cls.host = None
        super().tearDownClass()

    # ---- the game's item on the bus

    def game_items(self, game):
        items = []
        for entry in self.bus.items():
            try:
                if self.bus.owner_pid(entry) == game.pid:
                    items.append(entry)
            except Exception:  # an item whose owner just left the bus
                continue
        return items

    def wait_for_item(self, game):
        def registered():
            game.check_alive()
            items = self.game_items(game)
            return items[0] if len(items) == 1 else None
        return wait_until(registered, 10, "velmora's StatusNotifierItem to register")

    def dock(self, game):
        game.minimise()
        item = self.wait_for_item(game)
        game.wait_unmapped()
        return item

    def assert_in_tray(self, game):
        self.assertFalse(game.is_mapped(), "the window is still on screen")
        self.assertIn(game.wm_state(), (None, "Withdrawn"), "the window is not withdrawn")
        self.assertEqual(len(self.game_items(game)), 1, "the game has not exactly one item")

    # ---- the tests

    def test_tooltip_carries_name_and_guild_cut_to_63(self):
        game = self.start_game(saved_character())
        self.assertEqual(self.game_items(game), [], "an item before minimising")
        game.wait_for_mark("first tick handled")  # the tick puts the character into the hint
        item = self.dock(game)
        self.assert_in_tray(game)

        expected = HINT[:63]
        self.assertGreater(len(HINT), 63)
        wait_until(lambda: self.bus.tooltip_title(item) == expected, 5,
                   f"the tooltip {expected!r} (it is {self.bus.tooltip_title(item)!r})")
        # The title is plain text to the host: the name's markup-like characters
        # arrive as they are, not escaped.
        self.assertIn("<b>", self.bus.tooltip_title(item))
        # The tick keeps the hint as it is: still the same a second later.
        time.sleep(1.2)
        self.assertEqual(self.bus.tooltip_title(item), expected)

    def test_activate_restores_window_and_removes_item(self):
        game = self.start_game(saved_character())
        for _round in range(2):
            item = self.dock(game)
            self.assert_in_tray(game)
            self.bus.activate(item)
            wait_until(game.is_mapped, 10, "the window to come back on screen")
            wait_until(lambda: game.wm_state() == "Normal", 10, "the window's normal state")
            wait_until(lambda: not self.game_items(game), 10, "the item to leave the tray")
            self.assertNotIn("_NET_WM_STATE_HIDDEN", game.net_wm_state())

    def test_context_menu_request_does_nothing(self):
        game = self.start_game(saved_character())
        item = self.dock(game)
        self.bus.context_menu(item)
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            self.assert_in_tray(game)
            time.sleep(0.1)


if __name__ == "__main__":
    main()
