# SPDX-License-Identifier: GPL-3.0-or-later
"""The sheet without a mouse on a real desktop: F2 renames the guild, Ctrl+D
opens the name style dialog, and the sheet's menu opens by the Menu key,
Shift+F10 and a right click anywhere but on the name, which a right-button
drag still moves."""

from velmora_desktop import DesktopTestCase, main, numbers_file, parse_numbers, parse_texts, texts_file

NUMBERS = dict(Level=4, Stat1=12, Stat2=4, Stat3=8, Stat4=7, Stat5=14, Experience=3,
               ExperienceNeeded=1000000, NameLeft=120, NameRed=255, NameGreen=0, NameBlue=0,
               NameFontSize=10)
TEXTS = dict(name="Hero", character_class="Monk", race="Orc", guild="Old Guild")
LEVEL = (224, 112)          # the middle of the level's value
BACKGROUND = (150, 150)     # below the values, left of the bar
NAME_ROW = 15


def saved_character():
    return {"Save.vn": numbers_file(**NUMBERS), "Save.vt": texts_file(**TEXTS)}


class KeyboardTest(DesktopTestCase):
    def start_active(self, **kwargs):
        game = self.start_game(saved_character(), **kwargs)
        game.activate()
        return game

    def close_and_read(self, game):
        game.close()
        self.assertEqual(game.wait_exit(), 0)
        return parse_numbers(game.read_file("Save.vn")), parse_texts(game.read_file("Save.vt"))

    def test_f2_renames_the_guild_and_ctrl_d_opens_the_dialog(self):
        game = self.start_active()
        game.key("F2")
        game.type_text("Клавиши")        # replaces the selected old name
        game.key("F2")                   # already open: the typing stays
        game.type_text("!")
        game.key("Return")
        game.key("ctrl+d")
        dialog = game.wait_for_name_style_dialog()
        game.close(dialog)
        game.wait_unmapped(dialog)
        _, texts = self.close_and_read(game)
        self.assertEqual(texts["Guild"], "Клавиши!")

    def test_menu_opens_by_keys_and_right_click(self):
        game = self.start_active()
        for how, open_menu in (("Menu key", lambda: game.key("Menu")),
                               ("Shift+F10", lambda: game.key("shift+F10")),
                               ("right click on the level", lambda: game.click(*LEVEL, button=3)),
                               ("right click on the background", lambda: game.click(*BACKGROUND, button=3))):
            with self.subTest(how):
                open_menu()
                game.wait_for_popup_menu()
                game.key("Escape")
                game.wait_no_popup_menu()

        # Its first entry renames the guild, its second opens the dialog. By a
        # key it opens on the first; by a click on none.
        game.key("Menu")
        game.wait_for_popup_menu()
        game.key("Return")
        game.wait_no_popup_menu()
        game.type_text("Меню")
        game.key("Return")
        # Not where the last right click was: so soon after it, Qt would take
        # this one for a double click, whose second press closes the new menu.
        game.click(*LEVEL, button=3)
        game.wait_for_popup_menu()
        game.key("Down", "Down", "Return")
        game.wait_for_name_style_dialog()
        _, texts = self.close_and_read(game)
        self.assertEqual(texts["Guild"], "Меню")

    def test_right_button_drag_moves_the_name_and_ends(self):
        def drag_and_close(drags):
            game = self.start_active()
            for x1, x2, button in drags:
                game.drag(x1, NAME_ROW, x2, NAME_ROW, button=button, steps=8)
                # A menu opened by the press would still be open: it takes the
                # moves and the release, and the name stays where it was.
                self.assertEqual(game.popup_menus(), [], f"a menu opened on the drag {x1} -> {x2}")
            return self.close_and_read(game)[0]["NameLeft"]

        # The first drag brings the name's middle under the pointer at 150; the
        # right-button drag pressed there takes it 40 pixels further right.
        centred = drag_and_close([(140, 150, 1)])
        moved = drag_and_close([(140, 150, 1), (150, 190, 3)])
        self.assertEqual(moved - centred, 40)


if __name__ == "__main__":
    main()
