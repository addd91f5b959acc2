# SPDX-License-Identifier: GPL-3.0-or-later
"""Faults on a real desktop: a disk that fills up and frees again while the game
runs, termination signals while an error box is open, while the save fails, and
in a burst, and the signals of the processes the game starts."""

import contextlib
import errno
import os
import pwd
import re
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from velmora_desktop import (MAIN_TITLE, DesktopTestCase, HarnessError, error_boxes, main,
                             numbers_file, parse_numbers, texts_file, wait_until)

NUMBERS = dict(Level=4, Stat1=12, Stat2=4, Stat3=8, Stat4=7, Stat5=14, Experience=3,
               ExperienceNeeded=100000, NameLeft=200, NameRed=255, NameGreen=0, NameBlue=0,
               NameFontSize=10)
TEXTS = dict(name="Hero", character_class="Monk", race="Orc", guild="Old Guild")
# The autosave runs every ten seconds, on a coarse timer.
AUTOSAVE_WAIT = 13


def saved_character():
    return {"Save.vn": numbers_file(**NUMBERS), "Save.vt": texts_file(**TEXTS)}


def experience(game):
    return parse_numbers(game.read_file("Save.vn"))["Experience"]


def fill(path):
    """Writes zeros to path until the file system has no room left."""
    block = bytes(4096)
    with open(path, "wb", buffering=0) as f:
        while True:
            try:
                f.write(block)
            except OSError as e:
                if e.errno == errno.ENOSPC:
                    return
                raise


class FaultsTest(DesktopTestCase):
    def small_disk(self, size="1m"):
        """A tmpfs of its own, removed after the test (after its games end)."""
        if os.geteuid() != 0:
            raise unittest.SkipTest("mounting a tmpfs needs root")
        point = tempfile.mkdtemp(prefix="velmora-tmpfs-", dir=self.desktop.scratch)
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "tmpfs", point],
                                capture_output=True, text=True)
        if result.returncode != 0:
            os.rmdir(point)
            raise unittest.SkipTest(f"cannot mount a tmpfs: {result.stderr.strip()}")

        def unmount():
            if subprocess.run(["umount", point], capture_output=True).returncode != 0:
                subprocess.run(["umount", "-l", point], capture_output=True)
            with contextlib.suppress(OSError):
                os.rmdir(point)
        self.addCleanup(unmount)
        return point

    def assert_one_box(self, game):
        boxes = error_boxes(game)
        self.assertEqual(len(boxes), 1, f"error boxes on screen: {boxes}")
        return boxes[0]

    def test_a_full_disk_shows_one_box_and_the_autosave_behind_it_saves_once_there_is_room(self):
        folder = self.small_disk()
        game = self.start_game(saved_character(), workdir=folder)
        time.sleep(1.5)   # a tick: there is progress to save
        filler = os.path.join(folder, "filler")
        fill(filler)
        self.addCleanup(lambda: os.path.exists(filler) and os.remove(filler))
        # Whatever an autosave wrote before the disk was full: the last good save.
        before = game.read_file("Save.vn")

        wait_until(lambda: error_boxes(game), AUTOSAVE_WAIT, "the error box of the full disk")
        box = self.assert_one_box(game)
        self.assertEqual(game.x.cardinals(box, "WM_TRANSIENT_FOR"), [game.window])
        self.assertEqual(game.read_file("Save.vn"), before)   # the old save, whole
        # The next failing autosave opens no second box.
        time.sleep(AUTOSAVE_WAIT - 2)
        self.assertEqual(self.assert_one_box(game), box)
        self.assertEqual(game.read_file("Save.vn"), before)

        os.remove(filler)
        wait_until(lambda: experience(game) > parse_numbers(before)["Experience"], AUTOSAVE_WAIT,
                   "the autosave behind the open box to write the progress")
        self.assertEqual(len(game.read_file("Save.vn")), 52)
        self.assertEqual(self.assert_one_box(game), box)
        game.check_alive()

    def test_a_signal_while_the_start_up_box_is_open_saves_and_exits(self):
        short = numbers_file(**NUMBERS)[:40]
        game = self.start_game({"Save.vn": short, "Save.vt": texts_file(**TEXTS)}, wait=False)
        box = wait_until(lambda: error_boxes(game), 20, "the start-up error box")[0]
        transient_for = game.x.cardinals(box, "WM_TRANSIENT_FOR")
        sheets = [w for w in game.windows(title=MAIN_TITLE) if game.is_mapped(w)]

        os.kill(game.pid, signal.SIGTERM)
        self.assertEqual(game.wait_exit(), 0)
        saved = game.read_file("Save.vn")
        self.assertEqual(len(saved), 52)
        numbers = parse_numbers(saved)
        self.assertEqual(numbers["Level"], NUMBERS["Level"])
        self.assertGreaterEqual(numbers["Experience"], NUMBERS["Experience"])
        # The store may keep the short file aside; if so, as it was.
        kept = game.read_file("Save.vn.bak")
        if kept is not None:
            self.assertEqual(kept, short)
        # The box came once the sheet was on screen, as the sheet's dialog.
        self.assertEqual(len(sheets), 1)
        self.assertEqual(transient_for, sheets)

    def test_a_signal_whose_save_fails_exits_with_1_and_no_box(self):
        game = self.start_game(saved_character())
        os.chmod(game.workdir / "Save.vn", 0o444)
        time.sleep(1.5)   # a tick, well before the first autosave
        self.assertEqual(error_boxes(game), [])

        os.kill(game.pid, signal.SIGTERM)

        def ended_without_a_box():
            if error_boxes(game):
                raise HarnessError("an error box opened after the signal")
            return game.proc.poll() is not None
        wait_until(ended_without_a_box, 5, "the game to end after the signal", interval=0.01)
        self.assertEqual(game.wait_exit(), 1)
        self.assertEqual(game.read_file("Save.vn"), numbers_file(**NUMBERS))   # left as it was

    def test_a_burst_of_signals_saves_once_and_exits_cleanly(self):
        game = self.start_game(saved_character())
        time.sleep(2.5)   # progress to save
        # Two hundred rounds at least, and on until the game has ended: the
        # signals also come while it saves and while it tears down.
        rounds = 0
        deadline = time.monotonic() + 10
        while rounds < 200 or game.proc.poll() is None:
            if time.monotonic() > deadline:
                self.fail(f"the game still runs after {rounds} rounds of signals")
            try:
                for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
                    os.kill(game.pid, sig)
            except ProcessLookupError:
                break
            rounds += 1
        code = game.wait_exit()
        self.assertEqual(code, 0, f"exit status {code} (negative: killed by that signal)")
        saved = game.read_file("Save.vn")
        self.assertEqual(len(saved), 52)
        numbers = parse_numbers(saved)
        self.assertGreater(numbers["Experience"], NUMBERS["Experience"])
        self.assertEqual({k: numbers[k] for k in NUMBERS if k != "Experience"},
                         {k: v for k, v in NUMBERS.items() if k != "Experience"})


