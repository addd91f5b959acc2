// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstddef>
#include <string>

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
// or a device in its place can neither block nor be read: anything but a
// regular file is no picture. What the bytes hold is BitmapHeaders' to judge. A file over
// MaxPictureFileSize is Invalid.
PictureFile readPictureFile(const QString &directory, FileSystem &fs);

} // namespace velmora::game
