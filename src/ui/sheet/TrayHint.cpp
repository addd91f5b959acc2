// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sheet/TrayHint.h"

#include "game/Cp1251.h"
#include "game/Progression.h"

namespace velmora::ui {

QString trayHint(const game::ShortText &name, const game::ShortText &guild)
{
    return QStringLiteral("Velmora - ") + game::toQString(name) + QStringLiteral(" [") + game::toQString(guild)
           + QStringLiteral("]");
}

QString trayHint(const game::TickResult &tick)
{
    return trayHint(tick.name, tick.guild);
}

} // namespace velmora::ui
