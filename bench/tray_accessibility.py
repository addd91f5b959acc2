#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Wake-ups of the game in the tray with accessibility off, then on with a
listener registered for every object, window and focus event, as a screen
reader registers (AT-SPI through python3-gi).

Under Xvfb with icewm's tray (the desktop harness), each game given is started
over the saved game of desktop_bench.py, minimised to the tray and idled
there; the games take turns. Accessibility off comes first: once the
accessibility bus runs, every later game turns accessibility on.

    bench/tray_accessibility.py --game NAME=PATH [--game NAME=PATH ...] [--runs 2] [--idle 30]
"""

import argparse
import statistics
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "tests" / "desktop"))

from desktop_bench import rates, read_counters, start_in_tray  # noqa: E402
from velmora_desktop import Desktop  # noqa: E402


def idle_in_tray(desk, binary, seconds, settle, a11y=None):
    game = start_in_tray(desk, binary)
    try:
        wait = a11y.pump if a11y else time.sleep
        wait(settle)
        before = read_counters(game.pid)
        wait(seconds)
        return rates(before, read_counters(game.pid))["wakeups"]
    finally:
        game.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--game", action="append", required=True, metavar="NAME=PATH")
    parser.add_argument("--runs", type=int, default=2)
    parser.add_argument("--idle", type=float, default=30.0)
    parser.add_argument("--settle", type=float, default=12.0,
                        help="seconds in the tray before the interval (past the first autosave there)")
    opts = parser.parse_args()
    games = [tuple(g.split("=", 1)) for g in opts.game]
    results = {(name, mode): [] for name, _ in games for mode in ("off", "on")}
    with Desktop(wm="icewm", tray=True, dbus=True) as desk:
        for mode in ("off", "on"):
            a11y = None
            if mode == "on":
                a11y = desk.start_accessibility()
                a11y.listen("object:", "window:", "focus:")
            for run in range(opts.runs):
                for name, path in games:
                    rate = idle_in_tray(desk, path, opts.idle, opts.settle, a11y)
                    results[(name, mode)].append(rate)
                    print(f"  {name}, accessibility {mode}, run {run + 1}: {rate:.2f}/s", flush=True)
    print("| game | in the tray, accessibility off | on, with a listener | difference |")
    print("|---|---|---|---|")
    for name, _ in games:
        off = statistics.median(results[(name, "off")])
        on = statistics.median(results[(name, "on")])
        print(f"| {name} | {off:.2f} | {on:.2f} | {on - off:+.2f} |")


if __name__ == "__main__":
    main()
