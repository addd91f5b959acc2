#include "game/SaveStore.h"
#include "game/FileSystem.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>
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
};

// Reads up to `size` bytes from the start of the file.
ReadOutcome readPrefix(FileSystem &fs, const std::string &path, unsigned char *buffer, std::size_t size)
{
    ReadOutcome out;
    // Non-blocking so that a FIFO put in the save's place cannot hang the start-up.
    const int fd = fs.open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    if (fd < 0) {
        out.error = -fd;
        return out;
    }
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

// What this store knows of one of its files.
struct SaveFileRecord {
    // load() met a file it could not read: its first rewrite keeps it as "<name>.bak".
    bool unreadable = false;
    // A new name whose directory sync failed: the next write syncs it again.
    bool nameUnsynced = false;
    // The file as this store last wrote it: where it is, its identity on disk
    // and its bytes. While all of them still hold, rewriting the same bytes
    // would only wait for the disk again.
    bool written = false;
    std::string target;
    struct stat identity {};
    std::string bytes;
};

bool sameFile(const struct stat &a, const struct stat &b)
{
    // Any write, truncation, rename over it, chmod or chown changes one of these.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mode == b.st_mode
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
           && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

struct SaveStore::Private {
    std::string directory;
    std::shared_ptr<FileSystem> fs;
    SaveFileRecord numbers;
    SaveFileRecord texts;

    std::string pathOf(const char *name) const { return directory + "/" + name; }

    bool exists(const char *name) const
    {
        struct stat st {};
        return fs->stat(pathOf(name), st) == 0 && !S_ISDIR(st.st_mode);
    }

    // Reads the whole records at the start of one file, handing each to
    // `decode(index, bytes)`. Never throws: the first error of the load goes
    // into the report.
    template <class Decode>
    void loadFile(const char *name, std::size_t recordSize, int recordCount, SaveFileRecord &record,
                  FileLoad &load, LoadReport &report, Decode decode)
    {
        if (!exists(name))
            return;
        load.exists = true;
        static_assert(NumbersFileSize <= TextsFileSize);
        std::array<unsigned char, TextsFileSize> buffer{};
        const ReadOutcome got = readPrefix(*fs, pathOf(name), buffer.data(), recordSize * recordCount);
        const int records = static_cast<int>(got.bytes / recordSize);
        for (int i = 0; i < records; ++i)
            decode(i, buffer.data() + recordSize * static_cast<std::size_t>(i));
        load.recordsRead = records;
        load.complete = records == recordCount;
        record.unreadable = got.error != 0;
        if (report.error)
            return;
        if (got.error != 0)
            report.error = ioErrorMessage(got.error);
        else if (!load.complete)
            report.error = ReadBeyondEnd;
    }

    std::string resolveLinks(std::string path) const;
    void replaceFile(const char *name, const unsigned char *bytes, std::size_t size, SaveFileRecord &record);
};

// Follows symbolic links to the file that a write through `path` would reach,
// which may not exist yet.
std::string SaveStore::Private::resolveLinks(std::string path) const
{
    for (int hops = 0;; ++hops) {
        struct stat st {};
        const int rc = fs->lstat(path, st);
        if (rc == -ENOENT)
            return path;
        if (rc < 0)
            fail(-rc);
        if (!S_ISLNK(st.st_mode))
            return path;
        if (hops == MaxLinkHops)
            fail(ELOOP);
        std::string target;
        const int lr = fs->readlink(path, target);
        if (lr < 0)
            fail(-lr);
        if (target.empty())
            fail(ENOENT);
        path = target.front() == '/' ? target : directoryOf(path) + "/" + target;
    }
}

// Writes a temporary file beside the target, makes it durable, then renames it
// over the target, so that a full disk, a kill or a power cut leaves either the
// old file or the new one, never a part of either. Bytes the file already holds
// as this store wrote it are not written again.
void SaveStore::Private::replaceFile(const char *name, const unsigned char *bytes, std::size_t size,
                                     SaveFileRecord &record)
{
    const std::string target = resolveLinks(pathOf(name));

    struct stat old {};
    const int sr = fs->stat(target, old);
    const bool existed = sr == 0;
    if (!existed && sr != -ENOENT)
        fail(-sr);
    // The file on disk already holds these bytes (the texts between two
    // autosaves, everything while a character is being made).
    if (existed && record.written && record.target == target && sameFile(record.identity, old)
        && record.bytes.size() == size && std::memcmp(record.bytes.data(), bytes, size) == 0)
        return;
    record.written = false;
    if (existed) {
        // A read-only save stays read-only. The mode bits are checked as well as
        // access(), which lets root write anything on a writable file system.
        const int ar = fs->access(target, W_OK);
        if (ar < 0)
            fail(-ar);
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            fail(EACCES);
    }

    const std::string temp = target + ".tmp";
    const std::string aside = target + ".bak";
    // A temporary file left by a killed run is stale; creating afresh gives a new
    // file the mode the umask allows.
    fs->unlink(temp);
    int fd = fs->open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        fail(-fd);

    auto abandon = [&](int errorCode) {
        if (fd >= 0)
            fs->close(fd);
        fs->unlink(temp);
        fail(errorCode);
    };

    if (existed) {
        // Only root may give a file away; elsewhere the owner simply becomes us.
        fs->fchown(fd, old.st_uid, old.st_gid);
        const int cr = fs->fchmod(fd, old.st_mode & 07777);
        if (cr < 0)
            abandon(-cr);
    }

    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = fs->write(fd, bytes + done, size - done);
        if (n == -EINTR)
            continue;
        if (n < 0)
            abandon(static_cast<int>(-n));
        if (n == 0)
            abandon(EIO);
        done += static_cast<std::size_t>(n);
    }
    if (const int r = fs->fsync(fd); r < 0)
        abandon(-r);
    const int closed = fs->close(fd);
    fd = -1;
    if (closed < 0)
        abandon(-closed);

    bool movedAside = false;
    if (record.unreadable && existed) {
        const int r = fs->rename(target, aside);
        if (r < 0 && r != -ENOENT)
            abandon(-r);
        movedAside = r == 0;
    }
    if (const int r = fs->rename(temp, target); r < 0) {
        if (movedAside)
            fs->rename(aside, target);
        abandon(-r);
    }
    record.unreadable = false;

    // A new name is durable only once the directory is synced: until then a
    // power cut can lose a just-made character. A replaced file needs no sync:
    // until the file system commits the rename by itself (seconds), a power cut
    // leaves the previous save, which is whole; the sync would cost three more
    // waits for the disk at every autosave.
    if (!existed || movedAside || record.nameUnsynced) {
        record.nameUnsynced = true;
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

    if (fs->stat(target, record.identity) == 0) {
        record.target = target;
        record.bytes.assign(reinterpret_cast<const char *>(bytes), size);
        record.written = true;
    }
}

SaveStore::SaveStore(QString directory, std::shared_ptr<FileSystem> fs) : d(std::make_unique<Private>())
{
    d->directory = directory.isEmpty() ? std::string(".") : QFile::encodeName(directory).toStdString();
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
    // The texts are read even after a faulty numbers file: they are intact on their own.
    d->loadFile(TextsFileName, TextRecordSize, TextsRecordCount, d->texts, report.texts, report,
                [&state](int i, const unsigned char *p) {
                    // The length byte is 0..255, so the text always lies within its record.
                    const std::string_view text(reinterpret_cast<const char *>(p + 1), p[0]);
                    (state.*TextFields[static_cast<std::size_t>(i)]).assign(text);
                });
    return report;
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
