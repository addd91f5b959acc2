#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the game (installing what it needs on Debian 12) and starts it.
# The game keeps its saves in its working directory; that is
# ${XDG_DATA_HOME:-$HOME/.local/share}/velmora, not the source tree.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The game needs a graphical session; without one Qt would abort it after the
# whole build. A platform chosen by hand (offscreen, vnc) is the user's business.
if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set);" \
       "start it from a terminal on the desktop" >&2
  exit 1
fi

source "$root/scripts/deps.sh"
velmora_deps run

build="$root/build-run"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF
cmake --build "$build" --target velmora -j "$(nproc)"

data="${XDG_DATA_HOME:-$HOME/.local/share}/velmora"
# Private, as the launcher makes it: the saves are nobody else's business.
(umask 077 && mkdir -p "$data")
cd "$data"
exec "$build/src/app/velmora"
