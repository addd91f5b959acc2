# SPDX-License-Identifier: GPL-3.0-or-later
"""Desktop test harness: the real velmora binary under Xvfb, driven like a user would.

    with Desktop() as desk:                      # Xvfb + icewm with taskbar and tray
        game = desk.start_game(files={"Save.vn": numbers_file(Level=3)})
        game.wait_for_window()                   # the main window, by pid and title
        game.click(120, 40)
        game.close()                             # through the window manager
        assert game.wait_exit() == 0
        saved = game.read_file("Save.vn")

Tests usually derive from DesktopTestCase (one Desktop per class, games ended
after each test) and end with main().

Python 3 standard library, run by /usr/bin/python3; what a screen reader sees
(Desktop.start_accessibility) also takes python3-dbus and AT-SPI's GObject
bindings (python3-gi, gir1.2-atspi-2.0). X is queried through
libX11 (ctypes) and driven with xdotool and wmctrl; screenshots come from
ImageMagick's import. Every wait has a timeout and raises HarnessError when it
runs out; leaving the Desktop context ends every process it started (the X
server, the window manager, the session bus and the games), whatever happened.
Children also die with this process (PR_SET_PDEATHSIG) if it is killed outright.

Environment read here (tests set it through CMake):
  VELMORA_BIN           the game executable
  VELMORA_SOURCE_DIR    the source tree
  VELMORA_ARTIFACT_DIR  where screenshots and logs are kept (else nothing is kept)
"""

import atexit
import contextlib
import ctypes
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from collections import namedtuple
from pathlib import Path

__all__ = [
    "HarnessError", "Desktop", "Game", "Geometry", "SizeHints", "TrayIcon",
    "NUMBER_FIELDS", "numbers_file", "texts_file", "parse_numbers", "parse_texts",
    "image_size", "image_pixel", "image_colour_count", "bitmap_file", "artifact_dir", "source_dir",
    "velmora_bin", "wait_until", "DesktopTestCase", "main", "MAIN_TITLE",
]

MAIN_TITLE = "......:::::Velmora:::::......"


class HarnessError(AssertionError):
    """A wait ran out or a tool failed; a test failure, not a harness crash."""


Geometry = namedtuple("Geometry", "x y width height")            # root coordinates
SizeHints = namedtuple("SizeHints", "min_size max_size base_size position size")
TrayIcon = namedtuple("TrayIcon", "window pid wm_class geometry")


# --------------------------------------------------------------------------- env

def velmora_bin():
    path = os.environ.get("VELMORA_BIN")
    if not path:
        raise HarnessError("VELMORA_BIN is not set (ctest sets it to the velmora executable)")
    if not os.access(path, os.X_OK):
        raise HarnessError(f"VELMORA_BIN={path} is not an executable")
    return path


def source_dir():
    value = os.environ.get("VELMORA_SOURCE_DIR")
    return Path(value) if value else Path(__file__).resolve().parents[2]


_artifacts_cleared = set()


def artifact_dir():
    """Directory for screenshots and logs, created on demand; None when not asked for.
    What an earlier run left there goes at the first use, so that all in it is
    this run's."""
    value = os.environ.get("VELMORA_ARTIFACT_DIR")
    if not value:
        return None
    path = Path(value)
    if value not in _artifacts_cleared:
        _artifacts_cleared.add(value)
        shutil.rmtree(path, ignore_errors=True)
    path.mkdir(parents=True, exist_ok=True)
    return path


# Called with the wait's description when a wait runs out, before the error is
# raised: the running test keeps a picture of the screen as it was then.
_timeout_hooks = []


