# SPDX-License-Identifier: GPL-3.0-or-later
"""Trips to the XEmbed tray under icewm with other windows of the game open.

What was open when the game went to the tray comes back with the sheet as it
was: the name style dialog and the error box shown, in their normal state
(WM_STATE Normal, not _NET_WM_STATE_HIDDEN), stacked above the sheet. An error
box that opens while the sheet is in the tray shows at once, the tray icon
still brings the sheet back, and the returned sheet takes no input until the
box is answered. A creation panel made in the tray greets the return with the
offered name selected, so that typing replaces it.
"""

import time

from velmora_desktop import (DesktopTestCase, HarnessError, error_boxes, main, name_style_dialogs,
                             numbers_file, parse_texts, read_only_save_box, texts_file, wait_until)

NAME_LEFT = 150
NAME_POINT = (NAME_LEFT + 12, 8 + 8)   # inside the loaded name
BACKGROUND_POINT = (150, 150)           # below the values, left of the bar
CREATION_SIZE = (479, 351)
PLAY_SIZE = (341, 171)
# The first tick is due a second after the game starts, or a twentieth
# earlier on Qt's coarse timer.
BEFORE_FIRST_TICK = 0.9
# Tab presses from the name to "ГОТОВО!".
TABS_TO_CONFIRM = 4

MINIMISE_WAYS = ("window manager request", "frame button")


def saved_character():
    return {"Save.vn": numbers_file(Level=3, Experience=5, ExperienceNeeded=43, NameLeft=NAME_LEFT,
                                    NameRed=120, NameGreen=200, NameBlue=50, NameFontSize=12),
            "Save.vt": texts_file(name="Проверочный Герой", character_class="Knight", race="Elf",
                                  guild="-=Тестовая=-")}


class TrayTripsTest(DesktopTestCase):
    desktop_options = {"tray": True}

    # ---- steps

    def open_dialog(self, game, at):
        game.double_click(*at)
        dialog = wait_until(lambda: name_style_dialogs(game), 10, "the name style dialog to show")[0]
        game.wait_shown_normal(dialog, what="the opened dialog")
        return dialog

    def to_tray(self, game, way):
        if way == "frame button":
            game.minimise_by_frame_button()
        else:
            game.minimise()
        game.wait_for_tray_icon()
        game.wait_unmapped()

    def back_from_tray(self, game):
        self.desktop.pointer_away()
        game.click_tray_icon()
        game.wait_shown_normal(what="the sheet")
        wait_until(lambda: not game.tray_icons(), 10, "the tray icon to go")

    def assert_back_above_sheet(self, game, window, what):
        game.wait_shown_normal(window, what=what)
        wait_until(lambda: game.is_above(window, game.window), 10, f"{what} to stack above the sheet")

    def answer(self, game, box):
        game.activate(box)
        game.key("Return")
        game.wait_unmapped(box)

    def assert_sheet_takes_no_double_click(self, game):
        game.double_click(*BACKGROUND_POINT)
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            self.assertEqual(name_style_dialogs(game), [],
                             "a double-click on the sheet opened the dialog behind an open box")
            time.sleep(0.1)

    # ---- the tests

    def test_the_name_style_dialog_comes_back_with_the_sheet(self):
        game = self.start_game(saved_character())
        dialog = self.open_dialog(game, BACKGROUND_POINT)
        for way in MINIMISE_WAYS:
            with self.subTest(minimised_by=way):
                self.to_tray(game, way)
                self.assertFalse(game.is_mapped(dialog), "the dialog stayed on screen")

                self.back_from_tray(game)
                self.assert_back_above_sheet(game, dialog, "the dialog")
                # Still without a taskbar entry of its own.
                self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", game.net_wm_state(dialog))

                # Closed and opened again by a double-click, it comes to the front.
                game.close(dialog)
                game.wait_unmapped(dialog)
                dialog = self.open_dialog(game, NAME_POINT)
                self.assert_back_above_sheet(game, dialog, "the dialog opened again")
        game.check_alive()

    def test_an_open_box_and_dialog_come_back_with_the_box_on_top(self):
        game = self.start_game(saved_character())
        dialog = self.open_dialog(game, BACKGROUND_POINT)
        box = read_only_save_box(game)
        for way in MINIMISE_WAYS:
            with self.subTest(minimised_by=way):
                self.to_tray(game, way)
                self.assertEqual(error_boxes(game), [], "the box stayed on screen without the sheet")

                self.back_from_tray(game)
                self.assert_back_above_sheet(game, dialog, "the dialog")
                self.assert_back_above_sheet(game, box, "the error box")
                wait_until(lambda: game.is_above(box, dialog), 10, "the box to stack above the dialog")
                wait_until(lambda: game.is_active(box), 10, "the box to be the active window")

        self.answer(game, box)
        game.close(dialog)
        game.wait_unmapped(dialog)
        dialog = self.open_dialog(game, NAME_POINT)
        self.assert_back_above_sheet(game, dialog, "the dialog opened after the box")

    def test_a_box_that_opens_in_the_tray_waits_above_the_returning_sheet(self):
        game = self.start_game(saved_character())
        self.to_tray(game, "window manager request")
        box = read_only_save_box(game)

        # On screen at once, with a taskbar entry while the sheet has none, and
        # the sheet's box.
        game.wait_shown_normal(box, what="the box opened in the tray")
        self.assertIn(box, self.desktop.client_list())
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", game.net_wm_state(box))
        self.assertEqual(game.x.cardinals(box, "WM_TRANSIENT_FOR"), [game.window])
        self.assertFalse(game.is_mapped(), "the box brought the sheet out of the tray")

        # The icon still answers while the box waits.
        self.back_from_tray(game)
        self.assert_back_above_sheet(game, box, "the error box")
        wait_until(lambda: game.is_active(box), 10, "the box to be the active window")
        self.assert_sheet_takes_no_double_click(game)
        self.assertEqual(error_boxes(game), [box], "not the one box")

        self.answer(game, box)
        self.open_dialog(game, BACKGROUND_POINT)
        game.check_alive()

    def start_in_tray_before_the_first_tick(self):
        """A new game sent to the tray before its first tick asks for a
        character: the panel is then made while the sheet is hidden."""
        for _attempt in range(4):
            game = self.start_game()
            game.minimise()
            # Withdrawn (no WM_STATE) only once the game itself has hidden it.
            wait_until(lambda: game.wm_state() in (None, "Withdrawn"), 10, "the sheet to go to the tray")
            if time.monotonic() - game.started < BEFORE_FIRST_TICK:
                return game
            game.kill()
        raise HarnessError(f"no game reached the tray within {BEFORE_FIRST_TICK} s of its start")

    def test_a_panel_made_in_the_tray_comes_back_with_the_name_selected(self):
        game = self.start_in_tray_before_the_first_tick()
        game.wait_for_mark("creation panel shown")   # made by the first tick, in the tray
        self.assertFalse(game.is_mapped(), "the sheet left the tray by itself")

        self.back_from_tray(game)
        g = game.geometry()
        self.assertEqual((g.width, g.height), CREATION_SIZE, "the sheet is not asking for a character")
        wait_until(game.is_active, 10, "the sheet to be the active window")
        game.type_text("Zed")
        game.key(*["Tab"] * TABS_TO_CONFIRM, "Return")
        wait_until(lambda: (game.geometry().width, game.geometry().height) == PLAY_SIZE, 10,
                   "the panel to close")
        self.assertEqual(parse_texts(game.read_file("Save.vt"))["Name"], "Zed")


if __name__ == "__main__":
    main()
