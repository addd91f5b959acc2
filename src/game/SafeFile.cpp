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

// Random names drawn before a write gives up: only names planted on purpose
// can be taken, and nobody can know them in advance.
constexpr int MaxNameDraws = 16;
// "<name>.bak" and "<name>.1.bak" to "<name>.9.bak", before a random one.
constexpr int NumberedBackups = 10;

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

bool sameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Reads up to `size` bytes from the start of the regular file `name` of the
// folder, which the walk found as `found`.
ReadOutcome readPrefix(FileSystem &fs, int folder, const std::string &name, const struct stat &found,
                       unsigned char *buffer, std::size_t size)
{
    ReadOutcome out;
    // Non-blocking and checked on the descriptor, so that a FIFO or a device
    // put in the file's place meanwhile can neither hang the reader nor be read.
    FileDescriptor fd(fs, fs.openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0));
    if (!fd.valid()) {
        out.error = fd.error();
        return out;
    }
    out.identified = fs.fstat(fd.get(), out.identity) == 0;
    if (out.identified && (!S_ISREG(out.identity.st_mode) || !sameInode(out.identity, found))) {
        out.error = EACCES;
        return out;
    }
    while (out.bytes < size) {
        const ssize_t n = fs.read(fd.get(), buffer + out.bytes, size - out.bytes);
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
    return sameInode(a, b) && a.st_size == b.st_size && a.st_mode == b.st_mode
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
           && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The fstat of `name` in the folder, not following a link; -errno or 0.
int statAt(FileSystem &fs, int folder, const std::string &name, struct stat &st)
{
    const FileDescriptor fd(fs, fs.openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
    return fd.valid() ? fs.fstat(fd.get(), st) : fd.get();
}

// A number nobody can know in advance; throws IoError when the kernel gives none.
std::uint64_t randomNumber(FileSystem &fs)
{
    std::uint64_t value = 0;
    if (const int r = fs.getrandom(&value, sizeof value); r < 0)
        fail(-r);
    return value;
}

// "<name>.bak", then "<name>.1.bak", "<name>.2.bak", ...
std::string backupName(const std::string &target, std::uint64_t index)
{
    return index == 0 ? target + ".bak" : target + "." + std::to_string(index) + ".bak";
}

// What makes a new name durable: the folder's fsync, or the whole file
// system's sync through the new file where the folder cannot be opened for
// reading.
struct NameSync {
    FileDescriptor fd;
    bool wholeFileSystem = false;
};

} // namespace

constexpr std::string_view TemporarySuffix = ".tmp";

std::string temporaryFileName(std::string_view file, std::uint64_t number)
{
    return std::string(file) + "." + std::to_string(number) + std::string(TemporarySuffix);
}

bool isTemporaryNameOf(std::string_view name, std::string_view file)
{
    if (name.size() < file.size() + TemporarySuffix.size() || name.substr(0, file.size()) != file
        || name.substr(name.size() - TemporarySuffix.size()) != TemporarySuffix)
        return false;
    const std::string_view middle = name.substr(file.size(), name.size() - file.size() - TemporarySuffix.size());
    if (middle.empty())
        return true;
    if (middle.size() < 2 || middle.front() != '.')
        return false;
    return std::all_of(middle.begin() + 1, middle.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct SafeFile::Private {
    std::shared_ptr<FileSystem> fs;
    std::string path;
    // The last read could not read the file whole: its first replacement keeps it as "<name>.bak".
    bool keepAside = false;
    // A new name whose sync failed: the next write syncs it again.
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

    ResolvedFile resolve() const { return followOwnLinks(*fs, path); }
    int createTemporary(int folder, const std::string &target, std::string &temp) const;
    void replaceWithTemporary(int folder, int fd, const std::string &temp, const std::string &target,
                              const struct stat *old, std::span<const unsigned char> data);
    int moveToBackup(int folder, const std::string &target, std::string &backup) const;
    int moveWithoutReplacing(int folder, const std::string &from, const std::string &to) const;
    void writeInPlace(int folder, const std::string &target, const struct stat &expected,
                      std::span<const unsigned char> data);
    int prepareNameSync(int folder, int fileFd, NameSync &sync) const;
    void syncNewName(const NameSync &sync);
};

SafeFile::SafeFile(std::shared_ptr<FileSystem> fs, std::string path) : d(std::make_unique<Private>())
{
    d->fs = std::move(fs);
    d->path = std::move(path);
}

SafeFile::~SafeFile() = default;

bool SafeFile::exists() const
{
    return d->resolve().found();
}

FileRead SafeFile::readStart(std::span<unsigned char> buffer)
{
    const ResolvedFile file = d->resolve();
    if (!file.found())
        return {};
    ReadOutcome got;
    if (file.error != 0)
        got.error = file.error;
    else if (!S_ISREG(file.identity.st_mode))
        got.error = EACCES; // a device, FIFO, socket or folder is no save, and opening some acts on hardware
    else
        got = readPrefix(*d->fs, file.folder.get(), file.name, file.identity, buffer.data(), buffer.size());
    d->noteRead(got, buffer);
    return FileRead{true, got.bytes, got.error};
}

// Writes a temporary file beside the target, makes it durable, then renames it
// over the target.
void SafeFile::replace(std::span<const unsigned char> data)
{
    FileSystem &fs = *d->fs;
    const ResolvedFile file = d->resolve();
    if (file.error != 0)
        fail(file.error);
    const int folder = file.folder.get();
    const std::string &target = file.name;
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
        const int ar = fs.faccessat(folder, target, W_OK);
        if (ar < 0)
            fail(-ar);
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            fail(EACCES);
    }

    std::string temp;
    const int fd = d->createTemporary(folder, target, temp);
    if ((fd == -EACCES || fd == -EPERM) && existed) {
        // The directory may not be written but the file may. There is no room
        // for the copy that an unreadable file must keep, so that one stays.
        // A folder that refuses new files often guards what a link or a
        // second name would lead to (a control file, another user's file):
        // only the folder's own file is written so.
        if (d->keepAside || file.throughLink)
            fail(EACCES);
        d->writeInPlace(folder, target, old, data);
    } else if (fd < 0) {
        fail(-fd);
    } else {
        d->replaceWithTemporary(folder, fd, temp, target, existed ? &old : nullptr, data);
    }

    struct stat now {};
    if (statAt(fs, folder, target, now) == 0)
        d->remember(now, data);
}

// Creates the temporary file afresh under a random name, so that it gets the
// mode the umask allows and nobody can have made it first. A name already
// taken is left as it is, whoever made it: another is drawn.
int SafeFile::Private::createTemporary(int folder, const std::string &target, std::string &temp) const
{
    constexpr int Flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    for (int draw = 0; draw < MaxNameDraws; ++draw) {
        temp = temporaryFileName(target, randomNumber(*fs));
        const int fd = fs->openat(folder, temp, Flags, 0666);
        if (fd != -EEXIST)
            return fd;
    }
    return -EEXIST;
}

// Fills the temporary file `fd`, then renames it over the target, keeping a
// file that the last read could not read whole under a backup name. `old` is
// the target's stat when it exists.
void SafeFile::Private::replaceWithTemporary(int folder, int fd, const std::string &temp, const std::string &target,
                                             const struct stat *old, std::span<const unsigned char> data)
{
    auto abandon = [&](int errorCode) {
        if (fd >= 0)
            fs->close(fd);
        fs->unlinkat(folder, temp);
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
    // The target's name is new when there was none, or when the old file goes
    // to a backup name.
    const bool newName = !old || keepAside;
    NameSync sync;
    if (newName || nameUnsynced) {
        if (const int e = prepareNameSync(folder, fd, sync))
            abandon(e);
    }
    const int closed = fs->close(fd);
    fd = -1;
    if (closed < 0)
        abandon(-closed);

    std::string backup;
    if (keepAside && old) {
        const int e = moveToBackup(folder, target, backup);
        if (e != 0 && e != ENOENT)
            abandon(e);
    }
    if (const int r = fs->renameat(folder, temp, target); r < 0) {
        if (!backup.empty())
            moveWithoutReplacing(folder, backup, target);
        abandon(-r);
    }
    keepAside = false;
    if (newName)
        nameUnsynced = true;
    syncNewName(sync);
}

// Moves the target to the first free backup name and stores that name in
// `backup`; returns 0 or the errno. An older backup is never replaced: each
// damaged file met is kept. A few numbered names are tried, then random ones,
// so that names planted by the thousand cannot stop the save.
int SafeFile::Private::moveToBackup(int folder, const std::string &target, std::string &backup) const
{
    for (int index = 0; index < NumberedBackups + MaxNameDraws; ++index) {
        const std::string name =
            backupName(target, index < NumberedBackups ? static_cast<std::uint64_t>(index) : randomNumber(*fs));
        const int e = moveWithoutReplacing(folder, target, name);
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
int SafeFile::Private::moveWithoutReplacing(int folder, const std::string &from, const std::string &to) const
{
    const int r = fs->renameNoReplaceAt(folder, from, to);
    if (r != -EINVAL && r != -ENOSYS)
        return -r;
    // A file system or kernel that cannot rename so: a new name refuses an
    // existing one all the same. Should the old name stay, the file merely has
    // both; the rename over the target or the next write takes the old one.
    if (const int l = fs->linkat(folder, from, to); l < 0)
        return -l;
    fs->unlinkat(folder, from);
    return 0;
}

// Overwrites the target from its start and then cuts it to the new size; never
// truncates first, so that a full disk cannot empty the last good file. The
// target is opened without following a link that took its place meanwhile,
// and written only while it is the file `expected` describes, ours and of one
// name.
void SafeFile::Private::writeInPlace(int folder, const std::string &target, const struct stat &expected,
                                     std::span<const unsigned char> data)
{
    FileDescriptor fd(*fs, fs->openat(folder, target, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    if (!fd.valid())
        fail(fd.error());
    struct stat st {};
    if (const int r = fs->fstat(fd.get(), st); r < 0)
        fail(-r);
    if (!S_ISREG(st.st_mode) || st.st_uid != fs->geteuid() || st.st_nlink != 1 || !sameInode(st, expected))
        fail(EACCES);
    if (const int e = writeAll(*fs, fd.get(), data.data(), data.size()))
        fail(e);
    if (const int r = fs->ftruncate(fd.get(), static_cast<off_t>(data.size())); r < 0)
        fail(-r);
    if (const int r = fs->fsync(fd.get()); r < 0)
        fail(-r);
    // A name an earlier write made and could not sync.
    if (nameUnsynced) {
        NameSync sync;
        if (const int e = prepareNameSync(folder, fd.get(), sync))
            fail(e);
        syncNewName(sync);
    }
    if (const int r = fd.close(); r < 0)
        fail(-r);
}

// Opens what will make a new name durable, while the new file `fileFd` is
// still open: the folder, or, where the folder cannot be opened for reading
// (a folder of mode 0300, which its owner may enter and write but not list),
// a second descriptor of the file, through which the whole file system is
// synced. Returns 0 or the errno.
int SafeFile::Private::prepareNameSync(int folder, int fileFd, NameSync &sync) const
{
    sync.fd = FileDescriptor(*fs, fs->openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (sync.fd.valid())
        return 0;
    sync.fd = FileDescriptor(*fs, fs->dup(fileFd));
    sync.wholeFileSystem = true;
    return sync.fd.error();
}

// A new name is durable only once the directory is synced: until then a power
// cut can lose a just-made file. A replaced file needs no sync: until the file
// system commits the rename by itself (seconds), a power cut leaves the
// previous file, which is whole; the sync would cost three more waits for the
// disk at every replacement.
void SafeFile::Private::syncNewName(const NameSync &sync)
{
    if (!nameUnsynced)
        return;
    if (sync.wholeFileSystem) {
        // syncfs() reports the file system's write errors since this
        // descriptor was opened, so a failure is this save's.
        if (const int r = fs->syncfs(sync.fd.get()); r < 0)
            fail(-r);
    } else if (const int r = fs->fsync(sync.fd.get()); r < 0 && r != -EINVAL) {
        // EINVAL: a file system that cannot sync directories; the file is in place.
        fail(-r);
    }
    nameUnsynced = false;
}

void removeStaleTemporaryFiles(FileSystem &fs, const std::string &directory,
                               std::initializer_list<std::string_view> names)
{
    const FileDescriptor folder = openOwnFolder(fs, directory);
    std::vector<std::string> entries;
    if (!folder.valid() || fs.listDirectory(folder.get(), entries) < 0)
        return;
    const uid_t user = fs.geteuid();
    for (const std::string &entry : entries) {
        if (std::none_of(names.begin(), names.end(), [&](std::string_view name) { return isTemporaryNameOf(entry, name); }))
            continue;
        // Only what a writer of this user left: another user's entry, a link
        // or a second name of some file is no leftover of ours.
        struct stat st {};
        if (statAt(fs, folder.get(), entry, st) == 0 && S_ISREG(st.st_mode) && st.st_uid == user && st.st_nlink == 1)
            fs.unlinkat(folder.get(), entry);
    }
}

} // namespace velmora::game
