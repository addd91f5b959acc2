// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

// Watches for the game's error box while a test runs, records what it said and
// presses its OK button, as a person would.
class ErrorBoxWatcher : public QObject {
    Q_OBJECT
public:
    ErrorBoxWatcher();

    // Lets the event loop run until every box shown so far has been seen and
    // dismissed: a box opens after the handler that failed has returned.
    void drain();
    // Whether any window's box is open, or on its way.
    static bool anyOpen();

    QStringList messages;
    QStringList titles;
    int critical = 0;     // boxes that carried the stop icon
    int openAtOnce = 0;   // most boxes seen open together

private:
    void poll();
    QTimer m_timer;
};
