# SPDX-License-Identifier: GPL-3.0-or-later
"""The command line of velmora and of its launcher, and a start without a display.

An option only prints: --help and --version answer on standard output, an
unknown option or an argument is an error with status 2; none of them needs a
display or leaves anything in the folder. Without a display for the platform
Qt would use, both programs say in one line that the game needs a graphical
session, end with status 1 and make nothing, the launcher not even its save
folder. A platform chosen by hand (offscreen) is the caller's business: the
game starts on it.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest
from pathlib import Path

from velmora_desktop import main, source_dir, velmora_bin, wait_until

# The environment a program gets here: no display of any kind unless a row adds one.
BARE = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}


def project_version():
    """The one version of the build: project(VERSION) in the top CMakeLists.txt."""
    text = (source_dir() / "CMakeLists.txt").read_text()
    return re.search(r"project\(velmora VERSION (\S+)", text).group(1)


def listing(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="velmora-command-line-"))
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        self.home = self.scratch / "home"
        self.folder = self.scratch / "folder"
        self.home.mkdir()
        self.folder.mkdir()
        # The launcher from the source tree, with the built game beside it.
        bin_dir = self.scratch / "bin"
        bin_dir.mkdir()
        self.launcher = bin_dir / "velmora-launcher"
        shutil.copy2(source_dir() / "packaging/velmora-launcher", self.launcher)
        (bin_dir / "velmora").symlink_to(velmora_bin())

    def run_program(self, program, args=(), env=None, timeout=30):
        environment = dict(BARE, HOME=str(self.home), **(env or {}))
        return subprocess.run([str(program), *args], cwd=self.folder, env=environment,
                              capture_output=True, text=True, timeout=timeout,
                              stdin=subprocess.DEVNULL)

    def assert_nothing_made(self):
        self.assertEqual(listing(self.folder), [], "the working folder")
        self.assertEqual(listing(self.home), [], "the home folder")

    def test_options_only_print(self):
        version = f"velmora {project_version()}\n"
        # (arguments, status, standard output, standard error): patterns.
        rows = [
            (["--help"], 0, r"(?s)^Usage: velmora .*Save\.vn.*Save\.vt.*velmora-launcher.*"
                            r"\$XDG_DATA_HOME/velmora.*-h, --help .*-v, --version ", r"^$"),
            (["-h"], 0, r"^Usage: velmora ", r"^$"),
            (["--version"], 0, rf"^{re.escape(version)}$", r"^$"),
            (["-v"], 0, rf"^{re.escape(version)}$", r"^$"),
            (["--help", "--version"], 0, r"^Usage: velmora ", r"^$"),
            (["--bogus"], 2, r"^$", r"^velmora: .*'bogus'.*\n.*velmora --help"),
            (["-x"], 2, r"^$", r"^velmora: .*'x'"),
            (["Save.vn"], 2, r"^$", r"^velmora: .*'Save\.vn'"),
            (["--version", "extra"], 2, r"^$", r"^velmora: .*'extra'"),
        ]
        for program in (velmora_bin(), self.launcher):
            for args, status, out, err in rows:
                with self.subTest(program=Path(program).name, args=args):
                    # No display at all: an option must not need one.
                    result = self.run_program(program, args)
                    self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                    self.assertRegex(result.stdout, out)
                    self.assertRegex(result.stderr, err)
                    self.assert_nothing_made()

    def test_help_lines_fit_a_terminal(self):
        result = self.run_program(velmora_bin(), ["--help"])
        self.assertEqual(result.returncode, 0)
        for line in result.stdout.splitlines():
            self.assertLessEqual(len(line), 79, line)

    def test_without_a_display_one_line_and_nothing_made(self):
        rows = [
            ("nothing set", {}),
            ("empty DISPLAY", {"DISPLAY": "", "WAYLAND_DISPLAY": ""}),
            ("X11 asked for without DISPLAY", {"QT_QPA_PLATFORM": "xcb", "WAYLAND_DISPLAY": "wayland-0"}),
            ("Wayland asked for without WAYLAND_DISPLAY", {"QT_QPA_PLATFORM": "wayland", "DISPLAY": ":97"}),
            ("each platform of a list lacks its display", {"QT_QPA_PLATFORM": "wayland;xcb"}),
        ]
        for program in (velmora_bin(), self.launcher):
            name = Path(program).name
            for label, env in rows:
                with self.subTest(program=name, case=label):
                    result = self.run_program(program, env=env)
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertEqual(result.stdout, "")
                    lines = result.stderr.splitlines()
                    self.assertEqual(len(lines), 1, result.stderr)
                    self.assertRegex(lines[0], rf"^{name}: no graphical session \(neither DISPLAY "
                                               r"nor WAYLAND_DISPLAY is set\)")
                    self.assert_nothing_made()

    def test_a_platform_chosen_by_hand_needs_no_display(self):
        for program, saves in ((velmora_bin(), self.folder),
                               (self.launcher, self.home / ".local/share/velmora")):
            with self.subTest(program=Path(program).name):
                log = self.scratch / "stderr"
                with open(log, "w") as stderr:
                    game = subprocess.Popen(
                        [str(program)], cwd=self.folder, stdin=subprocess.DEVNULL,
                        stdout=subprocess.DEVNULL, stderr=stderr,
                        env=dict(BARE, HOME=str(self.home), QT_QPA_PLATFORM="offscreen",
                                 VELMORA_PHASES="1"))
                try:
                    # The start-up marks are printed once the window is shown
                    # and the event loop runs.
                    wait_until(lambda: re.search(r"(?m)^phase .* show ", log.read_text())
                               or game.poll() is not None, 60, "the game's window")
                    self.assertIsNone(game.poll(), log.read_text())
                    self.assertEqual(Path(os.readlink(f"/proc/{game.pid}/cwd")), saves.resolve())
                    game.send_signal(signal.SIGTERM)
                    self.assertEqual(game.wait(timeout=30), 0, log.read_text())
                finally:
                    if game.poll() is None:
                        game.kill()
                        game.wait()
                # The save at the signal, in the game's folder.
                self.assertEqual((saves / "Save.vt").stat().st_size, 1024)
                for entry in list(self.folder.iterdir()) + list(self.home.iterdir()):
                    shutil.rmtree(entry) if entry.is_dir() else entry.unlink()


if __name__ == "__main__":
    main()
