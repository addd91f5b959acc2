# SPDX-License-Identifier: GPL-3.0-or-later
"""What `cmake --install` puts in place, and the launcher the menu entry runs.

The build is installed with prefix /usr into a scratch DESTDIR. The tree must
hold exactly the game and its launcher in /usr/games, the menu entry, the
icons, the AppStream metadata, the manual pages, the copyright and the
changelog, each valid for the desktop's own tools (InstalledTreeChecks, which
the package test runs on the unpacked package too). The menu entry names the
launcher by its path under whatever prefix was installed to. The launcher is
then run with a stand-in for the game next to it, which reports the folder it
was started in: the save folder under the user's data directory.
"""

import gzip
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from gi.repository import GLib

from velmora_desktop import HarnessError, image_size, main, source_dir

ICON_SIZES = (16, 32, 48, 64, 128, 256)
PROGRAMS = ("velmora", "velmora-launcher")
APPSTREAM_ID = "io.github.velmora.velmora"
METAINFO = f"usr/share/metainfo/{APPSTREAM_ID}.metainfo.xml"
# Named after the AppStream id, as software centres and docks look it up.
DESKTOP_ENTRY = f"usr/share/applications/{APPSTREAM_ID}.desktop"
EXPECTED_FILES = {
    *(f"usr/games/{name}" for name in PROGRAMS),
    *(f"usr/share/man/man6/{name}.6.gz" for name in PROGRAMS),
    DESKTOP_ENTRY,
    METAINFO,
    "usr/share/icons/hicolor/scalable/apps/velmora.svg",
    *(f"usr/share/icons/hicolor/{n}x{n}/apps/velmora.png" for n in ICON_SIZES),
    "usr/share/doc/velmora/copyright",
    "usr/share/doc/velmora/changelog.gz",
}
# Debian's own copy of the licence, which LICENSE holds unchanged.
DEBIAN_GPL3 = Path("/usr/share/common-licenses/GPL-3")


def build_dir():
    value = os.environ.get("VELMORA_BUILD_DIR")
    if not value:
        raise HarnessError("VELMORA_BUILD_DIR is not set (ctest sets it to the build directory)")
    return Path(value)


def project_version():
    for line in (build_dir() / "CMakeCache.txt").read_text().splitlines():
        if line.startswith("CMAKE_PROJECT_VERSION:"):
            return line.split("=", 1)[1]
    raise HarnessError("no CMAKE_PROJECT_VERSION in CMakeCache.txt")


def run(args, env=None, timeout=60):
    return subprocess.run([str(a) for a in args], env=env, capture_output=True, text=True,
                          timeout=timeout, stdin=subprocess.DEVNULL)


def install_build(root, prefix):
    """Installs the build with `prefix` into the scratch DESTDIR `root`."""
    result = run(["cmake", "--install", build_dir(), "--prefix", prefix],
                 env=dict(os.environ, DESTDIR=str(root)), timeout=120)
    if result.returncode != 0:
        raise HarnessError(f"cmake --install failed:\n{result.stdout}\n{result.stderr}")


def desktop_entry(path):
    """The keys of the [Desktop Entry] group (untranslated ones only)."""
    keys, group = {}, None
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("["):
            group = line.strip()
        elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            if "[" not in key:
                keys[key.strip()] = value.strip()
    return keys


def launcher_in_menu_entry(entry_path):
    """The program the menu entry runs, unquoted and unescaped as GLib reads it."""
    keys = GLib.KeyFile()
    keys.load_from_file(str(entry_path), GLib.KeyFileFlags.NONE)
    command = keys.get_string("Desktop Entry", "Exec")
    _ok, argv = GLib.shell_parse_argv(command)
    return [arg.replace("%%", "%") for arg in argv], keys.get_string("Desktop Entry", "TryExec")


