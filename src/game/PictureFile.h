// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::game {

class FileSystem;

inline constexpr char PictureFileName[] = "Char.bmp";
// A larger picture is taken for no bitmap: the window shows at most 97 x 129 pixels.
inline constexpr std::size_t MaxPictureFileSize = std::size_t(64) << 20;

// What reading the optional picture of a save directory found.
struct PictureFile {
    enum class Kind {
        Absent, // no picture: none there, or something other than a regular file
        Bytes,  // `bytes` holds the whole file
        Error,  // could not be read: `error` holds the errno
        Invalid, // no bitmap the game shows: larger than MaxPictureFileSize
    };
    Kind kind = Kind::Absent;
    std::string bytes;
    int error = 0;
};

// Reads "Char.bmp" of `directory` through one descriptor, opened so that a FIFO
// or a device in its place can neither block nor be read. A file over
// MaxPictureFileSize is Invalid.
PictureFile readPictureFile(const QString &directory, FileSystem &fs);

// Whether `bytes` hold everything their bitmap headers declare: the headers,
// the palette and masks, and the pixel data (for RLE, a stream up to its
// end-of-bitmap mark). A file cut short, or of a kind this cannot size, is not
// a bitmap to decode.
bool bitmapDataComplete(std::string_view bytes);

// Whether the pixel data of `bytes` is a run-length stream (RLE8 or RLE4): one
// that may leave pixels unset, by ending a line or the bitmap early or by
// jumping over them.
bool bitmapIsRunLengthEncoded(std::string_view bytes);

} // namespace velmora::game
