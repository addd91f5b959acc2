// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The save files as bytes, written by hand rather than by the store, so a test
// fixes what the store must read and write. Every test that makes or reads a
// save file's bytes goes through these.

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::testing {

using Bytes = std::vector<std::uint8_t>;

// The numbers file: each value's four bytes, lowest first.
inline Bytes numbersFile(const std::vector<std::int32_t> &values)
{
    Bytes out;
    for (std::int32_t v : values) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>((u >> shift) & 0xFF));
    }
    return out;
}

// The texts file: per text a 256-byte record of a length byte, the text (cut
// to 255 bytes), then `filler`.
inline Bytes textsFile(const std::vector<std::string> &texts, std::uint8_t filler = 0)
{
    Bytes out;
    for (const std::string &t : texts) {
        Bytes record(256, filler);
        const std::size_t length = t.size() > 255 ? 255 : t.size();
        record[0] = static_cast<std::uint8_t>(length);
        std::copy(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(length), record.begin() + 1);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// The number at record `index` of a numbers file.
inline std::int32_t numberAt(const Bytes &file, std::size_t index)
{
    std::uint32_t u = 0;
    for (std::size_t i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(file.at(index * 4 + i)) << (8 * i);
    return static_cast<std::int32_t>(u);
}

// The text of record `index` of a texts file.
inline std::string textAt(const Bytes &file, std::size_t index)
{
    const std::size_t at = index * 256;
    return std::string(file.begin() + static_cast<std::ptrdiff_t>(at + 1),
                       file.begin() + static_cast<std::ptrdiff_t>(at + 1 + file.at(at)));
}

} // namespace velmora::testing