def gzip_header(path):
    """(file name stored, time stored, compressed at -9) of a gzip file."""
    header = path.read_bytes()[:10]
    return bool(header[3] & 0x08), int.from_bytes(header[4:8], "little") != 0, header[8] == 2


class InstalledTreeChecks:
    """Checks of a tree installed with prefix /usr at self.root, for the
    install tree and for the unpacked package alike."""

    def test_programs_are_in_the_games_folder_each_with_a_manual_page(self):
        for name in PROGRAMS:
            with self.subTest(name):
                program = self.usr / "games" / name
                self.assertEqual(stat.S_IMODE(program.stat().st_mode) & 0o555, 0o555,
                                 f"{name} is not executable by all")
                page = self.usr / f"share/man/man6/{name}.6.gz"
                self.assertEqual(gzip_header(page), (False, False, True),
                                 "a manual page is compressed with gzip -9n")
                # The page's NAME line is what apropos and whatis show.
                whatis = run(["lexgrog", page])
                self.assertEqual(whatis.returncode, 0, whatis.stdout + whatis.stderr)
                self.assertRegex(whatis.stdout, rf'"{re.escape(name)} - \S')
                rendered = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page],
                               env=dict(os.environ, MANROFFSEQ="", MANWIDTH="80"))
                self.assertEqual((rendered.returncode, rendered.stderr), (0, ""))
        self.assertTrue((self.usr / "games/velmora-launcher").read_text().startswith("#!/bin/sh\n"))

        # No path into the build tree may survive in the installed game.
        dynamic = run(["readelf", "-d", self.usr / "games/velmora"])
        self.assertEqual(dynamic.returncode, 0, dynamic.stderr)
        self.assertNotIn("RPATH", dynamic.stdout)
        self.assertNotIn("RUNPATH", dynamic.stdout)

    def test_copyright_and_changelog_are_debians_kind(self):
        self.assertEqual((source_dir() / "LICENSE").read_bytes(), DEBIAN_GPL3.read_bytes(),
                         "LICENSE is Debian's GPL-3 text, unchanged")
        copyright_text = (self.usr / "share/doc/velmora/copyright").read_text(encoding="utf-8")
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertRegex(copyright_text, r"(?m)^Files: \*\nCopyright: .+\nLicense: GPL-3\+$")
        # The licence is referred to by its own file, neither the GPL symlink nor a copy.
        self.assertIn(f'"{DEBIAN_GPL3}"', copyright_text)
        self.assertNotIn("TERMS AND CONDITIONS", copyright_text)

        changelog = self.usr / "share/doc/velmora/changelog.gz"
        self.assertEqual(gzip_header(changelog), (False, False, True),
                         "the changelog is compressed with gzip -9n")
        newest = gzip.decompress(changelog.read_bytes()).decode("utf-8").splitlines()[0]
        self.assertRegex(newest, rf"^velmora \({re.escape(project_version())}\) \S+; urgency=\w+$")

    def test_desktop_entry_is_valid_and_names_what_is_installed(self):
        entry_path = self.root / DESKTOP_ENTRY
        result = run(["desktop-file-validate", entry_path])
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

        entry = desktop_entry(entry_path)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "Velmora")
        self.assertIn("Game", entry["Categories"].split(";"))
        # The menu runs the launcher by its path: /usr/games is not on every PATH.
        self.assertEqual(launcher_in_menu_entry(entry_path),
                         (["/usr/games/velmora-launcher"], "/usr/games/velmora-launcher"))
        self.assertEqual(entry["Icon"], "velmora")
        self.assertTrue(list((self.usr / "share/icons/hicolor").glob("*/apps/velmora.*")))

    def test_appstream_metadata_is_valid_and_names_what_is_installed(self):
        # The whole tree: the file's name, the menu entry and the icons it refers to too.
        result = run(["appstreamcli", "validate-tree", "--pedantic", "--no-net", "--no-color",
                      self.root])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"(?m)^\s*[EWIP]: ", result.stdout)

        path = self.root / METAINFO
        component = ElementTree.parse(path).getroot()
        self.assertEqual(component.get("type"), "desktop-application")
        self.assertEqual(path.name, component.findtext("id") + ".metainfo.xml")
        self.assertEqual(component.findtext("project_license"), "GPL-3.0-or-later")
        launchables = [e.text for e in component.findall("launchable[@type='desktop-id']")]
        self.assertEqual(launchables, [Path(DESKTOP_ENTRY).name])
        self.assertTrue((self.usr / "share/applications" / launchables[0]).is_file())
        binaries = [binary.text for binary in component.findall("provides/binary")]
        self.assertEqual(sorted(binaries), sorted(PROGRAMS))
        # The translation it names is compiled into the game, stored uncompressed
        # as Qt's catalogue keeps its texts (UTF-16).
        translations = [(t.get("type"), t.text) for t in component.findall("translation")]
        self.assertEqual(translations, [("qt", "velmora")])
        self.assertIn("How much XP till lvl up".encode("utf-16-be"), (self.usr / "games/velmora").read_bytes())
        versions = [r.get("version") for r in component.findall("releases/release")]
        self.assertEqual(versions[:1], [project_version()], "newest release is not the project's")


