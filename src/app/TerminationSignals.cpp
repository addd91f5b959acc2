#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace velmora::app {

namespace {

sigset_t terminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, sig);
    return set;
}

} // namespace

void TerminationSignals::block()
{
    const sigset_t set = terminationSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    const sigset_t set = terminationSet();
    m_descriptor = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_descriptor < 0) {
        // Nothing could read them: blocked, they would never end the game.
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    m_notifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
}

TerminationSignals::~TerminationSignals()
{
    delete m_notifier;
    // The signals stay blocked: one that comes while the program tears down
    // waits, undelivered, until the process is gone.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void TerminationSignals::readPending()
{
    signalfd_siginfo info[8];
    while (::read(m_descriptor, info, sizeof info) > 0) {
    }
    if (m_requested)
        return;
    m_requested = true;
    emit requested();
}

} // namespace velmora::app
