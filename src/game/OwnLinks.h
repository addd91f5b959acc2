// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/FileSystem.h"

#include <sys/stat.h>

#include <string>

namespace velmora::game {

// Where following a file's path, one part at a time, ended.
struct ResolvedFile {
    FileDescriptor folder;    // the folder that holds the file (O_PATH); every later call is relative to it
    std::string name;         // the file's name in `folder`; it may not exist yet
    int error = 0;            // errno when the walk stopped short of it
    bool foreignLink = false; // it stopped at a link of another user (error is EACCES)
    bool throughLink = false; // the file was reached through a link at its own name
    bool exists = false;      // `identity` holds the fstat of the file, which is no link
    struct stat identity {};

    // What a reader takes for a file: anything there, or another user's link,
    // which is there but may not be read.
    bool found() const { return foreignLink || exists; }
};

// Follows `path` one part at a time from the root or the working folder
// (openat with O_PATH | O_NOFOLLOW, readlinkat), to the folder a write
// through it would reach, so that nothing the walk checked is resolved by
// name again. A link is followed only when the user the game runs as owns it,
// or, for a folder on the way (such as /var/run), root: another user's link,
// planted in a folder that user may write, would turn a write into one to any
// file the game's user may write. The kernel's own guard against such links
// covers only sticky folders.
ResolvedFile followOwnLinks(FileSystem &fs, const std::string &path);

// The folder at `path`, reached by the same walk; the -errno of the step that
// failed when there is none.
FileDescriptor openOwnFolder(FileSystem &fs, const std::string &path);

} // namespace velmora::game
