# SPDX-License-Identifier: GPL-3.0-or-later
"""The main window on a real desktop: size, fixed border, position, picture, close.

Each game starts in its own fresh working directory holding a saved character,
so it plays from the start: without "Save.vn" the first tick would enlarge the
window for character creation and the size checks would race against it.
"""

import os
import shutil
import subprocess
import time

from velmora_desktop import (DesktopTestCase, artifact_dir, image_colour_count, image_pixel,
                             image_size, main, numbers_file, parse_numbers, parse_texts,
                             source_dir, texts_file, wait_until)

CLIENT_SIZE = (341, 171)
POSITION = (447, 273)

SAVED_NUMBERS = dict(Level=3, Stat1=9, Stat2=3, Stat3=6, Stat4=5, Stat5=9, Experience=5,
                     ExperienceNeeded=43, NameLeft=150, NameRed=200, NameGreen=100,
                     NameBlue=50, NameFontSize=12)
SAVED_TEXTS = dict(name="Проверочный Герой", character_class="Knight", race="Elf",
                   guild="-=Тестовая=-")
OLD_MTIME = 946684800  # 2000-01-01: any save the game makes is newer


def _row_colours(png_path, x, y, width):
    """The (r, g, b) colours of `width` pixels of row y from x on."""
    out = subprocess.run(["convert", str(png_path), "-crop", f"{width}x1+{x}+{y}", "+repage",
                          "-depth", "8", "-colorspace", "sRGB", "rgb:-"],
                         check=True, capture_output=True, timeout=20).stdout
    return [tuple(out[i:i + 3]) for i in range(0, len(out), 3)]


def saved_character(extra_numbers=b""):
    return {"Save.vn": numbers_file(**SAVED_NUMBERS) + extra_numbers,
            "Save.vt": texts_file(**SAVED_TEXTS)}


