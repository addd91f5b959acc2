// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>
#include <QWidget>

namespace velmora::ui {

// Up-down buttons: two stacked arrows and nothing else, no text field. A click
// on an arrow (repeating while it is held) or the Up and Down keys, when it has
// the keyboard focus, move the position by the increment, stopping at the ends
// of the range. Wheel, Page Up/Down and typing do nothing.
class ArrowStepper : public QWidget {
    Q_OBJECT
public:
    enum class Arrow { None, Up, Down };

    static constexpr QSize DefaultSize{17, 25};

    explicit ArrowStepper(QWidget *parent = nullptr);

    int min() const { return m_min; }
    int max() const { return m_max; }
    int increment() const { return m_increment; }
    int position() const { return m_position; }

    // Setting the range re-clamps the position. None of these emit changing:
    // only the user changes an up-down.
    void setRange(int min, int max);
    void setIncrement(int increment);
    void setPosition(int position);

    // One step as a click on that arrow makes it.
    void stepUp() { step(+1); }
    void stepDown() { step(-1); }

    Arrow pressedArrow() const { return m_pressed; }
    QRect arrowRect(Arrow arrow) const;

    QSize sizeHint() const override { return DefaultSize; }
    QSize minimumSizeHint() const override { return DefaultSize; }

signals:
    // The user moved the position; position() already holds the new value.
    void changing(int position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Arrow arrowAt(QPointF at) const;
    void press(QMouseEvent *event);
    void release();
    void repeat();
    void step(int direction);
    void announcePosition();

    int m_min = 0;
    int m_max = 100;
    int m_increment = 1;
    int m_position = 0;
    Arrow m_pressed = Arrow::None;
    Arrow m_hovered = Arrow::None;
    bool m_pressedUnderPointer = false;
    QTimer m_repeat;
};

} // namespace velmora::ui
