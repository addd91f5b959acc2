#include "game/SaveStore.h"
#include "game/FileSystem.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace velmora::game {

namespace {

constexpr char ReadBeyondEnd[] = "Read beyond end of file";
constexpr int TextRecordSize = 256;
constexpr int MaxLinkHops = 40;

// The numbers file's records, in file order.
constexpr std::array<std::int32_t CharacterState::*, NumbersRecordCount> NumberFields = {
    &CharacterState::Level,      &CharacterState::Stat1,          &CharacterState::Stat2,
    &CharacterState::Stat3,      &CharacterState::Stat4,          &CharacterState::Stat5,
    &CharacterState::Experience, &CharacterState::ExperienceNeeded, &CharacterState::NameLeft,
    &CharacterState::NameRed,    &CharacterState::NameGreen,      &CharacterState::NameBlue,
    &CharacterState::NameFontSize,
};

constexpr std::array<ShortText CharacterState::*, TextsRecordCount> TextFields = {
    &CharacterState::Name, &CharacterState::CharacterClass, &CharacterState::Race, &CharacterState::Guild,
};

[[noreturn]] void fail(int errorCode)
{
    throw IoError(ioErrorMessage(errorCode));
}

std::string directoryOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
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
    // Non-blocking so that a FIFO put in the save's place cannot hang the start-up;
    // not through a link that took the place of the file the caller found.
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

// "Save.vn.tmp" as older versions named it, or "Save.vn.<pid>.tmp".
bool isTemporaryNameOf(std::string_view name, std::string_view saveFile)
{
    constexpr std::string_view Suffix = ".tmp";
    if (name.size() < saveFile.size() + Suffix.size() || name.substr(0, saveFile.size()) != saveFile
        || name.substr(name.size() - Suffix.size()) != Suffix)
        return false;
    const std::string_view middle = name.substr(saveFile.size(), name.size() - saveFile.size() - Suffix.size());
    if (middle.empty())
        return true;
    if (middle.size() < 2 || middle.front() != '.')
        return false;
    return std::all_of(middle.begin() + 1, middle.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What this store knows of one of its files.
struct SaveFileRecord {
    // load() met a file it could not read whole: its first rewrite keeps it as "<name>.bak".
    bool keepAside = false;
    // A new name whose directory sync failed: the next write syncs it again.
    bool nameUnsynced = false;
    // The file as this store last loaded or wrote it: its identity on disk and
    // its bytes. While both still hold, rewriting the same bytes would only
    // wait for the disk again.
    bool known = false;
    struct stat identity {};
    std::string bytes;

    bool holds(const struct stat &now, const unsigned char *data, std::size_t size) const
    {
        return known && sameFile(identity, now) && bytes.size() == size
               && std::memcmp(bytes.data(), data, size) == 0;
    }

    void remember(const struct stat &now, const unsigned char *data, std::size_t size)
    {
        identity = now;
        bytes.assign(reinterpret_cast<const char *>(data), size);
        known = true;
    }

    // What a load of up to `fileSize` bytes found. Only a file of exactly that
    // size is known: a longer one is rewritten at the save's size.
    void noteLoad(const ReadOutcome &got, const unsigned char *data, std::size_t fileSize)
    {
        // A short file may be the front of a save whose rest a full disk or a
        // copy cut off: its first rewrite keeps it, as it keeps an unreadable one.
        keepAside = got.error != 0 || got.bytes < fileSize;
        known = false;
        if (got.error == 0 && got.identified && S_ISREG(got.identity.st_mode) && got.bytes == fileSize
            && got.identity.st_size == static_cast<off_t>(fileSize))
            remember(got.identity, data, fileSize);
    }
};

// Where following the symbolic links at a save file's name ended.
struct LinkWalk {
    std::string path;         // the file a write through the name reaches; it may not exist yet
    int error = 0;            // errno when the walk stopped short of it
    bool foreignLink = false; // it stopped at a link of another user (error is EACCES)
    bool throughLink = false; // `path` was reached through at least one link
    bool exists = false;      // `identity` holds the stat of `path`, which is no link
    struct stat identity {};

    // What a load takes for a file: one that is no directory, or another user's
    // link, which is there but may not be read.
    bool found() const { return foreignLink || (exists && !S_ISDIR(identity.st_mode)); }
};

// "Save.vn.bak", then "Save.vn.1.bak", "Save.vn.2.bak", ...
std::string backupName(const std::string &target, int index)
{
    return index == 0 ? target + ".bak" : target + "." + std::to_string(index) + ".bak";
}

} // namespace

struct SaveStore::Private {
    std::string directory;
    std::shared_ptr<FileSystem> fs;
    SaveFileRecord numbers;
    SaveFileRecord texts;

    std::string pathOf(std::string_view name) const { return directory + "/" + std::string(name); }

    bool exists(const char *name) const { return resolveLinks(pathOf(name)).found(); }

    // Reads the whole records at the start of one file, handing each to
    // `decode(index, bytes)`. Never throws: the first error of the load goes
    // into the report.
    template <class Decode>
    void loadFile(const char *name, std::size_t recordSize, int recordCount, SaveFileRecord &record,
                  FileLoad &load, LoadReport &report, Decode decode)
    {
        const LinkWalk file = resolveLinks(pathOf(name));
        if (!file.found())
            return;
        load.exists = true;
        static_assert(NumbersFileSize <= TextsFileSize);
        std::array<unsigned char, TextsFileSize> buffer{};
        const std::size_t fileSize = recordSize * static_cast<std::size_t>(recordCount);
        ReadOutcome got;
        if (file.foreignLink)
            got.error = file.error;
        else
            got = readPrefix(*fs, file.path, buffer.data(), fileSize);
        const int records = static_cast<int>(got.bytes / recordSize);
        for (int i = 0; i < records; ++i)
            decode(i, buffer.data() + recordSize * static_cast<std::size_t>(i));
        load.recordsRead = records;
        load.complete = records == recordCount;
        record.noteLoad(got, buffer.data(), fileSize);
        if (report.error)
            return;
        if (got.error != 0)
            report.error = ioErrorMessage(got.error);
        else if (!load.complete)
            report.error = ReadBeyondEnd;
    }

    LinkWalk resolveLinks(std::string path) const;
    void replaceFile(const char *name, const unsigned char *bytes, std::size_t size, SaveFileRecord &record);
    int createTemporary(const std::string &temp) const;
    void replaceWithTemporary(int fd, const std::string &temp, const std::string &target, const struct stat *old,
                              const unsigned char *bytes, std::size_t size, SaveFileRecord &record);
    int moveToBackup(const std::string &target, std::string &backup) const;
    int moveWithoutReplacing(const std::string &from, const std::string &to) const;
    void writeInPlace(const std::string &target, const struct stat &expected, const unsigned char *bytes,
                      std::size_t size) const;
    void syncNewName(const std::string &target, SaveFileRecord &record) const;
};

// Follows the symbolic links at `path` to the file that a write through it
// would reach. Only links of the user the game runs as are followed: another
// user's link, planted in a folder that user may write, would turn the save
// into a write to any file the game's user may write. The kernel's own guard
// against such links covers only the links it follows itself, in sticky
// folders. Each link is checked and read through one descriptor, so that it
// cannot be swapped between the two.
LinkWalk SaveStore::Private::resolveLinks(std::string path) const
{
    LinkWalk walk;
    for (int hops = 0;; ++hops) {
        walk.path = path;
        const int fd = fs->open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
        if (fd == -ENOENT)
            return walk;
        if (fd < 0) {
            walk.error = -fd;
            return walk;
        }
        struct stat st {};
        std::string target;
        int error = -fs->fstat(fd, st);
        if (error == 0 && S_ISLNK(st.st_mode)) {
            if (st.st_uid != fs->geteuid()) {
                error = EACCES;
                walk.foreignLink = true;
            } else if (hops == MaxLinkHops) {
                error = ELOOP;
            } else if (const int r = fs->readlinkat(fd, target); r < 0) {
                error = -r;
            } else if (target.empty()) {
                error = ENOENT;
            }
        }
        fs->close(fd);
        if (error != 0) {
            walk.error = error;
            return walk;
        }
        if (!S_ISLNK(st.st_mode)) {
            walk.exists = true;
            walk.identity = st;
            return walk;
        }
        walk.throughLink = true;
        path = target.front() == '/' ? target : directoryOf(path) + "/" + target;
    }
}

// Writes a temporary file beside the target, makes it durable, then renames it
// over the target, so that a full disk, a kill or a power cut leaves either the
// old file or the new one, never a part of either. Bytes the file already holds
// as this store loaded or wrote them are not written again.
void SaveStore::Private::replaceFile(const char *name, const unsigned char *bytes, std::size_t size,
                                     SaveFileRecord &record)
{
    const LinkWalk file = resolveLinks(pathOf(name));
    if (file.error != 0)
        fail(file.error);
    const std::string &target = file.path;
    const bool existed = file.exists;
    const struct stat &old = file.identity;
    // A device, FIFO, socket or directory in the save's place is not the
    // user's save, and renaming over it would destroy it.
    if (existed && !S_ISREG(old.st_mode))
        fail(EACCES);
    // The file on disk already holds these bytes (the texts between two
    // autosaves, everything while a character is being made).
    if (existed && record.holds(old, bytes, size))
        return;
    record.known = false;
    if (existed) {
        // A read-only save stays read-only. The mode bits are checked as well as
        // access(), which lets root write anything on a writable file system.
        const int ar = fs->access(target, W_OK);
        if (ar < 0)
            fail(-ar);
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            fail(EACCES);
    }

    // Named after this process, so that two games in one directory never touch
    // each other's half-written file.
    const std::string temp = target + "." + std::to_string(fs->getpid()) + ".tmp";
    const int fd = createTemporary(temp);
    if ((fd == -EACCES || fd == -EPERM) && existed) {
        // The directory may not be written but the file may. There is no room
        // for the copy that an unreadable file must keep, so that one stays.
        // A folder that refuses new files often guards what a link or a
        // second name would lead to (a control file, another user's file):
        // only the folder's own file is written so.
        if (record.keepAside || file.throughLink)
            fail(EACCES);
        writeInPlace(target, old, bytes, size);
        syncNewName(target, record);
    } else if (fd < 0) {
        fail(-fd);
    } else {
        replaceWithTemporary(fd, temp, target, existed ? &old : nullptr, bytes, size, record);
    }

    struct stat now {};
    if (fs->stat(target, now) == 0)
        record.remember(now, bytes, size);
}

// Creates the temporary file afresh, so that it gets the mode the umask allows.
// One left under the same name can only be from an earlier process that had
// this pid, killed mid-save: it is replaced.
int SaveStore::Private::createTemporary(const std::string &temp) const
{
    constexpr int Flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int fd = fs->open(temp, Flags, 0666);
    if (fd == -EEXIST && fs->unlink(temp) == 0)
        fd = fs->open(temp, Flags, 0666);
    return fd;
}

// Fills the temporary file `fd`, then renames it over the target, keeping a
// file that load() could not read under a backup name. `old` is the target's
// stat when it exists.
void SaveStore::Private::replaceWithTemporary(int fd, const std::string &temp, const std::string &target,
                                              const struct stat *old, const unsigned char *bytes,
                                              std::size_t size, SaveFileRecord &record)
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
    if (const int e = writeAll(*fs, fd, bytes, size))
        abandon(e);
    if (const int r = fs->fsync(fd); r < 0)
        abandon(-r);
    const int closed = fs->close(fd);
    fd = -1;
    if (closed < 0)
        abandon(-closed);

    std::string backup;
    if (record.keepAside && old) {
        const int e = moveToBackup(target, backup);
        if (e != 0 && e != ENOENT)
            abandon(e);
    }
    if (const int r = fs->rename(temp, target); r < 0) {
        if (!backup.empty())
            moveWithoutReplacing(backup, target);
        abandon(-r);
    }
    record.keepAside = false;
    if (!old || !backup.empty())
        record.nameUnsynced = true;
    syncNewName(target, record);
}

// Moves the target to the first free backup name and stores that name in
// `backup`; returns 0 or the errno. An older backup is never replaced: each
// damaged file the game met is kept.
int SaveStore::Private::moveToBackup(const std::string &target, std::string &backup) const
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
int SaveStore::Private::moveWithoutReplacing(const std::string &from, const std::string &to) const
{
    const int r = fs->renameNoReplace(from, to);
    if (r != -EINVAL && r != -ENOSYS)
        return -r;
    // A file system or kernel that cannot rename so: a new name refuses an
    // existing one all the same. Should the old name stay, the file merely has
    // both; the rename over the target or the next save takes the old one.
    if (const int l = fs->link(from, to); l < 0)
        return -l;
    fs->unlink(from);
    return 0;
}

// Overwrites the target from its start and then cuts it to the new size; never
// truncates first, so that a full disk cannot empty the last good save. The
// target is opened without following a link that took its place meanwhile,
// and written only while it is the file `expected` describes, ours and of one
// name.
void SaveStore::Private::writeInPlace(const std::string &target, const struct stat &expected,
                                      const unsigned char *bytes, std::size_t size) const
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
    if (const int e = writeAll(*fs, fd, bytes, size))
        giveUp(e);
    if (const int r = fs->ftruncate(fd, static_cast<off_t>(size)); r < 0)
        giveUp(-r);
    if (const int r = fs->fsync(fd); r < 0)
        giveUp(-r);
    if (const int r = fs->close(fd); r < 0)
        fail(-r);
}

