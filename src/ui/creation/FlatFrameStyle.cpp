// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/creation/FlatFrameStyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace velmora::ui {

namespace {

// Fusion marks a focused control by the colour of its outline; a flat frame
// keeps that cue by turning the whole line to the highlight.
QColor frameColour(const QStyleOption *option, bool focused)
{
    if (focused)
        return option->palette.color(QPalette::Highlight).darker(125);
    return QColor::fromRgba(FlatFrameStyle::FrameColour);
}

// A one-pixel line along the rectangle's inner edge over a flat fill, without
// antialiasing, so every pixel of an edge has the same colour.
void drawFlatFrame(QPainter *painter, const QRect &rect, const QColor &fill, const QColor &line)
{
    if (rect.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(rect, fill);
    painter->setPen(QPen(line, 0));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

} // namespace

FlatFrameStyle::FlatFrameStyle(QObject *parent) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setParent(parent);
}

void FlatFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    switch (element) {
    case PE_PanelLineEdit:
        if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option); frame && frame->lineWidth <= 0) {
            // A frameless edit (the one inside a combo box) is its fill alone.
            painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
            return;
        }
        proxy()->drawPrimitive(PE_FrameLineEdit, option, painter, widget);
        return;
    case PE_FrameLineEdit:
        drawFlatFrame(painter, option->rect, option->palette.color(QPalette::Base),
                      frameColour(option, option->state & State_HasFocus));
        return;
    case PE_PanelButtonCommand: {
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        if (button && (button->features & QStyleOptionButton::Flat))
            break;   // a flat button has no frame to flatten
        const bool down = option->state & (State_Sunken | State_On);
        QColor fill = option->palette.color(QPalette::Button);
        if (down)
            fill = fill.darker(110);
        else if ((option->state & State_Enabled) && (option->state & State_MouseOver))
            fill = fill.lighter(104);
        // As in Fusion, a button shows its focus only when the keyboard brought it.
        const bool focused = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
        drawFlatFrame(painter, option->rect, fill, frameColour(option, focused));
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void FlatFrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                        QPainter *painter, const QWidget *widget) const
{
    // Fusion draws a combo box from its frame primitives, which are ours, but
    // keeps the picture in the application's pixmap cache under a key made of
    // the option alone. A state bit Fusion's combo box ignores keeps the flat
    // pictures apart from the bevelled ones of combo boxes in plain Fusion.
    if (const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option); combo && control == CC_ComboBox) {
        QStyleOptionComboBox tagged = *combo;
        tagged.state |= State_Mini;
        QProxyStyle::drawComplexControl(control, &tagged, painter, widget);
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void useFlatFrames(QWidget *owner, const QList<QWidget *> &controls)
{
    auto *style = new FlatFrameStyle(owner);
    for (QWidget *control : controls)
        control->setStyle(style);
}

} // namespace velmora::ui