def wait_until(predicate, timeout, what, interval=0.05):
    """Polls predicate until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            for hook in list(_timeout_hooks):
                with contextlib.suppress(Exception):
                    hook(what)
            raise HarnessError(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


# ------------------------------------------------------------------ save files

NUMBER_FIELDS = (
    "Level", "Stat1", "Stat2", "Stat3", "Stat4", "Stat5", "Experience",
    "ExperienceNeeded", "NameLeft", "NameRed", "NameGreen", "NameBlue", "NameFontSize",
)
_NEW_CHARACTER = dict(Level=1, Stat1=3, Stat2=1, Stat3=2, Stat4=1, Stat5=3, Experience=1,
                      ExperienceNeeded=11, NameLeft=0, NameRed=0, NameGreen=0, NameBlue=0,
                      NameFontSize=0)


def numbers_file(**fields):
    """Bytes of a "Save.vn": 13 little-endian int32, new-character values unless given."""
    unknown = set(fields) - set(NUMBER_FIELDS)
    if unknown:
        raise ValueError(f"unknown number fields: {sorted(unknown)}")
    values = {**_NEW_CHARACTER, **fields}
    return struct.pack("<13i", *(values[name] for name in NUMBER_FIELDS))


def parse_numbers(data):
    if len(data) < 52:
        raise HarnessError(f"numbers file is {len(data)} bytes, expected 52")
    return dict(zip(NUMBER_FIELDS, struct.unpack_from("<13i", data)))


def texts_file(name="", character_class="", race="", guild="", filler=b"\0"):
    """Bytes of a "Save.vt": four 256-byte records, a length byte then Windows-1251 text.

    Each text may be str (encoded as cp1251) or bytes (taken as they are, so a
    test can write lengths and bytes that the game itself would never write).
    """
    out = bytearray()
    for text in (name, character_class, race, guild):
        raw = text.encode("cp1251") if isinstance(text, str) else bytes(text)
        raw = raw[:255]
        record = bytes([len(raw)]) + raw
        out += record + (filler * 256)[: 256 - len(record)]
    return bytes(out)


def parse_texts(data):
    """The four texts of a "Save.vt" as str, decoded from Windows-1251."""
    if len(data) < 1024:
        raise HarnessError(f"texts file is {len(data)} bytes, expected 1024")
    texts = []
    for i in range(4):
        record = data[i * 256:(i + 1) * 256]
        texts.append(record[1:1 + record[0]].decode("cp1251", errors="replace"))
    return dict(zip(("Name", "CharacterClass", "Race", "Guild"), texts))


# --------------------------------------------------------------------- images

def image_size(png_path):
    """(width, height) of a PNG, from its header."""
    with open(png_path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise HarnessError(f"{png_path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def image_pixel(png_path, x, y, timeout=20):
    """(r, g, b) of one pixel of an image, 8 bits per channel."""
    out = _run(["convert", str(png_path), "-crop", f"1x1+{x}+{y}", "+repage",
                "-depth", "8", "-colorspace", "sRGB", "-format", "%[hex:p{0,0}]", "info:-"],
               None, timeout).stdout.strip()
    if len(out) < 6:
        raise HarnessError(f"cannot read pixel ({x}, {y}) of {png_path}: {out!r}")
    return tuple(int(out[i:i + 2], 16) for i in (0, 2, 4))


def image_colour_count(png_path, timeout=20):
    return int(_run(["identify", "-format", "%k", str(png_path)], None, timeout).stdout.strip())


def bitmap_file(width, height, rgb=(0, 0, 255)):
    """Bytes of a 24-bit BMP of one colour, as a "Char.bmp"."""
    row = bytes((rgb[2], rgb[1], rgb[0])) * width
    row += b"\0" * (-len(row) % 4)
    pixels = row * height
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


# -------------------------------------------------------------- subprocesses

try:
    _LIBC = ctypes.CDLL(None, use_errno=True)
except OSError:
    _LIBC = None


def _die_with_parent():
    # Runs in the child between fork and exec: SIGKILL it when the harness dies,
    # so even a harness killed by SIGKILL leaves no X server behind.
    if _LIBC is not None:
        _LIBC.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def _spawn(args, env, cwd=None, stdout=None, stderr=None, pass_fds=()):
    return subprocess.Popen(args, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=stdout if stdout is not None else subprocess.DEVNULL,
                            stderr=stderr if stderr is not None else subprocess.DEVNULL,
                            pass_fds=pass_fds, start_new_session=True,
                            preexec_fn=_die_with_parent)


def _run(args, env, timeout, check=True):
    try:
        result = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise HarnessError(f"{' '.join(args)} did not finish within {timeout:g} s") from None
    except FileNotFoundError:
        raise HarnessError(f"{args[0]} is not installed (scripts/deps.sh test installs it)") from None
    if check and result.returncode != 0:
        raise HarnessError(f"{' '.join(args)} failed with {result.returncode}: "
                           f"{result.stderr.strip() or result.stdout.strip()}")
    return result


def _stop(proc, grace=3.0):
    """Ends a process and its process group: SIGTERM, then SIGKILL."""
    if proc is None or proc.poll() is not None:
        return
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(proc.pid, sig)
        try:
            proc.wait(wait)
            break
        except subprocess.TimeoutExpired:
            continue
    # Leftovers of the group (a child that outlived its leader).
    with contextlib.suppress(ProcessLookupError, PermissionError):
        os.killpg(proc.pid, signal.SIGKILL)


def _read_line(fd, proc, what, timeout):
    """One line a child writes to a pipe as its sign of readiness."""
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if proc.poll() is not None:
            raise HarnessError(f"{proc.args[0]} exited with {proc.returncode} before giving {what}")
        if left <= 0:
            raise HarnessError(f"timed out after {timeout:g} s waiting for {what}")
        ready, _, _ = select.select([fd], [], [], min(left, 0.5))
        if ready:
            chunk = os.read(fd, 512)
            if not chunk:
                raise HarnessError(f"{proc.args[0]} closed its pipe before giving {what}")
            data += chunk
    return data.decode().strip()


class _Terminated(KeyboardInterrupt):
    """SIGTERM/SIGHUP turned into an interrupt: the run stops and the cleanup runs."""


def _raise_terminated(signum, _frame):
    raise _Terminated(f"signal {signum}")


# ------------------------------------------------------------------- libX11

class _XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p),
                ("resourceid", ctypes.c_ulong), ("serial", ctypes.c_ulong),
                ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


_ERROR_HANDLER_TYPE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p,
                                       ctypes.POINTER(_XErrorEvent))


class X11:
    """A connection to one X display: window tree and properties, read only,
    and the keys the tests type with (see keys_for()).

    Windows vanish at any time (a game closing); X errors are therefore
    swallowed and every query returns None or an empty result for a window
    that is gone.
    """

    IS_UNMAPPED, IS_UNVIEWABLE, IS_VIEWABLE = 0, 1, 2
    _lib = None
    _handler = None
    _errors = 0

    @classmethod
    def _load(cls):
        if cls._lib is not None:
            return cls._lib
        try:
            lib = ctypes.CDLL("libX11.so.6")
        except OSError as e:
            raise HarnessError(f"libX11 is not available: {e}") from None
        vp, ul, ui, ci = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_int
        pul = ctypes.POINTER(ul)
        sigs = {
            "XOpenDisplay": (vp, [ctypes.c_char_p]),
            "XCloseDisplay": (ci, [vp]),
            "XDefaultRootWindow": (ul, [vp]),
            "XSync": (ci, [vp, ci]),
            "XFree": (ci, [vp]),
            "XInternAtom": (ul, [vp, ctypes.c_char_p, ci]),
            "XGetAtomName": (vp, [vp, ul]),
            "XGetSelectionOwner": (ul, [vp, ul]),
            "XQueryTree": (ci, [vp, ul, pul, pul, ctypes.POINTER(pul),
                                ctypes.POINTER(ui)]),
            "XGetWindowProperty": (ci, [vp, ul, ul, ctypes.c_long, ctypes.c_long, ci, ul,
                                        pul, ctypes.POINTER(ci), pul, pul,
                                        ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]),
            "XGetWindowAttributes": (ci, [vp, ul, ctypes.POINTER(_XWindowAttributes)]),
            "XTranslateCoordinates": (ci, [vp, ul, ul, ci, ci, ctypes.POINTER(ci),
                                           ctypes.POINTER(ci), pul]),
            "XSetErrorHandler": (vp, [_ERROR_HANDLER_TYPE]),
            "XDisplayKeycodes": (ci, [vp, ctypes.POINTER(ci), ctypes.POINTER(ci)]),
            "XGetKeyboardMapping": (pul, [vp, ctypes.c_ubyte, ci, ctypes.POINTER(ci)]),
            "XChangeKeyboardMapping": (ci, [vp, ci, ci, pul, ci]),
        }
        for name, (restype, argtypes) in sigs.items():
            fn = getattr(lib, name)
            fn.restype, fn.argtypes = restype, argtypes

        def on_error(_display, _event):
            X11._errors += 1
            return 0

        cls._handler = _ERROR_HANDLER_TYPE(on_error)   # kept alive for the process
        lib.XSetErrorHandler(cls._handler)
        cls._lib = lib
        return lib

    def __init__(self, display):
        self.lib = self._load()
        self.dpy = self.lib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise HarnessError(f"cannot open X display {display}")
        self.root = self.lib.XDefaultRootWindow(self.dpy)
        self._atoms = {}
        self._free_keycodes = None
        self._keyed = set()

    def close(self):
        if self.dpy:
            self.lib.XCloseDisplay(self.dpy)
            self.dpy = None

    def keys_for(self, text):
        """Gives every character of `text` that the keyboard map lacks a key of
        its own (its lower and upper case on one key), for good. xdotool types
        such a character by binding it to a spare key, pressing it and binding
        the key anew for the next one; a game that reads the map a little late
        then takes the next character's, or none (a loaded machine lost
        letters of Cyrillic words so). Keys that stay bound cannot change under
        a typing."""
        if self._free_keycodes is None:
            low, high = ctypes.c_int(), ctypes.c_int()
            self.lib.XDisplayKeycodes(self.dpy, ctypes.byref(low), ctypes.byref(high))
            count, per = high.value - low.value + 1, ctypes.c_int()
            syms = self.lib.XGetKeyboardMapping(self.dpy, low.value, count, ctypes.byref(per))
            if not syms:
                raise HarnessError("cannot read the keyboard map")
            try:
                self._free_keycodes = [low.value + i for i in range(count)
                                       if not any(syms[i * per.value + j] for j in range(per.value))]
            finally:
                self.lib.XFree(syms)
        def keysym(ch):   # Latin-1 keysyms are the code points; the rest are Unicode keysyms
            return ord(ch) if ord(ch) < 0x100 else 0x1000000 + ord(ch)

        for c in text:
            lower, upper = c.lower(), c.upper()
            if len(lower) != 1 or len(upper) != 1:
                lower = upper = c
            if c.isascii() or lower in self._keyed:
                continue
            if not self._free_keycodes:
                raise HarnessError(f"no spare key left for {c!r}")
            pair = (ctypes.c_ulong * 2)(keysym(lower), keysym(upper))
            self.lib.XChangeKeyboardMapping(self.dpy, self._free_keycodes.pop(0), 2, pair, 1)
            self._keyed.add(lower)
        self.lib.XSync(self.dpy, 0)

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self.lib.XInternAtom(self.dpy, name.encode(), 0)
        return self._atoms[name]

    def atom_name(self, atom):
        ptr = self.lib.XGetAtomName(self.dpy, atom)
        if not ptr:
            return None
        try:
            return ctypes.string_at(ptr).decode("latin-1")
        finally:
            self.lib.XFree(ptr)

    def selection_owner(self, name):
        return self.lib.XGetSelectionOwner(self.dpy, self.atom(name)) or None

    def tree(self, window):
        """(parent, [children bottom to top]) or (None, []) for a vanished window."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.lib.XQueryTree(self.dpy, window, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(children), ctypes.byref(count)):
            return None, []
        try:
            return parent.value, [children[i] for i in range(count.value)]
        finally:
            if children:
                self.lib.XFree(children)

    def descendants(self, window):
        out, stack = [], [window]
        while stack:
            for child in self.tree(stack.pop())[1]:
                out.append(child)
                stack.append(child)
        return out

    def top_level(self, window):
        """The child of the root that contains window (its WM frame, or itself)."""
        while True:
            parent, _ = self.tree(window)
            if parent is None:
                return None
            if parent == self.root:
                return window
            window = parent

    def prop(self, window, name):
        """(type name, format, items) of a property, or None when absent.

        Items are bytes for format 8, else a list of ints.
        """
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        nitems, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        status = self.lib.XGetWindowProperty(
            self.dpy, window, self.atom(name), 0, 1 << 20, 0, 0,  # AnyPropertyType
            ctypes.byref(actual_type), ctypes.byref(actual_format), ctypes.byref(nitems),
            ctypes.byref(after), ctypes.byref(data))
        if status != 0 or not actual_type.value:
            if data:
                self.lib.XFree(data)
            return None
        try:
            n, fmt = nitems.value, actual_format.value
            if fmt == 8:
                items = ctypes.string_at(data, n)
            elif fmt == 16:
                items = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_short))[:n])
            else:  # format 32 comes as C longs
                items = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:n])
            return self.atom_name(actual_type.value), fmt, items
        finally:
            if data:
                self.lib.XFree(data)

    def cardinals(self, window, name):
        p = self.prop(window, name)
        return p[2] if p and p[1] == 32 else None

    def text(self, window, name):
        p = self.prop(window, name)
        if not p or p[1] != 8:
            return None
        return p[2].decode("utf-8" if p[0] == "UTF8_STRING" else "latin-1", errors="replace")

    def atoms(self, window, name):
        values = self.cardinals(window, name)
        return None if values is None else {self.atom_name(a) for a in values}

    def attributes(self, window):
        attrs = _XWindowAttributes()
        if not self.lib.XGetWindowAttributes(self.dpy, window, ctypes.byref(attrs)):
            return None
        return attrs

    def geometry(self, window):
        """Geometry of the window's inside, in root coordinates; None if it is gone."""
        attrs = self.attributes(window)
        if attrs is None:
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not self.lib.XTranslateCoordinates(self.dpy, window, self.root, 0, 0, ctypes.byref(x),
                                              ctypes.byref(y), ctypes.byref(child)):
            return None
        return Geometry(x.value, y.value, attrs.width, attrs.height)

    def title(self, window):
        name = self.text(window, "_NET_WM_NAME")
        return name if name is not None else self.text(window, "WM_NAME")

    def pid(self, window):
        values = self.cardinals(window, "_NET_WM_PID")
        return values[0] if values else None

    def wm_class(self, window):
        raw = self.text(window, "WM_CLASS")
        return tuple(raw.split("\0")[:2]) if raw else None


