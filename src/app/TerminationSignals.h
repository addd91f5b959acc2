// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

namespace velmora::app {

// Turns SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl+C in a
// terminal) into one request on the event loop, so the game saves before it
// ends instead of dying with up to ten seconds of progress unsaved.
//
// The handler only counts the signal on a descriptor the event loop watches,
// and is installed with SA_RESTART: one that arrives at any moment, while the
// game starts, while a box is open or while it already ends, neither kills the
// process nor interrupts what it is doing. No signal is blocked, so every
// process the game starts (Qt's D-Bus library starts a session bus where there
// is none) begins with the default mask and, the handler being reset by exec,
// the default actions.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handler for the process. Call it first thing in main(),
    // before Qt starts threads or processes.
    static void install();

    // Watches for the signals; needs a QCoreApplication.
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    // Once, for the first signal; later ones are read and dropped.
    void requested();

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
    bool m_requested = false;
};

} // namespace velmora::app
