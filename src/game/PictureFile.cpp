// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/PictureFile.h"
#include "game/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace velmora::game {

namespace {

constexpr std::size_t ReadChunk = std::size_t(64) << 10;

PictureFile failed(int errorCode)
{
    return {PictureFile::Kind::Error, {}, errorCode};
}

PictureFile invalid()
{
    return {PictureFile::Kind::Invalid, {}, 0};
}

// Errors that mean there is no picture file to show rather than one that could
// not be read: nothing there, or (ENXIO) a socket or a device without its driver.
PictureFile absentOrFailed(int errorCode)
{
    if (errorCode == ENOENT || errorCode == ENOTDIR || errorCode == ENXIO)
        return {};
    return failed(errorCode);
}

// Reads the whole of the open regular file `fd`.
PictureFile readAll(FileSystem &fs, int fd)
{
    struct stat st {};
    if (const int r = fs.fstat(fd, st); r < 0)
        return failed(-r);
    if (!S_ISREG(st.st_mode))
        return {};
    if (st.st_size > static_cast<off_t>(MaxPictureFileSize))
        return invalid();
    PictureFile out{PictureFile::Kind::Bytes, {}, {}};
    out.bytes.reserve(static_cast<std::size_t>(st.st_size));
    for (;;) {
        // The file may have grown since the fstat.
        if (out.bytes.size() > MaxPictureFileSize)
            return invalid();
        const std::size_t had = out.bytes.size();
        out.bytes.resize(had + ReadChunk);
        const ssize_t n = fs.read(fd, out.bytes.data() + had, ReadChunk);
        out.bytes.resize(had + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n == -EINTR)
            continue;
        if (n < 0)
            return failed(static_cast<int>(-n));
        if (n == 0)
            return out;
    }
}

} // namespace

PictureFile readPictureFile(const QString &directory, FileSystem &fs)
{
    const std::string path = localPath(directory) + "/" + PictureFileName;
    // Opened once, and judged on that descriptor: a name looked at first and
    // opened after could be swapped between the two. Non-blocking and without
    // a controlling terminal, so that a FIFO or a device in the picture's
    // place can neither hang the game nor become its terminal; it is never read.
    const FileDescriptor fd(fs, fs.open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    if (!fd.valid())
        return absentOrFailed(fd.error());
    return readAll(fs, fd.get());
}

} // namespace velmora::game
