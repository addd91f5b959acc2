// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace velmora::ui {

// The windows were laid out for Windows fonts at 96 dpi. Families are asked for
// by name with metric-compatible fallbacks that Debian ships, and sizes are in
// pixels so the layout does not follow the desktop's DPI setting.
QFont arial(int pixelSize, bool bold = false);
QFont arialBlack(int pixelSize);
QFont msSansSerif(int pixelSize, bool bold = false, bool underline = false);

// A label font's size in points, and setting it, as Windows counts points at
// 96 dpi: px = floor(pt * 4/3 + 1/2), and back.
int fontPoints(const QFont &font);
void setFontPoints(QFont &font, int points);

// A control's text colour, in every role a label, an edit or a button draws with.
void setTextColour(QWidget *w, const QColor &colour);

} // namespace velmora::ui
