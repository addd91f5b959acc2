// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sheet/NameDragger.h"

#include "game/CharacterState.h"
#include "ui/common/ErrorBox.h"
#include "ui/common/PlainLabel.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui {

// Qt keeps sending the moves to the label while the button is down, even
// outside it.
NameDragger::NameDragger(PlainLabel *name, QObject *parent) : QObject(parent), m_name(name)
{
    connect(m_name, &PlainLabel::mousePressed, this, [this] { m_dragging = true; });
    connect(m_name, &PlainLabel::mouseReleased, this, [this] { m_dragging = false; });
    connect(m_name, &PlainLabel::mouseMoved, this,
            [this](QPointF at) { runHandler(this, [this, at] { dragTo(at.x()); }); });
}

void NameDragger::dragTo(double pointerX)
{
    if (!m_dragging)
        return;
    const double offset = std::trunc(pointerX - m_name->width() / 2.0);
    // Kept within what a window position can hold, as a loaded position is.
    const double left = std::clamp(m_name->x() + offset, double(game::MinNameLeft), double(game::MaxNameLeft));
    m_name->move(static_cast<int>(left), m_name->y());
}

} // namespace velmora::ui
