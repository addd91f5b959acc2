#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Idle cost, start-up and memory of the real game against bare Qt windows.

Under Xvfb with icewm (the desktop harness of tests/desktop), this starts the
game (in a scratch working directory holding a saved game, so it plays rather
than creates a character) and the baseline programs alternately, and measures:

  start-up      process start until its window is mapped
  memory        VmRSS 5 s after the start
  wake-ups/s    voluntary context switches of all the process's threads
  CPU           utime+stime over the same interval

Start-up and memory are held against `velmora_baseline --fit`, which sizes a
label in the sheet's value font to its text before its window is shown, as the
game does: the font system's first use comes before the map in both. The idle
figures are taken over --idle seconds with the window shown, then again
minimised (the game sits in the tray, the baselines are iconified). Shown, the
floor is `velmora_baseline --tick-save`, which ticks once a second and durably
replaces a file every ten seconds with the game's kinds of timer; in the tray,
where no tick is seen, it is `velmora_baseline --save`, the same save without
the tick. The plain baseline (one label, no timer, its text first measured at
the first paint) and the ticking one without saves are reported too, as the
floors of a window that only waits and of the tick alone.

    bench/desktop_bench.py [--build build-bench] [--starts 15] [--runs 3] [--idle 60]
    bench/desktop_bench.py --phases 15        # start-up phase table instead

