/*
 * Derives a level 1 character's numbers by formula; Stat4 and Stat5 read Stat2 and Stat1, so those
 * come first.
 */
#include "game/CharacterState.h"

namespace velmora::game {

CharacterState newCharacter()
{
    CharacterState s;
    s.Level = 1;
    s.Stat1 = 3 * s.Level;
    s.Stat2 = s.Level;
    s.Stat3 = 2 * s.Level;
    s.Stat4 = s.Level * s.Stat2;
    s.Stat5 = s.Level * s.Stat1;
    s.Experience = 1;
    s.ExperienceNeeded = s.Level * s.Level + 10;
    return s;
}

} // namespace velmora::game
