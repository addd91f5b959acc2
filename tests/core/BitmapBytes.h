// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A bitmap file built from its header fields, by hand rather than by an image
// library, so a test fixes every byte the picture reader sees. By default
// every part is whole and placed where the headers say; a case changes the
// fields it is about.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace velmora::testing {

struct BitmapFields {
    std::string magic = "BM";
    std::uint32_t headerSize = 40; // 12: BITMAPCOREHEADER
    std::int32_t width = 97;
    std::int32_t height = 129;
    std::uint16_t bitsPerPixel = 24;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    std::uint32_t colorsUsed = 0;
    std::optional<std::uint32_t> fileSizeField;     // bfSize; default: the real size
    std::optional<std::size_t> paletteEntries;      // written; default: as declared
    std::optional<std::string> palette;             // its bytes; default: every entry 0x22
    std::optional<std::uint32_t> dataOffset;        // bfOffBits; default: right after the palette
    std::optional<std::string> pixels;              // default: whole uncompressed rows
    std::optional<std::size_t> cutTo;               // the file cut to this many bytes
};

inline void putLittleEndian16(std::string &out, std::size_t at, std::uint32_t v)
{
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

inline void putLittleEndian32(std::string &out, std::size_t at, std::uint32_t v)
{
    putLittleEndian16(out, at, v & 0xFFFF);
    putLittleEndian16(out, at + 2, v >> 16);
}

inline std::string makeBitmap(const BitmapFields &b)
{
    const bool core = b.headerSize == 12;
    std::string out(14 + b.headerSize, '\0');
    out.replace(0, 2, b.magic);
    putLittleEndian32(out, 14, b.headerSize);
    if (core) {
        putLittleEndian16(out, 18, static_cast<std::uint32_t>(b.width));
        putLittleEndian16(out, 20, static_cast<std::uint32_t>(b.height));
        putLittleEndian16(out, 22, 1);
        putLittleEndian16(out, 24, b.bitsPerPixel);
    } else {
        putLittleEndian32(out, 18, static_cast<std::uint32_t>(b.width));
        putLittleEndian32(out, 22, static_cast<std::uint32_t>(b.height));
        putLittleEndian16(out, 26, 1);
        putLittleEndian16(out, 28, b.bitsPerPixel);
        putLittleEndian32(out, 30, b.compression);
        putLittleEndian32(out, 34, b.sizeImage);
        putLittleEndian32(out, 46, b.colorsUsed);
    }
    if (b.headerSize == 40 && (b.compression == 3 || b.compression == 6))
        out.append(b.compression == 3 ? 12 : 16, '\x11'); // the colour masks
    if (b.palette) {
        out += *b.palette;
    } else {
        const std::size_t declared =
            b.colorsUsed ? b.colorsUsed : b.bitsPerPixel <= 8 ? std::size_t(1) << b.bitsPerPixel : 0;
        out.append(b.paletteEntries.value_or(declared) * (core ? 3 : 4), '\x22');
    }
    if (b.dataOffset && *b.dataOffset > out.size())
        out.append(*b.dataOffset - out.size(), '\0');
    putLittleEndian32(out, 10, b.dataOffset.value_or(static_cast<std::uint32_t>(out.size())));
    if (b.pixels) {
        out += *b.pixels;
    } else {
        const std::uint64_t width = b.width > 0 ? std::uint64_t(b.width) : 0;
        const std::uint64_t stride = (width * b.bitsPerPixel + 31) / 32 * 4;
        out.append(stride * static_cast<std::uint64_t>(std::abs(std::int64_t(b.height))), '\x5C');
    }
    putLittleEndian32(out, 2, b.fileSizeField.value_or(static_cast<std::uint32_t>(out.size())));
    if (b.cutTo)
        out.resize(*b.cutTo);
    return out;
}

} // namespace velmora::testing
