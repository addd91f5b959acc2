// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace velmora::app {

namespace {

constexpr int TerminationSignalNumbers[] = {SIGTERM, SIGINT, SIGHUP};

// Set once by install() and never closed: the handler may run until the process
// is gone, and a closed number could by then belong to another file.
int g_signalCounter = -1;
pid_t g_gamePid = 0;

void countSignal(int signalNumber)
{
    const int savedErrno = errno;
    if (::getpid() != g_gamePid) {
        // A child between fork and exec: it ends as the signal's default action
        // would end it, and must not ask the game to end.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
    } else {
        const std::uint64_t one = 1;
        // Non-blocking; a counter that cannot grow already holds a request.
        [[maybe_unused]] const ssize_t written = ::write(g_signalCounter, &one, sizeof one);
    }
    errno = savedErrno;
}

} // namespace

void TerminationSignals::install()
{
    // Begin with nothing blocked, whatever the parent left: processes started
    // from here inherit the mask.
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);

    g_gamePid = ::getpid();
    g_signalCounter = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (g_signalCounter < 0)
        return; // the signals keep their default action: they end the game unsaved
    struct sigaction action {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : TerminationSignalNumbers)
        ::sigaction(signalNumber, &action, nullptr);
}

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    if (g_signalCounter < 0)
        return;
    m_notifier = new QSocketNotifier(g_signalCounter, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
}

// The handler stays: a signal that comes while the program tears down is
// counted and never read.
TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::readPending()
{
    std::uint64_t count = 0;
    while (::read(g_signalCounter, &count, sizeof count) > 0) {
    }
    if (m_requested)
        return;
    m_requested = true;
    emit requested();
}

} // namespace velmora::app
