// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/namestyle/ArrowStepper.h"

#include "ui/namestyle/ArrowStepperAccessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace velmora::ui {

namespace {
// As a push button repeats while held: a pause, then a steady rate.
constexpr int RepeatDelayMs = 300;
constexpr int RepeatIntervalMs = 100;
} // namespace

ArrowStepper::ArrowStepper(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    resize(DefaultSize);
    m_repeat.setSingleShot(false);
    connect(&m_repeat, &QTimer::timeout, this, &ArrowStepper::repeat);
    ArrowStepperAccessible::install();
}

void ArrowStepper::setRange(int min, int max)
{
    m_min = min;
    m_max = std::max(min, max);
    setPosition(m_position);
}

void ArrowStepper::setIncrement(int increment)
{
    m_increment = std::max(1, increment);
}

void ArrowStepper::setPosition(int position)
{
    const int clamped = std::clamp(position, m_min, m_max);
    if (clamped == m_position)
        return;
    m_position = clamped;
    update();
    announcePosition();
}

void ArrowStepper::step(int direction)
{
    // In 64 bits: a step past the end of an int range must clamp, not wrap.
    const long long wanted = static_cast<long long>(m_position) + static_cast<long long>(direction) * m_increment;
    const int next = static_cast<int>(std::clamp(wanted, static_cast<long long>(m_min), static_cast<long long>(m_max)));
    if (next == m_position)
        return;
    m_position = next;
    update();
    announcePosition();
    emit changing(m_position);
}

// A screen reader learns of every new position, whoever made it.
void ArrowStepper::announcePosition()
{
    QAccessibleValueChangeEvent event(this, m_position);
    QAccessible::updateAccessibility(&event);
}

QRect ArrowStepper::arrowRect(Arrow arrow) const
{
    const int upHeight = height() / 2;
    switch (arrow) {
    case Arrow::Up:
        return QRect(0, 0, width(), upHeight);
    case Arrow::Down:
        return QRect(0, upHeight, width(), height() - upHeight);
    case Arrow::None:
        break;
    }
    return {};
}

ArrowStepper::Arrow ArrowStepper::arrowAt(QPointF at) const
{
    const QPoint p = at.toPoint();
    if (arrowRect(Arrow::Up).contains(p))
        return Arrow::Up;
    if (arrowRect(Arrow::Down).contains(p))
        return Arrow::Down;
    return Arrow::None;
}

void ArrowStepper::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyle *s = style();
    for (Arrow arrow : {Arrow::Up, Arrow::Down}) {
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = arrowRect(arrow);
        button.state &= ~QStyle::State_MouseOver;
        const bool sunken = m_pressed == arrow && m_pressedUnderPointer;
        button.state |= sunken ? QStyle::State_Sunken : QStyle::State_Raised;
        if (m_hovered == arrow && isEnabled())
            button.state |= QStyle::State_MouseOver;
        s->drawControl(QStyle::CE_PushButtonBevel, &button, &painter, this);

        QStyleOption indicator;
        indicator.initFrom(this);
        indicator.rect = button.rect.adjusted(3, 2, -3, -2);
        if (sunken)
            indicator.rect.translate(s->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &button, this),
                                     s->pixelMetric(QStyle::PM_ButtonShiftVertical, &button, this));
        s->drawPrimitive(arrow == Arrow::Up ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
                         &indicator, &painter, this);
    }
}

void ArrowStepper::press(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    const Arrow arrow = arrowAt(event->position());
    if (arrow == Arrow::None)
        return;
    m_pressed = arrow;
    m_pressedUnderPointer = true;
    update();
    m_repeat.start(RepeatDelayMs);
    step(arrow == Arrow::Up ? +1 : -1);
}

void ArrowStepper::mousePressEvent(QMouseEvent *event)
{
    press(event);
}

// The second click of a quick pair is a click like the first.
void ArrowStepper::mouseDoubleClickEvent(QMouseEvent *event)
{
    press(event);
}

void ArrowStepper::mouseMoveEvent(QMouseEvent *event)
{
    const Arrow under = arrowAt(event->position());
    bool changed = under != m_hovered;
    m_hovered = under;
    if (m_pressed != Arrow::None) {
        const bool pressedUnder = under == m_pressed;
        changed = changed || pressedUnder != m_pressedUnderPointer;
        m_pressedUnderPointer = pressedUnder;
    }
    if (changed)
        update();
    event->accept();
}

void ArrowStepper::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        release();
    event->accept();
}

void ArrowStepper::release()
{
    m_repeat.stop();
    if (m_pressed == Arrow::None)
        return;
    m_pressed = Arrow::None;
    m_pressedUnderPointer = false;
    update();
}

void ArrowStepper::repeat()
{
    m_repeat.setInterval(RepeatIntervalMs);
    // Held but moved off the arrow: wait, as a held push button does.
    if (m_pressed == Arrow::None || !m_pressedUnderPointer)
        return;
    step(m_pressed == Arrow::Up ? +1 : -1);
}

void ArrowStepper::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        stepUp();
        event->accept();
        return;
    case Qt::Key_Down:
        stepDown();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ArrowStepper::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

void ArrowStepper::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_hovered != Arrow::None) {
        m_hovered = Arrow::None;
        update();
    }
}

void ArrowStepper::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void ArrowStepper::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void ArrowStepper::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A disabled up-down lets go of a held arrow.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        release();
}

// Hidden, it never sees the button come up: it lets go now.
void ArrowStepper::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    release();
}

} // namespace velmora::ui
