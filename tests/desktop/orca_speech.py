# SPDX-License-Identifier: GPL-3.0-or-later
"""What a blind player hears: Debian's Orca, in Russian, on a Desktop of the
harness, with every spoken line read from its debug log as it is written.

    desk = Desktop(...)                     # its own X server, session bus, icewm
    orca = OrcaSpeech(desk)                 # the accessibility bus, speech, Orca
    game = desk.start_game(files, env=orca.game_env)
    seen = orca.mark()
    desk.xdotool("key", "KP_Enter")
    orca.wait_for(r"Уровень 5", since=seen)

Everything is private to the desktop: the accessibility bus lives in the
desktop's own runtime folder, speech-dispatcher speaks through its dummy module
on a socket of its own (no sound card: ALSA's null device), Orca reads its
settings from a folder written here and never looks for the user's. Orca 43
refuses to start while any process of the user is named orca (it asks pgrep),
so a pgrep that finds none comes first on its PATH; the desktop has its own
display and buses, so nothing of another Orca can be disturbed, and Orca is
never started with --replace, which kills every Orca of the user.
"""

import json
import os
import pty
import re
import shutil
import subprocess
import threading
import time

from velmora_desktop import HarnessError, wait_until

__all__ = ["OrcaSpeech", "orca_missing"]

_ORCA = "/usr/bin/orca"
_SPEECHD = "/usr/bin/speech-dispatcher"

# Orca's desktop layout: where-am-I is KP_Enter, read-title Insert+KP_Enter.
_ORCA_SETTINGS = {
    "general": {
        "enableSpeech": True,
        "speechServerFactory": "speechdispatcherfactory",
        "keyboardLayout": 1,
        "orcaModifierKeys": ["Insert", "KP_Insert"],
        "enableBraille": False,
        "enableSound": False,
        # The keys a test presses are not part of what it listens for.
        "enableKeyEcho": False,
        "activeProfile": ["Default", "default"],
        "startingProfile": ["Default", "default"],
    },
    "profiles": {"default": {"profile": ["Default", "default"], "pronunciations": {}, "keybindings": {}}},
    "pronunciations": {},
    "keybindings": {},
}

# The text, then the voice Orca chose for it when not the default one.
_SPEECH_LINE = re.compile(r"SPEECH OUTPUT: '(.*)'(?: ?\{.*\})?(?: voice=\S+)?\s*$")


def orca_missing():
    """Why Orca cannot run here, or None."""
    for path in (_ORCA, _SPEECHD, "/usr/bin/localedef", "/usr/share/i18n/locales/ru_RU"):
        if not os.path.exists(path):
            return f"{path} is missing (scripts/deps.sh test installs orca, speech-dispatcher and locales)"
    return None


