// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

namespace velmora::ui {

// The main window's client area in play, and while a character is made: the
// creation panel fills the rows the second adds below the first, across its
// whole width.
inline constexpr QSize PlayClientSize{341, 171};
inline constexpr QSize CreationClientSize{479, 351};

// How the character sheet looks: its colours and fonts and the experience
// bar's style, each named once for what it paints. The sheet's table
// (MainWindow::sheetLabels()), the window and the bar take them from here.
struct SheetLook {
    static constexpr QColor Background{0x00, 0x00, 0x00};
    // The level, experience, guild, race and class.
    static constexpr QColor ValueText{0xFF, 0xFF, 0x00};
    // The name's until a saved game gives its own, and the credit's.
    static constexpr QColor NameText{0xFF, 0x00, 0x00};
    static constexpr QColor CreditText = NameText;
    // The placeholder that waits for the character's picture.
    static constexpr QColor PictureHintText{0x80, 0x00, 0x00};
    // The caption over the value under the pointer.
    static constexpr QColor CaptionText{0x00, 0x80, 0x80};
    // The experience bar: its fill, its empty groove and its border.
    static constexpr QColor BarFill{0x3A, 0x8E, 0xE6};
    static constexpr QColor BarGroove{0xFF, 0xFF, 0xFF};
    static constexpr QColor BarBorder{0x80, 0x80, 0x80};

    // The window's own, for what names no font of its own.
    static QFont windowFont();
    static QFont valueFont();
    static QFont nameFont();
    static QFont creditFont();
    static QFont pictureHintFont();
    static QFont captionFont();

    // The experience bar's style sheet, in the colours above.
    static QString barStyleSheet();
};

} // namespace velmora::ui
