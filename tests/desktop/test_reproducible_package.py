# SPDX-License-Identifier: GPL-3.0-or-later
"""Two builds of the Debian packages are the same bytes, wherever they are made.

The source tree is copied twice, to folders of different names and depths,
the files of one copy given other times, as two clones made at different
moments would have. Each is configured, built and packed as the README says,
with no SOURCE_DATE_EPOCH in the environment: the build takes the release's
date from the changelog. The game's package and its debug symbols' package
must come out byte for byte the same.
"""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from velmora_desktop import HarnessError, main, source_dir


def source_files(tree):
    """The files of the source tree: git's view where it is a clone, else all
    but the build folders."""
    listed = subprocess.run(["git", "-C", str(tree), "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True, timeout=60)
    if listed.returncode == 0:
        return [name for name in listed.stdout.decode().split("\0")
                if name and (tree / name).is_file()]
    return [str(p.relative_to(tree)) for p in tree.rglob("*")
            if p.is_file() and not p.relative_to(tree).parts[0].startswith("build")]


def copy_tree(files, source, target, times=None):
    for name in files:
        destination = target / name
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source / name, destination, follow_symlinks=False)
        if times is not None and not destination.is_symlink():
            os.utime(destination, times)


class ReproduciblePackageTest(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="velmora-reproducible-"))
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)

    def build(self, tree, jobs):
        """Starts configure, build and cpack of `tree`; returns the process."""
        env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        script = ("set -e\n"
                  "cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF"
                  " -DVELMORA_BENCH=OFF\n"
                  f"cmake --build build-deb -j {jobs}\n"
                  "cd build-deb && cpack\n")
        log = open(self.scratch / f"{tree.name}.log", "w")
        self.addCleanup(log.close)
        return subprocess.Popen(["/bin/sh", "-c", script], cwd=tree, env=env, stdout=log,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    def test_two_builds_make_the_same_packages(self):
        files = source_files(source_dir())
        first = self.scratch / "a" / "velmora"
        second = self.scratch / "another place" / "deeper" / "velmora-clone"
        copy_tree(files, source_dir(), first)
        copy_tree(files, source_dir(), second, times=(1_000_000_000, 1_000_000_000))

        jobs = max(1, int(os.environ.get("VELMORA_TEST_JOBS", "2")) // 2)
        builds = [(tree, self.build(tree, jobs)) for tree in (first, second)]
        for tree, build in builds:
            status = build.wait(timeout=1500)
            if status != 0:
                raise HarnessError(f"the build in {tree} failed with {status}:\n"
                                   + (self.scratch / f"{tree.name}.log").read_text()[-4000:])

        made = [sorted(p.name for p in (tree / "build-deb").glob("*.*deb")) for tree in (first, second)]
        self.assertEqual(made[0], made[1])
        for name in made[0]:
            with self.subTest(name):
                a = (first / "build-deb" / name).read_bytes()
                b = (second / "build-deb" / name).read_bytes()
                if a != b:
                    listings = [subprocess.run(["dpkg-deb", "-c", str(tree / "build-deb" / name)],
                                               capture_output=True, text=True).stdout
                                for tree in (first, second)]
                    self.fail(f"{name} differs between the builds"
                              + ("" if listings[0] == listings[1]
                                 else f":\n{listings[0]}\n---\n{listings[1]}"))
        # The game's package and its debug symbols'.
        self.assertEqual(len(made[0]), 2, made[0])


if __name__ == "__main__":
    main()