# -------------------------------------------------------------------- desktop

_ICEWM_PREFERENCES = """\
# Only what the tests look at: the windows' frames, the taskbar and the tray.
ShowTaskBar=1
TaskBarAutoHide=0
TaskBarAtTop=0
TaskBarShowWindows=1
TaskBarShowTray=0
TaskBarEnableSystemTray={tray}
TaskBarShowStartMenu=0
TaskBarShowWindowListMenu=0
TaskBarShowWorkspaces=0
TaskBarShowShowDesktopButton=0
TaskBarShowClock=0
TaskBarShowCPUStatus=0
TaskBarShowMEMStatus=0
TaskBarShowNetStatus=0
TaskBarShowMailboxStatus=0
TaskBarShowAPMStatus=0
EnableAddressBar=0
WorkspaceNames=" 1 "
ClickToFocus=1
FocusOnMap=1
AutoRaise=0
ConfirmLogout=0
QuickSwitch=0
EdgeSwitch=0
ManualPlacement=0
DoubleBuffer=1
ToolTipDelay=500
"""


class Desktop:
    """An X server of its own, optionally a window manager, tray and session bus.

    wm: "icewm" or None.  tray: whether icewm offers a system tray (XEmbed,
    selection _NET_SYSTEM_TRAY_S0).  dbus: start a private session bus (no
    service activation) and point DBUS_SESSION_BUS_ADDRESS at it; otherwise
    the variable is removed so nothing reaches a bus of the machine.
    """

    def __init__(self, wm="icewm", tray=True, dbus=True, size=(1280, 1024), depth=24,
                 start_timeout=30.0, name=None):
        if wm not in ("icewm", None):
            raise ValueError(f"unsupported window manager {wm!r}")
        self.wm, self.tray, self.dbus = wm, tray and wm is not None, dbus
        self.size, self.depth = size, depth
        self.start_timeout = start_timeout
        self.name = name or Path(sys.argv[0]).stem
        self.display = None
        self.env = None
        self.x = None
        self.games = []
        self._procs = []       # (label, Popen, log path) in start order
        self._tmp = None
        self._old_signals = {}

    # ---- lifecycle

    def __enter__(self):
        for sig in (signal.SIGTERM, signal.SIGHUP):
            self._old_signals[sig] = signal.signal(sig, _raise_terminated)
        # Also when an interrupt ends the interpreter past every context manager.
        atexit.register(self._teardown, failed=False)
        try:
            self._tmp = Path(tempfile.mkdtemp(prefix="velmora-desktop-"))
            self._start_x()
            if self.dbus:
                self._start_bus()
            if self.wm == "icewm":
                self._start_icewm()
        except BaseException:
            self._teardown(failed=True)
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        self._teardown(failed=exc_type is not None)
        return False

    def _teardown(self, failed):
        atexit.unregister(self._teardown)
        try:
            if failed:
                self._keep_evidence()
            for game in reversed(self.games):
                game.kill()
            # Our own connection goes first: Xlib ends the process when its
            # server vanishes under an open connection.
            if self.x is not None:
                self.x.close()
                self.x = None
            for _label, proc, _log in reversed(self._procs):
                _stop(proc)
        finally:
            for sig, handler in self._old_signals.items():
                signal.signal(sig, handler)
            self._old_signals.clear()
            if self._tmp is not None:
                shutil.rmtree(self._tmp, ignore_errors=True)
                self._tmp = None

    def _keep_evidence(self):
        """On failure: a picture of the screen and the logs, for the reader of the test."""
        keep = artifact_dir()
        with contextlib.suppress(Exception):
            if keep is not None and self.x is not None:
                self.screenshot(keep / f"{self.name}-failure-root.png")
        for label, _proc, log in self._procs + [(g.label, None, g.log) for g in self.games]:
            with contextlib.suppress(Exception):
                text = Path(log).read_text(errors="replace")
                if keep is not None:
                    shutil.copy(log, keep / f"{self.name}-{label}.log")
                if text.strip():
                    sys.stderr.write(f"--- {label} output (last lines) ---\n")
                    sys.stderr.write("\n".join(text.splitlines()[-40:]) + "\n")

    @property
    def scratch(self):
        """A private directory that lives as long as the desktop."""
        return self._tmp

    def _log(self, label):
        return self._tmp / f"{label}.log"

    def _start(self, label, args, env, pass_fds=()):
        log = self._log(label)
        with open(log, "wb") as out:
            proc = _spawn(args, env, stdout=out, stderr=subprocess.STDOUT, pass_fds=pass_fds)
        self._procs.append((label, proc, log))
        return proc

    def _start_reporting(self, label, args_for_fd, env, what):
        """Starts a server that writes one line (its address) to a descriptor it is
        given on its command line; returns that line."""
        read_fd, write_fd = os.pipe()
        try:
            proc = self._start(label, args_for_fd(write_fd), env, pass_fds=(write_fd,))
            os.close(write_fd)
            write_fd = None
            return _read_line(read_fd, proc, what, self.start_timeout)
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)

    def _start_x(self):
        width, height = self.size
        number = self._start_reporting("xvfb", lambda fd: [
            "Xvfb", "-displayfd", str(fd), "-screen", "0",
            f"{width}x{height}x{self.depth}", "-nolisten", "tcp", "-noreset",
        ], dict(os.environ), "Xvfb's display number")
        self.display = ":" + number
        runtime = self._tmp / "runtime"
        runtime.mkdir(mode=0o700)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "WAYLAND_", "XDG_", "DBUS_", "ICEWM_", "DESKTOP_"))
               and k not in ("XAUTHORITY", "SESSION_MANAGER", "LANGUAGE", "LC_ALL")}
        env.update(DISPLAY=self.display, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8",
                   LANG="C.UTF-8", XDG_RUNTIME_DIR=str(runtime),
                   XDG_CONFIG_HOME=str(self._tmp / "config"),
                   XDG_CACHE_HOME=str(self._tmp / "cache"),
                   XDG_DATA_HOME=str(self._tmp / "data"), NO_AT_BRIDGE="1",
                   # The game's log, kept when a test fails: its start-up marks
                   # and the tray trip's states and events, both on
                   # CLOCK_MONOTONIC (the messages in seconds since the boot).
                   VELMORA_PHASES="1", QT_LOGGING_RULES="velmora.tray.debug=true",
                   QT_MESSAGE_PATTERN="%{time boot} %{category}: %{message}")
        self.env = env
        self.x = X11(self.display)

    def _start_bus(self):
        config = self._tmp / "session-bus.conf"
        config.write_text(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type>"
            f"<listen>unix:dir={self._tmp}</listen><auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
        address = self._start_reporting("dbus", lambda fd: [
            "dbus-daemon", "--nofork", "--nopidfile", f"--config-file={config}", f"--print-address={fd}",
        ], self.env, "the session bus address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_icewm(self):
        config = self._tmp / "icewm"
        config.mkdir()
        (config / "preferences").write_text(_ICEWM_PREFERENCES.format(tray=int(self.tray)))
        (config / "theme").write_text('Theme="default/default.theme"\n')
        for empty in ("toolbar", "menu", "programs", "keys"):
            (config / empty).write_text("")
        env = dict(self.env, ICEWM_PRIVCFG=str(config))
        proc = self._start("icewm", ["icewm"], env)

        def wm_up():
            if proc.poll() is not None:
                raise HarnessError(f"icewm exited with {proc.returncode}")
            check = self.x.cardinals(self.x.root, "_NET_SUPPORTING_WM_CHECK")
            if not check or self.x.cardinals(check[0], "_NET_SUPPORTING_WM_CHECK") != check:
                return False
            return not self.tray or self.x.selection_owner("_NET_SYSTEM_TRAY_S0")

        wait_until(wm_up, self.start_timeout, "icewm (and its tray) to come up")

    # ---- tools

    def run(self, args, timeout=20.0, check=True):
        """Runs an X tool on this display; CompletedProcess with text output."""
        return _run([str(a) for a in args], self.env, timeout, check)

    def xdotool(self, *args, timeout=20.0):
        return self.run(["xdotool", *args], timeout=timeout)

    def screenshot(self, path, window="root"):
        """Saves the whole screen (or a window id, as it appears on screen) as PNG."""
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        target = "root" if window == "root" else hex(window)
        self.run(["import", "-silent", "-window", target, f"png:{path}"], timeout=30)
        return path

    def move_words(self, x, y, start=None):
        """xdotool's words that bring the pointer to root (x, y) and wait until it
        is there; none when it is there already (from start, else where it is
        now), as --sync would wait some 15 s for a move that never comes."""
        if (int(x), int(y)) == (start if start is not None else self.pointer()):
            return []
        return ["mousemove", "--sync", str(int(x)), str(int(y))]

    def click(self, x, y, button=1):
        """Clicks at root coordinates."""
        self.xdotool(*self.move_words(x, y), "sleep", "0.05", "click", str(button))

    def pointer(self):
        """Pointer position in root coordinates."""
        out = self.xdotool("getmouselocation", "--shell").stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def pointer_away(self):
        """Moves the pointer off whatever it rests on, to the screen's corner. A
        person does so between clicks; and xdotool's synchronous move waits long
        for a pointer that is already where it is sent."""
        spot = (10, 10) if self.pointer() != (10, 10) else (20, 20)
        self.xdotool("mousemove", "--sync", str(spot[0]), str(spot[1]))

    # ---- windows

    def work_area(self):
        """What the panels leave free on the current desktop (_NET_WORKAREA), or None."""
        areas = self.x.cardinals(self.x.root, "_NET_WORKAREA")
        current = (self.x.cardinals(self.x.root, "_NET_CURRENT_DESKTOP") or [0])[0]
        if not areas or len(areas) < 4 * current + 4:
            return None
        return Geometry(*areas[4 * current:4 * current + 4])

    def client_list(self):
        """The window manager's list of its clients (what a taskbar shows)."""
        return self.x.cardinals(self.x.root, "_NET_CLIENT_LIST") or []

    def windows(self, pid=None, title=None, wm_class=None):
        """Client windows (with a WM_STATE, or top-level without a WM) that match."""
        found = []
        for window in self.x.descendants(self.x.root):
            if pid is not None and self.x.pid(window) != pid:
                continue
            if title is not None and self.x.title(window) != title:
                continue
            if wm_class is not None and wm_class not in (self.x.wm_class(window) or ()):
                continue
            if self.wm is not None and self.x.prop(window, "WM_STATE") is None:
                continue
            found.append(window)
        return found

    def stacking(self):
        """The window manager's clients from the bottom of the stack to the top."""
        return self.x.cardinals(self.x.root, "_NET_CLIENT_LIST_STACKING") or []

    def active_window(self):
        values = self.x.cardinals(self.x.root, "_NET_ACTIVE_WINDOW")
        return values[0] if values and values[0] else None

    def tray_owner(self):
        return self.x.selection_owner("_NET_SYSTEM_TRAY_S0")

    def tray_icons(self, pid=None):
        """Icons docked in the system tray, left to right.

        A docked icon is an XEmbed client (it carries _XEMBED_INFO) that the tray
        took in: reparented away from the root, viewable, and not managed by the
        window manager (no WM_STATE, which a toolkit's ordinary windows get).
        The tray may keep its icons outside the selection owner's window, as
        icewm does, so the whole tree is searched.
        """
        if self.tray_owner() is None:
            return []
        icons = []
        for window in self.x.descendants(self.x.root):
            if self.x.prop(window, "_XEMBED_INFO") is None:
                continue
            if self.x.prop(window, "WM_STATE") is not None:
                continue
            if self.x.tree(window)[0] in (None, self.x.root):
                continue
            icon_pid = self.x.pid(window)
            if pid is not None and icon_pid != pid:
                continue
            attrs = self.x.attributes(window)
            geometry = self.x.geometry(window)
            if attrs is None or geometry is None or attrs.map_state != X11.IS_VIEWABLE:
                continue
            icons.append(TrayIcon(window, icon_pid, self.x.wm_class(window), geometry))
        return sorted(icons, key=lambda icon: (icon.geometry.x, icon.geometry.y))

    # ---- assistive technology

    def start_accessibility(self):
        """Starts the accessibility bus; games started afterwards expose
        themselves on it. Returns the Accessibility client (one per process)."""
        return Accessibility(self)

    # ---- the game

    def start_game(self, files=None, binary=None, workdir=None, args=(), env=None):
        """Starts velmora in a fresh working directory.

        files: {"Save.vn": bytes, "Save.vt": bytes, "Char.bmp": bytes or a path, ...}
        written into that directory first.
        env: changes to the desktop's environment for this game only (None removes).
        """
        game_env = dict(self.env)
        for key, value in (env or {}).items():
            if value is None:
                game_env.pop(key, None)
            else:
                game_env[key] = value
        game = Game(self, binary or velmora_bin(), files or {}, workdir, args, game_env,
                    label=f"game{len(self.games) + 1}")
        self.games.append(game)
        return game


# ----------------------------------------------------------------------- game

# More than Qt's double-click interval: clicks this far apart stay single.
_DOUBLE_CLICK_GAP = 0.5


class Game:
    """One run of the game on a Desktop. Coordinates are client pixels."""

    def __init__(self, desktop, binary, files, workdir, args, env, label):
        self.desktop, self.label = desktop, label
        self.workdir = Path(workdir) if workdir else Path(
            tempfile.mkdtemp(prefix=f"{label}-", dir=desktop._tmp))
        self.workdir.mkdir(parents=True, exist_ok=True)
        for name, content in files.items():
            if isinstance(content, (str, os.PathLike)):
                shutil.copy(content, self.workdir / name)
            else:
                (self.workdir / name).write_bytes(bytes(content))
        self.log = desktop._log(label)
        # Before the spawn: nothing in the game happens earlier than this.
        self.started = time.monotonic()
        with open(self.log, "wb") as out:
            self.proc = _spawn([binary, *args], env, cwd=self.workdir,
                               stdout=out, stderr=subprocess.STDOUT)
        self.pid = self.proc.pid
        self.window = None
        self._last_tray_click = float("-inf")

    @property
    def x(self):
        return self.desktop.x

    def output(self):
        """What the game printed so far (stdout and stderr)."""
        return Path(self.log).read_text(errors="replace")

    def marks(self):
        """The start-up marks the game printed so far (VELMORA_PHASES, which the
        desktop sets): {name: seconds from the spawn}."""
        marks = {}
        for line in self.output().splitlines():
            m = re.fullmatch(r"phase\s+-?[\d.]+ ms\s+(.*?)\s+\(CLOCK_MONOTONIC (\d+)\)", line.strip())
            if m:
                marks.setdefault(m[1], int(m[2]) / 1e9 - self.started)
        return marks

    def wait_for_mark(self, name, timeout=20.0):
        """Waits until the game has printed the start-up mark `name` (e.g.
        "first tick handled"); returns its time from the spawn."""
        def printed():
            self.check_alive()
            return self.marks().get(name)
        return wait_until(lambda: printed() is not None, timeout, f"the game's mark {name!r}") and self.marks()[name]

    def kill(self):
        _stop(self.proc, grace=2.0)

    def check_alive(self):
        """Raises HarnessError with the game's output if it has exited."""
        if self.proc.poll() is not None:
            raise HarnessError(f"velmora exited with {self.proc.returncode}; "
                               f"output:\n{self.output()[-2000:]}")

    # ---- finding windows

    def wait_for_window(self, title=MAIN_TITLE, timeout=20.0, viewable=True):
        """Waits for the game's window with this title; it becomes self.window if
        it is the first one found. Returns its id."""
        def find():
            self.check_alive()
            for window in self.desktop.windows(pid=self.pid, title=title):
                if not viewable or self.is_mapped(window):
                    return window
            return None
        window = wait_until(find, timeout, f"a window titled {title!r} of velmora")
        if self.window is None:
            self.window = window
        return window

    def windows(self, title=None):
        return self.desktop.windows(pid=self.pid, title=title)

    def wait_for_name_style_dialog(self, timeout=10.0):
        """The name style dialog once it is on screen: the game's window with an
        empty title."""
        def shown():
            self.check_alive()
            return next((w for w in self.windows(title="") if self.is_mapped(w)), None)
        return wait_until(shown, timeout, "the name style dialog to show")

    def _win(self, window):
        window = window or self.window
        if window is None:
            raise HarnessError("no window yet: call wait_for_window() first")
        return window

    # ---- queries

    def geometry(self, window=None):
        """Client area in root coordinates."""
        geometry = self.x.geometry(self._win(window))
        if geometry is None:
            raise HarnessError(f"window {hex(self._win(window))} is gone")
        return geometry

    def frame_extents(self, window=None):
        """(left, right, top, bottom) of the window manager's frame, or None."""
        values = self.x.cardinals(self._win(window), "_NET_FRAME_EXTENTS")
        return tuple(values[:4]) if values and len(values) >= 4 else None

    def frame_geometry(self, window=None):
        """Outer geometry including the frame, from _NET_FRAME_EXTENTS."""
        inner = self.geometry(window)
        left, right, top, bottom = self.frame_extents(window) or (0, 0, 0, 0)
        return Geometry(inner.x - left, inner.y - top, inner.width + left + right,
                        inner.height + top + bottom)

    def size_hints(self, window=None):
        """WM_NORMAL_HINTS: each field (w, h) or None when its flag is not set."""
        values = self.x.cardinals(self._win(window), "WM_NORMAL_HINTS")
        if not values or len(values) < 9:
            return SizeHints(None, None, None, None, None)
        flags = values[0]

        def pair(flag, i):
            return (values[i], values[i + 1]) if flags & flag and len(values) > i + 1 else None
        return SizeHints(min_size=pair(16, 5), max_size=pair(32, 7),
                         base_size=pair(256, 15) if len(values) >= 17 else None,
                         position=pair(1 | 4, 1), size=pair(2 | 8, 3))

    def title(self, window=None):
        return self.x.title(self._win(window))

    def is_mapped(self, window=None):
        attrs = self.x.attributes(self._win(window))
        return attrs is not None and attrs.map_state == X11.IS_VIEWABLE

    def wm_state(self, window=None):
        """"Withdrawn", "Normal", "Iconic", or None when the WM set no WM_STATE."""
        values = self.x.cardinals(self._win(window), "WM_STATE")
        if not values:
            return None
        return {0: "Withdrawn", 1: "Normal", 3: "Iconic"}.get(values[0], str(values[0]))

    def net_wm_state(self, window=None):
        """Set of _NET_WM_STATE atom names, e.g. {"_NET_WM_STATE_HIDDEN"}."""
        return self.x.atoms(self._win(window), "_NET_WM_STATE") or set()

    def allowed_actions(self, window=None):
        """Set of _NET_WM_ALLOWED_ACTIONS atom names the window manager grants."""
        return self.x.atoms(self._win(window), "_NET_WM_ALLOWED_ACTIONS") or set()

    def is_active(self, window=None):
        return self.desktop.active_window() == self._win(window)

    def is_shown_normal(self, window=None):
        """On screen as a person sees it: mapped, WM_STATE Normal, not hidden."""
        window = self._win(window)
        return (self.is_mapped(window) and self.wm_state(window) == "Normal"
                and "_NET_WM_STATE_HIDDEN" not in self.net_wm_state(window))

    def wait_shown_normal(self, window=None, timeout=10.0, what="the window"):
        window = self._win(window)
        wait_until(lambda: self.is_shown_normal(window), timeout,
                   f"{what} to be on screen in its normal state (mapped {self.is_mapped(window)}, "
                   f"WM_STATE {self.wm_state(window)}, {sorted(self.net_wm_state(window))})")

    def is_above(self, upper, lower):
        """Whether the window manager stacks `upper` above `lower`."""
        stack = self.desktop.stacking()
        return upper in stack and lower in stack and stack.index(upper) > stack.index(lower)

    def tray_icons(self):
        return self.desktop.tray_icons(pid=self.pid)

    def popup_menus(self):
        """The game's menus on screen: its mapped override-redirect windows
        (which the window manager never frames) other than tooltips."""
        menus = []
        for window in self.x.tree(self.x.root)[1]:
            attrs = self.x.attributes(window)
            if attrs is None or not attrs.override_redirect or attrs.map_state != X11.IS_VIEWABLE:
                continue
            if self.x.pid(window) != self.pid:
                continue
            if "_NET_WM_WINDOW_TYPE_TOOLTIP" in (self.x.atoms(window, "_NET_WM_WINDOW_TYPE") or ()):
                continue
            menus.append(window)
        return menus

    def wait_for_popup_menu(self, timeout=10.0):
        """The game's one open menu, once it is on screen."""
        def shown():
            self.check_alive()
            menus = self.popup_menus()
            return menus[0] if len(menus) == 1 else None
        return wait_until(shown, timeout, "a menu of velmora to open")

    def wait_no_popup_menu(self, timeout=10.0):
        wait_until(lambda: not self.popup_menus(), timeout, "velmora's menus to close")

    def wait_for_tray_icon(self, timeout=10.0):
        """The game's one docked tray icon, once it is there."""
        def docked():
            self.check_alive()
            return self.tray_icons()
        return wait_until(docked, timeout, "velmora's icon in the system tray")[0]

    def click_tray_icon(self, button=1, timeout=10.0):
        g = self.wait_for_tray_icon(timeout).geometry
        # Two presses at one spot within Qt's double-click interval (400 ms)
        # make a double click, even on a new icon in the old one's place: a
        # quick trip out of the tray and back would end there.
        wait = self._last_tray_click + _DOUBLE_CLICK_GAP - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        self.desktop.click(g.x + g.width // 2, g.y + g.height // 2, button)
        self._last_tray_click = time.monotonic()

    # ---- input; coordinates relative to the client area

    def _at(self, x, y, window):
        g = self.geometry(window)
        return str(g.x + int(x)), str(g.y + int(y))

    def click(self, x, y, button=1, window=None):
        self.desktop.click(*self._at(x, y, window), button)

    def double_click(self, x, y, button=1, window=None):
        self.desktop.xdotool(*self.desktop.move_words(*self._at(x, y, window)), "sleep", "0.05",
                             "click", "--repeat", "2", "--delay", "60", str(button))

    def drag(self, x1, y1, x2, y2, button=1, steps=10, window=None):
        """Press at (x1, y1), move in steps to (x2, y2), release."""
        at = tuple(map(int, self._at(x1, y1, window)))
        chain = [*self.desktop.move_words(*at), "sleep", "0.05", "mousedown", str(button)]
        for i in range(1, steps + 1):
            x = x1 + (x2 - x1) * i / steps
            y = y1 + (y2 - y1) * i / steps
            step = tuple(map(int, self._at(round(x), round(y), window)))
            chain += ["sleep", "0.02", *self.desktop.move_words(*step, start=at)]
            at = step
        chain += ["sleep", "0.05", "mouseup", str(button)]
        self.desktop.xdotool(*chain, timeout=30)

    def activate(self, window=None, timeout=10.0):
        """Asks the window manager to focus the window and waits until it is active."""
        window = self._win(window)
        self.desktop.xdotool("windowactivate", str(window), timeout=timeout)
        wait_until(lambda: self.is_active(window), timeout, "the window to become active")

    def type_text(self, text, delay_ms=30):
        """Types text into the focused window, as key presses (any Unicode text)."""
        self.desktop.x.keys_for(text)
        self.desktop.xdotool("type", "--delay", str(delay_ms), "--", text,
                             timeout=30 + len(text) * delay_ms / 1000 * 3)

    def key(self, *keys, delay_ms=30):
        """Presses keys by X keysym name, e.g. key("Return"), key("ctrl+a", "BackSpace")."""
        self.desktop.xdotool("key", "--delay", str(delay_ms), "--", *keys)

    # ---- window manager requests

    def resize_by_frame(self, dx, dy, window=None):
        """Drags the frame's bottom-right corner by (dx, dy), as a user resizes."""
        f = self.frame_geometry(window)
        x0, y0 = f.x + f.width - 2, f.y + f.height - 2
        chain = ["mousemove", "--sync", str(x0), str(y0), "sleep", "0.1", "mousedown", "1"]
        for i in range(1, 5):
            chain += ["sleep", "0.05", "mousemove", "--sync",
                      str(x0 + dx * i // 4), str(y0 + dy * i // 4)]
        chain += ["sleep", "0.1", "mouseup", "1"]
        self.desktop.xdotool(*chain, timeout=30)

    def minimise(self, window=None):
        """Iconifies the window through the window manager (WM_CHANGE_STATE)."""
        self.desktop.xdotool("windowminimize", str(self._win(window)))

    def minimise_by_frame_button(self, window=None):
        """Clicks the minimise button of the window manager's frame, as a user
        does. icewm makes each title-bar button a window named for its action."""
        frame = self.x.top_level(self._win(window))
        button = next((w for w in self.x.descendants(frame) if self.x.title(w) == "Minimize"), None)
        if button is None:
            raise HarnessError("the window's frame has no minimise button")
        g = self.x.geometry(button)
        log_before = len(self.output())
        self.desktop.click(g.x + g.width // 2, g.y + g.height // 2)
        # icewm now and then drops a click on a frame button while the focus
        # moves between a modal box and the window it blocks (the game's log
        # then shows no minimise at all); a person clicks again, and so does
        # this, once, on a window still shown and never told of a minimise.
        def minimised():
            self.check_alive()
            return self.wm_state() != "Normal" or "owner minimised" in self.output()[log_before:]
        try:
            wait_until(minimised, 5.0, "the frame button's minimise")
        except HarnessError:
            if self.is_mapped() and "Minimize" in (self.x.title(button) or ""):
                print("harness: the frame button's click went unanswered; clicking again", file=sys.stderr)
                self.desktop.click(g.x + g.width // 2, g.y + g.height // 2)

    def close(self, window=None):
        """Closes the window the way the window manager's close button does:
        _NET_CLOSE_WINDOW, which the manager turns into WM_DELETE_WINDOW."""
        self.desktop.run(["wmctrl", "-i", "-c", hex(self._win(window))])

    def wait_exit(self, timeout=10.0):
        """Waits for the process to end; returns its exit code."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"velmora did not exit within {timeout:g} s") from None

    def wait_unmapped(self, window=None, timeout=10.0):
        window = self._win(window)
        wait_until(lambda: not self.is_mapped(window), timeout, "the window to disappear")

    # ---- files and pictures

    def read_file(self, name):
        """Bytes of a file in the game's working directory, or None if absent."""
        path = self.workdir / name
        return path.read_bytes() if path.exists() else None

    def screenshot(self, path, window=None, frame=False):
        """PNG of the client area (or, with frame, of the window manager's frame)."""
        window = self._win(window)
        if frame:
            window = self.x.top_level(window) or window
        return self.desktop.screenshot(path, window)


# ------------------------------------------------------------- accessibility

AccessibleEvent = namedtuple("AccessibleEvent", "type role name detail1 value")


class Accessibility:
    """What a screen reader sees of the games on a Desktop, through AT-SPI.

        a11y = desk.start_accessibility()          # before the games to be seen
        events = a11y.listen("object:property-change:accessible-value")
        game = desk.start_game(...)
        window = a11y.window(game, "Velmora")
        bar = a11y.find(window, role="progress bar")
        a11y.value(bar)                            # (current, minimum, maximum, step)

    The harness's session bus activates no services, so the AT-SPI bus launcher
    (the accessibility bus and, through that bus, its registry) is started here.
    The desktop tells no toolkit that a screen reader runs, so games started
    afterwards get QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. Qt sends only the events
    some client listens for: listen before the game starts, or well before the
    key whose events are awaited. Events arrive while the client waits
    (wait_until, pump). Names, states and children are read from the game
    when asked: the library's cache, kept fresh only by the events somebody
    listens for, is cleared first.
    """

    _instance_bus = None

    def __init__(self, desktop):
        address = desktop.env.get("DBUS_SESSION_BUS_ADDRESS")
        if not address:
            raise HarnessError("accessibility needs the desktop's session bus (Desktop(dbus=True))")
        if Accessibility._instance_bus not in (None, address):
            raise HarnessError("AT-SPI connects once per process: one accessible desktop per test script")
        launcher = "/usr/libexec/at-spi-bus-launcher"
        if not os.access(launcher, os.X_OK):
            raise HarnessError(f"{launcher} is missing (scripts/deps.sh test installs at-spi2-core)")
        desktop._start("at-spi-bus", [launcher, "--launch-immediately", "--a11y=1"], desktop.env)
        try:
            import dbus
        except ImportError:
            raise HarnessError("python3-dbus is not installed (scripts/deps.sh test installs it)") from None
        session = dbus.bus.BusConnection(address)
        try:
            wait_until(lambda: session.name_has_owner("org.a11y.Bus"), desktop.start_timeout,
                       "the AT-SPI bus launcher")
        finally:
            session.close()
        # The library finds the accessibility bus through the session bus of
        # its own process, once.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        try:
            import gi
            gi.require_version("Atspi", "2.0")
            from gi.repository import Atspi, GLib
        except (ImportError, ValueError) as e:
            raise HarnessError(f"AT-SPI's Python bindings are missing ({e}; scripts/deps.sh test "
                               "installs python3-gi and gir1.2-atspi-2.0)") from None
        self.Atspi, self._context = Atspi, GLib.MainContext.default()
        if Accessibility._instance_bus is None:
            Atspi.init()
            Accessibility._instance_bus = address
        self._listeners = []
        desktop.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"

    # ---- events

    def pump(self, seconds=0.0):
        """Lets events arrive for a while (at least once)."""
        deadline = time.monotonic() + seconds
        while True:
            while self._context.iteration(False):
                pass
            if time.monotonic() >= deadline:
                return
            time.sleep(0.02)

    def wait_until(self, predicate, timeout, what):
        """wait_until, with events arriving meanwhile."""
        def pumped():
            self.pump()
            return predicate()
        return wait_until(pumped, timeout, what, interval=0.02)

    def listen(self, *event_types):
        """Records events of these types ("object:state-changed:showing", ...) from
        now on; returns the list they are appended to, as AccessibleEvent (the
        value is the source's current value, for a source that has one)."""
        events = []

        def record(event):
            source = event.source
            value = self.value(source)
            events.append(AccessibleEvent(event.type, self._quiet(source.get_role_name, ""),
                                          self._quiet(source.get_name, ""), event.detail1,
                                          value[0] if value else None))
        listener = self.Atspi.EventListener.new(record)
        for event_type in event_types:
            listener.register(event_type)
        self._listeners.append(listener)   # kept alive with the client
        self.pump(0.2)
        return events

    # ---- the tree

    @staticmethod
    def _quiet(call, default):
        try:
            return call()
        except Exception:   # the object went away under us: GLib.Error
            return default

    def application(self, game, timeout=20.0):
        """The game's accessible application, once it is on the bus."""
        def found():
            game.check_alive()
            desktop = self.Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is not None and self._quiet(app.get_process_id, None) == game.pid:
                    return app
            return None
        return self.wait_until(found, timeout, f"velmora (pid {game.pid}) on the accessibility bus")

    def window(self, game, name, timeout=20.0):
        """One of the game's windows, by its accessible name."""
        app = self.application(game, timeout)

        def found():
            self._quiet(app.clear_cache, None)
            for i in range(app.get_child_count()):
                child = app.get_child_at_index(i)
                if child is not None and self._quiet(child.get_name, None) == name:
                    return child
            return None
        return self.wait_until(found, timeout, f"a window of velmora named {name!r}")

    def descendants(self, root):
        self._quiet(root.clear_cache, None)
        out, stack = [], [root]
        while stack:
            node = stack.pop()
            count = self._quiet(node.get_child_count, 0)
            children = [self._quiet(lambda i=i: node.get_child_at_index(i), None) for i in range(count)]
            children = [c for c in children if c is not None]
            out.extend(children)
            stack.extend(reversed(children))
        return out

    def find_all(self, root, role=None, name=None):
        return [node for node in self.descendants(root)
                if (role is None or self._quiet(node.get_role_name, None) == role)
                and (name is None or self._quiet(node.get_name, None) == name)]

    def find(self, root, role=None, name=None, timeout=10.0):
        """The first descendant with this role name ("label", "spin button") and name."""
        return self.wait_until(lambda: next(iter(self.find_all(root, role, name)), None), timeout,
                               f"an accessible {role or 'object'} named {name!r}")

    def _states(self, node):
        self._quiet(node.clear_cache, None)
        return node.get_state_set()

    def showing(self, node):
        return self._states(node).contains(self.Atspi.StateType.SHOWING)

    def focused(self, node):
        return self._states(node).contains(self.Atspi.StateType.FOCUSED)

    def relations(self, node):
        """{"labelled-by": [target names], ...}"""
        self._quiet(node.clear_cache, None)
        out = {}
        for relation in node.get_relation_set():
            targets = [relation.get_target(i) for i in range(relation.get_n_targets())]
            out.setdefault(relation.get_relation_type().value_nick, []).extend(
                t.get_name() for t in targets if t is not None)
        return out

    def value(self, node):
        """(current, minimum, maximum, step) of an object with a value, else None."""
        Value = self.Atspi.Value
        interfaces = self._quiet(node.get_interfaces, [])
        if "Value" not in interfaces:
            return None
        return self._quiet(lambda: (Value.get_current_value(node), Value.get_minimum_value(node),
                                    Value.get_maximum_value(node), Value.get_minimum_increment(node)),
                           None)

    def actions(self, node):
        Action = self.Atspi.Action
        if "Action" not in self._quiet(node.get_interfaces, []):
            return []
        return [Action.get_name(node, i) for i in range(Action.get_n_actions(node))]


# ------------------------------------------------------------------ unittest

class DesktopTestCase(unittest.TestCase):
    """A test class sharing one Desktop; each test starts its own games.

    Set desktop_options (keyword arguments of Desktop) on a subclass for another
    desktop, e.g. {"tray": False} or {"wm": None}. The games' output is kept in
    the artifact directory after every test; a failing test also keeps a
    picture of the screen when a wait ran out (<test>-timeout-N.png) and at its
    end, before its games are ended (<test>-end.png), and prints the end of
    the games' output.
    """

    desktop_options = {}
    desktop = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop = Desktop(name=cls.__name__, **cls.desktop_options).__enter__()

    @classmethod
    def tearDownClass(cls):
        if cls.desktop is not None:
            cls.desktop.__exit__(None, None, None)
            cls.desktop = None
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self._first_game = len(self.desktop.games)
        self._timeouts = 0
        self._failed = False
        _timeout_hooks.append(self._screenshot_timeout)
        self.addCleanup(self._keep_test_evidence)

    def tearDown(self):
        # Before the cleanups, which end the games: the screen as the failure
        # left it.
        self._failed = self._has_failed()
        if self._failed:
            keep = artifact_dir()
            if keep is not None:
                with contextlib.suppress(Exception):
                    self.desktop.screenshot(keep / f"{self._tag()}-end.png")
        super().tearDown()

    def _has_failed(self):
        """Whether this test or one of its subtests failed so far. (Its
        outcome's success flag is set anew for the tearDown itself.)"""
        result = getattr(self._outcome, "result", None)
        if result is None:
            return False
        return any(test is self or getattr(test, "test_case", None) is self
                   for test, _trace in [*result.errors, *result.failures])

    def _tag(self):
        return self.id().rsplit(".", 1)[-1]

    def _screenshot_timeout(self, _what):
        keep = artifact_dir()
        if keep is not None and self.desktop is not None and self.desktop.x is not None:
            self._timeouts += 1
            self.desktop.screenshot(keep / f"{self._tag()}-timeout-{self._timeouts}.png")

    def start_game(self, files=None, wait=True, **kwargs):
        """Starts a game (see Desktop.start_game), ended after the test; with
        wait, returns once its main window is on screen."""
        game = self.desktop.start_game(files=files, **kwargs)
        self.addCleanup(game.kill)
        if wait:
            game.wait_for_window()
        return game

    def _keep_test_evidence(self):
        """After the games ended (the last cleanup to run): their whole output."""
        with contextlib.suppress(ValueError):
            _timeout_hooks.remove(self._screenshot_timeout)
        keep = artifact_dir()
        tag = self._tag()
        for game in self.desktop.games[self._first_game:]:
            with contextlib.suppress(Exception):
                if keep is not None:
                    shutil.copy(game.log, keep / f"{tag}-{game.label}.log")
                if self._failed:
                    lines = game.output().splitlines()[-40:]
                    sys.stderr.write(f"--- {tag}: {game.label} output (last lines) ---\n")
                    sys.stderr.write("\n".join(lines) + "\n")


def main():
    """Entry point of a desktop test script."""
    unittest.main(verbosity=2)


# ----------------------------------------------------------------- error boxes

ERROR_BOX_TITLE = "Velmora"


def error_boxes(game):
    """The game's error boxes on screen: its mapped windows titled "Velmora"
    (the main window's title only contains the word)."""
    return [window for window in game.windows(title=ERROR_BOX_TITLE) if game.is_mapped(window)]


def read_only_save_box(game, timeout=13.0):
    """Makes "Save.vn" read-only until the autosave (every ten seconds) fails
    and its error box is on screen; returns the box. The file is writable
    again from then on, so no other box waits behind this one."""
    path = game.workdir / "Save.vn"
    mode = path.stat().st_mode & 0o7777
    os.chmod(path, 0o444)
    try:
        return wait_until(lambda: error_boxes(game), timeout, "the failed autosave's error box")[0]
    finally:
        os.chmod(path, mode)


def name_style_dialogs(game):
    """The game's name style dialog on screen, found by its empty caption.
    After a close Qt may give it a new X window, so it is found anew each time
    rather than kept by its id."""
    return [window for window in game.windows() if game.title(window) in ("", None)
            and game.is_mapped(window)]


__all__ += ["ERROR_BOX_TITLE", "error_boxes", "name_style_dialogs", "read_only_save_box", "Accessibility",
            "AccessibleEvent"]
