// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/SaveFormat.h"

#include <cstring>
#include <string_view>

namespace velmora::game {

void RecordCodec<std::int32_t>::encode(std::int32_t value, unsigned char *record)
{
    const auto raw = static_cast<std::uint32_t>(value);
    for (std::size_t b = 0; b < Size; ++b)
        record[b] = static_cast<unsigned char>(raw >> (8 * b));
}

void RecordCodec<std::int32_t>::decode(const unsigned char *record, std::int32_t &value)
{
    const std::uint32_t raw = std::uint32_t(record[0]) | std::uint32_t(record[1]) << 8 | std::uint32_t(record[2]) << 16
                              | std::uint32_t(record[3]) << 24;
    value = static_cast<std::int32_t>(raw);
}

void RecordCodec<ShortText>::encode(const ShortText &text, unsigned char *record)
{
    const std::string_view bytes = text.view();
    record[0] = static_cast<unsigned char>(bytes.size());
    if (!bytes.empty())
        std::memcpy(record + 1, bytes.data(), bytes.size());
}

void RecordCodec<ShortText>::decode(const unsigned char *record, ShortText &text)
{
    // The length byte is at most 255, so the text always lies within its record.
    text.assign(std::string_view(reinterpret_cast<const char *>(record + 1), record[0]));
}

} // namespace velmora::game
