// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray/TrayTip.h"

#include <QTextDocument>

namespace velmora::tray {

QString trayTipOf(const QString &hint)
{
    if (hint.size() <= TrayTipLength)
        return hint;
    int length = TrayTipLength;
    // Half a character would show as a box; leave it out whole.
    if (hint.at(length - 1).isHighSurrogate())
        --length;
    return hint.left(length);
}

QString plainForAutoTextLabel(const QString &plain)
{
    // Such a label takes text for rich text by the same guess; only then does
    // it need saying that every character is meant as it stands.
    if (!Qt::mightBeRichText(plain))
        return plain;
    return QStringLiteral("<p style=\"white-space:pre\">") + plain.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace velmora::tray
