// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/CharacterState.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora::game {

// The save files: plain runs of fixed-size records, with no header, as bytes
// in and out; nothing here knows how a file is written or made durable. A
// file is its name and its record table; one encoder and one decoder serve
// every table, so a new file is a new table (and its place in SaveStore and
// in GameSession's order).

// How one record of a field's type is laid out.
template <class Field>
struct RecordCodec;

// A signed 32-bit integer, lowest byte first.
template <>
struct RecordCodec<std::int32_t> {
    static constexpr std::size_t Size = 4;
    static void encode(std::int32_t value, unsigned char *record);
    static void decode(const unsigned char *record, std::int32_t &value);
};

// A length byte, the text, then bytes that carry no meaning (written as zeros).
template <>
struct RecordCodec<ShortText> {
    static constexpr std::size_t Size = 1 + ShortText::MaxLength;
    static void encode(const ShortText &text, unsigned char *record);
    static void decode(const unsigned char *record, ShortText &text);
};

// One save file: its name and the fields of its records, in file order.
template <class Field, std::size_t Count>
struct RecordTable {
    using Bytes = std::array<unsigned char, Count * RecordCodec<Field>::Size>;
    static constexpr std::size_t RecordSize = RecordCodec<Field>::Size;
    static constexpr std::size_t RecordCount = Count;
    static constexpr std::size_t FileSize = Count * RecordSize;

    const char *name;
    std::array<Field CharacterState::*, Count> records;

    // The index of a field among the records; -1 for none.
    constexpr int indexOf(Field CharacterState::*field) const
    {
        for (std::size_t i = 0; i < Count; ++i)
            if (records[i] == field)
                return static_cast<int>(i);
        return -1;
    }
};

// What loading one file achieved.
struct FileLoad {
    bool exists = false;
    int recordsRead = 0;   // whole records read into the state, in file order
    bool complete = false; // every record was read
};

// The file's bytes for the state. Equal states give equal files.
template <class Field, std::size_t Count>
typename RecordTable<Field, Count>::Bytes encodeFile(const RecordTable<Field, Count> &table, const CharacterState &state)
{
    typename RecordTable<Field, Count>::Bytes bytes{};
    for (std::size_t i = 0; i < Count; ++i)
        RecordCodec<Field>::encode(state.*table.records[i], bytes.data() + table.RecordSize * i);
    return bytes;
}

// What a file holding `bytes` gives: its whole records go into the state,
// field by field, and the other fields keep their values. Any bytes are valid
// records; those beyond the last record are ignored.
template <class Field, std::size_t Count>
FileLoad decodeFile(const RecordTable<Field, Count> &table, std::span<const unsigned char> bytes, CharacterState &state)
{
    const std::size_t records = std::min(bytes.size() / table.RecordSize, Count);
    for (std::size_t i = 0; i < records; ++i)
        RecordCodec<Field>::decode(bytes.data() + table.RecordSize * i, state.*table.records[i]);
    return FileLoad{true, static_cast<int>(records), records == Count};
}

inline constexpr char NumbersFileName[] = "Save.vn";
inline constexpr char TextsFileName[] = "Save.vt";

inline constexpr RecordTable<std::int32_t, 13> NumbersFile = {
    NumbersFileName,
    {
        &CharacterState::Level,      &CharacterState::Stat1,          &CharacterState::Stat2,
        &CharacterState::Stat3,      &CharacterState::Stat4,          &CharacterState::Stat5,
        &CharacterState::Experience, &CharacterState::ExperienceNeeded, &CharacterState::NameLeft,
        &CharacterState::NameRed,    &CharacterState::NameGreen,      &CharacterState::NameBlue,
        &CharacterState::NameFontSize,
    },
};

inline constexpr RecordTable<ShortText, 4> TextsFile = {
    TextsFileName,
    {&CharacterState::Name, &CharacterState::CharacterClass, &CharacterState::Race, &CharacterState::Guild},
};

// The two files' tables by their parts, as the rest of the game names them.
inline constexpr auto NumberRecords = NumbersFile.records;
inline constexpr auto TextRecords = TextsFile.records;
inline constexpr int NumberRecordSize = static_cast<int>(NumbersFile.RecordSize);
inline constexpr int TextRecordSize = static_cast<int>(TextsFile.RecordSize);
inline constexpr int NumbersRecordCount = static_cast<int>(NumbersFile.RecordCount);
inline constexpr int TextsRecordCount = static_cast<int>(TextsFile.RecordCount);
inline constexpr int NumbersFileSize = static_cast<int>(NumbersFile.FileSize);
inline constexpr int TextsFileSize = static_cast<int>(TextsFile.FileSize);
using NumbersFileBytes = decltype(NumbersFile)::Bytes;
using TextsFileBytes = decltype(TextsFile)::Bytes;

// A load takes the name's left edge only from a numbers file that reaches it.
inline constexpr int NameLeftRecord = NumbersFile.indexOf(&CharacterState::NameLeft);
static_assert(NameLeftRecord >= 0);


inline NumbersFileBytes encodeNumbersFile(const CharacterState &state)
{
    return encodeFile(NumbersFile, state);
}

inline TextsFileBytes encodeTextsFile(const CharacterState &state)
{
    return encodeFile(TextsFile, state);
}

inline FileLoad decodeNumbersFile(std::span<const unsigned char> bytes, CharacterState &state)
{
    return decodeFile(NumbersFile, bytes, state);
}

inline FileLoad decodeTextsFile(std::span<const unsigned char> bytes, CharacterState &state)
{
    return decodeFile(TextsFile, bytes, state);
}

} // namespace velmora::game
