# SPDX-License-Identifier: GPL-3.0-or-later
"""The Debian package: built by CPack, checked, unpacked and run.

The package is built from the build directory into a scratch folder, its
control data and contents are checked, Debian's checker lintian must find
nothing to say about it, apt is asked whether it would install it here, and it
is unpacked into a scratch root (dpkg -x), where the install tree's checks run
again and from where its launcher starts the game on the test desktop with a
scratch home. The game
must run in the save folder under the data directory and leave its saves
there, and a second start from the menu must only hand over to the first.
"""

import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

from test_install_tree import (EXPECTED_FILES, InstalledTreeChecks, build_dir, desktop_entry,
                               project_version)
from velmora_desktop import DesktopTestCase, HarnessError, main

DECLARED_DEPENDENCIES = {"libqt6widgets6", "libqt6gui6", "libqt6core6",
                         "qt6-qpa-plugins", "fonts-liberation", "qt6-translations-l10n"}
# Libraries the game does not link, so the package must not pull them in.
UNWANTED_DEPENDENCIES = {"libqt6network6"}
# "E: velmora: no-copyright-file": severity, package (and " source"), tag. As
# root, lintian also prints a notice that is no tag.
LINTIAN_TAG = re.compile(r"^[A-Z]: [a-z0-9][a-z0-9+.-]*( [a-z]+)?: [a-z0-9]")


def run(args, timeout=120, cwd=None):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True,
                          timeout=timeout, cwd=cwd, stdin=subprocess.DEVNULL)


def checked(args, **kwargs):
    result = run(args, **kwargs)
    if result.returncode != 0:
        raise HarnessError(f"{' '.join(map(str, args))} failed with {result.returncode}:\n"
                           f"{result.stdout}\n{result.stderr}")
    return result.stdout


def package_names(depends):
    """Package names in a Depends field, without versions; alternatives count each."""
    return {re.split(r"[\s(:]", alternative.strip(), maxsplit=1)[0]
            for clause in depends.split(",") for alternative in clause.split("|")}


class PackageTest(InstalledTreeChecks, DesktopTestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="velmora-package-"))
        try:
            out = cls.work / "out"
            checked(["cpack", "--config", build_dir() / "CPackConfig.cmake", "-B", out],
                    cwd=cls.work, timeout=300)
            debs = sorted(out.glob("velmora_*.deb"))
            if len(debs) != 1:
                raise HarnessError(f"cpack made {[d.name for d in debs]}, expected one velmora_*.deb")
            cls.deb = debs[0]
            cls.root = cls.work / "root"
            cls.usr = cls.root / "usr"
            checked(["dpkg-deb", "-x", cls.deb, cls.root])
        except BaseException:
            shutil.rmtree(cls.work, ignore_errors=True)
            raise
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.work, ignore_errors=True)

    def field(self, name):
        return checked(["dpkg-deb", "-f", self.deb, name]).strip()

    def test_control_data_names_the_game_and_its_dependencies(self):
        self.assertEqual(self.field("Package"), "velmora")
        # A native package: the project is its own upstream, so no Debian revision.
        self.assertEqual(self.field("Version"), project_version())
        architecture = checked(["dpkg", "--print-architecture"]).strip()
        self.assertEqual(self.field("Architecture"), architecture)
        self.assertEqual(self.deb.name, f"velmora_{project_version()}_{architecture}.deb")
        self.assertEqual(self.field("Section"), "games")
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^<>@]+@[^<>@]+>$")
        self.assertTrue(self.field("Description").startswith("idle role-playing game"))

        depends = self.field("Depends")
        missing = DECLARED_DEPENDENCIES - package_names(depends)
        self.assertEqual(missing, set(), f"Depends: {depends}")
        self.assertEqual(UNWANTED_DEPENDENCIES & package_names(depends), set(), f"Depends: {depends}")

    def test_contents_are_the_install_tree_owned_by_root(self):
        listing = checked(["dpkg-deb", "-c", self.deb]).splitlines()
        files = set()
        for line in listing:
            permissions, owner, _size, _date, _time, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            if not permissions.startswith("d"):
                files.add(path.removeprefix("./"))
        self.assertEqual(files, EXPECTED_FILES)
        self.assertIn("md5sums", checked(["dpkg-deb", "-I", self.deb]))

    def test_lintian_finds_nothing(self):
        # -E -I --pedantic: every tag lintian knows, down to the pedantic ones.
        result = run(["lintian", "-E", "-I", "--pedantic", "--no-cfg", self.deb], timeout=300)
        output = result.stdout + result.stderr
        tags = [line for line in output.splitlines() if LINTIAN_TAG.match(line)]
        self.assertEqual(tags, [], output)
        self.assertEqual(result.returncode, 0, output)

    def test_apt_would_install_it_here(self):
        result = run(["apt-get", "install", "--simulate", "--no-install-recommends",
                      "-o", "Debug::NoLocking=1", self.deb.resolve()])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertRegex(result.stdout, r"(?m)^Inst velmora |velmora is already the newest",
                         result.stdout)

    def test_menu_start_keeps_the_saves_in_the_data_folder(self):
        home = self.work / "home"
        data = self.work / "data"
        launcher = self.root / "usr/games/velmora-launcher"
        entry = desktop_entry(self.root / "usr/share/applications/velmora.desktop")

        for label, changes, folder in (
                ("default data directory", {"HOME": str(home), "XDG_DATA_HOME": None},
                 home / ".local/share/velmora"),
                ("XDG_DATA_HOME", {"HOME": str(home), "XDG_DATA_HOME": str(data)},
                 data / "velmora")):
            with self.subTest(label):
                shutil.rmtree(home, ignore_errors=True)
                shutil.rmtree(data, ignore_errors=True)
                home.mkdir()
                game = self.start_game(binary=str(launcher), env=changes)
                self.assertTrue(folder.is_dir(), f"{folder} was not created")
                self.assertEqual(Path(os.readlink(f"/proc/{game.pid}/cwd")), folder.resolve())
                # The menu entry's window class is the one the game's window carries.
                self.assertEqual(game.x.wm_class(game.window)[0], entry["StartupWMClass"])

                second = self.start_game(binary=str(launcher), env=changes, wait=False)
                self.assertEqual(second.wait_exit(timeout=15), 0, second.output())
                self.assertTrue(game.is_mapped(), "the first game's window went away")

                game.close()
                self.assertEqual(game.wait_exit(), 0, game.output())
                self.assertEqual((folder / "Save.vn").stat().st_size, 52)
                self.assertEqual((folder / "Save.vt").stat().st_size, 1024)
                # The folder the desktop happened to start it in stays clean.
                for started_in in (game.workdir, second.workdir):
                    self.assertEqual(sorted(os.listdir(started_in)), [])


if __name__ == "__main__":
    main()