// A new name is durable only once the directory is synced: until then a power
// cut can lose a just-made character. A replaced file needs no sync: until the
// file system commits the rename by itself (seconds), a power cut leaves the
// previous save, which is whole; the sync would cost three more waits for the
// disk at every autosave.
void SaveStore::Private::syncNewName(const std::string &target, SaveFileRecord &record) const
{
    if (!record.nameUnsynced)
        return;
    const int dirFd = fs->open(directoryOf(target), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dirFd >= 0) {
        const int r = fs->fsync(dirFd);
        fs->close(dirFd);
        // EINVAL: a file system that cannot sync directories; the file is in place.
        if (r < 0 && r != -EINVAL)
            fail(-r);
    }
    record.nameUnsynced = false;
}

SaveStore::SaveStore(QString directory, std::shared_ptr<FileSystem> fs) : d(std::make_unique<Private>())
{
    d->directory = localPath(directory);
    d->fs = fs ? std::move(fs) : std::make_shared<PosixFileSystem>();
}

SaveStore::~SaveStore() = default;

bool SaveStore::numbersFileExists() const
{
    return d->exists(NumbersFileName);
}

LoadReport SaveStore::load(CharacterState &state)
{
    LoadReport report;
    d->loadFile(NumbersFileName, 4, NumbersRecordCount, d->numbers, report.numbers, report,
                [&state](int i, const unsigned char *p) {
                    const std::uint32_t raw = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8
                                              | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
                    state.*NumberFields[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(raw);
                });
    // The texts are read even after a faulty numbers file: they are intact on
    // their own, and texts left empty would be written over them by the next save.
    d->loadFile(TextsFileName, TextRecordSize, TextsRecordCount, d->texts, report.texts, report,
                [&state](int i, const unsigned char *p) {
                    // The length byte is 0..255, so the text always lies within its record.
                    const std::string_view text(reinterpret_cast<const char *>(p + 1), p[0]);
                    (state.*TextFields[static_cast<std::size_t>(i)]).assign(text);
                });
    return report;
}

void SaveStore::removeStaleTemporaryFiles()
{
    std::vector<std::string> names;
    if (d->fs->listDirectory(d->directory, names) < 0)
        return;
    for (const std::string &name : names)
        if (isTemporaryNameOf(name, NumbersFileName) || isTemporaryNameOf(name, TextsFileName))
            d->fs->unlink(d->pathOf(name));
}

void SaveStore::writeNumbersFile(const CharacterState &state)
{
    std::array<unsigned char, NumbersFileSize> bytes{};
    for (std::size_t i = 0; i < NumberFields.size(); ++i) {
        const auto raw = static_cast<std::uint32_t>(state.*NumberFields[i]);
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + static_cast<std::size_t>(b)] = static_cast<unsigned char>(raw >> (8 * b));
    }
    d->replaceFile(NumbersFileName, bytes.data(), bytes.size(), d->numbers);
}

void SaveStore::writeTextsFile(const CharacterState &state)
{
    // Bytes after each text are zero, so equal states give equal files.
    std::array<unsigned char, TextsFileSize> bytes{};
    for (std::size_t i = 0; i < TextFields.size(); ++i) {
        const std::string_view text = (state.*TextFields[i]).view();
        unsigned char *record = bytes.data() + TextRecordSize * i;
        record[0] = static_cast<unsigned char>(text.size());
        if (!text.empty())
            std::memcpy(record + 1, text.data(), text.size());
    }
    d->replaceFile(TextsFileName, bytes.data(), bytes.size(), d->texts);
}

} // namespace velmora::game
