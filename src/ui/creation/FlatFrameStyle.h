// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QList>
#include <QProxyStyle>

class QWidget;

namespace velmora::ui {

// Fusion with flat frames: line edits, combo boxes and push buttons get a plain
// one-pixel line over their flat fill instead of Fusion's rounded, shaded
// bevel. Text, arrows, focus cues, sizes and margins stay Fusion's, so the
// controls keep their geometry. A style sheet would do the look too, but it
// changes paddings and size hints and cascades into a combo box's popup.
class FlatFrameStyle : public QProxyStyle {
public:
    // The frame's colour while the control has no focus.
    static constexpr QRgb FrameColour = 0xff808080;

    explicit FlatFrameStyle(QObject *parent = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
};

// Draws the controls with flat frames, through one style that `owner` keeps.
// Call it once the controls are children of `owner`: made after them, the style
// is destroyed after them.
void useFlatFrames(QWidget *owner, const QList<QWidget *> &controls);

} // namespace velmora::ui
