# SPDX-License-Identifier: GPL-3.0-or-later
"""The name style dialog stays on screen: at a scale factor of 1.5 its place
(237, 630) lies under icewm's panel of a 1280 x 1024 screen, so once it is
mapped with its frame it moves up the least distance that brings the whole
frame into the work area, and keeps its left edge."""

from velmora_desktop import DesktopTestCase, main, numbers_file, texts_file, wait_until

SCALE = 1.5
POSITION = (237, 630)


class DialogPlacementTest(DesktopTestCase):
    desktop_options = {"size": (1280, 1024)}

    def test_dialog_under_the_panel_moves_up_into_the_work_area(self):
        game = self.start_game({"Save.vn": numbers_file(Level=3, ExperienceNeeded=1000000),
                                "Save.vt": texts_file(name="Hero", guild="Guild")},
                               env={"QT_SCALE_FACTOR": str(SCALE)})
        game.activate()
        area = self.desktop.work_area()
        self.assertIsNotNone(area)
        # The place as laid out would not fit: the panel takes the bottom rows.
        self.assertGreater(POSITION[1] * SCALE + 107 * SCALE, area.y + area.height)

        game.key("ctrl+d")
        dialog = game.wait_for_name_style_dialog()

        def inside():
            f = game.frame_geometry(dialog)
            fits = (game.frame_extents(dialog) is not None and f.x >= area.x and f.y >= area.y
                    and f.x + f.width <= area.x + area.width and f.y + f.height <= area.y + area.height)
            return f if fits else None
        frame = wait_until(inside, 10, "the dialog's frame to lie inside the work area")
        # The least move: straight up, to the panel's edge (within the rounding
        # of a logical pixel to 1.5 of the screen's).
        self.assertLessEqual(abs(frame.x - POSITION[0] * SCALE), 2, frame)
        self.assertLessEqual(area.y + area.height - (frame.y + frame.height), 2 * SCALE, frame)


if __name__ == "__main__":
    main()
