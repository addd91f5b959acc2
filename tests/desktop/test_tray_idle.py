# SPDX-License-Identifier: GPL-3.0-or-later
"""The game in the XEmbed tray under icewm runs no tick timer and still loses
no second: the sheet that comes back shows every tick that fell due while it
was away, and the autosaves made in the tray hold them too. The values are
read as a screen reader reads them (AT-SPI), right after the return.

The ticks count from the moment the window is built, somewhere between the
spawn and the map; a tick may run at most half a second before its moment
(a timer firing a little early). So after a return at t_back and a reading at
t_read, both in seconds since the spawn, the ticks run lie within
[floor(t_back - t_map), floor(t_read + 0.5)].
"""

import math
import re
import time

from velmora_desktop import DesktopTestCase, main, numbers_file, parse_numbers, texts_file, wait_until

TEXTS = texts_file(name="Hero", character_class="Monk", race="Orc", guild="Guild")
# Level 1 gains 1 a tick: no level-up within the test.
LEVEL_ONE = dict(Level=1, Experience=1, ExperienceNeeded=1000)
# A level-up at the 17th tick, inside the stay in the tray; the next level
# needs 34, beyond reach of a minute at gains of 1 or 2.
LEVEL_UP = dict(Level=1, Experience=1, ExperienceNeeded=18)
SHOWN_FIRST = 1.5      # seconds on screen before the minimise
IN_TRAY = 25.0
# The first tick is due a second after the game starts, or a little earlier.
BEFORE_FIRST_TICK = 0.9
LOOKAHEAD = 0.5


def progress(start, ticks, gain):
    """(shown, saved) after `ticks` ticks from a level-1 save with the given
    requirement, each gain chosen by gain(level). shown is what the sheet's
    values read (level, experience, requirement: taken before a level-up);
    saved is what the numbers file then holds."""
    level, experience, needed = 1, start["Experience"], start["ExperienceNeeded"]
    shown = (level, experience, needed)
    for _ in range(ticks):
        experience += gain(level)
        shown = (level, experience, needed)
        if experience >= needed:
            level, experience, needed = level + 1, 1, round(needed + needed / 3 + 10)
    return shown, (level, experience, needed)


def allowed(start, ticks, which):
    """For one count of ticks: the level and requirement (the same whatever
    the gains) and the experience's least and greatest values."""
    least = progress(start, ticks, lambda level: 1)[which]
    most = progress(start, ticks, lambda level: level)[which]
    if (least[0], least[2]) != (most[0], most[2]):
        raise AssertionError(f"the save leaves the level open after {ticks} ticks: {least} or {most}")
    return least[0], least[1], most[1], least[2]


class TrayIdleTest(DesktopTestCase):
    desktop_options = {"tray": True}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.a11y = cls.desktop.start_accessibility()

    def start(self, numbers, **kwargs):
        game = self.start_game({"Save.vn": numbers_file(**numbers), "Save.vt": TEXTS}, **kwargs)
        game.mapped_by = time.monotonic() - game.started
        return game

    def to_tray(self, game):
        game.minimise()
        game.wait_for_tray_icon()
        game.wait_unmapped()

    def sheet_values(self, game):
        """(level, experience, requirement) as the sheet's values are named."""
        names = [node.get_name() for node in self.a11y.find_all(self.a11y.window(game, "Velmora"), role="label")]
        level = next((int(m[1]) for n in names if (m := re.fullmatch(r"Уровень (\d+)(?:, .*)?", n))), None)
        experience = next(((int(m[1]), int(m[2])) for n in names
                           if (m := re.fullmatch(r"Опыт (\d+) из (\d+), \d+ %", n))), None)
        self.assertIsNotNone(level, names)
        self.assertIsNotNone(experience, names)
        return level, *experience

    def assert_ticks_held(self, start, got, ticks, which, what):
        """`got` (level, experience, requirement) is what `which` (0: the sheet,
        1: the numbers file) holds after some count of ticks in `ticks`."""
        for count in ticks:
            level, least, most, needed = allowed(start, count, which)
            if got[0] == level and got[2] == needed and least <= got[1] <= most:
                return
        self.fail(f"{what}: {got} is no state of {ticks.start} to {ticks.stop - 1} ticks from {start}")

    def test_the_return_and_the_autosaves_hold_every_tick_due_in_the_tray(self):
        games = {"level 1": (self.start(LEVEL_ONE), LEVEL_ONE), "a level-up": (self.start(LEVEL_UP), LEVEL_UP)}
        time.sleep(SHOWN_FIRST)
        for game, _start in games.values():
            self.to_tray(game)

        # The autosaves while the sheets are in the tray: when each was seen.
        saves = {key: [] for key in games}
        last = {key: game.read_file("Save.vn") for key, (game, _start) in games.items()}
        looked = time.monotonic()
        until = looked + IN_TRAY
        while time.monotonic() < until:
            time.sleep(0.05)
            now = time.monotonic()
            for key, (game, _start) in games.items():
                data = game.read_file("Save.vn")
                if data != last[key]:
                    saves[key].append((looked - game.started, now - game.started, parse_numbers(data)))
                    last[key] = data
            looked = now
        for game, _start in games.values():
            self.assertFalse(game.is_mapped(), "the sheet left the tray by itself")

        self.desktop.pointer_away()
        for key, (game, start) in games.items():
            with self.subTest(game=key):
                back = time.monotonic() - game.started
                game.click_tray_icon()
                game.wait_shown_normal(what="the sheet")
                got = self.sheet_values(game)
                read = time.monotonic() - game.started
                ticks = range(math.floor(back - game.mapped_by), math.floor(read + LOOKAHEAD) + 1)
                self.assert_ticks_held(start, got, ticks, 0, "the sheet back from the tray")

                self.assertGreaterEqual(len(saves[key]), 2, "fewer than two autosaves in 25 s in the tray")
                for before, seen, saved in saves[key]:
                    ticks = range(math.floor(before - game.mapped_by), math.floor(seen + LOOKAHEAD) + 1)
                    self.assert_ticks_held(start, (saved["Level"], saved["Experience"], saved["ExperienceNeeded"]),
                                           ticks, 1, f"the autosave seen at {seen:.1f} s")
                if start is LEVEL_UP:
                    self.assertEqual(got[0], 2, "no level-up in the tray")
                game.check_alive()

    def test_a_first_tick_run_in_the_tray_is_marked(self):
        """The start-up marks bracket the first tick also when the autosave in
        the tray runs it."""
        for _attempt in range(4):
            game = self.start(LEVEL_ONE)
            game.minimise()
            wait_until(lambda: game.wm_state() in (None, "Withdrawn"), 10, "the sheet to go to the tray")
            if time.monotonic() - game.started < BEFORE_FIRST_TICK:
                break
            game.kill()
        else:
            self.fail(f"no game reached the tray within {BEFORE_FIRST_TICK} s of its start")
        # Its first autosave, ten seconds after the start, runs the ticks due.
        wait_until(lambda: parse_numbers(game.read_file("Save.vn"))["Experience"] > 1, 15, "the autosave in the tray")
        marks = game.marks()
        self.assertIn("first tick", marks, game.output())
        self.assertIn("first tick handled", marks, game.output())
        # Not at a second, when a timer would have run it in the tray.
        self.assertGreater(marks["first tick"], 5.0, marks)
        self.assertLessEqual(marks["first tick"], marks["first tick handled"])
        self.assertFalse(game.is_mapped(), "the sheet left the tray by itself")


if __name__ == "__main__":
    main()
