// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

namespace velmora::ui {

// A label as the sheet uses it: plain text only, optionally sized to its text
// while keeping its left or right edge, and with its own mouse events, which it
// keeps instead of passing them on to the window beneath.
class PlainLabel : public QLabel {
    Q_OBJECT
public:
    enum class AutoSize { Off, KeepLeft, KeepRight };

    explicit PlainLabel(QWidget *parent, AutoSize autoSize = AutoSize::Off);

    // Hides QLabel::setText so that an unchanged text neither repaints nor
    // resizes, and a changed one refits the label.
    void setText(const QString &text);
    void refit();

signals:
    void mouseEntered();
    void mouseLeft();
    void mousePressed(Qt::MouseButton button, QPointF position);
    void mouseMoved(QPointF position);
    void mouseReleased(Qt::MouseButton button, QPointF position);
    // Only a left double-click; the others are taken and dropped.
    void doubleClicked();

protected:
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    AutoSize m_autoSize;
};

} // namespace velmora::ui
