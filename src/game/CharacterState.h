// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/ShortText.h"

#include <algorithm>
#include <cstdint>

namespace velmora::game {

// The whole game state. The numbers are in the order of the numbers save file;
// the initial values are those of a new character, and are defined only here.
struct CharacterState {
    std::int32_t Level = 1;
    // Five hidden stats: they only grow at level-ups and travel through the
    // save file; the sheet never shows them.
    std::int32_t Stat1 = 3;
    std::int32_t Stat2 = 1;
    std::int32_t Stat3 = 2;
    std::int32_t Stat4 = 1;
    std::int32_t Stat5 = 3;
    std::int32_t Experience = 1;
    std::int32_t ExperienceNeeded = 11;
    // Appearance of the name label, carried through the save file.
    std::int32_t NameLeft = 0;
    std::int32_t NameRed = 0;
    std::int32_t NameGreen = 0;
    std::int32_t NameBlue = 0;
    std::int32_t NameFontSize = 0;

    ShortText Name;
    ShortText CharacterClass;
    ShortText Race;
    ShortText Guild;

    friend bool operator==(const CharacterState &, const CharacterState &) = default;
};

// The values a character starts with.
inline CharacterState newCharacter()
{
    return CharacterState{};
}

} // namespace velmora::game

namespace velmora::game {

// A damaged save may carry any number; these bounds keep the name label drawable
// and its dragging arithmetic within what an X11 window position can hold.
inline constexpr std::int32_t MinNameFontSize = 1;
inline constexpr std::int32_t MaxNameFontSize = 1000;
inline constexpr std::int32_t MinNameLeft = -32768;
inline constexpr std::int32_t MaxNameLeft = 32767;

constexpr std::int32_t clampNameFontSize(std::int32_t points)
{
    return std::clamp(points, MinNameFontSize, MaxNameFontSize);
}

constexpr std::int32_t clampNameLeft(std::int32_t left)
{
    return std::clamp(left, MinNameLeft, MaxNameLeft);
}

} // namespace velmora::game
