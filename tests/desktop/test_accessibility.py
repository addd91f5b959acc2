# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader finds on a real desktop, through AT-SPI: the sheet's
values named with what they are, the creation panel's fields labelled by their
captions, the name style dialog's up-downs as spin buttons whose value moves
with the keys, and a level-up told as a notification.
"""

import re

from velmora_desktop import (DesktopTestCase, bitmap_file, main, numbers_file, texts_file,
                             wait_until)

SAVED = dict(Level=5, Experience=34, ExperienceNeeded=99, NameLeft=150, NameRed=120,
             NameGreen=200, NameBlue=50, NameFontSize=12)
TEXTS = dict(name="Hero", character_class="Monk", race="Orc", guild="-=BEERguild=-")
NAME_POINT = (150 + 12, 8 + 8)        # inside the loaded name
PICTURE = bitmap_file(97, 129)       # covers the placeholder whole


def saved_character(**numbers):
    return {"Save.vn": numbers_file(**{**SAVED, **numbers}), "Save.vt": texts_file(**TEXTS)}


class AccessibilityTest(DesktopTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.a11y = cls.desktop.start_accessibility()
        # Listened for before any game starts, so each game sends them from the first.
        cls.events = cls.a11y.listen("object:property-change:accessible-value",
                                     "object:state-changed:showing")

    def sheet(self, game):
        return self.a11y.window(game, "Velmora")

    def labels(self, root):
        return {node.get_name(): node for node in self.a11y.find_all(root, role="label")}

    def test_sheet_names_its_values_the_bar_and_the_window(self):
        game = self.start_game(saved_character())
        self.assertEqual(game.title(), "......:::::Velmora:::::......")
        sheet = self.sheet(game)
        self.assertEqual(sheet.get_name(), "Velmora")
        # After the first tick the values hold the saved character.
        self.a11y.wait_until(lambda: any(n.startswith("Уровень 5, ") for n in self.labels(sheet)), 10,
                             "the level after the first tick")
        names = set(self.labels(sheet))
        for name in ("Гильдия -=BEERguild=-", "Класс Monk", "Раса Orc", "Имя Hero"):
            self.assertIn(name, names)
        self.assertTrue(any(re.fullmatch(r"Опыт \d+ из 99, \d+ %", n) for n in names), sorted(names))

        # The sheet is a frame (read-title finds it); the bar has no value, so
        # it sends none a screen reader would speak every ten seconds: the
        # experience carries its share.
        self.assertEqual(sheet.get_role_name(), "frame")
        bar = self.a11y.find(sheet, role="progress bar")
        self.assertEqual(bar.get_name(), "Опыт до следующего уровня")
        self.assertIsNone(self.a11y.value(bar))
        self.assertTrue(any(re.fullmatch(r"Уровень 5, Опыт \d+ из 99, \d+ %", n) for n in names), sorted(names))
        # The credit beside the bar is a text of its own, not the bar's label.
        self.assertIn("Velmora 2026", names)
        self.assertNotIn("labelled-by", self.a11y.relations(bar))
        # No picture: the placeholder is what the corner shows.
        placeholder = self.labels(sheet)["Your image from 'Char.bmp' here :D"]
        self.assertTrue(self.a11y.showing(placeholder))

    def test_creation_panel_fields_are_labelled_by_their_captions(self):
        game = self.start_game()
        sheet = self.sheet(game)
        name = self.a11y.find(sheet, role="text", name="Имя:", timeout=15)
        self.assertEqual(self.a11y.relations(name).get("labelled-by"), ["Имя:"])
        boxes = {box.get_name(): box for box in self.a11y.find_all(sheet, role="combo box")}
        self.assertEqual(self.a11y.relations(boxes["Bastard Lunatic"]).get("labelled-by"), ["Класс:"])
        self.assertEqual(self.a11y.relations(boxes["Crested Dwarf"]).get("labelled-by"), ["Раса:"])
        guild = self.a11y.find(sheet, role="text", name="Гильдия:")
        self.assertEqual(self.a11y.relations(guild).get("labelled-by"), ["Гильдия:"])

    def test_a_picture_is_named_and_the_guild_keeps_its_name_without_its_caption(self):
        game = self.start_game({"Char.bmp": PICTURE})
        sheet = self.sheet(game)
        picture = self.a11y.find(sheet, role="image", name="Портрет персонажа")
        self.assertTrue(self.a11y.showing(picture))
        placeholder = self.labels(sheet)["Your image from 'Char.bmp' here :D"]
        self.assertFalse(self.a11y.showing(placeholder), "the hidden placeholder is read")
        guild = self.a11y.find(sheet, role="text", name="Гильдия", timeout=15)
        self.assertNotIn("labelled-by", self.a11y.relations(guild))
        caption = self.labels(sheet)["Гильдия:"]
        self.assertFalse(self.a11y.showing(caption))
        name = self.a11y.find(sheet, role="text", name="Имя:")
        self.assertEqual(self.a11y.relations(name).get("labelled-by"), ["Имя:"])

    def test_dialog_steppers_are_spin_buttons_and_a_key_moves_the_value(self):
        game = self.start_game(saved_character())
        self.sheet(game)
        game.double_click(*NAME_POINT)
        dialog = self.a11y.window(game, "Цвет и размер имени")
        self.assertEqual(dialog.get_role_name(), "dialog")
        spins = {spin.get_name(): spin for spin in self.a11y.find_all(dialog, role="spin button")}
        self.assertEqual(list(spins), ["Красный", "Зелёный", "Синий", "Размер"])
        self.assertEqual(self.a11y.value(spins["Красный"]), (120, 0, 255, 3))
        self.assertEqual(self.a11y.value(spins["Зелёный"]), (200, 0, 255, 3))
        self.assertEqual(self.a11y.value(spins["Синий"]), (50, 0, 255, 3))
        self.assertEqual(self.a11y.value(spins["Размер"]), (12, 1, 22, 1))

        red = spins["Красный"]
        self.a11y.wait_until(lambda: self.a11y.focused(red), 10, "the focus on the red up-down")
        seen = len(self.events)
        game.key("Down")
        told = self.a11y.wait_until(
            lambda: [e for e in self.events[seen:]
                     if e.type == "object:property-change:accessible-value" and e.name == "Красный"],
            10, "a value change of the red up-down")
        self.assertEqual(told[0].value, 117)
        self.assertEqual(self.a11y.value(red)[0], 117)

        dialog_window = next(w for w in game.windows() if w != game.window and game.is_mapped(w))
        game.key("Escape")
        game.wait_unmapped(dialog_window)
        self.a11y.wait_until(lambda: not self.a11y.showing(red), 10, "the dialog to leave the tree")

    def test_a_level_up_is_told_as_a_notification(self):
        seen = len(self.events)
        game = self.start_game(saved_character(Experience=98))
        self.sheet(game)
        told = self.a11y.wait_until(
            lambda: [e for e in self.events[seen:]
                     if e.type == "object:state-changed:showing" and e.role == "notification"
                     and e.detail1 == 1],
            15, "a notification of the level-up")
        self.assertEqual(told[0].name, "Новый уровень 6")


if __name__ == "__main__":
    main()