Prints a Markdown table (medians, with min and max) and the targets met or
missed; --json FILE keeps every sample. Needs scripts/deps.sh test.
"""

import argparse
import functools
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent
sys.path.insert(0, str(SOURCE / "tests" / "desktop"))

try:
    from velmora_desktop import Desktop, HarnessError, numbers_file, texts_file  # noqa: E402
except ImportError as e:  # pragma: no cover - a broken checkout
    sys.exit(f"desktop_bench: cannot import the desktop harness: {e}")

CLOCK_TICK = os.sysconf("SC_CLK_TCK")

# The targets, against the matching floor.
WAKE_MARGIN = 0.15         # wake-ups/s over the floor: --tick-save shown, --save in the tray
START_RATIO = 1.10         # start-up over the --fit baseline's median
RSS_MARGIN_MIB = 2.0       # resident memory over the --fit baseline


# ------------------------------------------------------------------ save files

SAVE = {
    "Save.vn": numbers_file(Level=12, Stat1=36, Stat2=12, Stat3=24, Stat4=23, Stat5=90, Experience=40,
                            ExperienceNeeded=2000, NameLeft=120, NameRed=255, NameGreen=0, NameBlue=0,
                            NameFontSize=13),
    "Save.vt": texts_file("Кирбальмандынтурбинкасы", "Bastard Lunatic", "Crested Dwarf", "-=BEERguild=-"),
}


def start_in_tray(desk, binary, workdir=None, env=None):
    """The game over SAVE, shown a moment and then minimised into the desktop's
    tray; returns it once its sheet is unmapped."""
    game = desk.start_game(files=SAVE, binary=binary, workdir=workdir, env=env)
    game.wait_for_window()
    time.sleep(1.5)
    game.minimise()
    game.wait_for_tray_icon()
    game.wait_unmapped()
    return game


# -------------------------------------------------------------- /proc reading

def read_counters(pid):
    """Voluntary switches (summed over threads, and per thread name), CPU time."""
    threads = {}
    involuntary = 0
    task_dir = Path(f"/proc/{pid}/task")
    for tid in os.listdir(task_dir):
        try:
            status = (task_dir / tid / "status").read_text()
            name = (task_dir / tid / "comm").read_text().strip()
        except OSError:
            continue  # the thread ended meanwhile
        fields = dict(line.split(":", 1) for line in status.splitlines() if ":" in line)
        involuntary += int(fields["nonvoluntary_ctxt_switches"])
        threads[f"{name}/{tid}"] = int(fields["voluntary_ctxt_switches"])
    stat = Path(f"/proc/{pid}/stat").read_text()
    rest = stat[stat.rindex(")") + 2:].split()
    utime, stime = int(rest[11]), int(rest[12])  # fields 14 and 15 of stat
    return dict(involuntary=involuntary, threads=threads,
                cpu_s=(utime + stime) / CLOCK_TICK, at=time.monotonic())


def cpu_ns(pid):
    """CPU time of all the process's live threads so far, from the scheduler, in ns."""
    total = 0
    task_dir = Path(f"/proc/{pid}/task")
    for tid in os.listdir(task_dir):
        try:
            total += int((task_dir / tid / "schedstat").read_text().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def rss_by_mapping(pid):
    """Resident KiB per mapped file (anonymous memory as [heap], [anon], ...)."""
    sizes, name = {}, None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            first = line.split(None, 1)[0]
            if "-" in first and not first.endswith(":"):
                parts = line.split()
                name = parts[5].rsplit("/", 1)[-1] if len(parts) > 5 else "[anon]"
            elif first == "Rss:":
                sizes[name] = sizes.get(name, 0) + int(line.split()[1])
    return sizes


def rss_mib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    raise HarnessError(f"no VmRSS for {pid}")


def rates(before, after):
    # Summed per thread: a thread that ends within the interval takes its count
    # with it, which must not be taken off the others' (threads of Qt's pool end
    # 30 s after their last task). Its own last wake-ups are lost.
    seconds = after["at"] - before["at"]
    per_thread = {}
    for key, value in after["threads"].items():
        name = key.split("/", 1)[0]
        per_thread[name] = per_thread.get(name, 0) + (value - before["threads"].get(key, 0)) / seconds
    return dict(wakeups=sum(per_thread.values()),
                involuntary=(after["involuntary"] - before["involuntary"]) / seconds,
                cpu_ms=(after["cpu_s"] - before["cpu_s"]) * 1000.0,
                cpu_ms_per_min=(after["cpu_s"] - before["cpu_s"]) * 60000.0 / seconds,
                seconds=seconds, threads=per_thread)


# --------------------------------------------------------------- the programs

class Program:
    def __init__(self, key, label, binary, args=(), save_base=None, tray=False, env=None, files=None):
        self.key, self.label, self.binary, self.args = key, label, binary, list(args)
        self.env = env or {}         # added to the desktop's environment
        self.save_base = save_base   # where its working directory goes; None: the harness's
        self.tray = tray             # minimising sends it to the tray
        self.files = SAVE if files is None else files  # what its working directory holds


class Bench:
    def __init__(self, desk, opts):
        self.desk, self.opts = desk, opts
        self.x = desk.x
        self.scratch = []

    def workdir(self, program):
        base = program.save_base or self.desk._tmp
        path = Path(tempfile.mkdtemp(prefix=f"{program.key}-", dir=base))
        self.scratch.append(path)
        for name, data in program.files.items():
            (path / name).write_bytes(data)
        return path

    def cleanup(self):
        for path in self.scratch:
            shutil.rmtree(path, ignore_errors=True)

    def start(self, program):
        """Starts the program; returns (run, start-up seconds, its window)."""
        workdir = self.workdir(program)
        t0_ns = time.monotonic_ns()
        t0 = t0_ns / 1e9
        run = self.desk.start_game(binary=program.binary, workdir=workdir, args=program.args, env=program.env)
        window = self.wait_mapped(run)
        startup = time.monotonic() - t0
        run.cpu_at_map_ms = cpu_ns(run.pid) / 1e6
        run.t0_ns = t0_ns
        return run, startup, window, t0

    def wait_mapped(self, run, timeout=30.0):
        # Polls the window manager's client list, which is one property read,
        # every 2 ms: cheap enough not to slow the X server down.
        deadline = time.monotonic() + timeout
        while True:
            for window in self.desk.client_list():
                if self.x.pid(window) == run.pid and run.is_mapped(window):
                    return window
            run.check_alive()
            if time.monotonic() > deadline:
                raise HarnessError(f"{run.label}: no window mapped within {timeout:g} s")
            time.sleep(0.002)

    def park_pointer(self):
        # Away from every window and from the taskbar, so that nothing hovers.
        width = self.desk.size[0]
        self.desk.xdotool("mousemove", str(width - 5), "5")

    def minimise(self, program, run, window):
        self.desk.xdotool("windowminimize", str(window))
        deadline = time.monotonic() + 20
        while True:
            unmapped = not run.is_mapped(window)
            in_tray = not program.tray or self.desk.tray_icons(pid=run.pid)
            if unmapped and in_tray:
                return
            if time.monotonic() > deadline:
                raise HarnessError(f"{program.label}: not minimised (mapped={not unmapped}, tray={bool(in_tray)})")
            time.sleep(0.05)

    def measure(self, run, seconds):
        before = read_counters(run.pid)
        time.sleep(seconds)
        after = read_counters(run.pid)
        if run.proc.poll() is not None:
            raise HarnessError(f"{run.label} exited while measured")
        return rates(before, after)

    # ---- phases

    def start_up(self, program, mappings=False):
        run, startup, _window, t0 = self.start(program)
        time.sleep(max(0.0, t0 + self.opts.rss_after - time.monotonic()))
        sample = dict(startup_ms=startup * 1000.0, startup_cpu_ms=run.cpu_at_map_ms, rss_mib=rss_mib(run.pid))
        if mappings:
            sample["rss_by_mapping"] = rss_by_mapping(run.pid)
        run.kill()
        return sample

    def phases(self, program, wait):
        """One start with VELMORA_PHASES=1: ms from the spawn to each mark, and to the map."""
        run, startup, _window, _t0 = self.start(program)
        time.sleep(wait)
        run.kill()
        marks = {"window mapped (harness)": startup * 1000.0}
        for line in run.output().splitlines():
            m = PHASE_LINE.match(line.strip())
            if m:
                marks.setdefault(m.group(1), (int(m.group(2)) - run.t0_ns) / 1e6)
        return marks

    def idle(self, program, minimised):
        run, _startup, window, _t0 = self.start(program)
        self.park_pointer()
        time.sleep(self.opts.settle)
        sample = dict(shown=self.measure(run, self.opts.idle))
        if minimised:
            self.minimise(program, run, window)
            time.sleep(self.opts.settle)
            sample["minimised"] = self.measure(run, self.opts.idle)
        run.kill()
        return sample


# --------------------------------------------------------------------- report

# A line of src/ui/common/StartupPhases.cpp: "phase  12.3 ms  NAME  (CLOCK_MONOTONIC NS)".
PHASE_LINE = re.compile(r"^phase\s+-?[\d.]+ ms\s+(.*?)\s+\(CLOCK_MONOTONIC (\d+)\)$")

def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return dict(median=statistics.median(values), min=min(values), max=max(values), n=len(values))


def fmt(s, digits=2):
    if s is None:
        return "–"
    return f"{s['median']:.{digits}f} [{s['min']:.{digits}f} – {s['max']:.{digits}f}]"


def machine():
    cpu = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    qt = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libqt6core6"],
                        capture_output=True, text=True).stdout.strip() or "?"
    return dict(cpu=cpu, cores=os.cpu_count(), kernel=platform.release(),
                python=platform.python_version(), qt=qt,
                memory_gib=round(os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30, 1))


