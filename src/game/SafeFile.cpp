// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/SafeFile.h"

#include "game/FileSystem.h"
#include "game/GameError.h"
#include "game/OwnLinks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace velmora::game {

namespace {

[[noreturn]] void fail(int errorCode)
{
    throw IoError(errorCode);
}

struct ReadOutcome {
    std::size_t bytes = 0;
    int error = 0; // errno of a failed open or read; 0 when the end was reached or the buffer filled
    bool identified = false; // `identity` holds the fstat of the descriptor the bytes came from
    struct stat identity {};
};

// Reads up to `size` bytes from the start of the file.
ReadOutcome readPrefix(FileSystem &fs, const std::string &path, unsigned char *buffer, std::size_t size)
{
    ReadOutcome out;
    // Non-blocking so that a FIFO put in the file's place cannot hang the
    // reader; not through a link that took the place of the file the caller found.
    const int fd = fs.open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0);
    if (fd < 0) {
        out.error = -fd;
        return out;
    }
    out.identified = fs.fstat(fd, out.identity) == 0;
    while (out.bytes < size) {
        const ssize_t n = fs.read(fd, buffer + out.bytes, size - out.bytes);
        if (n == -EINTR)
            continue;
        if (n < 0) {
            out.error = static_cast<int>(-n);
            break;
        }
        if (n == 0)
            break;
        out.bytes += static_cast<std::size_t>(n);
    }
    fs.close(fd);
    return out;
}

