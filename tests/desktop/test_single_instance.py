# SPDX-License-Identifier: GPL-3.0-or-later
"""One game per save folder, on a real desktop.

A second start in the folder of a running game must bring that game's window
back (out of the tray, or un-minimised where there is no tray) and exit at once
with 0, without writing the save files. The running game is stopped (SIGSTOP)
while the second one runs, so its own autosave cannot touch the files then and
the comparison of bytes, times and directory listing shows only what the
second start did. A game killed outright must not block the next start.
"""

import os
import signal

from velmora_desktop import DesktopTestCase, main, numbers_file, texts_file, wait_until

OLD_MTIME_NS = 946684800 * 10**9  # 2000-01-01: any write makes the files newer


def saved_character():
    return {"Save.vn": numbers_file(Level=4, Experience=7, ExperienceNeeded=57),
            "Save.vt": texts_file(name="Single", character_class="Knight", race="Elf",
                                  guild="-=One=-")}


def folder_state(folder):
    """Every file of the folder with its bytes and modification time."""
    return {entry.name: (entry.stat().st_mtime_ns, (folder / entry.name).read_bytes())
            for entry in os.scandir(folder)}


class SecondStartCase(DesktopTestCase):
    def hide(self, game):
        """Minimises the game as the user does; returns once it is out of sight."""
        game.minimise()
        game.wait_unmapped()

    def assert_hidden(self, game):
        raise NotImplementedError

    def second_start(self, game, workdir, env=None):
        """Starts the game again in workdir while the first one is stopped; checks
        that it exits with 0 and leaves the save folder exactly as it was."""
        os.kill(game.pid, signal.SIGSTOP)
        try:
            for name in ("Save.vn", "Save.vt"):
                os.utime(game.workdir / name, ns=(OLD_MTIME_NS, OLD_MTIME_NS))
            before = folder_state(game.workdir)
            second = self.start_game(wait=False, workdir=workdir, env=env)
            self.assertEqual(second.wait_exit(timeout=15), 0, second.output())
            self.assertEqual(folder_state(game.workdir), before,
                             "the second start changed the save folder")
        finally:
            os.kill(game.pid, signal.SIGCONT)

    def assert_brought_forward(self, game):
        wait_until(game.is_mapped, 10, "the first game's window to come back")
        wait_until(lambda: game.wm_state() == "Normal", 10, "the window to be in normal state")
        self.assertNotIn("_NET_WM_STATE_HIDDEN", game.net_wm_state())
        self.assertEqual(game.tray_icons(), [], "the tray icon stayed after the window came back")
        wait_until(game.is_active, 10, "the window to become the active one")

    def test_second_start_brings_the_game_forward_and_leaves_its_saves(self):
        game = self.start_game(saved_character())
        link = self.desktop.scratch / f"{self.id().rsplit('.', 1)[-1]}-link"
        os.symlink(game.workdir, link)

        # The desktop has a runtime folder of its own; a start from a terminal or
        # cron may come without it.
        for label, workdir, env in (("same folder", game.workdir, None),
                                    ("through a symbolic link", link, None),
                                    ("without the runtime folder", game.workdir, {"XDG_RUNTIME_DIR": None})):
            with self.subTest(label):
                self.hide(game)
                self.assert_hidden(game)
                self.second_start(game, workdir, env)
                self.assert_brought_forward(game)

        # The first game still owns the files: its save at close writes them.
        game.close()
        self.assertEqual(game.wait_exit(), 0)
        for name in ("Save.vn", "Save.vt"):
            self.assertGreater((game.workdir / name).stat().st_mtime_ns, OLD_MTIME_NS, name)

    def test_killed_game_does_not_block_the_next_start(self):
        first = self.start_game(saved_character())
        os.kill(first.pid, signal.SIGKILL)
        first.proc.wait(10)

        # The next start takes the folder over and guards it in turn.
        next_game = self.start_game(workdir=first.workdir)
        self.assertTrue(next_game.is_mapped())
        self.hide(next_game)
        self.assert_hidden(next_game)
        self.second_start(next_game, first.workdir)
        self.assert_brought_forward(next_game)


class TrayTest(SecondStartCase):
    def assert_hidden(self, game):
        game.wait_for_tray_icon()
        # The window manager withdraws the hidden window in its own time.
        wait_until(lambda: game.wm_state() is None, 10, "the window in the tray to be withdrawn")


class NoTrayTest(SecondStartCase):
    """Without a notification area the minimised game has no icon to come back
    from; a second start is then the way back."""

    desktop_options = {"tray": False}

    def assert_hidden(self, game):
        wait_until(lambda: game.wm_state() == "Iconic", 10, "the window to be minimised")


del SecondStartCase  # a base, not a test of its own

if __name__ == "__main__":
    main()
