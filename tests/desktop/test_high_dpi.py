# SPDX-License-Identifier: GPL-3.0-or-later
"""The main window at a scale factor of 2: the same sheet at twice the size.

Each scaled run is compared with a run at scale 1: its client area must be
682 x 342, its picture scaled back down must match the unscaled one region by
region and colour by colour (so nothing is cut off, moved or left small), and
the window icon must carry the drawn icon sizes, not an enlarged small one.

The saved character levels so slowly that the bar stays empty and only the
experience text changes between the two runs; that label is left out.
VELMORA_UPDATE_SCREENSHOT=1 keeps the scaled picture as docs/screenshot@2x.png.
"""

import os
import shutil
import subprocess

from velmora_desktop import (DesktopTestCase, HarnessError, artifact_dir, image_size, main,
                             numbers_file, source_dir, texts_file, wait_until)

CLIENT_SIZE = (341, 171)
EXPERIENCE_LABEL = (112, 120, 225, 16)          # Label6: its text changes every tick
GUILD_LABEL = (112, 32, 225, 16)                 # Label4
GUILD_MIN_WIDTH = 60                             # "-=Тестовая=-" is wider, "None" narrower
ICON_SIZES = (16, 32, 48, 64, 128, 256)          # resources/velmora-N.png
CELL = (11, 9)                                   # comparison cells, in unscaled pixels
# Largest difference of a cell's mean red, green or blue (0..255) that is still
# the same picture: text drawn at twice the size and scaled down differs from
# text drawn small only at the edges of its strokes.
CELL_TOLERANCE = 24

CHARACTER = {
    # Level 1 gains 1 experience a tick; against 1000000 needed the bar never moves.
    "Save.vn": numbers_file(Level=1, Experience=5, ExperienceNeeded=1000000, NameLeft=150,
                            NameRed=200, NameGreen=100, NameBlue=50, NameFontSize=12),
    "Save.vt": texts_file(name="Проверочный Герой", character_class="Knight", race="Elf",
                          guild="-=Тестовая=-"),
}


def is_yellow(data, i):
    # Also the anti-aliased edges of the thin yellow strokes.
    r, g, b = data[i:i + 3]
    return r > 100 and g > 100 and b < 60 and abs(r - g) < 40


def rgb_pixels(png, scale_down=False):
    """(width, height, bytes) of an image as 8-bit RGB; halved with a box filter if asked."""
    args = ["convert", str(png)]
    if scale_down:
        args += ["-filter", "box", "-resize", "50%"]
    result = subprocess.run(args + ["-depth", "8", "rgb:-"], capture_output=True, timeout=30)
    if result.returncode != 0:
        raise HarnessError(f"convert failed: {result.stderr.decode(errors='replace')}")
    width, height = image_size(png)
    if scale_down:
        width, height = width // 2, height // 2
    if len(result.stdout) != width * height * 3:
        raise HarnessError(f"{png}: {len(result.stdout)} bytes of RGB for {width} x {height}")
    return width, height, result.stdout


def rgba_pixels(png):
    result = subprocess.run(["convert", str(png), "-depth", "8", "rgba:-"], capture_output=True,
                            timeout=30, check=True)
    return result.stdout


