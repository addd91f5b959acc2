#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Instructions per tick of the core, counted by callgrind: the tick driver runs
# twice, with few and with many ticks, and the difference is divided by the
# difference in ticks, which leaves out the start-up and exit of the process.
# Instruction counts do not depend on the machine's load, so this figure is
# stable from run to run where timings are not.
#
#   bench/callgrind_tick.sh [BUILD_DIR] [FEW] [MANY]
#
# BUILD_DIR defaults to build-bench beside this script's folder.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../build-bench}"
few="${2:-1000}"
many="${3:-51000}"
driver="$build/bench/velmora_tick_driver"
if [ ! -x "$driver" ]; then
  echo "callgrind_tick.sh: $driver not built (cmake --build $build --target velmora_tick_driver)" >&2
  exit 2
fi
command -v valgrind >/dev/null || { echo "callgrind_tick.sh: valgrind is not installed" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/out.$1" "$driver" "$1" >/dev/null 2>"$work/log.$1" || {
    cat "$work/log.$1" >&2
    exit 1
  }
  # The file's "summary:" line holds the total of the only event collected, Ir.
  awk '/^summary:/ { print $2 }' "$work/out.$1"
}

a="$(instructions "$few")"
b="$(instructions "$many")"
awk -v a="$a" -v b="$b" -v n1="$few" -v n2="$many" 'BEGIN {
  printf "instructions: %d for %d ticks, %d for %d ticks\n", a, n1, b, n2
  printf "instructions per tick: %.1f\n", (b - a) / (n2 - n1)
}'
