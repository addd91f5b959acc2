#!/usr/bin/env bash
# Builds the game (installing what it needs on Debian 12) and starts it.
# The game keeps its saves in its working directory; that is
# ${XDG_DATA_HOME:-$HOME/.local/share}/velmora, not the source tree.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/deps.sh"
velmora_deps run

build="$root/build-run"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF
cmake --build "$build" --target velmora -j "$(nproc)"

data="${XDG_DATA_HOME:-$HOME/.local/share}/velmora"
mkdir -p "$data"
cd "$data"
exec "$build/src/app/velmora"
