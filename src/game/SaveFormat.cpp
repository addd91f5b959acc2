// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/SaveFormat.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace velmora::game {

namespace {

// Hands each whole record at the start of `bytes` to `decode(index, record)`.
template <class Decode>
FileLoad decodeRecords(std::span<const unsigned char> bytes, int recordSize, int recordCount, Decode decode)
{
    const auto size = static_cast<std::size_t>(recordSize);
    const int records = static_cast<int>(std::min(bytes.size() / size, static_cast<std::size_t>(recordCount)));
    for (int i = 0; i < records; ++i)
        decode(static_cast<std::size_t>(i), bytes.data() + size * static_cast<std::size_t>(i));
    return FileLoad{true, records, records == recordCount};
}

} // namespace

NumbersFileBytes encodeNumbersFile(const CharacterState &state)
{
    NumbersFileBytes bytes{};
    for (std::size_t i = 0; i < NumberRecords.size(); ++i) {
        const auto raw = static_cast<std::uint32_t>(state.*NumberRecords[i]);
        for (std::size_t b = 0; b < NumberRecordSize; ++b)
            bytes[NumberRecordSize * i + b] = static_cast<unsigned char>(raw >> (8 * b));
    }
    return bytes;
}

TextsFileBytes encodeTextsFile(const CharacterState &state)
{
    TextsFileBytes bytes{};
    for (std::size_t i = 0; i < TextRecords.size(); ++i) {
        const std::string_view text = (state.*TextRecords[i]).view();
        unsigned char *record = bytes.data() + TextRecordSize * i;
        record[0] = static_cast<unsigned char>(text.size());
        if (!text.empty())
            std::memcpy(record + 1, text.data(), text.size());
    }
    return bytes;
}

FileLoad decodeNumbersFile(std::span<const unsigned char> bytes, CharacterState &state)
{
    return decodeRecords(bytes, NumberRecordSize, NumbersRecordCount, [&state](std::size_t i, const unsigned char *p) {
        const std::uint32_t raw = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
                                  | std::uint32_t(p[3]) << 24;
        state.*NumberRecords[i] = static_cast<std::int32_t>(raw);
    });
}

FileLoad decodeTextsFile(std::span<const unsigned char> bytes, CharacterState &state)
{
    return decodeRecords(bytes, TextRecordSize, TextsRecordCount, [&state](std::size_t i, const unsigned char *p) {
        // The length byte is at most 255, so the text always lies within its record.
        (state.*TextRecords[i]).assign(std::string_view(reinterpret_cast<const char *>(p + 1), p[0]));
    });
}

} // namespace velmora::game