class OrcaSpeech:
    def __init__(self, desktop, start_timeout=120.0):
        missing = orca_missing()
        if missing:
            raise HarnessError(missing)
        self.desktop = desktop
        root = desktop.scratch / "orca"
        home = root / "home"
        home.mkdir(parents=True)
        (home / ".asoundrc").write_text("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        locales = root / "locale"
        locales.mkdir()
        # The machine may have no Russian locale; Orca's and Qt's texts follow it.
        subprocess.run(["localedef", "-i", "ru_RU", "-f", "UTF-8", str(locales / "ru_RU.UTF-8")],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        env = {k: v for k, v in desktop.env.items() if not k.startswith("LC_") and k != "LANGUAGE"}
        env.update(HOME=str(home), LANG="ru_RU.UTF-8", LOCPATH=str(locales))
        desktop.env.clear()
        desktop.env.update(env)

        # The accessibility bus, through the desktop's session bus.
        self.a11y = desktop.start_accessibility()
        # What the game needs to put itself on that bus.
        self.game_env = {"QT_ACCESSIBILITY": "1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

        speechd = root / "speechd"
        (speechd / "modules").mkdir(parents=True)
        (speechd / "speechd.conf").write_text(
            'LogLevel 3\nLogDir "{}"\nAudioOutputMethod "alsa"\nAddModule "dummy" "sd_dummy" ""\n'
            'DefaultModule dummy\nDefaultLanguage "ru"\n'.format(root))
        socket = root / "speechd.sock"
        desktop._start("speech-dispatcher", [_SPEECHD, "-s", "-t", "0", "-C", str(speechd),
                                             "-S", str(socket), "-c", "unix_socket"], env)
        wait_until(socket.exists, start_timeout, "speech-dispatcher's socket")

        stand_in = root / "bin"
        stand_in.mkdir()
        (stand_in / "pgrep").write_text("#!/bin/sh\n# No other Orca on this private desktop.\nexit 1\n")
        (stand_in / "pgrep").chmod(0o755)
        prefs = root / "prefs"
        prefs.mkdir()
        (prefs / "user-settings.conf").write_text(json.dumps(_ORCA_SETTINGS, indent=2))

        # A plain debug file is block-buffered: a terminal gets each line as it
        # is written. Handed down and named by its descriptor, since a container's
        # /dev/pts may name another terminal than the one opened here.
        self._master, slave = pty.openpty()
        self._log = open(root / "orca-debug.log", "w", encoding="utf-8")
        self._lines = []
        self._lock = threading.Lock()
        orca_env = dict(env, PATH=f"{stand_in}:{env.get('PATH', '/usr/bin:/bin')}",
                        SPEECHD_ADDRESS=f"unix_socket:{socket}")
        self._orca = desktop._start("orca", [_ORCA, "-u", str(prefs), "--debug",
                                             "--debug-file", f"/dev/fd/{slave}"], orca_env,
                                  pass_fds=(slave,))
        os.close(slave)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        # Orca greets the user once its speech is up and its listeners are registered.
        self.wait_for(r".", timeout=start_timeout, what="Orca's first words")

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self._master, 65536)
            except OSError:
                break
            if not chunk:
                break
            pending += chunk
            *whole, pending = pending.split(b"\n")
            with self._lock:
                for raw in whole:
                    line = raw.decode("utf-8", "replace").rstrip("\r")
                    self._lines.append((time.monotonic(), line))
                    self._log.write(line + "\n")
                self._log.flush()

    def _speech_all(self):
        spoken = []
        for at, line in self._lines:
            match = _SPEECH_LINE.search(line)
            if match:
                spoken.append((at, match.group(1)))
        return spoken

    def mark(self):
        """A point in time: speech after it is what the next step caused."""
        return time.monotonic()

    def spoken(self, since=float("-inf"), until=float("inf")):
        """What Orca said between two marks, one entry per utterance."""
        with self._lock:
            return [text for at, text in self._speech_all() if since <= at < until]

    def wait_for(self, pattern, since=float("-inf"), timeout=30.0, what=None):
        """Waits until an utterance after `since` matches; returns it."""
        regex = re.compile(pattern)

        def heard():
            if self._orca.poll() is not None:
                raise HarnessError(f"Orca exited with {self._orca.returncode}")
            return next((text for text in self.spoken(since) if regex.search(text)), None)

        try:
            return wait_until(heard, timeout, what or f"Orca to say {pattern!r}", interval=0.1)
        except AssertionError as e:
            raise AssertionError(f"{e}; Orca said {self.spoken(since)!r}") from None

    def wait_quiet(self, since, quiet=1.5, timeout=30.0):
        """Waits until Orca has said nothing new for `quiet` seconds after `since`."""
        def settled():
            with self._lock:
                last = max([at for at, _ in self._speech_all() if at >= since], default=since)
            return time.monotonic() - last >= quiet
        wait_until(settled, timeout, "Orca to fall silent", interval=0.1)

    def pump_for(self, seconds):
        """Lets Orca listen for a measured while, failing if it ends."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self._orca.poll() is not None:
                raise HarnessError(f"Orca exited with {self._orca.returncode}")
            time.sleep(0.2)

    def debug_since(self, since):
        with self._lock:
            return [line for at, line in self._lines if at >= since]
