"""What `cmake --install` puts in place, and the launcher the menu entry runs.

The build is installed with prefix /usr into a scratch DESTDIR. The tree must
hold exactly the game, its launcher, the menu entry, the icons and the
AppStream metadata, each valid for the desktop's own tools. The launcher is
then run with a stand-in for the game next to it, which reports the folder it
was started in: the save folder under the user's data directory.
"""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from velmora_desktop import HarnessError, image_size, main, source_dir

ICON_SIZES = (16, 32, 48, 64, 128, 256)
EXPECTED_FILES = {
    "usr/bin/velmora",
    "usr/bin/velmora-launcher",
    "usr/share/applications/velmora.desktop",
    "usr/share/metainfo/velmora.metainfo.xml",
    "usr/share/icons/hicolor/scalable/apps/velmora.svg",
    *(f"usr/share/icons/hicolor/{n}x{n}/apps/velmora.png" for n in ICON_SIZES),
}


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


# A stand-in for the game: tells where and how it was started, touches nothing.
STUB_GAME = """#!/bin/sh
{ pwd -P; echo "$#"; } > "$STUB_REPORT"
"""


class InstallTreeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Path(tempfile.mkdtemp(prefix="velmora-install-"))
        cls.root = cls.scratch / "root"
        result = run(["cmake", "--install", build_dir(), "--prefix", "/usr"],
                     env=dict(os.environ, DESTDIR=str(cls.root)), timeout=120)
        if result.returncode != 0:
            shutil.rmtree(cls.scratch, ignore_errors=True)
            raise HarnessError(f"cmake --install failed:\n{result.stdout}\n{result.stderr}")
        cls.usr = cls.root / "usr"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_tree_holds_exactly_the_game_and_its_desktop_files(self):
        installed = {str(p.relative_to(self.root)) for p in self.root.rglob("*")
                     if not p.is_dir()}
        self.assertEqual(installed - EXPECTED_FILES, set(), "installed but not expected")
        self.assertEqual(EXPECTED_FILES - installed, set(), "expected but not installed")

        for name in ("velmora", "velmora-launcher"):
            mode = (self.usr / "bin" / name).stat().st_mode
            self.assertEqual(stat.S_IMODE(mode) & 0o555, 0o555, f"{name} is not executable by all")
        self.assertTrue((self.usr / "bin/velmora-launcher").read_text().startswith("#!/bin/sh\n"))

        # No path into the build tree may survive in the installed game.
        dynamic = run(["readelf", "-d", self.usr / "bin/velmora"])
        self.assertEqual(dynamic.returncode, 0, dynamic.stderr)
        self.assertNotIn("RPATH", dynamic.stdout)
        self.assertNotIn("RUNPATH", dynamic.stdout)

    def test_icons_are_the_drawn_pictures_at_their_sizes(self):
        resources = source_dir() / "resources"
        for size in ICON_SIZES:
            with self.subTest(size=size):
                icon = self.usr / f"share/icons/hicolor/{size}x{size}/apps/velmora.png"
                self.assertEqual(image_size(icon), (size, size))
                self.assertEqual(icon.read_bytes(), (resources / f"velmora-{size}.png").read_bytes())
        svg = self.usr / "share/icons/hicolor/scalable/apps/velmora.svg"
        self.assertEqual(ElementTree.parse(svg).getroot().tag, "{http://www.w3.org/2000/svg}svg")

    def test_desktop_entry_is_valid_and_names_what_is_installed(self):
        entry_path = self.usr / "share/applications/velmora.desktop"
        result = run(["desktop-file-validate", entry_path])
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

        entry = desktop_entry(entry_path)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "Velmora")
        self.assertIn("Game", entry["Categories"].split(";"))
        # The menu runs the launcher, found on PATH in the installed bin directory.
        self.assertEqual(entry["Exec"], "velmora-launcher")
        self.assertEqual(entry["TryExec"], "velmora-launcher")
        self.assertEqual(entry["Icon"], "velmora")
        self.assertTrue(list((self.usr / "share/icons/hicolor").glob("*/apps/velmora.*")))

    def test_appstream_metadata_is_valid_and_names_what_is_installed(self):
        path = self.usr / "share/metainfo/velmora.metainfo.xml"
        result = run(["appstreamcli", "validate", "--no-net", "--no-color", path])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        component = ElementTree.parse(path).getroot()
        self.assertEqual(component.get("type"), "desktop-application")
        launchables = [e.text for e in component.findall("launchable[@type='desktop-id']")]
        self.assertEqual(launchables, ["velmora.desktop"])
        self.assertTrue((self.usr / "share/applications" / launchables[0]).is_file())
        for binary in component.findall("provides/binary"):
            self.assertTrue((self.usr / "bin" / binary.text).is_file(), binary.text)
        versions = [r.get("version") for r in component.findall("releases/release")]
        self.assertEqual(versions[:1], [project_version()], "newest release is not the project's")

    def test_launcher_starts_the_game_in_its_save_folder(self):
        bin_dir = self.scratch / "launcher bin"      # a space, as user paths may have
        bin_dir.mkdir()
        launcher = bin_dir / "velmora-launcher"
        shutil.copy2(self.usr / "bin/velmora-launcher", launcher)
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
                env = {"HOME": str(home), "PATH": "/usr/bin:/bin", "STUB_REPORT": str(report)}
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
            result = run([launcher], env={"HOME": str(home), "STUB_REPORT": str(report)})
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(stat.S_IMODE(folder.stat().st_mode), 0o755)
            self.assertEqual((folder / "Save.vn").read_bytes(), b"kept")

        with self.subTest("no HOME and no XDG_DATA_HOME"):
            report.unlink(missing_ok=True)
            result = run([launcher], env={"PATH": "/usr/bin:/bin", "STUB_REPORT": str(report)})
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