// Writes all of `bytes`; returns 0 or the errno of the failed write.
int writeAll(FileSystem &fs, int fd, const unsigned char *bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = fs.write(fd, bytes + done, size - done);
        if (n == -EINTR)
            continue;
        if (n < 0)
            return static_cast<int>(-n);
        if (n == 0)
            return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    // Any write, truncation, rename over it, chmod or chown changes one of these.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mode == b.st_mode
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
           && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// "<name>.tmp" as older versions named it, or "<name>.<pid>.tmp".
bool isTemporaryNameOf(std::string_view name, std::string_view file)
{
    constexpr std::string_view Suffix = ".tmp";
    if (name.size() < file.size() + Suffix.size() || name.substr(0, file.size()) != file
        || name.substr(name.size() - Suffix.size()) != Suffix)
        return false;
    const std::string_view middle = name.substr(file.size(), name.size() - file.size() - Suffix.size());
    if (middle.empty())
        return true;
    if (middle.size() < 2 || middle.front() != '.')
        return false;
    return std::all_of(middle.begin() + 1, middle.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "<name>.bak", then "<name>.1.bak", "<name>.2.bak", ...
std::string backupName(const std::string &target, int index)
{
    return index == 0 ? target + ".bak" : target + "." + std::to_string(index) + ".bak";
}

} // namespace

struct SafeFile::Private {
    std::shared_ptr<FileSystem> fs;
    std::string path;
    // The last read could not read the file whole: its first replacement keeps it as "<name>.bak".
    bool keepAside = false;
    // A new name whose directory sync failed: the next write syncs it again.
    bool nameUnsynced = false;
    // The file as last read or written: its identity on disk and its bytes.
    // While both still hold, writing the same bytes again would only wait for
    // the disk.
    bool known = false;
    struct stat identity {};
    std::string bytes;

    bool holds(const struct stat &now, std::span<const unsigned char> data) const
    {
        return known && sameFile(identity, now) && bytes.size() == data.size()
               && std::memcmp(bytes.data(), data.data(), data.size()) == 0;
    }

    void remember(const struct stat &now, std::span<const unsigned char> data)
    {
        identity = now;
        bytes.assign(reinterpret_cast<const char *>(data.data()), data.size());
        known = true;
    }

    // What a read of up to `data.size()` bytes found. Only a file of exactly
    // that size is known: a longer one is rewritten at the new size.
    void noteRead(const ReadOutcome &got, std::span<const unsigned char> data)
    {
        // A short file may be the front of one whose rest a full disk or a
        // copy cut off: its first replacement keeps it, as it keeps an unreadable one.
        keepAside = got.error != 0 || got.bytes < data.size();
        known = false;
        if (got.error == 0 && got.identified && S_ISREG(got.identity.st_mode) && got.bytes == data.size()
            && got.identity.st_size == static_cast<off_t>(data.size()))
            remember(got.identity, data);
    }

    LinkWalk followLinks() const { return followOwnLinks(*fs, path); }
    int createTemporary(const std::string &temp) const;
    void replaceWithTemporary(int fd, const std::string &temp, const std::string &target, const struct stat *old,
                              std::span<const unsigned char> data);
    int moveToBackup(const std::string &target, std::string &backup) const;
    int moveWithoutReplacing(const std::string &from, const std::string &to) const;
    void writeInPlace(const std::string &target, const struct stat &expected,
                      std::span<const unsigned char> data) const;
    void syncNewName(const std::string &target);
};

SafeFile::SafeFile(std::shared_ptr<FileSystem> fs, std::string path) : d(std::make_unique<Private>())
{
    d->fs = std::move(fs);
    d->path = std::move(path);
}

SafeFile::~SafeFile() = default;

bool SafeFile::exists() const
{
    return d->followLinks().found();
}

FileRead SafeFile::readStart(std::span<unsigned char> buffer)
{
    const LinkWalk file = d->followLinks();
    if (!file.found())
        return {};
    ReadOutcome got;
    if (file.foreignLink)
        got.error = file.error;
    else
        got = readPrefix(*d->fs, file.path, buffer.data(), buffer.size());
    d->noteRead(got, buffer);
    return FileRead{true, got.bytes, got.error};
}

// Writes a temporary file beside the target, makes it durable, then renames it
// over the target.
void SafeFile::replace(std::span<const unsigned char> data)
{
    FileSystem &fs = *d->fs;
    const LinkWalk file = d->followLinks();
    if (file.error != 0)
        fail(file.error);
    const std::string &target = file.path;
    const bool existed = file.exists;
    const struct stat &old = file.identity;
    // A device, FIFO, socket or directory in the file's place is not the
    // user's file, and renaming over it would destroy it.
    if (existed && !S_ISREG(old.st_mode))
        fail(EACCES);
    // The file on disk already holds these bytes, as a file that seldom
    // changes mostly does.
    if (existed && d->holds(old, data))
        return;
    d->known = false;
    if (existed) {
        // A read-only file stays read-only. The mode bits are checked as well as
        // access(), which lets root write anything on a writable file system.
        const int ar = fs.access(target, W_OK);
        if (ar < 0)
            fail(-ar);
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            fail(EACCES);
    }

    // Named after this process, so that two writers in one directory never
    // touch each other's half-written file.
    const std::string temp = target + "." + std::to_string(fs.getpid()) + ".tmp";
    const int fd = d->createTemporary(temp);
    if ((fd == -EACCES || fd == -EPERM) && existed) {
        // The directory may not be written but the file may. There is no room
        // for the copy that an unreadable file must keep, so that one stays.
        // A folder that refuses new files often guards what a link or a
        // second name would lead to (a control file, another user's file):
        // only the folder's own file is written so.
        if (d->keepAside || file.throughLink)
            fail(EACCES);
        d->writeInPlace(target, old, data);
        d->syncNewName(target);
    } else if (fd < 0) {
        fail(-fd);
    } else {
        d->replaceWithTemporary(fd, temp, target, existed ? &old : nullptr, data);
    }

    struct stat now {};
    if (fs.stat(target, now) == 0)
        d->remember(now, data);
}

// Creates the temporary file afresh, so that it gets the mode the umask allows.
// One left under the same name can only be from an earlier process that had
// this pid, killed mid-write: it is replaced.
int SafeFile::Private::createTemporary(const std::string &temp) const
{
    constexpr int Flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int fd = fs->open(temp, Flags, 0666);
    if (fd == -EEXIST && fs->unlink(temp) == 0)
        fd = fs->open(temp, Flags, 0666);
    return fd;
}

// Fills the temporary file `fd`, then renames it over the target, keeping a
// file that the last read could not read whole under a backup name. `old` is
// the target's stat when it exists.
void SafeFile::Private::replaceWithTemporary(int fd, const std::string &temp, const std::string &target,
                                             const struct stat *old, std::span<const unsigned char> data)
{
    auto abandon = [&](int errorCode) {
        if (fd >= 0)
            fs->close(fd);
        fs->unlink(temp);
        fail(errorCode);
    };

    if (old) {
        // Only root may give a file away; elsewhere the owner simply becomes us.
        fs->fchown(fd, old->st_uid, old->st_gid);
        const int cr = fs->fchmod(fd, old->st_mode & 07777);
        if (cr < 0)
            abandon(-cr);
    }
    if (const int e = writeAll(*fs, fd, data.data(), data.size()))
        abandon(e);
    if (const int r = fs->fsync(fd); r < 0)
        abandon(-r);
    const int closed = fs->close(fd);
    fd = -1;
    if (closed < 0)
        abandon(-closed);

    std::string backup;
    if (keepAside && old) {
        const int e = moveToBackup(target, backup);
        if (e != 0 && e != ENOENT)
            abandon(e);
    }
    if (const int r = fs->rename(temp, target); r < 0) {
        if (!backup.empty())
            moveWithoutReplacing(backup, target);
        abandon(-r);
    }
    keepAside = false;
    if (!old || !backup.empty())
        nameUnsynced = true;
    syncNewName(target);
}

// Moves the target to the first free backup name and stores that name in
// `backup`; returns 0 or the errno. An older backup is never replaced: each
// damaged file met is kept.
int SafeFile::Private::moveToBackup(const std::string &target, std::string &backup) const
{
    // Far more than a folder ever holds; only a folder filled on purpose ends the search.
    constexpr int MaxBackups = 1000;
    for (int index = 0; index < MaxBackups; ++index) {
        const std::string name = backupName(target, index);
        const int e = moveWithoutReplacing(target, name);
        if (e == 0)
            backup = name;
        if (e != EEXIST)
            return e;
    }
    return EEXIST;
}

// Renames `from` to `to` unless a file of that name exists (EEXIST); returns 0
// or the errno. Asked in one call, so that a file made at `to` meanwhile is
// never replaced.
int SafeFile::Private::moveWithoutReplacing(const std::string &from, const std::string &to) const
{
    const int r = fs->renameNoReplace(from, to);
    if (r != -EINVAL && r != -ENOSYS)
        return -r;
    // A file system or kernel that cannot rename so: a new name refuses an
    // existing one all the same. Should the old name stay, the file merely has
    // both; the rename over the target or the next write takes the old one.
    if (const int l = fs->link(from, to); l < 0)
        return -l;
    fs->unlink(from);
    return 0;
}

// Overwrites the target from its start and then cuts it to the new size; never
// truncates first, so that a full disk cannot empty the last good file. The
// target is opened without following a link that took its place meanwhile,
// and written only while it is the file `expected` describes, ours and of one
// name.
void SafeFile::Private::writeInPlace(const std::string &target, const struct stat &expected,
                                     std::span<const unsigned char> data) const
{
    const int fd = fs->open(target, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0)
        fail(-fd);
    auto giveUp = [&](int errorCode) {
        fs->close(fd);
        fail(errorCode);
    };
    struct stat st {};
    if (const int r = fs->fstat(fd, st); r < 0)
        giveUp(-r);
    if (!S_ISREG(st.st_mode) || st.st_uid != fs->geteuid() || st.st_nlink != 1 || st.st_dev != expected.st_dev
        || st.st_ino != expected.st_ino)
        giveUp(EACCES);
    if (const int e = writeAll(*fs, fd, data.data(), data.size()))
        giveUp(e);
    if (const int r = fs->ftruncate(fd, static_cast<off_t>(data.size())); r < 0)
        giveUp(-r);
    if (const int r = fs->fsync(fd); r < 0)
        giveUp(-r);
    if (const int r = fs->close(fd); r < 0)
        fail(-r);
}

// A new name is durable only once the directory is synced: until then a power
// cut can lose a just-made file. A replaced file needs no sync: until the file
// system commits the rename by itself (seconds), a power cut leaves the
// previous file, which is whole; the sync would cost three more waits for the
// disk at every replacement.
void SafeFile::Private::syncNewName(const std::string &target)
{
    if (!nameUnsynced)
        return;
    const int dirFd = fs->open(directoryOf(target), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dirFd >= 0) {
        const int r = fs->fsync(dirFd);
        fs->close(dirFd);
        // EINVAL: a file system that cannot sync directories; the file is in place.
        if (r < 0 && r != -EINVAL)
            fail(-r);
    }
    nameUnsynced = false;
}

void removeStaleTemporaryFiles(FileSystem &fs, const std::string &directory,
                               std::initializer_list<std::string_view> names)
{
    std::vector<std::string> entries;
    if (fs.listDirectory(directory, entries) < 0)
        return;
    for (const std::string &entry : entries)
        if (std::any_of(names.begin(), names.end(), [&](std::string_view name) { return isTemporaryNameOf(entry, name); }))
            fs.unlink(directory + "/" + entry);
}

} // namespace velmora::game
