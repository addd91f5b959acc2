# SPDX-License-Identifier: GPL-3.0-or-later
"""The name appearance dialog on a real desktop: opened by a double-click on the
name, driven from the keyboard, closed with "ok" or the title bar, and its
choice saved when the main window closes.
"""

from velmora_desktop import (DesktopTestCase, main, name_style_dialogs, numbers_file, parse_numbers,
                             texts_file, wait_until)

SAVED_NUMBERS = dict(Level=3, Stat1=9, Stat2=3, Stat3=6, Stat4=5, Stat5=9, Experience=5,
                     ExperienceNeeded=43, NameLeft=150, NameRed=120, NameGreen=200,
                     NameBlue=50, NameFontSize=12)
SAVED_TEXTS = dict(name="Проверочный Герой", character_class="Knight", race="Elf", guild="Guild")

DIALOG_POSITION = (237, 630)
DIALOG_CLIENT_SIZE = (199, 74)
OK_BUTTON = (136 + 57 // 2, 56 + 17 // 2)
NAME_POINT = (SAVED_NUMBERS["NameLeft"] + 12, 8 + 8)   # inside the loaded name
BACKGROUND_POINT = (150, 150)                          # below the values, left of the bar


def saved_character():
    return {"Save.vn": numbers_file(**SAVED_NUMBERS), "Save.vt": texts_file(**SAVED_TEXTS)}


class DialogTest(DesktopTestCase):
    def open_dialog(self, game, at):
        game.double_click(*at)
        return wait_until(lambda: name_style_dialogs(game), 10, "the dialog to show")[0]

    def assert_caption_empty(self, game, dialog):
        x = game.x
        for name in ("_NET_WM_NAME", "WM_NAME"):
            self.assertIn(x.text(dialog, name), ("", None), f"{name} of the dialog")
        self.assertEqual(game.title(dialog), "")
        # What the window manager itself shows, where it keeps its own copy.
        self.assertIn(x.text(dialog, "_NET_WM_VISIBLE_NAME"), ("", None))

    def test_double_click_on_name_keys_ok_and_close_save_the_colour(self):
        game = self.start_game(saved_character())
        main_window = game.window

        dialog = self.open_dialog(game, NAME_POINT)
        self.assert_caption_empty(game, dialog)

        # A dialog of the main window: transient for it, no taskbar entry, at its place.
        self.assertEqual(game.x.cardinals(dialog, "WM_TRANSIENT_FOR"), [main_window])
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", game.net_wm_state(dialog))
        geometry = game.geometry(dialog)
        self.assertEqual((geometry.width, geometry.height), DIALOG_CLIENT_SIZE)
        frame = game.frame_geometry(dialog)
        self.assertIn(DIALOG_POSITION, {(frame.x, frame.y), (geometry.x, geometry.y)},
                      f"frame at {(frame.x, frame.y)}, client at {(geometry.x, geometry.y)}")
        actions = game.allowed_actions(dialog)
        self.assertIn("_NET_WM_ACTION_CLOSE", actions)
        self.assertIn("_NET_WM_ACTION_RESIZE", actions)
        self.assertFalse({"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                          "_NET_WM_ACTION_MAXIMIZE_VERT"} & actions, sorted(actions))

        wait_until(lambda: game.is_active(dialog), 10, "the dialog to become active")
        # The focus starts on red; Tab walks green, blue, size.
        game.key("Up", "Up")                                # red 120 -> 126
        game.key("Tab", "Up", "Up", "Up", "Up")             # green 200 -> 212
        game.key("Tab", "Down")                             # blue 50 -> 47
        game.key("Tab", "Up")                               # size 12 -> 13
        game.click(*OK_BUTTON, window=dialog)
        game.wait_unmapped(dialog)
        self.assertTrue(game.is_mapped(main_window), "ok closed more than the dialog")

        game.close(main_window)
        self.assertEqual(game.wait_exit(timeout=10), 0)
        saved = parse_numbers(game.read_file("Save.vn"))
        self.assertEqual({k: saved[k] for k in ("NameRed", "NameGreen", "NameBlue", "NameFontSize")},
                         dict(NameRed=126, NameGreen=212, NameBlue=47, NameFontSize=13))

    def test_title_bar_close_only_hides_it(self):
        game = self.start_game(saved_character())
        dialog = self.open_dialog(game, BACKGROUND_POINT)
        wait_until(lambda: game.is_active(dialog), 10, "the dialog to become active")
        game.key("Down")                                    # red 120 -> 117

        game.close(dialog)
        game.wait_unmapped(dialog)
        self.assertIsNone(game.proc.poll(), "closing the dialog ended the game")
        self.assertTrue(game.is_mapped(game.window))

        # Shown again (Qt makes a new X window for it), it still has no caption
        # and no taskbar entry.
        reopened = self.open_dialog(game, NAME_POINT)
        self.assert_caption_empty(game, reopened)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", game.net_wm_state(reopened))

        game.close(game.window)
        self.assertEqual(game.wait_exit(timeout=10), 0)
        self.assertEqual(parse_numbers(game.read_file("Save.vn"))["NameRed"], 117)


if __name__ == "__main__":
    main()
