// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/Unannounced.h"

#include <QAccessible>

namespace velmora::ui {

namespace {

void dropEvent(QAccessibleEvent *) {}

} // namespace

void runUnannounced(const std::function<void()> &change)
{
    // Qt's one way to keep its events from the screen reader: an update
    // handler of our own for the change, the previous one back after it.
    struct Restore {
        QAccessible::UpdateHandler previous;
        ~Restore() { QAccessible::installUpdateHandler(previous); }
    } restore{QAccessible::installUpdateHandler(dropEvent)};
    change();
}

} // namespace velmora::ui
