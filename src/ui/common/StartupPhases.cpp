// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/StartupPhases.h"

#include <QCoreApplication>
#include <QTimer>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace velmora::ui {

namespace {

enum class State { Unknown, Off, Recording, Printed };

struct Mark {
    const char *name;
    long long monotonicNs;
};

State state = State::Unknown;
std::array<Mark, 32> marks;
std::size_t markCount = 0;
long long startMonotonicNs = 0;
bool printScheduled = false;

long long nowNs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The kernel's start time of this process (field 22 of /proc/self/stat, clock
// ticks of CLOCK_BOOTTIME) moved onto CLOCK_MONOTONIC. 0 if unreadable.
long long processStartMonotonicNs()
{
    std::FILE *f = std::fopen("/proc/self/stat", "r");
    if (!f)
        return 0;
    char buffer[1024];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = '\0';
    // The command name may hold spaces and parentheses: count from the last ')'.
    const char *p = std::strrchr(buffer, ')');
    if (!p)
        return 0;
    int field = 2;
    while (*p && field < 22) {
        if (*p++ == ' ')
            ++field;
    }
    const long long ticks = std::strtoll(p, nullptr, 10);
    const long long hz = sysconf(_SC_CLK_TCK);
    if (ticks <= 0 || hz <= 0)
        return 0;
    const long long startBootNs = ticks * (1000000000LL / hz);
    const long long boot = nowNs(CLOCK_BOOTTIME);
    const long long mono = nowNs(CLOCK_MONOTONIC);
    return mono - (boot - startBootNs);
}

void printMark(const Mark &m)
{
    const double ms = startMonotonicNs ? (m.monotonicNs - startMonotonicNs) / 1e6 : -1.0;
    std::fprintf(stderr, "phase %8.1f ms  %s  (CLOCK_MONOTONIC %lld)\n", ms, m.name, m.monotonicNs);
}

void printAll()
{
    if (state != State::Recording)
        return;
    for (std::size_t i = 0; i < markCount; ++i)
        printMark(marks[i]);
    std::fflush(stderr);
    state = State::Printed;
}

void record(const char *name, long long monotonicNs)
{
    const Mark m{name, monotonicNs};
    if (state == State::Printed) {
        printMark(m);
        std::fflush(stderr);
        return;
    }
    if (markCount < marks.size())
        marks[markCount++] = m;
    // Once there is an application, the table waits for the event loop's first
    // turn, which comes after the window was shown.
    if (!printScheduled && QCoreApplication::instance()) {
        printScheduled = true;
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            record("event loop", nowNs(CLOCK_MONOTONIC));
            printAll();
        });
    }
}

} // namespace

void markPhase(const char *name)
{
    if (state == State::Off) [[likely]]
        return;
    const long long now = nowNs(CLOCK_MONOTONIC);
    if (state == State::Unknown) {
        const char *value = std::getenv("VELMORA_PHASES");
        if (!value || !*value || std::strcmp(value, "0") == 0) {
            state = State::Off;
            return;
        }
        state = State::Recording;
        startMonotonicNs = processStartMonotonicNs();
        // A program that ends before its event loop runs still prints its marks.
        std::atexit(printAll);
    }
    record(name, now);
}

} // namespace velmora::ui