def cell_means(image, skip=()):
    """{(column, row): (mean red, green, blue)} over CELL-sized cells, leaving out
    the cells that overlap a rectangle in skip."""
    width, height, data = image
    cw, ch = CELL
    means = {}
    for row in range(height // ch):
        for column in range(width // cw):
            x0, y0 = column * cw, row * ch
            if any(x0 < sx + sw and sx < x0 + cw and y0 < sy + sh and sy < y0 + ch
                   for sx, sy, sw, sh in skip):
                continue
            sums = [0, 0, 0]
            for y in range(y0, y0 + ch):
                line = data[(y * width + x0) * 3:(y * width + x0 + cw) * 3]
                for channel in range(3):
                    sums[channel] += sum(line[channel::3])
            means[column, row] = tuple(s / (cw * ch) for s in sums)
    return means


def window_icons(x, window):
    """{size: [ARGB pixels]} from _NET_WM_ICON (the first image of each size)."""
    prop = x.prop(window, "_NET_WM_ICON")
    if prop is None:
        return {}
    items, icons, i = prop[2], {}, 0
    while i + 2 <= len(items):
        width, height = items[i], items[i + 1]
        if width == height:
            icons.setdefault(width, items[i + 2:i + 2 + width * height])
        i += 2 + width * height
    return icons


class HighDpiTest(DesktopTestCase):
    # Room for the window at its scaled place (447, 273) x 2, as on a real 2x screen.
    desktop_options = {"size": (2560, 1600)}

    def start_scaled(self, tag, scale_env=None, xft_dpi=None):
        """Starts the game with extra environment and/or an Xft.dpi resource, and
        waits for it to paint; returns the game and a screenshot of its client area."""
        desk = self.desktop
        if xft_dpi is not None:
            # Qt follows changes of the resources while it runs, so they stay
            # until the end of the test.
            desk.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                      "RESOURCE_MANAGER", f"Xft.dpi:\t{xft_dpi}\n"])
            self.addCleanup(desk.run, ["xprop", "-root", "-remove", "RESOURCE_MANAGER"],
                            check=False)
        game = self.start_game(CHARACTER, env=scale_env)
        # Away from every label, so no field caption or hint shows.
        # (Without --sync, which would wait for ever when it is there already.)
        desk.xdotool("mousemove", "0", "0")
        wait_until(lambda: desk.pointer() == (0, 0), 10, "the pointer to reach the corner")
        shot = (artifact_dir() or desk.scratch) / f"sheet-{tag}.png"

        def filled_in():
            # Until the first tick the guild's label says "None"; the saved guild
            # is wider, in the yellow of the values.
            game.screenshot(shot)
            width, height, data = rgb_pixels(shot)
            scale = width // CLIENT_SIZE[0]
            x0, y0, w, h = (v * scale for v in GUILD_LABEL)
            columns = {x for y in range(y0, y0 + h) for x in range(x0, x0 + w)
                       if is_yellow(data, (y * width + x) * 3)}
            return columns and max(columns) - min(columns) >= GUILD_MIN_WIDTH * scale
        wait_until(filled_in, 15, "the sheet to show the saved guild", interval=0.3)
        return game, shot

    def test_scale_two_shows_the_same_sheet_twice_as_large(self):
        plain_game, plain_shot = self.start_scaled("scale1")
        self.assertEqual(image_size(plain_shot), CLIENT_SIZE)
        plain = cell_means(rgb_pixels(plain_shot), skip=[EXPERIENCE_LABEL])
        plain_game.kill()

        doubled_size = (CLIENT_SIZE[0] * 2, CLIENT_SIZE[1] * 2)
        for tag, kwargs in (("QT_SCALE_FACTOR-2", {"scale_env": {"QT_SCALE_FACTOR": "2"}}),
                            ("Xft.dpi-192", {"scale_env": {"QT_ENABLE_HIGHDPI_SCALING": "1"},
                                             "xft_dpi": 192})):
            with self.subTest(tag):
                game, shot = self.start_scaled(tag, **kwargs)
                geometry = game.geometry()
                self.assertEqual((geometry.width, geometry.height), doubled_size)
                self.assertEqual(image_size(shot), doubled_size)
                if tag == "QT_SCALE_FACTOR-2" and os.environ.get("VELMORA_UPDATE_SCREENSHOT") == "1":
                    shutil.copy(shot, source_dir() / "docs" / "screenshot@2x.png")

                halved = cell_means(rgb_pixels(shot, scale_down=True), skip=[EXPERIENCE_LABEL])
                self.assertEqual(halved.keys(), plain.keys())
                worst = max(halved, key=lambda cell: max(
                    abs(a - b) for a, b in zip(halved[cell], plain[cell])))
                difference = max(abs(a - b) for a, b in zip(halved[worst], plain[worst]))
                column, row = worst
                self.assertLessEqual(
                    difference, CELL_TOLERANCE,
                    f"the cell at ({column * CELL[0]}, {row * CELL[1]}) differs: "
                    f"{tuple(round(v) for v in halved[worst])} scaled against "
                    f"{tuple(round(v) for v in plain[worst])} unscaled")

                # The window icon: each drawn size is handed over as drawn, and
                # the doubled title-bar size (64) is among them.
                icons = window_icons(game.x, game.window)
                self.assertIn(64, icons, f"icon sizes {sorted(icons)}")
                for size in ICON_SIZES:
                    if size not in icons:
                        continue
                    png = source_dir() / "resources" / f"velmora-{size}.png"
                    rgba = rgba_pixels(png)
                    worst_channel = 0
                    for k, argb in enumerate(icons[size]):
                        r, g, b, a = rgba[4 * k:4 * k + 4]
                        got = ((argb >> 16) & 255, (argb >> 8) & 255, argb & 255)
                        worst_channel = max(worst_channel, abs(((argb >> 24) & 255) - a),
                                            *(abs(x - y) for x, y in zip(got, (r, g, b)) if a))
                    self.assertLessEqual(worst_channel, 2, f"the {size} px window icon is not "
                                         f"{png.name}: it was drawn from another size")
                game.kill()


if __name__ == "__main__":
    main()
