// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace velmora::ui {

// Start-up timestamps for finding where the start goes, off unless the
// environment variable VELMORA_PHASES is set (non-empty, not "0").
//
// Each mark records CLOCK_MONOTONIC. The table goes to stderr at the first
// turn of the event loop after the first mark made with an application object
// (or at exit, if the loop never ran), one line per phase:
//
//   phase     41.3 ms  window built  (CLOCK_MONOTONIC 123456789012)
//
// The milliseconds count from the process start the kernel recorded in
// /proc/self/stat, which it keeps in clock ticks (10 ms); the monotonic
// nanoseconds let a harness that noted when it spawned the process subtract
// exactly. Marks made after the table was printed are printed at once.
//
// Unset, a mark costs one getenv (at the first mark) and a load and a branch.
// Marks are made from the main thread only. name must outlive the program
// (a string literal).
void markPhase(const char *name);

} // namespace velmora::ui
