// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sheet/SheetLook.h"

#include "ui/common/Fonts.h"

namespace velmora::ui {

QFont SheetLook::windowFont()
{
    return arial(11);
}

QFont SheetLook::valueFont()
{
    return arial(13, true);
}

QFont SheetLook::nameFont()
{
    return arialBlack(13);
}

QFont SheetLook::creditFont()
{
    return arial(11, true);
}

QFont SheetLook::pictureHintFont()
{
    return arial(11, true);
}

QFont SheetLook::captionFont()
{
    return arial(13, true);
}

// A plain continuous fill. The style's striped fill is drawn with wide pens,
// which Qt hands to a worker thread: a wake-up more at every tick. The
// chunk's width is what a move must be worth before the bar repaints
// (Fusion's 9 px left the first twentieth of a level unpainted): at one
// pixel every visible move is painted.
QString SheetLook::barStyleSheet()
{
    return QStringLiteral("QProgressBar { border: 1px solid %1; border-radius: 2px; background: %2; }"
                          "QProgressBar::chunk { background: %3; width: 1px; }")
        .arg(BarBorder.name(), BarGroove.name(), BarFill.name());
}

} // namespace velmora::ui
