// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SheetSettings.h"

#include "game/Cp1251.h"
#include "game/Progression.h"

namespace velmora::ui {

QString trayHint(const game::TickResult &tick)
{
    return QStringLiteral("Velmora - ") + game::toQString(tick.name) + QStringLiteral(" [")
           + game::toQString(tick.guild) + QStringLiteral("]");
}

} // namespace velmora::ui
