// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>

#include <string>

namespace velmora::game {

class FileSystem;

// Where following the symbolic links at a file's name ended.
struct LinkWalk {
    std::string path;         // the file a write through the name reaches; it may not exist yet
    int error = 0;            // errno when the walk stopped short of it
    bool foreignLink = false; // it stopped at a link of another user (error is EACCES)
    bool throughLink = false; // `path` was reached through at least one link
    bool exists = false;      // `identity` holds the stat of `path`, which is no link
    struct stat identity {};

    // What a reader takes for a file: one that is no directory, or another
    // user's link, which is there but may not be read.
    bool found() const { return foreignLink || (exists && !S_ISDIR(identity.st_mode)); }
};

// Follows the symbolic links at `path` to the file that a write through it
// would reach, only through links of the user the game runs as: another
// user's link, planted in a folder that user may write, would turn a write into
// one to any file the game's user may write. The kernel's own guard against
// such links covers only the links it follows itself, in sticky folders.
LinkWalk followOwnLinks(FileSystem &fs, std::string path);

// The folder of `path`: "." for a bare name.
std::string directoryOf(const std::string &path);

} // namespace velmora::game
