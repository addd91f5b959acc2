# SPDX-License-Identifier: GPL-3.0-or-later
"""What a blind player hears, through Orca itself (Debian's, in Russian): the
sheet says where the character stands when it gets the focus and on
where-am-I, Tab goes through its values, an untouched game is silent but for
its level-ups, the guild's edit is named, the creation panel introduces its
name field, the sheet's menu speaks its first command, read-title finds the sheet's and the
dialog's titles, an edit's text is spoken to its last character, and a level gained
in the tray is told once, on the return. One Orca for the whole file: its start
and its settings are the slow part.
"""

import re

from orca_speech import OrcaSpeech, orca_missing
from velmora_desktop import DesktopTestCase, main, numbers_file, parse_numbers, texts_file, wait_until

SAVED = dict(Level=5, Experience=34, ExperienceNeeded=99, NameLeft=150, NameRed=120,
             NameGreen=200, NameBlue=50, NameFontSize=12)
# Some 200 points a tick of 40000: the bar moves every tick (half a percent),
# and the next level is some 200 ticks away.
SLOW = dict(SAVED, Level=400, Experience=10, ExperienceNeeded=40000)
TEXTS = dict(name="Hero", character_class="Monk", race="Orc", guild="-=BEERguild=-")
EXPERIENCE = r"Опыт \d+ из 40000, \d+ %"
SHEET = r"^Уровень 400, " + EXPERIENCE + r" метка\.$"
# Orca's own words: where Orca 43 speaks a progress bar's change, the pattern
# "N процент(ов|а)." without a name.
BAR_CHATTER = re.compile(r"^\d+ процент")
# Level 2 at the first tick, on screen; level 3 some 25 to 50 ticks later,
# in the tray; level 4 some 26 ticks after that.
LEVELLING = dict(SAVED, Level=1, Experience=29, ExperienceNeeded=30)
NEW_LEVEL = re.compile(r"^уведомление Новый уровень (\d+)\.$")
# Two of Orca's progress bar intervals (progressBarUpdateInterval, 10 s) and a
# half: the starting code was heard two or three times in that while.
QUIET_SECONDS = 25
LONG = 30.0


def saved(numbers=SAVED):
    return {"Save.vn": numbers_file(**numbers), "Save.vt": texts_file(**TEXTS)}