class MainWindowTest(DesktopTestCase):
    def test_window_has_fixed_client_size_at_its_place(self):
        game = self.start_game(saved_character())

        geometry = game.geometry()
        self.assertEqual((geometry.width, geometry.height), CLIENT_SIZE)

        # The outer window stands at the position; a client origin there is
        # accepted too, since toolkits differ in which of the two they place.
        frame = game.frame_geometry()
        self.assertIn(POSITION, {(frame.x, frame.y), (geometry.x, geometry.y)},
                      f"frame at {(frame.x, frame.y)}, client at {(geometry.x, geometry.y)}")

        hints = game.size_hints()
        self.assertEqual(hints.min_size, CLIENT_SIZE, "minimum size hint")
        self.assertEqual(hints.max_size, CLIENT_SIZE, "maximum size hint")

        actions = game.allowed_actions()
        self.assertIn("_NET_WM_ACTION_MINIMIZE", actions)
        self.assertIn("_NET_WM_ACTION_CLOSE", actions)
        self.assertFalse({"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"} & actions,
                         f"the window manager offers maximising: {sorted(actions)}")

        # The user drags the frame's corner (icewm resizes freely for programs
        # that ask, so only this shows whether the window lets itself be resized).
        game.resize_by_frame(120, 90)
        self.desktop.run(["wmctrl", "-i", "-r", hex(game.window),
                          "-e", f"0,{frame.x + 40},{frame.y + 30},-1,-1"])
        # The manager handles requests in order: once the move shows, the drag is done.
        wait_until(lambda: game.frame_geometry()[:2] != frame[:2],
                   10, "the window manager to move the window")
        geometry = game.geometry()
        self.assertEqual((geometry.width, geometry.height), CLIENT_SIZE, "after a resize drag")

    def test_window_shows_the_black_sheet(self):
        game = self.start_game(saved_character())
        keep = artifact_dir() or self.desktop.scratch
        shot = keep / "main_window.png"

        def painted():
            game.screenshot(shot)
            return image_colour_count(shot) > 1
        wait_until(painted, 15, "the window to paint more than one colour", interval=0.3)
        game.wait_for_mark("first tick handled")  # the loaded character on the sheet
        game.screenshot(shot)

        self.assertEqual(image_size(shot), CLIENT_SIZE)
        self.assertEqual(image_pixel(shot, 2, 2), (0, 0, 0), "background at (2, 2)")
        self.assertGreater(image_colour_count(shot), 1)

        framed = game.screenshot(keep / "main_window_frame.png", frame=True)
        if os.environ.get("VELMORA_UPDATE_SCREENSHOT") == "1":
            target = source_dir() / "docs" / "screenshot.png"
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(framed, target)

    def test_small_fills_of_the_bar_show_in_proportion(self):
        # The first tick moves the bar by the start-up fill: the share of the
        # level's experience gathered, in the bar's 10000 steps, truncated. At
        # level 1 every later tick adds 1, too little to show. The bar's inside is 175 pixels wide, one pixel in
        # from its frame at (160, 146, 177, 17).
        keep = artifact_dir() or self.desktop.scratch
        for experience in (232, 465, 697):
            with self.subTest(experience=experience):
                files = {"Save.vn": numbers_file(Level=1, Experience=experience, ExperienceNeeded=10000),
                         "Save.vt": texts_file(name="Bar")}
                game = self.start_game(files)
                shot = keep / f"bar_{experience}.png"
                game.wait_for_mark("first tick handled")

                def bar_filled():
                    # The first tick's move, once the paint of it is on screen.
                    game.screenshot(shot)
                    row = _row_colours(shot, 161, 154, 175)
                    fill = row[0]
                    if fill == (255, 255, 255):
                        return None
                    return next((i for i, c in enumerate(row) if c != fill), len(row))
                filled = wait_until(bar_filled, 10, "the bar to show the first tick's fill", interval=0.2)
                row = _row_colours(shot, 161, 154, 175)
                fill = row[0]
                # Truncated, the share lands a hair under the value: 232 shows as 231.
                expected = (experience - 1) * 175 / 10000
                self.assertNotEqual(fill, (255, 255, 255), f"no fill drawn at {experience}")
                self.assertLessEqual(abs(filled - expected), 1.0,
                                     f"{filled} columns filled at {experience}, expected about {expected:.1f}")
                game.close()
                self.assertEqual(game.wait_exit(timeout=5), 0)

    def test_closing_through_window_manager_saves_and_exits(self):
        # A numbers file longer than its 52 bytes: the save rewrites it whole.
        game = self.start_game(saved_character(extra_numbers=b"\x7f" * 8))
        for name in ("Save.vn", "Save.vt"):
            os.utime(game.workdir / name, (OLD_MTIME, OLD_MTIME))
        asked_at = time.time()

        game.close()
        self.assertEqual(game.wait_exit(timeout=5), 0)

        numbers, texts = game.read_file("Save.vn"), game.read_file("Save.vt")
        self.assertEqual(len(numbers), 52)
        self.assertEqual(len(texts), 1024)
        for name in ("Save.vn", "Save.vt"):
            self.assertGreaterEqual(os.stat(game.workdir / name).st_mtime, asked_at - 2,
                                    f"{name} was not rewritten at close")

        saved = parse_numbers(numbers)
        self.assertGreaterEqual(saved["Level"], SAVED_NUMBERS["Level"])
        appearance = ("NameLeft", "NameRed", "NameGreen", "NameBlue", "NameFontSize")
        self.assertEqual({k: saved[k] for k in appearance},
                         {k: SAVED_NUMBERS[k] for k in appearance},
                         "the name's position and appearance did not survive load and save")
        self.assertEqual(parse_texts(texts),
                         {"Name": SAVED_TEXTS["name"], "CharacterClass": "Knight",
                          "Race": "Elf", "Guild": SAVED_TEXTS["guild"]})


if __name__ == "__main__":
    main()
