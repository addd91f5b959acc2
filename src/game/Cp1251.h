// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/ShortText.h"

#include <QString>

namespace velmora::game {

// The one crossing between the toolkit's strings and the game's single-byte
// Windows-1251 texts. Every one of the 256 bytes maps to a character and back;
// a character that the code page cannot hold is stored as '?'. Longer texts
// keep their first 255 bytes.
ShortText toShortText(const QString &text);
QString toQString(const ShortText &text);

char16_t cp1251ToUnicode(unsigned char byte);
// The byte for a character, or '?' when the code page has none.
unsigned char unicodeToCp1251(char32_t ch);

} // namespace velmora::game