class OrcaTest(DesktopTestCase):
    @classmethod
    def setUpClass(cls):
        missing = orca_missing()
        if missing:
            raise AssertionError(missing)
        super().setUpClass()
        cls.orca = OrcaSpeech(cls.desktop)

    def start(self, files=None):
        seen = self.orca.mark()
        game = self.start_game(files, env=self.orca.game_env)
        return game, seen

    def key(self, *keys):
        seen = self.orca.mark()
        self.desktop.xdotool("key", "--delay", "100", *keys)
        return seen

    def where_am_i(self, pattern):
        """Where-am-I, asked again until the first tick has shown the saved
        character (a focus that comes before it hears level 0)."""
        def answered():
            seen = self.key("KP_Enter")
            try:
                self.orca.wait_for(r".", seen, 5.0)
            except AssertionError:
                return False
            self.orca.wait_quiet(seen, quiet=0.5, timeout=LONG)
            return self.orca.spoken(seen)

        heard = []
        for _ in range(6):
            heard = answered() or []
            if any(re.search(pattern, text) for text in heard):
                return
        self.fail(f"where-am-I never said {pattern!r}; last {heard!r}")

    def test_sheet_is_heard_on_focus_by_where_am_i_and_tab_and_by_its_title(self):
        game, seen = self.start(saved(SLOW))
        # Before the first tick the sheet shows no level yet; the tick names it.
        self.orca.wait_for(r"^Velmora рамка\.$", seen, LONG, "the sheet's frame on its focus")
        self.orca.wait_for(r"^Уровень \d+, Опыт \d+ из \d+, \d+ % метка\.$", seen, LONG,
                           "the level and the experience on the sheet's focus")
        self.where_am_i(SHEET)
        # In the order they are read, from the level on, round to the class.
        for expected in (EXPERIENCE + r" метка", r"Имя Hero метка", r"Гильдия -=BEERguild=- метка",
                         r"Раса Orc метка", r"Класс Monk метка", r"Уровень 400, " + EXPERIENCE + " метка"):
            self.orca.wait_for("^" + expected + r"\.$", self.key("Tab"), LONG, f"Tab to {expected!r}")
        self.orca.wait_for(r"^Класс Monk метка\.$", self.key("shift+Tab"), LONG, "Shift+Tab back")
        self.orca.wait_for(r"^Velmora$", self.key("Insert+KP_Enter"), LONG, "read-title on the sheet")

        # The guild's edit by F2: named, then its text; Enter back to the level.
        seen = self.key("F2")
        self.orca.wait_for(r"^Гильдия текст\.$", seen, LONG, "the guild's edit named")
        # Whole, to its last character (Qt's own edit gave Orca empty runs of
        # attributes, and it spoke "-=BEERguild=").
        self.orca.wait_for(r"^-=BEERguild=- выделен\.$", seen, LONG, "the guild's whole name")
        self.orca.wait_for(r"^Уровень 400, ", self.key("Return"), LONG, "the sheet after the rename")

        # The menu from the keyboard starts on its first command.
        seen = self.key("shift+F10")
        self.orca.wait_for(r"^Переименовать гильдию F2\.$", seen, LONG,
                           "the menu's first command with its key on Shift+F10")
        # And nothing after it: the menu's own activation once said the frame.
        self.orca.wait_quiet(seen, quiet=1.5, timeout=LONG)
        self.assertEqual(self.orca.spoken(seen)[-1], "Переименовать гильдию F2.")
        self.orca.wait_for(r"^Цвет и размер имени… Ctrl\+D\.$", self.key("Down"), LONG,
                           "the menu's second command with its key")
        self.key("Escape")

        # The dialog: called a dialog, and its title read.
        self.orca.wait_for(r"^Цвет и размер имени диалог\.$", self.key("ctrl+d"), LONG,
                           "the dialog called a dialog")
        self.orca.wait_for(r"^Цвет и размер имени$", self.key("Insert+KP_Enter"), LONG,
                           "read-title in the dialog")
        # Back on the sheet, where the character stands (whether Orca names the
        # frame first depends on how fast the window manager hands it back).
        self.orca.wait_for(r"^Уровень 400, ", self.key("Escape"), LONG, "the sheet after the dialog")
        game.kill()

    def test_an_untouched_game_is_silent(self):
        game, seen = self.start(saved(SLOW))
        self.orca.wait_for(r"^Velmora", seen, LONG, "the sheet's focus")
        self.orca.wait_quiet(seen, quiet=2.0, timeout=LONG)
        quiet_from = self.orca.mark()
        # A measured while, not a wait for an event: what is heard in it.
        self.orca.pump_for(QUIET_SECONDS)
        heard = self.orca.spoken(quiet_from)
        self.assertEqual([], [text for text in heard if not text.startswith("уведомление Новый уровень")],
                         f"Orca spoke on an untouched sheet: {heard!r}")
        self.assertFalse([text for text in heard if BAR_CHATTER.match(text)])
        game.kill()

    def test_the_creation_panel_introduces_its_name_field(self):
        game, seen = self.start()
        self.orca.wait_for(r"^Имя: текст\.$", seen, LONG, "the name field with its caption and role")
        self.orca.wait_for(r"^Кирбальмандынтурбинкасы Баршидович выделен\.$", seen, LONG,
                           "the whole default name, selected")
        game.kill()

    def test_a_level_gained_in_the_tray_is_told_once_on_the_return(self):
        # A level told on screen first: its notice then stood shown while the
        # sheet went away, and a new text in it was never heard.
        game, seen = self.start(saved(LEVELLING))
        self.orca.wait_for(r"^уведомление Новый уровень 2\.$", seen, LONG, "the level gained on screen")
        game.minimise()
        game.wait_for_tray_icon()
        game.wait_unmapped()
        away = self.orca.mark()
        # The autosave in the tray writes the level gained there.
        wait_until(lambda: parse_numbers(game.read_file("Save.vn"))["Level"] == 3, 90,
                   "the level gained in the tray")
        self.assertEqual([t for t in self.orca.spoken(away) if NEW_LEVEL.match(t)], [],
                         "a level gained in the tray was told while the sheet was away")

        self.desktop.pointer_away()
        back = self.orca.mark()
        game.click_tray_icon()
        self.orca.wait_for(NEW_LEVEL.pattern, back, LONG, "the new level on the return")
        self.orca.wait_quiet(back, quiet=2.0, timeout=LONG)
        told = [int(NEW_LEVEL.match(t)[1]) for t in self.orca.spoken(back) if NEW_LEVEL.match(t)]
        self.assertEqual(told, [3], f"not one notice of level 3: {self.orca.spoken(back)!r}")
        game.kill()

if __name__ == "__main__":
    main()