def report(results, opts):
    s = results["samples"]
    get = lambda key, phase, field: [r[phase][field] for r in s["idle"].get(key, []) if phase in r]
    startup = {k: summary([r["startup_ms"] for r in v]) for k, v in s["start"].items()}
    rss = {k: summary([r["rss_mib"] for r in v]) for k, v in s["start"].items()}
    startup_cpu = {k: summary([r["startup_cpu_ms"] for r in v]) for k, v in s["start"].items()}
    wake = lambda key, phase: summary(get(key, phase, "wakeups"))
    cpu_min = lambda key, phase: summary(get(key, phase, "cpu_ms_per_min"))

    lines = []
    m = results["machine"]
    lines.append(f"Machine: {m['cpu']}, {m['cores']} cores, {m['memory_gib']} GiB, Linux {m['kernel']}, "
                 f"Qt {m['qt']}; Xvfb + icewm.")
    lines.append(f"Runs: {opts.starts} starts and {opts.runs} idle runs of each program, alternating; "
                 f"idle intervals of {opts.idle:g} s after {opts.settle:g} s of settling; "
                 f"memory {opts.rss_after:g} s after the start.")
    lines.append("")
    lines.append("Medians [min – max].")
    lines.append("")
    lines.append("| Measure | Game | Floor | Ratio or difference | Target | Met |")
    lines.append("|---|---|---|---|---|---|")
    verdicts = []

    def row(name, game, base, kind, digits=2, limit=None):
        """kind: "ratio" (game / floor, met if ≤ limit) or "diff" (game − floor, met if ≤ limit)."""
        target = "" if limit is None else (f"≤ × {limit:.2f}" if kind == "ratio" else f"≤ +{limit:g}")
        if game is None or base is None:
            lines.append(f"| {name} | {fmt(game, digits)} | {fmt(base, digits)} | – | {target} | – |")
            return
        if kind == "ratio":
            value = game["median"] / base["median"] if base["median"] else float("inf")
            shown = f"× {value:.3f}"
        else:
            value = game["median"] - base["median"]
            shown = f"{value:+.{digits}f}"
        met = None if limit is None else value <= limit
        verdict = "–" if met is None else ("yes" if met else "**no**")
        if met is not None:
            verdicts.append((name, met))
        lines.append(f"| {name} | {fmt(game, digits)} | {fmt(base, digits)} | {shown} | {target} | {verdict} |")

    # The targets: each against the floor that does what the game must do.
    row("Start-up to window mapped, ms (floor: --fit)", startup.get("game"), startup.get("fit"), "ratio", 1,
        START_RATIO)
    row("Resident memory at 5 s, MiB (floor: --fit)", rss.get("game"), rss.get("fit"), "diff", 1,
        RSS_MARGIN_MIB)
    row("Wake-ups/s, shown (floor: --tick-save)", wake("game", "shown"), wake("tick_save", "shown"), "diff", 2,
        WAKE_MARGIN)
    row("Wake-ups/s, tray (floor: --save minimised)", wake("game", "minimised"),
        wake("save", "minimised"), "diff", 2, WAKE_MARGIN)
    # For reading the targets: the CPU, and the plainer floors.
    row("CPU time until mapped, ms (--fit)", startup_cpu.get("game"), startup_cpu.get("fit"), "ratio", 1)
    row("Start-up to window mapped, ms (plain baseline)", startup.get("game"), startup.get("plain"), "ratio", 1)
    row("CPU time until mapped, ms (plain baseline)", startup_cpu.get("game"), startup_cpu.get("plain"), "ratio", 1)
    row("Resident memory at 5 s, MiB (plain baseline)", rss.get("game"), rss.get("plain"), "diff", 1)
    row("Wake-ups/s, shown (--tick, no saves)", wake("game", "shown"), wake("tick", "shown"), "diff", 2)
    row("Wake-ups/s, tray (--tick minimised, no saves)", wake("game", "minimised"), wake("tick", "minimised"),
        "diff", 2)
    row("Wake-ups/s, tray (--tick-save minimised)", wake("game", "minimised"), wake("tick_save", "minimised"),
        "diff", 2)
    row("CPU ms per minute, shown (--tick-save)", cpu_min("game", "shown"), cpu_min("tick_save", "shown"),
        "diff", 0)
    row("CPU ms per minute, tray (--save minimised)", cpu_min("game", "minimised"),
        cpu_min("save", "minimised"), "diff", 0)
    if "game_tmpfs" in s["idle"]:
        row("Wake-ups/s, shown, saves on tmpfs (--tick-save on tmpfs)", wake("game_tmpfs", "shown"),
            wake("tick_save_tmpfs", "shown"), "diff", 2)
        row("Wake-ups/s, tray, saves on tmpfs (--save on tmpfs)", wake("game_tmpfs", "minimised"),
            wake("save_tmpfs", "minimised"), "diff", 2)
    lines.append("")
    lines.append("Floors, medians [min – max]:")
    lines.append("")
    lines.append(f"- plain baseline (one label, no timer), wake-ups/s shown: "
                 f"{fmt(wake('plain', 'shown'))}, CPU ms/min {fmt(cpu_min('plain', 'shown'), 0)}")
    for key, label in (("tick", "--tick"), ("tick_save", "--tick-save"), ("save", "--save"),
                       ("tick_save_tmpfs", "--tick-save, tmpfs"), ("save_tmpfs", "--save, tmpfs")):
        if key in s["idle"]:
            lines.append(f"- {label}: wake-ups/s shown {fmt(wake(key, 'shown'))}, minimised "
                         f"{fmt(wake(key, 'minimised'))}")
    if startup.get("tick"):
        lines.append(f"- --tick: start-up ms {fmt(startup.get('tick'), 1)}, memory MiB {fmt(rss.get('tick'), 1)}")
    for key in ("game", "game_tmpfs", "tick_save", "tick_save_tmpfs", "save", "save_tmpfs", "tick"):
        for phase in ("shown", "minimised"):
            runs = [r[phase]["threads"] for r in s["idle"].get(key, []) if phase in r]
            if not runs:
                continue
            names = sorted({n for t in runs for n in t})
            parts = ", ".join(f"{n} {statistics.median([t.get(n, 0) for t in runs]):.2f}" for n in names)
            lines.append(f"- wake-ups/s by thread, {key} {phase}: {parts}")
    for floor in ("fit", "plain"):
        game_maps = next((r["rss_by_mapping"] for r in s["start"].get("game", []) if "rss_by_mapping" in r), None)
        floor_maps = next((r["rss_by_mapping"] for r in s["start"].get(floor, []) if "rss_by_mapping" in r), None)
        if game_maps and floor_maps:
            diffs = sorted(((game_maps.get(k, 0) - floor_maps.get(k, 0), k)
                            for k in set(game_maps) | set(floor_maps)), reverse=True)
            parts = ", ".join(f"{name} {kib:+d}" for kib, name in diffs if abs(kib) >= 32)
            lines.append(f"- resident memory, game over {floor} baseline by mapping (KiB, one start): {parts}")
    lines.append("")
    missed = [name for name, met in verdicts if not met]
    lines.append("All targets met." if not missed else "Targets missed: " + "; ".join(missed) + ".")
    return "\n".join(lines)


