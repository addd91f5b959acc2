// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/common/PlainLabel.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace velmora::ui {

PlainLabel::PlainLabel(QWidget *parent, AutoSize autoSize) : QLabel(parent), m_autoSize(autoSize)
{
    // Names and guilds are the player's text: never read as markup.
    setTextFormat(Qt::PlainText);
    setContentsMargins(0, 0, 0, 0);
    setMargin(0);
    setIndent(0);
}

void PlainLabel::setText(const QString &text)
{
    if (text == QLabel::text())
        return;
    QLabel::setText(text);
    refit();
}

void PlainLabel::refit()
{
    if (m_autoSize == AutoSize::Off)
        return;
    const QSize wanted = sizeHint();
    QRect r = geometry();
    if (m_autoSize == AutoSize::KeepRight)
        r.setLeft(r.right() + 1 - wanted.width());
    else
        r.setWidth(wanted.width());
    r.setHeight(wanted.height());
    setGeometry(r);
}

void PlainLabel::makeKeyboardStop()
{
    setFocusPolicy(Qt::TabFocus);
}

void PlainLabel::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
        m_focusMarked = true;
    else if (reason != Qt::ActiveWindowFocusReason)
        m_focusMarked = false;
    QLabel::focusInEvent(event);
    if (m_focusMarked)
        update();
}

void PlainLabel::focusOutEvent(QFocusEvent *event)
{
    QLabel::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && std::exchange(m_focusMarked, false))
        update();
}

void PlainLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!m_focusMarked || !hasFocus())
        return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(foregroundRole()), 1, Qt::DotLine));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PlainLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refit();
}

void PlainLabel::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    emit mouseEntered();
}

void PlainLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    emit mouseLeft();
}

void PlainLabel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit mousePressed(event->button(), event->position());
}

void PlainLabel::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    emit mouseMoved(event->position());
}

void PlainLabel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    emit mouseReleased(event->button(), event->position());
}

void PlainLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Taken here whatever the button: ignored, Qt would pass it on to the
    // window, whose own double-click opens the name style dialog.
    event->accept();
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

} // namespace velmora::ui
