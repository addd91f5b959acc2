// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/Fonts.h"

#include <QPalette>
#include <QStringList>
#include <QWidget>

#include <cmath>

namespace velmora::ui {

namespace {
QFont family(const QStringList &families, int pixelSize, QFont::Weight weight)
{
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

int pointsToPixels(int points)
{
    return static_cast<int>(std::floor(points * 4.0 / 3.0 + 0.5));
}

int pixelsToPoints(int pixels)
{
    return static_cast<int>(std::floor(pixels * 3.0 / 4.0 + 0.5));
}
} // namespace

QFont arial(int pixelSize, bool bold)
{
    return family({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, pixelSize,
                  bold ? QFont::Bold : QFont::Normal);
}

QFont arialBlack(int pixelSize)
{
    return family({QStringLiteral("Arial Black"), QStringLiteral("Liberation Sans")}, pixelSize, QFont::Black);
}

QFont msSansSerif(int pixelSize, bool bold, bool underline)
{
    QFont f = family({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")}, pixelSize,
                     bold ? QFont::Bold : QFont::Normal);
    f.setUnderline(underline);
    return f;
}

int fontPoints(const QFont &font)
{
    return pixelsToPoints(font.pixelSize());
}

void setFontPoints(QFont &font, int points)
{
    font.setPixelSize(pointsToPixels(points));
}

void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::ButtonText, colour);
    w->setPalette(p);
}

} // namespace velmora::ui
