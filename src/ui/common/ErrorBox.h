// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace velmora::ui {

// A window's error box: title "Velmora", stop icon, OK, and the message with a
// full stop added unless it ends in one. It opens once the failing handler has
// returned and runs no event loop of its own, so the timers keep firing while
// it waits for the user. At most one is open at a time; an error raised while
// one is open is not shown again, so an autosave that keeps failing cannot
// pile up boxes.
class ErrorBox : public QObject {
    Q_OBJECT
public:
    // The box of `owner`, modal to it whether it is shown or not; a child of
    // it, so that the handlers of the owner's objects find it (of()).
    explicit ErrorBox(QWidget *owner);

    void show(const QString &message);
    bool isOpen() const;

    // The box of the window `object` belongs to: the nearest one among the
    // children of the object and of its parents; null outside every window.
    static ErrorBox *of(const QObject *object);

private:
    void openBox(const QString &text);

    QWidget *m_owner;
    // From the failure until the user dismisses its box.
    bool m_open = false;
};

// The message the box shows for `error`: a file error's and a picture's by
// their kind ("Disk full", "I/O error 5"), any other its what().
QString errorMessage(const std::exception &error);

// Runs a handler body of `context` (the object whose handler it is, one of a
// window's). A failure ends it at that point and shows the window's error box;
// nothing is thrown past this edge into Qt's event loop. Returns whether the
// body ran to its end.
bool runHandler(const QObject *context, const std::function<void()> &body) noexcept;

// A member handler wrapped for a signal connection.
template <class Object>
auto guarded(Object *object, void (Object::*method)())
{
    return [object, method] { runHandler(object, [object, method] { (object->*method)(); }); };
}

} // namespace velmora::ui
