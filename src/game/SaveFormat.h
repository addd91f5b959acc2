// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/CharacterState.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora::game {

// The two save files: plain runs of fixed-size records, with no header, as
// bytes in and out; nothing here knows how a file is written or made durable.
inline constexpr char NumbersFileName[] = "Save.vn";
inline constexpr char TextsFileName[] = "Save.vt";

// The numbers file's records, in file order: each a signed 32-bit integer,
// lowest byte first.
inline constexpr std::array<std::int32_t CharacterState::*, 13> NumberRecords = {
    &CharacterState::Level,      &CharacterState::Stat1,          &CharacterState::Stat2,
    &CharacterState::Stat3,      &CharacterState::Stat4,          &CharacterState::Stat5,
    &CharacterState::Experience, &CharacterState::ExperienceNeeded, &CharacterState::NameLeft,
    &CharacterState::NameRed,    &CharacterState::NameGreen,      &CharacterState::NameBlue,
    &CharacterState::NameFontSize,
};

// The texts file's records, in file order: each a length byte, the text, then
// bytes that carry no meaning (written as zeros).
inline constexpr std::array<ShortText CharacterState::*, 4> TextRecords = {
    &CharacterState::Name, &CharacterState::CharacterClass, &CharacterState::Race, &CharacterState::Guild,
};

inline constexpr int NumberRecordSize = 4;
inline constexpr int TextRecordSize = 1 + static_cast<int>(ShortText::MaxLength);
inline constexpr int NumbersRecordCount = static_cast<int>(NumberRecords.size());
inline constexpr int TextsRecordCount = static_cast<int>(TextRecords.size());
inline constexpr int NumbersFileSize = NumbersRecordCount * NumberRecordSize;
inline constexpr int TextsFileSize = TextsRecordCount * TextRecordSize;

// The index of a number among the numbers file's records; -1 for none.
constexpr int numberRecordOf(std::int32_t CharacterState::*field)
{
    for (std::size_t i = 0; i < NumberRecords.size(); ++i)
        if (NumberRecords[i] == field)
            return static_cast<int>(i);
    return -1;
}

// A load takes the name's left edge only from a numbers file that reaches it.
inline constexpr int NameLeftRecord = numberRecordOf(&CharacterState::NameLeft);
static_assert(NameLeftRecord >= 0);

// What loading one file achieved.
struct FileLoad {
    bool exists = false;
    int recordsRead = 0;   // whole records read into the state, in file order
    bool complete = false; // every record was read
};

using NumbersFileBytes = std::array<unsigned char, NumbersFileSize>;
using TextsFileBytes = std::array<unsigned char, TextsFileSize>;

// The files' bytes for the state. Equal states give equal files.
NumbersFileBytes encodeNumbersFile(const CharacterState &state);
TextsFileBytes encodeTextsFile(const CharacterState &state);

// What a file holding `bytes` gives: its whole records go into the state,
// field by field, and the other fields keep their values. Any bytes are valid
// records; those beyond the last record are ignored.
FileLoad decodeNumbersFile(std::span<const unsigned char> bytes, CharacterState &state);
FileLoad decodeTextsFile(std::span<const unsigned char> bytes, CharacterState &state);

} // namespace velmora::game
