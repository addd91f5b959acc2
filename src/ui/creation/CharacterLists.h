// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace velmora::ui {

// The classes and races the creation panel offers, sorted as its lists show them.
QStringList characterClasses();
QStringList characterRaces();

} // namespace velmora::ui