def signal_mask(pid):
    """The signals a process blocks, as the bit set /proc shows."""
    status = Path(f"/proc/{pid}/status").read_text()
    return int(re.search(r"^SigBlk:\s*([0-9a-f]+)$", status, re.M).group(1), 16)


def process_ended(pid):
    """Gone, or a zombie nobody has reaped yet (its parent is the system's)."""
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] == "Z"
    except (OSError, IndexError):
        return True


def machine_id():
    for path in ("/var/lib/dbus/machine-id", "/etc/machine-id"):
        with contextlib.suppress(OSError):
            return Path(path).read_text().strip()
    raise unittest.SkipTest("this machine has no machine id, so D-Bus cannot autolaunch a bus")


class StartedProcessesTest(DesktopTestCase):
    """With no session bus given, Qt's D-Bus library starts one for the game
    (dbus-launch, which starts dbus-daemon). Such a process outlives the game; it
    must start with no signal blocked, or a plain SIGTERM could never end it."""

    desktop_options = {"dbus": False}

    def test_the_session_bus_the_game_starts_blocks_no_signal(self):
        # dbus-launch notes the bus it started in the home folder: a private one.
        home = self.desktop.scratch / "home"
        home.mkdir(exist_ok=True)
        self.start_game(saved_character(), env={"HOME": str(home), "DBUS_SESSION_BUS_ADDRESS": None})
        # dbus-launch announces the bus on the display: the owner of this
        # selection carries the bus daemon's pid.
        selection = f"_DBUS_SESSION_BUS_SELECTION_{pwd.getpwuid(os.getuid()).pw_name}_{machine_id()}"
        owner = wait_until(lambda: self.desktop.x.selection_owner(selection), 20,
                           "the session bus the game started")
        pid = wait_until(lambda: self.desktop.x.cardinals(owner, "_DBUS_SESSION_BUS_PID"), 10,
                         "the pid of the bus")[0]

        def end_bus():
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        self.addCleanup(end_bus)

        self.assertEqual(signal_mask(pid), 0, f"signals blocked in the bus daemon: {signal_mask(pid):#x}")
        os.kill(pid, signal.SIGTERM)
        wait_until(lambda: process_ended(pid), 10, "the bus daemon to end on SIGTERM")


if __name__ == "__main__":
    main()
