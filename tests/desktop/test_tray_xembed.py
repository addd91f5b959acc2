# SPDX-License-Identifier: GPL-3.0-or-later
"""Minimise to the tray under icewm, whose tray takes XEmbed icons.

Minimising through the window manager docks the game's icon and withdraws the
window (no taskbar entry); a real right click on the icon does nothing; a real
left click takes the icon away and brings the window back in its normal state.
"""

import time

from velmora_desktop import DesktopTestCase, main, numbers_file, texts_file, wait_until

NAME = "Проверочный Герой"
GUILD = "-=Тестовая=-"

MENU_TYPES = {"_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
              "_NET_WM_WINDOW_TYPE_MENU"}


def saved_character():
    return {"Save.vn": numbers_file(Level=2, Experience=3, ExperienceNeeded=24),
            "Save.vt": texts_file(name=NAME, character_class="Knight", race="Elf", guild=GUILD)}


class XEmbedTrayTest(DesktopTestCase):
    desktop_options = {"tray": True}

    # ---- what the desktop shows

    def open_menus(self, game):
        """The game's menus on screen (a popup menu is a window of its own)."""
        return [window for window, _attrs in self.shown_windows(game, MENU_TYPES)]

    def shown_windows(self, game, types):
        """(window, attributes) of the game's mapped windows of these _NET_WM_WINDOW_TYPEs."""
        x = self.desktop.x
        found = []
        for window in x.descendants(x.root):
            if x.pid(window) != game.pid:
                continue
            attrs = x.attributes(window)
            if attrs is None or attrs.map_state != x.IS_VIEWABLE:
                continue
            if (x.atoms(window, "_NET_WM_WINDOW_TYPE") or set()) & set(types):
                found.append((window, attrs))
        return found

    def click_icon(self, game, button):
        self.desktop.pointer_away()
        game.click_tray_icon(button=button)

    def assert_in_tray(self, game):
        self.assertFalse(game.is_mapped(), "the window is still on screen")
        self.assertIn(game.wm_state(), (None, "Withdrawn"), "the window is not withdrawn")
        self.assertNotIn(game.window, self.desktop.client_list(), "the taskbar still lists the window")
        self.assertEqual(len(game.tray_icons()), 1, "the game has not exactly one tray icon")

    def dock(self, game):
        game.minimise()
        icon = game.wait_for_tray_icon()
        game.wait_unmapped()
        wait_until(lambda: game.window not in self.desktop.client_list(), 10,
                   "the window to leave the taskbar")
        return icon

    def assert_stays_in_tray(self, game, seconds=1.5):
        """Nothing happens for a while: the window stays away, the icon stays."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assert_in_tray(game)
            self.assertEqual(self.open_menus(game), [], "a menu opened")
            time.sleep(0.1)

    def wait_restored(self, game):
        wait_until(game.is_mapped, 10, "the window to come back on screen")
        wait_until(lambda: game.wm_state() == "Normal", 10, "the window's normal state")
        wait_until(lambda: not game.tray_icons(), 10, "the tray icon to go")
        self.assertNotIn("_NET_WM_STATE_HIDDEN", game.net_wm_state())
        self.assertIn(game.window, self.desktop.client_list(), "the taskbar does not list the window")

    # ---- the tests

    def test_minimise_docks_icon_and_withdraws_window(self):
        game = self.start_game(saved_character())
        self.assertEqual(game.tray_icons(), [], "an icon before minimising")
        self.assertIn(game.window, self.desktop.client_list())

        icon = self.dock(game)
        self.assert_in_tray(game)
        self.assertGreater(icon.geometry.width, 0)
        self.assertGreater(icon.geometry.height, 0)
        # The game keeps running in the tray.
        self.assertIsNone(game.proc.poll())

    def test_right_click_on_icon_does_nothing(self):
        game = self.start_game(saved_character())
        self.dock(game)
        self.click_icon(game, 3)
        self.assert_stays_in_tray(game)

    def test_left_click_on_icon_restores_window(self):
        game = self.start_game(saved_character())
        for _round in range(2):
            self.dock(game)
            self.assert_in_tray(game)
            self.click_icon(game, 1)
            self.wait_restored(game)
            # Restored for good: no second trip into the tray on the way back.
            time.sleep(1.0)
            self.assertTrue(game.is_mapped(), "the window went away again after the restore")
            self.assertEqual(game.tray_icons(), [])

    def hover_tooltip_width(self, game, icon):
        """Width of the tooltip that hovering the icon brings up."""
        g = icon.geometry
        # From elsewhere onto the icon: a pointer already resting there (after
        # an earlier click) sends no motion and wakes no tooltip.
        self.desktop.pointer_away()
        self.desktop.xdotool("mousemove", "--sync", str(g.x + g.width // 2), str(g.y + g.height // 2))
        nudge = [0]

        def tooltip():
            nudge[0] += 1
            if nudge[0] % 20 == 0:  # still nothing after a second: move a little
                self.desktop.xdotool("mousemove_relative", "--sync", "--", "1", "0")
            shown = self.shown_windows(game, {"_NET_WM_WINDOW_TYPE_TOOLTIP"})
            return shown[0][1].width if shown else None
        width = wait_until(tooltip, 10, "the icon's tooltip")
        self.desktop.pointer_away()
        return width

    def test_tooltip_shows_markup_literally(self):
        # Qt paints this tooltip itself, so its text cannot be read from X, but
        # its width can: a name that looks like markup must take as much room as
        # one of the same glyph widths that does not ('<', '>' and '=' are
        # equally wide), not shrink to a bold "x".
        widths = {}
        for name in ("<b>x</b>", "=b=x=/b="):
            files = saved_character()
            files["Save.vt"] = texts_file(name=name, character_class="Knight", race="Elf",
                                          guild=GUILD)
            game = self.start_game(files)
            game.wait_for_mark("first tick handled")  # the tick puts the character into the hint
            icon = self.dock(game)
            widths[name] = self.hover_tooltip_width(game, icon)
            self.assert_in_tray(game)
            game.kill()
        markup, plain = widths["<b>x</b>"], widths["=b=x=/b="]
        self.assertLessEqual(abs(markup - plain), 4,
                             f"tooltip {markup} px wide for the markup-like name, {plain} px "
                             "for the plain one: the name was taken for markup")


if __name__ == "__main__":
    main()
