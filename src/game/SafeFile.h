// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace velmora::game {

class FileSystem; // the seam through which tests inject failing I/O (FileSystem.h)

// What reading the start of a file found.
struct FileRead {
    bool found = false;    // something is there (which only a regular file gives bytes from)
    std::size_t bytes = 0; // read into the buffer from its start
    int error = 0;         // errno of a failed open or read; 0 when the file ended or the buffer filled
};

// One file that is only ever replaced whole, so that a full disk, a kill or a
// power cut leaves either the old file or the new one, never a part of either.
//
// Its path is walked one part at a time (followOwnLinks()), and every call
// after that is made relative to the folder the walk reached. Symbolic links
// are followed only when they belong to the user the game runs as (or, for a
// folder on the way, to root): another user's link, planted in a folder that
// user may write, would turn a write into one to any file the game's user may
// write; nothing is read or written through it ("File access denied"). A
// write reaches the link's target, keeping the target's permission bits; a
// target that is no regular file is neither read nor written.
//
// The temporary file takes a name nobody can know in advance
// (temporaryFileName() over the kernel's random source); a name already taken
// is never removed or followed, another is drawn.
//
// The object remembers the file as it last read or wrote it: bytes the file
// still holds so are not written again, and a file that could not be read
// whole is kept at its first replacement under the first free of
// "<name>.bak", "<name>.1.bak", ... "<name>.9.bak", or, when all are taken,
// under a random "<name>.<number>.bak"; never over an existing file.
class SafeFile {
public:
    SafeFile(std::shared_ptr<FileSystem> fs, std::string path);
    ~SafeFile();
    SafeFile(const SafeFile &) = delete;
    SafeFile &operator=(const SafeFile &) = delete;

    bool exists() const;

    // Reads up to `buffer.size()` bytes from the file's start; never throws. A
    // file that gives fewer, or an error, is not whole. Anything at the name
    // that is no regular file (device, FIFO, socket, folder) is found and not
    // read: "File access denied".
    FileRead readStart(std::span<unsigned char> buffer);

    // Replaces the file with `bytes` or leaves it untouched; throws IoError.
    // Where the folder refuses the temporary file but the file itself is
    // writable, the file is overwritten in place when it is the folder's own
    // regular file of the game's user, reached through no link and of one name.
    void replace(std::span<const unsigned char> bytes);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The one scheme of temporary names: "<file>.<number>.tmp". The writer draws
// the number from the kernel's random source; older versions used their
// process id, and the oldest "<file>.tmp".
std::string temporaryFileName(std::string_view file, std::uint64_t number);
bool isTemporaryNameOf(std::string_view name, std::string_view file);

// Removes the temporary files that killed writers left beside the files of
// `names` in `directory`: names of the scheme above that are regular files of
// the game's user with one name, and nothing else; never throws. Only the one
// program that writes these files may call it, before its first write:
// another writer's replacement in progress would lose its file.
void removeStaleTemporaryFiles(FileSystem &fs, const std::string &directory,
                               std::initializer_list<std::string_view> names);

} // namespace velmora::game
