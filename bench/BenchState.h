// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The character every benchmark plays: a sheet some levels in, with texts of
// the length a player types, so a tick copies what it copies in real play.

#include "game/CharacterState.h"

namespace velmora::bench {

using namespace velmora::game;

inline CharacterState sampleCharacter()
{
    CharacterState s = newCharacter();
    s.Level = 12;
    s.Experience = 40;
    s.ExperienceNeeded = 2000;
    s.NameLeft = 180;
    s.NameRed = 255;
    s.NameFontSize = 13;
    s.Name.assign("Kirbalmandynturbinkasy");
    s.CharacterClass.assign("Bastard Lunatic");
    s.Race.assign("Crested Dwarf");
    s.Guild.assign("-=BEERguild=-");
    return s;
}

// Fixed so that every run plays the same game.
inline constexpr unsigned long long Seed = 20260101;

} // namespace velmora::bench
