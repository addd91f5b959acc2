// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace velmora::ui {

// The error box: title "Velmora", stop icon, OK, and the message with a full
// stop added unless it ends in one. It opens once the failing handler has
// returned and runs no event loop of its own, so the timers keep firing while
// it waits for the user. At most one is open at a time; an error raised while
// one is open is not shown again, so an autosave that keeps failing cannot
// pile up boxes.
class ErrorBox {
public:
    static QString withFullStop(const QString &message);
    static void show(const QString &message);
    static bool isOpen();
    // The window every box is modal to, shown or not; without one, the
    // active window.
    static void setOwner(QWidget *window);
};

// The message the box shows for `error`: a file error's and a picture's by
// their kind ("Disk full", "I/O error 5"), any other its what().
QString errorMessage(const std::exception &error);

// Runs a handler body. A failure ends it at that point and shows the error box;
// nothing is thrown past this edge into Qt's event loop. Returns whether the
// body ran to its end.
bool runHandler(const std::function<void()> &body) noexcept;

// A member handler wrapped for a signal connection.
template <class Object>
auto guarded(Object *object, void (Object::*method)())
{
    return [object, method] { runHandler([object, method] { (object->*method)(); }); };
}

} // namespace velmora::ui
