// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sheet/FieldCaptions.h"

#include "game/Progression.h"
#include "ui/common/ErrorBox.h"
#include "ui/common/PlainLabel.h"

namespace velmora::ui {

FieldCaptions::FieldCaptions(PlainLabel *caption, PlainLabel *name, QObject *parent)
    : QObject(parent),
      m_caption(caption),
      m_name(name)
{
    m_caption->hide();
    // The pointer resting on the caption still counts as resting on the value
    // beneath it, so showing the caption cannot make it flicker.
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FieldCaptions::add(PlainLabel *value, const QString &text)
{
    connect(value, &PlainLabel::mouseEntered, this,
            [this, value, text] { runHandler(this, [&] { showOver(value, text); }); });
    connect(value, &PlainLabel::mouseLeft, this, guarded(this, &FieldCaptions::hideCaption));
}

void FieldCaptions::showOver(PlainLabel *value, const QString &text)
{
    // Sized to its text first: the name's caption is placed by its new size.
    m_caption->setText(text);
    QPoint at = value->pos();
    if (value == m_name) {
        // Ten pixels left of the name, centred on it vertically.
        const double top = m_name->height() / 2.0 - m_caption->height() / 2.0 + m_name->y();
        at = QPoint(m_name->x() - m_caption->width() - 10, static_cast<int>(game::roundHalfEven(top)));
    }
    m_caption->move(at);
    m_caption->show();
}

void FieldCaptions::hideCaption()
{
    m_caption->hide();
}

} // namespace velmora::ui
