// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QWidget;

// One row of a window's control table: what the control is, where it lies in
// its window and how it draws its text.
struct ControlRow {
    const char *name;
    const char *className;
    QRect geometry;  // in the window; width 0: sized to its text, only the place is fixed (left < 0: nor that)
    QString text;
    QString family;  // the first family asked for; empty: the font is not checked
    int pixelSize = 0;
    bool bold = false;
    QColor colour;   // invalid: not checked
    Qt::Alignment alignment = {};
};

// The text a label, an edit, a combo box's choice or a button shows; empty
// for another widget.
QString shownText(QWidget *control);

// Checks one control against its row, the place taken in `window`'s
// coordinates. A test fails there when it does not match.
void checkControl(QWidget *control, QWidget *window, const ControlRow &row);
