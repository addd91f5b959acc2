#pragma once

#include <QObject>

class QSocketNotifier;

namespace velmora::app {

// Turns SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl+C in a
// terminal) into one request on the event loop, so the game saves before it
// ends instead of dying with up to ten seconds of progress unsaved.
//
// The signals are blocked in every thread and read from a descriptor, never
// delivered: one that arrives at any moment, while the game starts, while a
// box is open or while it already ends, neither kills the process nor
// interrupts what it is doing.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Blocks the signals for the process. Call it first thing in main(),
    // before Qt starts threads of its own, which inherit the blocked set.
    static void block();

    // Reads the blocked signals; needs a QCoreApplication.
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    // Once, for the first signal; later ones are read and dropped.
    void requested();

private:
    void readPending();

    int m_descriptor = -1;
    QSocketNotifier *m_notifier = nullptr;
    bool m_requested = false;
};

} // namespace velmora::app
