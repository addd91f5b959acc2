#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs every test (installing what they need on Debian 12):
# the gcc build in build/ with tests and benchmarks (built, not run), then the
# clang fuzz build in build-fuzz/.
# Exits non-zero if any step fails; the later steps still run where they can.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/deps.sh"
velmora_deps test || { echo "test.sh: installing the packages failed" >&2; exit 1; }

# Separate build trees may be asked for (a developer's own); CI uses the defaults.
build="${VELMORA_TEST_BUILD_DIR:-$root/build}"
fuzz_build="${VELMORA_FUZZ_BUILD_DIR:-$root/build-fuzz}"
# A machine shared with other work may ask for fewer parallel jobs.
jobs="${VELMORA_TEST_JOBS:-$(nproc)}"
failed=()

step() {
  local name="$1"
  shift
  echo "=== $name: $*"
  if ! "$@"; then
    echo "=== $name FAILED" >&2
    failed+=("$name")
    return 1
  fi
}

if step configure cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=g++ \
     -DVELMORA_TESTS=ON -DVELMORA_BENCH=ON \
   && step build cmake --build "$build" -j "$jobs"; then
  step ctest ctest --test-dir "$build" --output-on-failure -j "$jobs" || true
fi

if step fuzz-configure cmake -S "$root" -B "$fuzz_build" -DVELMORA_FUZZ_ONLY=ON \
     -DCMAKE_CXX_COMPILER=clang++ \
   && step fuzz-build cmake --build "$fuzz_build" -j "$jobs"; then
  step fuzz-ctest ctest --test-dir "$fuzz_build" --output-on-failure -j "$jobs" || true
fi

if [ "${#failed[@]}" -ne 0 ]; then
  echo "test.sh: failed: ${failed[*]}" >&2
  exit 1
fi
echo "test.sh: all steps passed"
