# SPDX-License-Identifier: GPL-3.0-or-later
"""The Debian package and its debug symbols: built by CPack, checked, unpacked and run.

The packages are built from the build directory into a scratch folder: the
game's velmora and its debug symbols' velmora-dbgsym. Their control data and
contents are checked, Debian's checker lintian must find nothing to say about
either, apt is asked whether it would install the game here, and both are
unpacked into a scratch root (dpkg -x), where the install tree's checks run
again and from where the launcher starts the game on the test desktop with a
scratch home. The game must run in the save folder under the data directory
and leave its saves there, and a second start from the menu must only hand
over to the first; its window's class is the menu entry's, so a dock groups
them.
"""

import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

from test_install_tree import (DESKTOP_ENTRY, EXPECTED_FILES, InstalledTreeChecks, build_dir,
                               desktop_entry, project_version)
from velmora_desktop import DesktopTestCase, HarnessError, main, source_dir

DECLARED_DEPENDENCIES = {"libqt6widgets6", "libqt6gui6", "libqt6core6",
                         "qt6-qpa-plugins", "fonts-liberation"}
# Qt's translations of its own texts: Qt's libraries only recommend them, and
# without them Qt speaks English.
RECOMMENDED = {"qt6-translations-l10n"}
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
            made = sorted(p.name for p in out.iterdir() if p.is_file())
            architecture = checked(["dpkg", "--print-architecture"]).strip()
            cls.deb = out / f"velmora_{project_version()}_{architecture}.deb"
            cls.dbgsym = out / f"velmora-dbgsym_{project_version()}_{architecture}.ddeb"
            if made != sorted([cls.deb.name, cls.dbgsym.name]):
                raise HarnessError(f"cpack made {made}, expected {cls.deb.name} and {cls.dbgsym.name}")
            cls.root = cls.work / "root"
            cls.usr = cls.root / "usr"
            checked(["dpkg-deb", "-x", cls.deb, cls.root])
            cls.debug_root = cls.work / "debug-root"
            checked(["dpkg-deb", "-x", cls.dbgsym, cls.debug_root])
        except BaseException:
            shutil.rmtree(cls.work, ignore_errors=True)
            raise
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.work, ignore_errors=True)

    def field(self, name, package=None):
        return checked(["dpkg-deb", "-f", package or self.deb, name]).strip()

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
        self.assertEqual((UNWANTED_DEPENDENCIES | RECOMMENDED) & package_names(depends), set(),
                         f"Depends: {depends}")
        self.assertEqual(package_names(self.field("Recommends")), RECOMMENDED)

    def test_debug_symbols_package_holds_what_the_game_was_stripped_of(self):
        version = project_version()
        self.assertEqual(self.field("Package", self.dbgsym), "velmora-dbgsym")
        self.assertEqual(self.field("Version", self.dbgsym), version)
        self.assertEqual(self.field("Source", self.dbgsym), "velmora")
        self.assertEqual(self.field("Section", self.dbgsym), "debug")
        self.assertEqual(self.field("Depends", self.dbgsym), f"velmora (= {version})")

        # The debugger finds the symbols by the stripped game's build-id.
        game = self.usr / "games/velmora"
        notes = checked(["readelf", "--notes", game])
        build_id = re.search(r"Build ID: ([0-9a-f]{40})", notes).group(1)
        self.assertEqual(self.field("Build-Ids", self.dbgsym), build_id)
        sections = checked(["readelf", "--section-headers", "--wide", game])
        self.assertNotIn(".debug_info", sections, "the game is not stripped")
        self.assertNotIn(".symtab", sections, "the game is not stripped")

        listing = checked(["dpkg-deb", "-c", self.dbgsym]).splitlines()
        files = {}
        for line in listing:
            permissions, owner, _size, _date, _time, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            if not permissions.startswith("d"):
                files[path.removeprefix("./")] = permissions
        debug_file = f"usr/lib/debug/.build-id/{build_id[:2]}/{build_id[2:]}.debug"
        self.assertEqual(files, {debug_file: "-rw-r--r--",
                                 "usr/share/doc/velmora-dbgsym -> velmora": "lrwxrwxrwx"})
        symbols = self.debug_root / debug_file
        self.assertIn(f"Build ID: {build_id}", checked(["readelf", "--notes", symbols]))
        debug_sections = checked(["readelf", "--section-headers", "--wide", symbols])
        for section in (".debug_info", ".debug_line", ".symtab"):
            self.assertIn(section, debug_sections)
        # The symbols name the sources by their place in the tree, not the
        # clone's path, which would make each build's bytes its own.
        held = symbols.read_bytes()
        for folder in (source_dir(), build_dir()):
            self.assertNotIn(str(folder.resolve()).encode(), held)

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
        result = run(["lintian", "-E", "-I", "--pedantic", "--no-cfg", self.deb, self.dbgsym],
                     timeout=300)
        output = result.stdout + result.stderr
        tags = [line for line in output.splitlines() if LINTIAN_TAG.match(line)]
        self.assertEqual(tags, [], output)
        self.assertEqual(result.returncode, 0, output)

    def test_apt_would_install_them_here(self):
        result = run(["apt-get", "install", "--simulate", "--no-install-recommends",
                      "-o", "Debug::NoLocking=1", self.deb.resolve(), self.dbgsym.resolve()])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        for name in ("velmora", "velmora-dbgsym"):
            self.assertRegex(result.stdout, rf"(?m)^Inst {name} |{name} is already the newest",
                             result.stdout)

    def test_menu_start_keeps_the_saves_in_the_data_folder(self):
        home = self.work / "home"
        data = self.work / "data"
        launcher = self.root / "usr/games/velmora-launcher"
        entry = desktop_entry(self.root / DESKTOP_ENTRY)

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
                # The menu entry's window class is the one the game's window
                # carries, so a dock groups the window with the entry.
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
