# SPDX-License-Identifier: GPL-3.0-or-later
"""The game's texts follow the desktop's language: an English session
(LANG=en_US.UTF-8, with the locale generated as such a desktop has it) reads
the sheet and the creation panel in English, the harness's C.UTF-8 in
Russian; the same character made in either is saved in the same bytes."""

from test_qt_language import compiled_locale
from velmora_desktop import DesktopTestCase, main, wait_until

PANEL_SIZE, SHEET_SIZE = (479, 351), (341, 171)
CONFIRM = (88 + 176, 280 + 32)   # the middle of the confirmation button

EXPECTED = {
    "C.UTF-8": {
        "captions": ["Имя:", "Класс:", "Раса:", "Гильдия:"],
        "button": "ГОТОВО!",
        "values": ["Уровень 1", "Гильдия -=BEERguild=-", "Класс Bastard Lunatic", "Раса Crested Dwarf",
                   "Имя Кирбальмандынтурбинкасы Баршидович"],
        "bar": "Опыт до следующего уровня",
    },
    "en_US.UTF-8": {
        "captions": ["Name:", "Class:", "Race:", "Guild:"],
        "button": "DONE!",
        "values": ["Level 1", "Guild -=BEERguild=-", "Class Bastard Lunatic", "Race Crested Dwarf",
                   "Name Кирбальмандынтурбинкасы Баршидович"],
        "bar": "Experience to the next level",
    },
}


class EnglishTest(DesktopTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.a11y = cls.desktop.start_accessibility()

    def environment(self, session):
        if session == "C.UTF-8":
            return {}
        return {"LC_ALL": None, "LANG": session, "LOCPATH": str(compiled_locale(self.desktop.scratch, session))}

    def play(self, session):
        """A character made with the panel's answers as they stand; what the
        panel and then the sheet said, and the bytes the confirmation saved."""
        game = self.start_game(env=self.environment(session))
        seen = {"title": game.title()}
        wait_until(lambda: (game.geometry().width, game.geometry().height) == PANEL_SIZE,
                   15, "the creation panel to open")
        sheet = self.a11y.window(game, "Velmora")
        labels = {node.get_name() for node in self.a11y.find_all(sheet, role="label")}
        seen["captions"] = [c for c in EXPECTED[session]["captions"] if c in labels]
        seen["button"] = self.a11y.find(sheet, role="push button").get_name()
        game.click(*CONFIRM)
        wait_until(lambda: (game.geometry().width, game.geometry().height) == SHEET_SIZE,
                   15, "the panel to close")
        # The confirmation wrote both files; the next autosave is seconds away.
        saved = {name: game.read_file(name) for name in ("Save.vn", "Save.vt")}
        # The first tick after the confirmation names the values with the answers.
        self.a11y.find(sheet, role="label", name=EXPECTED[session]["values"][-1], timeout=15)
        labels = {node.get_name() for node in self.a11y.find_all(sheet, role="label")}
        # The level speaks the experience after it: "Level 1, Experience 0 of 11, 0 %".
        seen["values"] = [v for v in EXPECTED[session]["values"]
                          if v in labels or any(label.startswith(v + ", ") for label in labels)]
        seen["bar"] = self.a11y.find(sheet, role="progress bar").get_name()
        game.kill()
        return seen, saved

    def test_english_and_russian_sessions_read_their_texts_and_save_the_same_bytes(self):
        saved = {}
        for session, expected in EXPECTED.items():
            with self.subTest(session):
                seen, saved[session] = self.play(session)
                self.assertEqual(seen, {"title": "......:::::Velmora:::::......", **expected})
        self.assertEqual(set(saved), set(EXPECTED), "a session did not get to its save")
        self.assertEqual(saved["en_US.UTF-8"], saved["C.UTF-8"])
        self.assertEqual((len(saved["C.UTF-8"]["Save.vn"]), len(saved["C.UTF-8"]["Save.vt"])), (52, 1024))


if __name__ == "__main__":
    main()
