#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages Velmora needs, and only when some are missing,
# so a ready machine does nothing and needs no network.
#
#   scripts/deps.sh run      build and run the game
#   scripts/deps.sh package  also make the Debian package
#   scripts/deps.sh test     also the tests, the benchmarks, the fuzzers and the desktop harness
#
# It can also be sourced; it then defines velmora_deps SET and velmora_packages SET.
# Everything is installed without recommends, so each list must be complete on
# its own on a minimal Debian 12.

velmora_packages() {
  local run=(
    build-essential
    cmake
    qt6-base-dev          # Core, Gui, Widgets, Test and their CMake packages
    qt6-base-dev-tools    # moc, rcc, uic
    qt6-qpa-plugins       # the xcb platform plugin the game needs to open a window
    libqt6svg6            # SVG icon engine and image plugin
    qt6-translations-l10n # Qt's own texts (menus, buttons) in the user's language
    qt6-l10n-tools        # lupdate and lrelease: the game's texts and their translations
    libgl-dev
    pkg-config
    libxcb1-dev           # the windows set X11 properties of their own
    fontconfig
    fonts-liberation      # metric-compatible stand-in for Arial
    fonts-dejavu-core
  )
  local test=(
    googletest
    libgtest-dev
    libgmock-dev
    libbenchmark-dev
    clang
    clang-14
    libclang-rt-14-dev    # libFuzzer and the sanitizer runtimes for clang
    valgrind
    faketime              # the backlog bench jumps the game's clocks
    libfaketime
    qt6-base-private-dev  # a widget test turns accessibility on as a screen reader does
    # desktop tests: a virtual X server, a window manager with a tray, and X tools
    xvfb
    xauth
    icewm
    xdotool
    wmctrl
    x11-utils             # xprop, xwininfo
    libx11-6              # the harness reads window properties through it
    imagemagick           # import (screenshots), convert, identify
    locales               # localedef: a Russian session for the Qt translation test
    python3
    python3-dbus
    python3-gi
    at-spi2-core          # the accessibility bus and registry a screen reader talks to
    gir1.2-atspi-2.0      # AT-SPI's Python bindings: the tests read what a screen reader finds
    orca                  # the screen reader whose speech the Orca test reads
    speech-dispatcher     # its speech, through the dummy output module
    dbus
    dbus-daemon
    dbus-x11
    desktop-file-utils
    appstream
    lintian               # Debian's own checker judges the package
    man-db                # lexgrog and man check the manual pages
  )
  # cpack's DEB generator finds the ELF files with file(1) and their library
  # dependencies with dpkg-shlibdeps
  local package=(
    file
    dpkg-dev
  )
  case "$1" in
    run) printf '%s\n' "${run[@]}" ;;
    package) printf '%s\n' "${run[@]}" "${package[@]}" ;;
    test) printf '%s\n' "${run[@]}" "${package[@]}" "${test[@]}" ;;
    *) echo "deps.sh: unknown package set '$1' (use run, package or test)" >&2; return 2 ;;
  esac
}

velmora_deps() {
  local set="${1:-run}" pkg missing=() list
  list="$(velmora_packages "$set")" || return
  for pkg in $list; do
    if [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null)" != "ii " ]; then
      missing+=("$pkg")
    fi
  done
  [ "${#missing[@]}" -eq 0 ] && return 0

  local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600)
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      # Nothing to install with: say what to run as root instead.
      local get="apt-get -o DPkg::Lock::Timeout=600"
      local install="$get update && $get install --no-install-recommends ${missing[*]}"
      {
        echo "deps.sh: missing packages: ${missing[*]}"
        echo "deps.sh: not root, and sudo is not installed; install them as root with"
        echo "  su -c '$install'"
        echo "deps.sh: then run this again as yourself"
      } >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "deps.sh: installing ${missing[*]}" >&2
  "${sudo[@]}" "${apt[@]}" update </dev/null || return
  "${sudo[@]}" "${apt[@]}" install --no-install-recommends "${missing[@]}" </dev/null || return
}

# Executed rather than sourced: install the set named on the command line.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  velmora_deps "${1:-run}"
fi