# A stand-in for the game: tells where and how it was started, touches nothing.
STUB_GAME = """#!/bin/sh
{ pwd -P; echo "$#"; } > "$STUB_REPORT"
"""


class InstallTreeTest(InstalledTreeChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Path(tempfile.mkdtemp(prefix="velmora-install-"))
        cls.root = cls.scratch / "root"
        try:
            install_build(cls.root, "/usr")
        except BaseException:
            shutil.rmtree(cls.scratch, ignore_errors=True)
            raise
        cls.usr = cls.root / "usr"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_tree_holds_exactly_the_game_and_its_desktop_files(self):
        installed = {str(p.relative_to(self.root)) for p in self.root.rglob("*")
                     if not p.is_dir()}
        self.assertEqual(installed - EXPECTED_FILES, set(), "installed but not expected")
        self.assertEqual(EXPECTED_FILES - installed, set(), "expected but not installed")

    def test_menu_entry_names_the_launcher_under_the_prefix_installed_to(self):
        # CPack and a home install use other prefixes than the configured one;
        # a prefix may need quoting on the command line.
        for prefix in ("/opt/velmora", "/home/Анна Петрова/.local", '/srv/a$b`c"d%e'):
            with self.subTest(prefix):
                root = self.scratch / "prefixes"
                shutil.rmtree(root, ignore_errors=True)
                install_build(root, prefix)
                tree = root / prefix.lstrip("/")
                entry_path = tree / "share/applications" / Path(DESKTOP_ENTRY).name
                result = run(["desktop-file-validate", entry_path])
                self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
                launcher = f"{prefix}/games/velmora-launcher"
                self.assertEqual(launcher_in_menu_entry(entry_path), ([launcher], launcher))
                self.assertTrue((tree / "games/velmora-launcher").is_file())
        shutil.rmtree(self.scratch / "prefixes", ignore_errors=True)

    def test_icons_are_the_drawn_pictures_at_their_sizes(self):
        resources = source_dir() / "resources"
        for size in ICON_SIZES:
            with self.subTest(size=size):
                icon = self.usr / f"share/icons/hicolor/{size}x{size}/apps/velmora.png"
                self.assertEqual(image_size(icon), (size, size))
                self.assertEqual(icon.read_bytes(), (resources / f"velmora-{size}.png").read_bytes())
        svg = self.usr / "share/icons/hicolor/scalable/apps/velmora.svg"
        self.assertEqual(ElementTree.parse(svg).getroot().tag, "{http://www.w3.org/2000/svg}svg")

    def test_launcher_starts_the_game_in_its_save_folder(self):
        bin_dir = self.scratch / "launcher bin"      # a space, as user paths may have
        bin_dir.mkdir()
        launcher = bin_dir / "velmora-launcher"
        shutil.copy2(self.usr / "games/velmora-launcher", launcher)
        (bin_dir / "velmora").write_text(STUB_GAME)
        (bin_dir / "velmora").chmod(0o755)
        links = self.scratch / "links"
        links.mkdir()
        (links / "velmora-launcher").symlink_to(launcher)

        home = self.scratch / "home"
        data = self.scratch / "data $HOME"
        # (row, environment changes, how it is started, expected save folder)
        rows = [
            ("default data directory", {"XDG_DATA_HOME": None}, [launcher],
             home / ".local/share/velmora"),
            ("XDG_DATA_HOME", {"XDG_DATA_HOME": str(data)}, [launcher], data / "velmora"),
            ("empty XDG_DATA_HOME", {"XDG_DATA_HOME": ""}, [launcher],
             home / ".local/share/velmora"),
            ("relative XDG_DATA_HOME is ignored", {"XDG_DATA_HOME": "rel/data"}, [launcher],
             home / ".local/share/velmora"),
            ("through a symbolic link", {"XDG_DATA_HOME": str(data)},
             [links / "velmora-launcher"], data / "velmora"),
            ("found on PATH", {"XDG_DATA_HOME": str(data), "PATH": f"{bin_dir}:/usr/bin:/bin"},
             ["velmora-launcher"], data / "velmora"),
            ("by /bin/sh from its own folder", {"XDG_DATA_HOME": str(data), "@cwd": bin_dir},
             ["/bin/sh", "velmora-launcher"], data / "velmora"),
        ]
        for label, changes, command, expected in rows:
            with self.subTest(label):
                shutil.rmtree(home, ignore_errors=True)
                shutil.rmtree(data, ignore_errors=True)
                home.mkdir()
                report = self.scratch / "report"
                report.unlink(missing_ok=True)
                # The launcher looks for a display; the stand-in opens none.
                env = {"HOME": str(home), "PATH": "/usr/bin:/bin", "STUB_REPORT": str(report),
                       "DISPLAY": ":99"}
                cwd = changes.get("@cwd", self.scratch)
                for key, value in changes.items():
                    if key != "@cwd" and value is not None:
                        env[key] = value
                result = subprocess.run([str(c) for c in command], env=env, cwd=cwd,
                                        capture_output=True, text=True, timeout=20,
                                        stdin=subprocess.DEVNULL)
                self.assertEqual(result.returncode, 0, result.stderr)
                started_in, arguments = report.read_text().splitlines()
                self.assertEqual(Path(started_in), expected.resolve())
                self.assertEqual(arguments, "0", "the game takes no command line")
                self.assertEqual(stat.S_IMODE(expected.stat().st_mode), 0o700,
                                 "a new save folder is private")

        with self.subTest("an existing folder is used as it is"):
            folder = home / ".local/share/velmora"
            folder.mkdir(parents=True, exist_ok=True)
            folder.chmod(0o755)
            (folder / "Save.vn").write_bytes(b"kept")
            result = run([launcher], env={"HOME": str(home), "STUB_REPORT": str(report),
                                          "DISPLAY": ":99"})
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(stat.S_IMODE(folder.stat().st_mode), 0o755)
            self.assertEqual((folder / "Save.vn").read_bytes(), b"kept")

        with self.subTest("no HOME and no XDG_DATA_HOME"):
            report.unlink(missing_ok=True)
            result = run([launcher], env={"PATH": "/usr/bin:/bin", "STUB_REPORT": str(report),
                                          "DISPLAY": ":99"})
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("HOME", result.stderr)
            self.assertFalse(report.exists(), "the game ran without a save folder")

        with self.subTest("the game is missing"):
            (bin_dir / "velmora").unlink()
            result = run([launcher], env={"HOME": str(home), "STUB_REPORT": str(report)})
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("velmora", result.stderr)


if __name__ == "__main__":
    main()
