// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace velmora::ui {

class PlainLabel;

// The character's name is dragged sideways: while a button is held on it,
// its middle follows the pointer, within what a window position can hold.
class NameDragger : public QObject {
    Q_OBJECT
public:
    NameDragger(PlainLabel *name, QObject *parent);

private:
    void dragTo(double pointerX);

    PlainLabel *m_name;
    bool m_dragging = false;
};

} // namespace velmora::ui
