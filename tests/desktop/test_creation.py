# SPDX-License-Identifier: GPL-3.0-or-later
"""Making a character on a real desktop from the keyboard alone: the panel's
look (flat one-pixel frames), a name typed over the offered one, Tab to
"ГОТОВО!" and Return.

VELMORA_UPDATE_SCREENSHOT=1 keeps the picture of the panel as
docs/screenshot-creation.png.
"""

import os
import shutil
import subprocess

from velmora_desktop import (DesktopTestCase, HarnessError, artifact_dir, image_size, main,
                             parse_numbers, parse_texts, source_dir, wait_until)

CREATION_SIZE = (479, 351)
PLAY_SIZE = (341, 171)
FRAME_GREY = (0x80, 0x80, 0x80)

# The panel's framed controls in client coordinates, in their keyboard order.
CONTROLS = {
    "Edit1": (80, 184, 393, 25),
    "ComboBox1": (296, 216, 177, 22),
    "ComboBox2": (80, 216, 169, 22),
    "Edit2": (80, 240, 393, 19),
    "Button1": (88, 280, 353, 65),
}
# Tab presses from the name to "ГОТОВО!": the lists, the guild, the button.
TABS_TO_CONFIRM = 4


class Picture:
    """The pixels of a PNG, read once through ImageMagick."""

    def __init__(self, path):
        self.width, self.height = image_size(path)
        try:
            self.data = subprocess.run(["convert", str(path), "-depth", "8", "rgb:-"],
                                       capture_output=True, check=True, timeout=30).stdout
        except (subprocess.SubprocessError, FileNotFoundError) as e:
            raise HarnessError(f"cannot read the pixels of {path}: {e}") from None
        if len(self.data) != self.width * self.height * 3:
            raise HarnessError(f"{path}: {len(self.data)} bytes of pixels")

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def edge_colours(self, left, top, width, height):
        """The colours seen along each edge of a rectangle, as sets."""
        right, bottom = left + width - 1, top + height - 1
        return {
            "top": {self.pixel(x, top) for x in range(left, right + 1)},
            "bottom": {self.pixel(x, bottom) for x in range(left, right + 1)},
            "left": {self.pixel(left, y) for y in range(top, bottom + 1)},
            "right": {self.pixel(right, y) for y in range(top, bottom + 1)},
        }


class CreationTest(DesktopTestCase):
    def client_size(self, game):
        g = game.geometry()
        return (g.width, g.height)

    def wait_for_panel(self, game):
        # One second after start the first tick asks for a character.
        wait_until(lambda: self.client_size(game) == CREATION_SIZE, 10, "the creation panel to open")

    def panel_picture(self, game, name):
        """A framed screenshot once the panel's controls show, and the client's
        offset in it."""
        keep = artifact_dir() or self.desktop.scratch
        shot = keep / name
        left, _right, top, _bottom = game.frame_extents() or (0, 0, 0, 0)

        def painted():
            game.screenshot(shot, frame=True)
            picture = Picture(shot)
            # The controls' fills, inside their frames, show on the black window.
            for x, y, w, h in CONTROLS.values():
                if picture.pixel(left + x + w - 4, top + y + h // 2) == (0, 0, 0):
                    return None
            return picture
        picture = wait_until(painted, 15, "the panel to paint", interval=0.3)
        return shot, picture, (left, top)

    def test_panel_controls_have_flat_frames(self):
        game = self.start_game()
        self.wait_for_panel(game)
        shot, picture, (dx, dy) = self.panel_picture(game, "creation.png")

        for name, (x, y, w, h) in CONTROLS.items():
            with self.subTest(control=name):
                edges = self.edge_colours_checked(picture, name, dx + x, dy + y, w, h)
                colour = next(iter(edges["bottom"]))
                if name != "Edit1":   # the name has the focus, and shows it in the line
                    self.assertEqual(colour, FRAME_GREY, f"{name}'s frame")

        if os.environ.get("VELMORA_UPDATE_SCREENSHOT") == "1":
            target = source_dir() / "docs" / "screenshot-creation.png"
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(shot, target)

    def edge_colours_checked(self, picture, name, x, y, w, h):
        edges = picture.edge_colours(x, y, w, h)
        # One colour all round, corners included: neither rounded nor bevelled.
        for edge, colours in edges.items():
            self.assertEqual(len(colours), 1, f"{name}'s {edge} edge has colours {sorted(colours)}")
        self.assertEqual(len(set.union(*edges.values())), 1, f"{name}'s edges: {edges}")
        inside = picture.pixel(x + w // 2, y + h - 2)
        self.assertNotEqual({inside}, edges["bottom"], f"{name}'s frame is wider than a pixel")
        return edges

    def test_typed_name_tab_to_the_button_and_return(self):
        game = self.start_game()
        self.wait_for_panel(game)
        self.panel_picture(game, "creation-before-typing.png")
        game.activate()

        # The offered name is selected: typing replaces it.
        game.type_text("Bob")
        # One Tab short of the button is the guild's edit, where Return
        # confirms nothing and a key typed next lands.
        game.key(*["Tab"] * (TABS_TO_CONFIRM - 1), "Return")
        game.type_text("!")
        game.key("Tab", "Return")
        wait_until(lambda: self.client_size(game) == PLAY_SIZE, 10, "the panel to close")

        self.assertEqual(parse_texts(game.read_file("Save.vt")),
                         {"Name": "Bob", "CharacterClass": "Bastard Lunatic",
                          "Race": "Crested Dwarf", "Guild": "-=BEERguild=-!"})
        self.assertEqual(parse_numbers(game.read_file("Save.vn"))["Level"], 1)

if __name__ == "__main__":
    main()
