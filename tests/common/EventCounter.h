// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEvent>
#include <QObject>

// Counts the events of one type that an object receives, letting each go on.
class EventCounter : public QObject {
public:
    explicit EventCounter(QEvent::Type type, QObject *parent = nullptr) : QObject(parent), m_type(type) {}

    // Starts watching `watched` (more than one may be watched).
    void watch(QObject *watched) { watched->installEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++count;
        return false;
    }

private:
    QEvent::Type m_type;
};
