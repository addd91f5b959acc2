#pragma once

#include <QString>

#include <functional>
#include <utility>

namespace velmora::ui {

// The application's title: the error box's title.
void setApplicationTitle(const QString &title);

// The error box: title the application's name, stop icon, OK, and the message
// with a full stop added unless it ends in one. At most one is open at a time;
// an error raised while one is open is not shown again, so an autosave that
// keeps failing cannot pile up boxes.
class ErrorBox {
public:
    static QString withFullStop(const QString &message);
    static void show(const QString &message);
    static bool isOpen();
};

// Runs a handler body. A failure ends it at that point and shows the error box;
// nothing is thrown past this edge into Qt's event loop. Returns whether the
// body ran to its end.
bool runHandler(const std::function<void()> &body) noexcept;

// Wraps a member handler for a signal connection.
template <class Object>
auto handler(Object *object, void (Object::*method)())
{
    return [object, method] { runHandler([object, method] { (object->*method)(); }); };
}

} // namespace velmora::ui
