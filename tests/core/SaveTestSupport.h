// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the save tests share besides the file helpers: the store's two files
// and a state whose every field differs from a new character's.

#include "game/SaveStore.h"

#include "FileTestSupport.h"
#include "SaveFileBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace velmora::testing {

using namespace velmora::game;

// The names in a save directory that holds both files and nothing else.
inline const std::set<std::string> BothFiles = {NumbersFileName, TextsFileName};

// Writes one of the two save files, "Save.vn" or "Save.vt", from the state.
inline void writeSaveFile(SaveStore &store, const std::string &name, const CharacterState &state)
{
    if (name == NumbersFileName)
        store.writeNumbersFile(state);
    else
        store.writeTextsFile(state);
}

// The thirteen numbers in the order of the numbers file, as a test writes them down.
inline std::vector<std::int32_t> numbersOf(const CharacterState &s)
{
    return {s.Level,      s.Stat1,           s.Stat2,    s.Stat3,   s.Stat4,    s.Stat5,   s.Experience,
            s.ExperienceNeeded, s.NameLeft, s.NameRed, s.NameGreen, s.NameBlue, s.NameFontSize};
}

// The four texts in the order of the texts file.
inline std::vector<std::string> textsOf(const CharacterState &s)
{
    return {std::string(s.Name.view()), std::string(s.CharacterClass.view()), std::string(s.Race.view()),
            std::string(s.Guild.view())};
}

// A state with every field set away from the new-character values.
inline CharacterState sampleState(std::int32_t base = 1000)
{
    CharacterState s = newCharacter();
    s.Level = base + 1;
    s.Stat1 = base + 2;
    s.Stat2 = base + 3;
    s.Stat3 = base + 4;
    s.Stat4 = base + 5;
    s.Stat5 = base + 6;
    s.Experience = base + 7;
    s.ExperienceNeeded = base + 8;
    s.NameLeft = base + 9;
    s.NameRed = base + 10;
    s.NameGreen = base + 11;
    s.NameBlue = base + 12;
    s.NameFontSize = base + 13;
    s.Name = ShortText("Name " + std::to_string(base));
    s.CharacterClass = ShortText("Class " + std::to_string(base));
    s.Race = ShortText("Race " + std::to_string(base));
    s.Guild = ShortText("Guild " + std::to_string(base));
    return s;
}

// That the state holds the first `numbersRead` numbers and `textsRead` texts of
// `saved` and a new character's values after them.
inline void expectRecordsOf(const CharacterState &saved, const CharacterState &state, int numbersRead, int textsRead)
{
    const auto savedNumbers = numbersOf(saved), freshNumbers = numbersOf(newCharacter()), got = numbersOf(state);
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], static_cast<int>(i) < numbersRead ? savedNumbers[i] : freshNumbers[i]) << "number " << i;
    const auto savedTexts = textsOf(saved), gotTexts = textsOf(state);
    for (std::size_t i = 0; i < gotTexts.size(); ++i)
        EXPECT_EQ(gotTexts[i], static_cast<int>(i) < textsRead ? savedTexts[i] : "") << "text " << i;
}

} // namespace velmora::testing
