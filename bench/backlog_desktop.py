#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The return from the tray after a backlog, on a real desktop: the game runs
under libfaketime, goes to icewm's tray, and right after an autosave there its
clocks (the monotonic one too) jump by an hour, a day, a week; then its tray
icon is clicked at once. Measured: from the click until the sheet is mapped again, the
game's CPU time meanwhile, and with accessibility on, the AT-SPI events a
listener registered for every object event received.

    /usr/bin/python3 bench/backlog_desktop.py --game NAME=PATH [--game ...] [--backlog 3600 ...] [--runs 1]

Needs scripts/deps.sh test (faketime, libfaketime among it).
"""

import argparse
import statistics
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "tests" / "desktop"))

from desktop_bench import read_counters, start_in_tray  # noqa: E402
from velmora_desktop import Desktop, wait_until  # noqa: E402

# The multithreaded library: Qt reads the clock from its X event thread too.
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"


class EventCount:
    """Counts every object event AT-SPI delivers, as a screen reader's listener receives them."""

    def __init__(self, a11y):
        self.a11y, self.count = a11y, 0
        self._listener = a11y.Atspi.EventListener.new(self._record)
        self._listener.register("object:")
        a11y.pump(0.2)

    def _record(self, _event):
        self.count += 1


def return_after(desk, binary, backlog, events=None):
    workdir = Path(tempfile.mkdtemp(prefix="backlog-", dir=desk._tmp))
    offset = workdir / "faketime-offset"
    offset.write_text("+0\n")
    # The offset is read at every clock reading: the jump is seen first when
    # the click wakes the game, never earlier.
    env = {"LD_PRELOAD": FAKETIME, "FAKETIME_TIMESTAMP_FILE": str(offset), "FAKETIME_NO_CACHE": "1"}
    game = start_in_tray(desk, binary, workdir, env)
    try:
        # Right after an autosave in the tray: the backlog is all the jump's.
        saved = game.read_file("Save.vn")
        wait_until(lambda: game.read_file("Save.vn") != saved, 15.0, "an autosave in the tray", interval=0.02)
        pump = events.a11y.pump if events else (lambda: time.sleep(0.001))
        if events:
            pump()
            events.count = 0
        before = read_counters(game.pid)
        clicked = time.monotonic()
        offset.write_text(f"+{backlog}\n")
        game.click_tray_icon()
        deadline = clicked + 600
        while not game.is_mapped():
            if time.monotonic() > deadline:
                raise RuntimeError("the sheet did not come back in 10 minutes")
            pump()
        back = time.monotonic() - clicked
        cpu = (read_counters(game.pid)["cpu_s"] - before["cpu_s"]) * 1000.0
        if events:
            events.a11y.pump(1.0)   # the events already sent
        return back * 1000.0, cpu, events.count if events else None
    finally:
        game.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--game", action="append", required=True, metavar="NAME=PATH")
    parser.add_argument("--backlog", action="append", type=int, metavar="SECONDS",
                        help="backlogs to measure (default: none, an hour, a day, a week)")
    parser.add_argument("--runs", type=int, default=1)
    opts = parser.parse_args()
    games = [tuple(g.split("=", 1)) for g in opts.game]
    backlogs = opts.backlog or [0, 3600, 86400, 604800]
    rows = {}
    with Desktop(wm="icewm", tray=True, dbus=True) as desk:
        for mode in ("off", "on"):
            events = None
            if mode == "on":
                events = EventCount(desk.start_accessibility())
            for backlog in backlogs:
                for name, path in games:
                    for run in range(opts.runs):
                        ms, cpu, count = return_after(desk, path, backlog, events)
                        rows.setdefault((name, backlog, mode), []).append((ms, cpu, count))
                        print(f"  {name}, {backlog} s, accessibility {mode}, run {run + 1}: {ms:.0f} ms, "
                              f"CPU {cpu:.0f} ms" + (f", {count} events" if count is not None else ""), flush=True)
    print("| game | backlog, s | click to sheet mapped, ms | CPU, ms | with accessibility and a listener, ms "
          "| CPU, ms | events received |")
    print("|---|---|---|---|---|---|---|")
    for backlog in backlogs:
        for name, _ in games:
            off, on = rows[(name, backlog, "off")], rows[(name, backlog, "on")]

            def med(samples, i):
                return statistics.median(s[i] for s in samples)
            print(f"| {name} | {backlog} | {med(off, 0):.0f} | {med(off, 1):.0f} | {med(on, 0):.0f} "
                  f"| {med(on, 1):.0f} | {med(on, 2):.0f} |")


if __name__ == "__main__":
    main()
