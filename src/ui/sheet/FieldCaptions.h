// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QString;

namespace velmora::ui {

class PlainLabel;

// The sheet's values carry no captions of their own: one floating caption
// names the value the pointer rests on.
class FieldCaptions : public QObject {
    Q_OBJECT
public:
    // `caption` is the floating label, hidden until the pointer rests on a
    // value; `name` is the character's name, whose caption sits left of it.
    FieldCaptions(PlainLabel *caption, PlainLabel *name, QObject *parent);

    // While the pointer rests on `value`, the caption shows `text` over it.
    void add(PlainLabel *value, const QString &text);

private:
    void showOver(PlainLabel *value, const QString &text);
    void hideCaption();

    PlainLabel *m_caption;
    PlainLabel *m_name;
};

} // namespace velmora::ui
