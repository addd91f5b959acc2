# SPDX-License-Identifier: GPL-3.0-or-later
"""Playing on a real desktop: creating a character, the autosave, dragging the
name, renaming the guild, and a save on a termination signal."""

import os
import signal
import time

from velmora_desktop import (DesktopTestCase, main, numbers_file, parse_numbers, parse_texts,
                             texts_file, wait_until)

NUMBERS = dict(Level=4, Stat1=12, Stat2=4, Stat3=8, Stat4=7, Stat5=14, Experience=3,
               ExperienceNeeded=67, NameLeft=200, NameRed=255, NameGreen=0, NameBlue=0,
               NameFontSize=10)
TEXTS = dict(name="Hero", character_class="Monk", race="Orc", guild="Old Guild")


def saved_character(**numbers):
    return {"Save.vn": numbers_file(**{**NUMBERS, **numbers}), "Save.vt": texts_file(**TEXTS)}


class PlayTest(DesktopTestCase):
    def test_creating_a_character_with_a_real_click(self):
        game = self.start_game()
        # One second after start the window grows to show the panel.
        wait_until(lambda: (game.geometry().width, game.geometry().height) == (479, 351),
                   10, "the creation panel to open")
        game.click(88 + 176, 280 + 32)   # the middle of "ГОТОВО!"
        wait_until(lambda: (game.geometry().width, game.geometry().height) == (341, 171),
                   10, "the panel to close")
        texts = parse_texts(game.read_file("Save.vt"))
        self.assertEqual(texts, {"Name": "Кирбальмандынтурбинкасы Баршидович",
                                 "CharacterClass": "Bastard Lunatic", "Race": "Crested Dwarf",
                                 "Guild": "-=BEERguild=-"})
        self.assertEqual(parse_numbers(game.read_file("Save.vn"))["NameLeft"], 0)

    def test_autosave_writes_within_eleven_seconds(self):
        game = self.start_game(saved_character())
        started = time.time()
        wait_until(lambda: parse_numbers(game.read_file("Save.vn"))["Experience"] > NUMBERS["Experience"],
                   13, "the autosave to write the progress")
        self.assertLess(time.time() - started, 12.5)
        saved = parse_numbers(game.read_file("Save.vn"))
        self.assertEqual(saved["Level"], 4)
        self.assertEqual(saved["NameLeft"], 200)
        self.assertEqual(parse_texts(game.read_file("Save.vt"))["Guild"], "Old Guild")

    def test_dragging_the_name_is_saved(self):
        def drag_and_close(drags):
            game = self.start_game(saved_character(NameLeft=120))
            game.wait_for_mark("first tick handled")   # the name's text is set
            for x1, x2 in drags:
                game.drag(x1, 15, x2, 15, steps=8)
            game.close()
            self.assertEqual(game.wait_exit(), 0)
            return parse_numbers(game.read_file("Save.vn"))["NameLeft"]

        # The first drag brings the name's middle under the pointer at 150; the
        # second, pressed there, takes it 40 pixels further right.
        centred = drag_and_close([(140, 150)])
        moved = drag_and_close([(140, 150), (150, 190)])
        self.assertLess(abs(centred - 120), 80)
        self.assertEqual(moved - centred, 40)
        # Back to the left, beyond the window's edge: there are no bounds.
        self.assertLess(drag_and_close([(140, 150), (150, 2)]), 0)

    def test_renaming_the_guild_in_place(self):
        game = self.start_game(saved_character())
        game.wait_for_mark("first tick handled")
        game.double_click(224, 40)       # the guild's value, in the middle of its row
        time.sleep(0.5)
        game.key("ctrl+a", "BackSpace")
        game.type_text("New Guild")
        game.key("Escape")               # nothing special: the editor stays
        game.type_text("!")
        game.key("Return")
        game.close()
        self.assertEqual(game.wait_exit(), 0)
        self.assertEqual(parse_texts(game.read_file("Save.vt"))["Guild"], "New Guild!")

    def test_termination_signal_saves_before_exit(self):
        game = self.start_game(saved_character())
        game.wait_for_mark("first tick handled")
        os.kill(game.pid, signal.SIGTERM)
        self.assertEqual(game.wait_exit(), 0)
        saved = parse_numbers(game.read_file("Save.vn"))
        self.assertGreater(saved["Experience"], NUMBERS["Experience"])

    def test_termination_signal_saves_a_game_hidden_in_the_tray(self):
        game = self.start_game(saved_character())
        game.wait_for_mark("first tick handled")
        game.minimise()
        game.wait_for_tray_icon()
        game.wait_unmapped()
        os.kill(game.pid, signal.SIGTERM)
        self.assertEqual(game.wait_exit(), 0)
        self.assertGreater(parse_numbers(game.read_file("Save.vn"))["Experience"], NUMBERS["Experience"])


if __name__ == "__main__":
    main()
