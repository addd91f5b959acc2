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

    // Lets Tab and Shift+Tab stop here, never a click; while the keyboard
    // brought the focus, a dotted frame in the text's colour marks it.
    void makeKeyboardStop();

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
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    AutoSize m_autoSize;
    // As a browser's :focus-visible: the frame shows for a focus the keyboard
    // moved, and stays while the window is away and back, never for a focus
    // the program gave.
    bool m_focusMarked = false;
};

} // namespace velmora::ui
