# SPDX-License-Identifier: GPL-3.0-or-later
"""Minimising where there is no tray at all: icewm without a system tray and no
StatusNotifier watcher on the session bus.

With nowhere to put an icon, the game must not hide its window: minimising
stays an ordinary minimise, the window iconified (not withdrawn) and listed in
the taskbar, and the window manager can bring it back, with the dialog and the
error box that were open, the box above and taking the keyboard.
"""

import time

from velmora_desktop import (DesktopTestCase, error_boxes, main, name_style_dialogs, numbers_file,
                             read_only_save_box, texts_file, wait_until)


def saved_character():
    return {"Save.vn": numbers_file(Level=2, Experience=3, ExperienceNeeded=24),
            "Save.vt": texts_file(name="Проверочный Герой", character_class="Knight",
                                  race="Elf", guild="-=Тестовая=-")}


class NoTrayTest(DesktopTestCase):
    desktop_options = {"tray": False, "dbus": True}

    def test_minimise_keeps_window_reachable(self):
        self.assertIsNone(self.desktop.tray_owner(), "this desktop was to have no tray")
        game = self.start_game(saved_character())
        for _round in range(2):
            game.minimise()
            wait_until(lambda: game.wm_state() == "Iconic", 10, "the window to be iconified")
            # It stays so: iconified, in the taskbar, not withdrawn a moment later.
            deadline = time.monotonic() + 1.5
            while time.monotonic() < deadline:
                self.assertEqual(game.wm_state(), "Iconic", "the window left the iconic state")
                self.assertIn(game.window, self.desktop.client_list(), "the taskbar lost the window")
                time.sleep(0.1)
            self.assertIsNone(game.proc.poll())

            # The window manager restores it, as the taskbar button would.
            game.activate()
            wait_until(game.is_mapped, 10, "the window to come back on screen")
            self.assertEqual(game.wm_state(), "Normal")
            self.assertNotIn("_NET_WM_STATE_HIDDEN", game.net_wm_state())

    def test_open_dialog_and_box_come_back_with_the_window(self):
        game = self.start_game(saved_character())
        game.double_click(150, 150)   # the background: the name style dialog
        dialog = wait_until(lambda: name_style_dialogs(game), 10, "the name style dialog")[0]
        box = read_only_save_box(game)

        game.minimise()
        wait_until(lambda: game.wm_state() == "Iconic", 10, "the window to be iconified")
        wait_until(lambda: not game.is_mapped(box), 10, "the box to go with the window")
        # As the taskbar button would; the box, not the window, ends active.
        self.desktop.xdotool("windowactivate", str(game.window))
        for window, what in ((game.window, "the window"), (dialog, "the dialog"), (box, "the box")):
            game.wait_shown_normal(window, what=what)
        self.assertTrue(game.is_above(box, game.window), "the box is below the window")
        wait_until(lambda: game.is_active(box), 10, "the box to be the active window")
        self.assertEqual(error_boxes(game), [box])


if __name__ == "__main__":
    main()
