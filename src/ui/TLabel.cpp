/*
 * A QLabel that refits its geometry when its text or font changes and turns pointer events into
 * signals. setText and changeEvent both lead to refit, which follows the AutoSize mode. Mouse
 * events are accepted, so they don't propagate to the parent.
 */
#include "TLabel.h"

#include <QEnterEvent>
#include <QMouseEvent>

namespace velmora::ui {

TLabel::TLabel(QWidget *parent, AutoSize autoSize) : QLabel(parent), m_autoSize(autoSize)
{
    // Names and guilds are the player's text: never read as markup.
    setTextFormat(Qt::PlainText);
    setContentsMargins(0, 0, 0, 0);
    setMargin(0);
    setIndent(0);
}

void TLabel::setText(const QString &text)
{
    // Equal text returns before refit, so a repeated value costs no layout work.
    if (text == QLabel::text())
        return;
    QLabel::setText(text);
    refit();
}

void TLabel::refit()
{
    if (m_autoSize == AutoSize::Off)
        return;
    const QSize wanted = sizeHint();
    QRect r = geometry();
    // QRect::right() is left + width - 1, hence the + 1: left 216 and width 119 give right 334; a
    // wanted width of 100 moves left to 235, and right stays 334.
    if (m_autoSize == AutoSize::KeepRight)
        r.setLeft(r.right() + 1 - wanted.width());
    else
        r.setWidth(wanted.width());
    r.setHeight(wanted.height());
    setGeometry(r);
}

void TLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refit();
}

void TLabel::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    emit mouseEntered();
}

void TLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    emit mouseLeft();
}

void TLabel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit mousePressed(event->button(), event->position());
}

void TLabel::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    emit mouseMoved(event->position());
}

void TLabel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    emit mouseReleased(event->button(), event->position());
}

void TLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    emit doubleClicked();
}

} // namespace velmora::ui
