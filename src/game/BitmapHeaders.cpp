// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/BitmapHeaders.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace velmora::game {

namespace {

// Bitmap headers. All fields are little-endian; callers check the bounds.

enum Compression : std::uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t CoreHeaderSize = 12;
constexpr std::size_t InfoHeaderSize = 40;

std::uint32_t u16(std::string_view b, std::size_t at)
{
    return std::uint32_t(static_cast<unsigned char>(b[at])) | std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 8;
}

std::uint32_t u32(std::string_view b, std::size_t at)
{
    return u16(b, at) | u16(b, at + 2) << 16;
}

std::int64_t i32(std::string_view b, std::size_t at)
{
    return static_cast<std::int32_t>(u32(b, at)); // two's complement, defined since C++20
}

// What the headers say about the pixel data.
struct BitmapLayout {
    std::uint64_t width = 0;
    std::uint64_t rows = 0;
    bool topDown = false;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = Rgb;
    std::uint64_t headersEnd = 0; // file offset past the headers, masks and palette
};

std::uint64_t defaultPaletteEntries(std::uint32_t bitsPerPixel)
{
    return bitsPerPixel <= 8 ? std::uint64_t(1) << bitsPerPixel : 0;
}

// BITMAPCOREHEADER: 16-bit unsigned sizes, no compression, 3-byte palette entries.
std::optional<BitmapLayout> coreLayout(std::string_view b)
{
    constexpr std::size_t End = FileHeaderSize + CoreHeaderSize;
    if (b.size() < End)
        return std::nullopt;
    BitmapLayout l;
    l.width = u16(b, 18);
    l.rows = u16(b, 20);
    l.bitsPerPixel = u16(b, 24);
    const bool depthOk = l.bitsPerPixel == 1 || l.bitsPerPixel == 4 || l.bitsPerPixel == 8 || l.bitsPerPixel == 24;
    if (u16(b, 22) != 1 || !depthOk || l.width == 0 || l.rows == 0)
        return std::nullopt;
    l.headersEnd = End + 3 * defaultPaletteEntries(l.bitsPerPixel);
    return l;
}

bool compressionFitsDepth(std::uint32_t compression, std::uint32_t bpp, bool topDown)
{
    switch (compression) {
    case Rgb:
        return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    case Rle8:
        return bpp == 8 && !topDown; // a top-down bitmap cannot be compressed
    case Rle4:
        return bpp == 4 && !topDown;
    case BitFields:
    case AlphaBitFields:
        return bpp == 16 || bpp == 32;
    default: // JPEG or PNG inside, or unknown: nothing to size the data by
        return false;
    }
}

// BITMAPINFOHEADER and its longer versions: signed 32-bit sizes, a negative
// height for rows stored top-down.
std::optional<BitmapLayout> infoLayout(std::string_view b, std::uint32_t headerSize)
{
    const std::uint64_t end = FileHeaderSize + headerSize;
    if (b.size() < end)
        return std::nullopt;
    const std::int64_t width = i32(b, 18), height = i32(b, 22);
    BitmapLayout l;
    l.bitsPerPixel = u16(b, 28);
    l.compression = u32(b, 30);
    l.topDown = height < 0;
    if (u16(b, 26) != 1 || width <= 0 || height == 0
        || !compressionFitsDepth(l.compression, l.bitsPerPixel, l.topDown))
        return std::nullopt;
    l.width = static_cast<std::uint64_t>(width);
    l.rows = static_cast<std::uint64_t>(height < 0 ? -height : height); // 64-bit: INT_MIN negates safely
    // The longer headers hold the masks themselves; the 40-byte one is followed by them.
    std::uint64_t masks = 0;
    if (headerSize == InfoHeaderSize)
        masks = l.compression == BitFields ? 12 : l.compression == AlphaBitFields ? 16 : 0;
    const std::uint32_t colorsUsed = u32(b, 46);
    const std::uint64_t entries = colorsUsed != 0 ? colorsUsed : defaultPaletteEntries(l.bitsPerPixel);
    l.headersEnd = end + masks + 4 * entries;
    return l;
}

std::optional<BitmapLayout> layoutOf(std::string_view b)
{
    if (b.size() < FileHeaderSize + 4 || b[0] != 'B' || b[1] != 'M')
        return std::nullopt;
    const std::uint32_t headerSize = u32(b, 14);
    if (headerSize == CoreHeaderSize)
        return coreLayout(b);
    if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124)
        return infoLayout(b, headerSize);
    return std::nullopt;
}

// Rows padded to 4 bytes; the sizes come from a file, so the product is
// compared by division and cannot overflow.
bool pixelRowsFit(const BitmapLayout &l, std::uint64_t available)
{
    const std::uint64_t stride = (l.width * l.bitsPerPixel + 31) / 32 * 4; // width < 2^32, bpp <= 32
    return l.rows <= available / stride;
}

// Walks the RLE codes to the end-of-bitmap mark: the data's size is known only there.
bool rleReachesEnd(std::string_view data, bool fourBit)
{
    std::size_t at = 0;
    while (data.size() - at >= 2) {
        const auto first = static_cast<unsigned char>(data[at]);
        const auto second = static_cast<unsigned char>(data[at + 1]);
        at += 2;
        if (first != 0)
            continue; // a run: count and value
        if (second == 1)
            return true; // end of bitmap
        if (second == 0)
            continue; // end of line
        std::size_t skip = 2; // delta: dx, dy
        if (second >= 3) {    // absolute: `second` pixels, padded to 16 bits
            const std::size_t bytes = fourBit ? (second + 1u) / 2 : second;
            skip = bytes + (bytes & 1);
        }
        if (data.size() - at < skip)
            return false;
        at += skip;
    }
    return false;
}

} // namespace

bool bitmapDataComplete(std::string_view bytes)
{
    const std::optional<BitmapLayout> layout = layoutOf(bytes);
    if (!layout)
        return false;
    const std::uint64_t dataStart = u32(bytes, 10);
    if (dataStart < layout->headersEnd || dataStart > bytes.size())
        return false;
    const std::string_view data = bytes.substr(static_cast<std::size_t>(dataStart));
    if (layout->compression == Rle8 || layout->compression == Rle4)
        return rleReachesEnd(data, layout->compression == Rle4);
    return pixelRowsFit(*layout, data.size());
}

bool bitmapIsRunLengthEncoded(std::string_view bytes)
{
    const std::optional<BitmapLayout> layout = layoutOf(bytes);
    return layout && (layout->compression == Rle8 || layout->compression == Rle4);
}

} // namespace velmora::game
