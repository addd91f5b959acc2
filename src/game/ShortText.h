// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace velmora::game {

// A text of 0 to 255 single-byte Windows-1251 characters, stored inline so that
// copying one (every tick does) never touches the heap.
class ShortText {
public:
    static constexpr std::size_t MaxLength = 255;

    constexpr ShortText() = default;
    // Keeps the first 255 bytes of a longer text.
    explicit ShortText(std::string_view bytes) { assign(bytes); }

    void assign(std::string_view bytes)
    {
        m_length = static_cast<std::uint8_t>(bytes.size() > MaxLength ? MaxLength : bytes.size());
        if (m_length > 0)
            std::memcpy(m_bytes.data(), bytes.data(), m_length);
    }

    std::string_view view() const { return {m_bytes.data(), m_length}; }
    std::size_t size() const { return m_length; }
    bool empty() const { return m_length == 0; }

    friend bool operator==(const ShortText &a, const ShortText &b) { return a.view() == b.view(); }

private:
    std::uint8_t m_length = 0;
    std::array<char, MaxLength> m_bytes{};
};

} // namespace velmora::game