def phase_report(results):
    """Medians per mark, in ms from the spawn, and of each phase's own length."""
    runs = results["phases"]
    keys = list(runs)
    names = []
    for key in keys:
        for sample in runs[key]:
            for name in sample:
                if name not in names:
                    names.append(name)
    # In time order, the harness's map among them: two marks compare by their
    # medians in the first program that made both.
    at = {k: {n: summary([r[n] for r in runs[k] if n in r]) for n in names} for k in keys}

    def earlier(a, b):
        both = next((k for k in keys if at[k][a] and at[k][b]), None)
        if both is None:
            return 0
        return (at[both][a]["median"] > at[both][b]["median"]) - (at[both][a]["median"] < at[both][b]["median"])

    names.sort(key=functools.cmp_to_key(earlier))

    def lengths(key):
        # Each mark's time less the previous mark's, start by start.
        per = {}
        for sample in runs[key]:
            previous = 0.0
            for name in sorted(sample, key=sample.get):
                per.setdefault(name, []).append(sample[name] - previous)
                previous = sample[name]
        return {n: summary(v) for n, v in per.items()}

    spans = {k: lengths(k) for k in keys}
    labels = {k: results["labels"][k] for k in keys}
    m = results["machine"]
    lines = [f"Machine: {m['cpu']}, {m['cores']} cores, Linux {m['kernel']}, Qt {m['qt']}; Xvfb + icewm.",
             f"{results['options']['phases']} starts of each, alternating, VELMORA_PHASES=1; ms from the "
             "spawn (as the start-up figures), medians; in brackets the phase's own length (the median of "
             "each start's time since the previous mark).", "",
             "| Mark | " + " | ".join(labels[k] for k in keys) + " |",
             "|---|" + "---|" * len(keys)]
    for name in names:
        cells = []
        for key in keys:
            a, d = at[key][name], spans[key].get(name)
            cells.append("–" if a is None else f"{a['median']:.1f} (+{d['median']:.1f})")
        lines.append(f"| {name} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def run_phases(opts, programs):
    results = dict(machine=machine(), options=vars(opts), phases={p.key: [] for p, _ in programs},
                   labels={p.key: p.label for p, _ in programs})
    with Desktop(wm="icewm", tray=True, dbus=True) as desk:
        bench = Bench(desk, opts)
        try:
            for program, wait in programs:  # unmeasured: the page cache
                bench.phases(program, wait)
            for i in range(opts.phases):
                order = programs[i % len(programs):] + programs[:i % len(programs)]
                for program, wait in order:
                    results["phases"][program.key].append(bench.phases(program, wait))
                print(f"  phases {i + 1}/{opts.phases}", file=sys.stderr)
        finally:
            bench.cleanup()
    text = phase_report(results)
    print(text)
    if opts.json:
        Path(opts.json).write_text(json.dumps(dict(results, report=text), indent=1, ensure_ascii=False))


# ----------------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(SOURCE / "build-bench"),
                        help="build directory holding src/app/velmora and bench/velmora_baseline")
    parser.add_argument("--velmora", help="the game's executable (default: BUILD/src/app/velmora)")
    parser.add_argument("--baseline", help="the baseline (default: BUILD/bench/velmora_baseline)")
    parser.add_argument("--starts", type=int, default=15, help="start-up and memory runs of each (15)")
    parser.add_argument("--runs", type=int, default=3, help="idle runs of each (3)")
    parser.add_argument("--idle", type=float, default=60.0, help="seconds of each idle interval (60)")
    parser.add_argument("--settle", type=float, default=5.0, help="seconds before each idle interval (5)")
    parser.add_argument("--rss-after", type=float, default=5.0, help="seconds from start to the memory reading (5)")
    parser.add_argument("--save-dir", help="where the game's working directories go (default: a temporary "
                                           "directory, as the harness makes one)")
    parser.add_argument("--tmpfs", action="store_true",
                        help="also idle the game with its saves on /dev/shm, where a sync never waits")
    parser.add_argument("--game-env", action="append", default=[], metavar="NAME=VALUE",
                        help="extra environment for the game only (repeatable), e.g. QT_STYLE_OVERRIDE=windows")
    parser.add_argument("--floor-env", action="append", default=[], metavar="NAME=VALUE",
                        help="extra environment for the baselines, e.g. QT_XCB_NO_MITSHM=1 (the floors "
                             "without Qt's shared-memory backing store)")
    parser.add_argument("--phases", type=int, metavar="N",
                        help="instead: start the game (with and without a character) and the baselines N times "
                             "each with VELMORA_PHASES=1 and print the start-up phase table")
    parser.add_argument("--json", help="write every sample to this file")
    parser.add_argument("--from-json", metavar="FILE", help="print the report of an earlier run's --json file")
    opts = parser.parse_args()
    if opts.from_json:
        saved = json.loads(Path(opts.from_json).read_text())
        print(phase_report(saved) if "phases" in saved else report(saved, argparse.Namespace(**saved["options"])))
        return

    build = Path(opts.build)
    velmora = opts.velmora or str(build / "src" / "app" / "velmora")
    baseline = opts.baseline or str(build / "bench" / "velmora_baseline")
    for path in (velmora, baseline):
        if not os.access(path, os.X_OK):
            sys.exit(f"desktop_bench: {path} is not built (cmake --build {build})")
    for tool in ("Xvfb", "icewm", "xdotool"):
        if shutil.which(tool) is None:
            sys.exit(f"desktop_bench: {tool} is missing (scripts/deps.sh test)")

    game_env = dict(item.split("=", 1) for item in opts.game_env)
    floor_env = dict(item.split("=", 1) for item in opts.floor_env)
    game = Program("game", "velmora", velmora, save_base=opts.save_dir, tray=True, env=game_env)
    plain = Program("plain", "baseline", baseline, env=floor_env)
    tick = Program("tick", "baseline --tick", baseline, ["--tick"], env=floor_env)
    # The floor of the wake-ups saves where the game saves, so both meet the same disk.
    tick_save = Program("tick_save", "baseline --tick-save", baseline, ["--tick-save"], save_base=opts.save_dir,
                        env=floor_env)
    # The floor in the tray: the save alone, where the game's must go too.
    save = Program("save", "baseline --save", baseline, ["--save"], save_base=opts.save_dir, env=floor_env)
    fit = Program("fit", "baseline --fit", baseline, ["--fit"], env=floor_env)
    game_tmpfs = Program("game_tmpfs", "velmora, saves on tmpfs", velmora, save_base="/dev/shm", tray=True,
                         env=game_env)
    tick_save_tmpfs = Program("tick_save_tmpfs", "baseline --tick-save, saves on tmpfs", baseline, ["--tick-save"],
                              save_base="/dev/shm")
    save_tmpfs = Program("save_tmpfs", "baseline --save, saves on tmpfs", baseline, ["--save"], save_base="/dev/shm")

    if opts.phases:
        phases_env = {"VELMORA_PHASES": "1"}
        new_game = Program("game_new", "velmora, no character", velmora, save_base=opts.save_dir, tray=True,
                           env=dict(game_env, **phases_env), files={})
        with_game = Program("game", "velmora", velmora, save_base=opts.save_dir, tray=True,
                            env=dict(game_env, **phases_env))
        # Long enough after the map for the first tick, in case a mark is made there.
        programs = [(with_game, 1.3), (new_game, 1.3),
                    (Program("fit", "baseline --fit", baseline, ["--fit"], env=phases_env), 0.2),
                    (Program("plain", "baseline", baseline, env=phases_env), 0.2)]
        run_phases(opts, programs)
        return

    samples = dict(start={"game": [], "plain": [], "fit": [], "tick": []}, idle={})
    idle_set = [game, tick_save, save, tick, plain] + ([game_tmpfs, tick_save_tmpfs, save_tmpfs] if opts.tmpfs else [])
    interval = lambda minimised: opts.idle + opts.settle + 1 + (opts.idle + opts.settle + 1 if minimised else 0)
    total = (3 * opts.starts + 2 + max(1, opts.starts // 3)) * (opts.rss_after + 1) + opts.runs * sum(
        interval(p is not plain) for p in idle_set)
    print(f"desktop_bench: about {total / 60:.0f} minutes", file=sys.stderr)

    with Desktop(wm="icewm", tray=True, dbus=True) as desk:
        bench = Bench(desk, opts)
        try:
            # One start of each first, unmeasured, so that every measured start
            # finds the libraries and fonts in the page cache.
            bench.start_up(game)
            bench.start_up(plain)
            start_set = [game, plain, fit]
            for i in range(opts.starts):
                order = start_set[i % 3:] + start_set[:i % 3]
                for program in order:
                    samples["start"][program.key].append(bench.start_up(program, mappings=i == 0))
                print(f"  start {i + 1}/{opts.starts}: "
                      f"game {samples['start']['game'][-1]['startup_ms']:.0f} ms, "
                      f"baseline {samples['start']['plain'][-1]['startup_ms']:.0f} ms, "
                      f"--fit {samples['start']['fit'][-1]['startup_ms']:.0f} ms", file=sys.stderr)
            for i in range(max(1, opts.starts // 3)):
                samples["start"]["tick"].append(bench.start_up(tick))

            for i in range(opts.runs):
                order = idle_set[i % len(idle_set):] + idle_set[:i % len(idle_set)]
                for program in order:
                    sample = bench.idle(program, minimised=program is not plain)
                    samples["idle"].setdefault(program.key, []).append(sample)
                    extra = (f", minimised {sample['minimised']['wakeups']:.2f}/s"
                             if "minimised" in sample else "")
                    print(f"  idle {i + 1}/{opts.runs} {program.label}: shown "
                          f"{sample['shown']['wakeups']:.2f}/s{extra}", file=sys.stderr)
        finally:
            bench.cleanup()

    results = dict(machine=machine(), options=vars(opts), samples=samples)
    text = report(results, opts)
    print(text)
    if opts.json:
        Path(opts.json).write_text(json.dumps(dict(results, report=text), indent=1, ensure_ascii=False))


if __name__ == "__main__":
    main()
