#pragma once

#include "game/SaveStore.h"
#include "game/FileSystem.h"

#include "SaveFileBytes.h"

#include <gtest/gtest.h>

#include <QString>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::testing {

using namespace velmora::game;

// The message of the IoError that `write` throws, or "" when it does not throw.
inline std::string messageOf(const std::function<void()> &write)
{
    try {
        write();
    } catch (const IoError &e) {
        return e.what();
    }
    return "";
}


// The names in a save directory that holds both files and nothing else.
inline const std::set<std::string> BothFiles = {NumbersFileName, TextsFileName};

// Writes one of the two save files, "Save.vn" or "Save.vt", from the state.
inline void writeSaveFile(SaveStore &store, const std::string &name, const CharacterState &state)
{
    if (name == NumbersFileName)
        store.writeNumbersFile(state);
    else
        store.writeTextsFile(state);
}


// The temporary file that a process with `pid` writes beside the save file `name`.
inline std::string temporaryName(const std::string &name, pid_t pid = ::getpid())
{
    return name + "." + std::to_string(pid) + ".tmp";
}

// A fresh directory, removed with its contents at the end of the test.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-saves-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    std::filesystem::path operator/(const std::string &name) const { return m_path / name; }
    QString qpath() const { return QString::fromStdString(m_path.string()); }

    // The names in the directory, sorted.
    std::set<std::string> names() const
    {
        std::set<std::string> out;
        for (const auto &entry : std::filesystem::directory_iterator(m_path))
            out.insert(entry.path().filename().string());
        return out;
    }

private:
    std::filesystem::path m_path;
};

inline Bytes readBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::filesystem::path &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

inline mode_t modeOf(const std::filesystem::path &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + path.string());
    return st.st_mode;
}

// A state with every field set away from the new-character values.
inline CharacterState sampleState(std::int32_t base = 1000)
{
    CharacterState s = newCharacter();
    s.Level = base + 1;
    s.Stat1 = base + 2;
    s.Stat2 = base + 3;
    s.Stat3 = base + 4;
    s.Stat4 = base + 5;
    s.Stat5 = base + 6;
    s.Experience = base + 7;
    s.ExperienceNeeded = base + 8;
    s.NameLeft = base + 9;
    s.NameRed = base + 10;
    s.NameGreen = base + 11;
    s.NameBlue = base + 12;
    s.NameFontSize = base + 13;
    s.Name = ShortText("Name " + std::to_string(base));
    s.CharacterClass = ShortText("Class " + std::to_string(base));
    s.Race = ShortText("Race " + std::to_string(base));
    s.Guild = ShortText("Guild " + std::to_string(base));
    return s;
}

// The real file system, with faults a test switches on: a chosen errno once a
// number of bytes has been written, or at a chosen step. It also logs the steps
// taken, so a test can check their order.
class FaultyFileSystem : public PosixFileSystem {
public:
    // Writes fail with writeErrno once writeBudget bytes have been written in all.
    std::optional<std::size_t> writeBudget;
    int writeErrno = ENOSPC;
    int fileFsyncErrno = 0; // fsync of a file
    int dirFsyncErrno = 0;  // fsync of a directory
    int closeErrno = 0;     // close of a file opened for writing (after it is closed)
    int fchmodErrno = 0;
    int renameErrno = 0;
    std::string renameFailFrom; // when set, only renames of a path ending with it fail
    int createErrno = 0;    // open with O_CREAT
    int inPlaceOpenErrno = 0; // open of an existing file for writing (without O_CREAT)
    int fstatErrno = 0;
    int ftruncateErrno = 0;
    std::optional<pid_t> pid; // the process id the store is told, when set
    // Opening or reading a path that ends with the given name fails.
    std::string openFailName;
    int openErrno = 0;
    std::string readFailName;
    int readErrno = 0;

    std::vector<std::string> log;

    void clearFaults()
    {
        writeBudget.reset();
        fileFsyncErrno = dirFsyncErrno = closeErrno = fchmodErrno = renameErrno = createErrno = 0;
        inPlaceOpenErrno = fstatErrno = ftruncateErrno = 0;
        openFailName.clear();
        readFailName.clear();
        renameFailFrom.clear();
    }

    int open(const std::string &path, int flags, mode_t mode) override
    {
        if (!openFailName.empty() && endsWith(path, openFailName))
            return -openErrno;
        if ((flags & O_CREAT) && createErrno)
            return -createErrno;
        if (!(flags & O_CREAT) && (flags & O_ACCMODE) != O_RDONLY && inPlaceOpenErrno)
            return -inPlaceOpenErrno;
        const int fd = PosixFileSystem::open(path, flags, mode);
        if (fd >= 0) {
            m_open[fd] = {path, (flags & O_DIRECTORY) != 0, (flags & O_ACCMODE) != O_RDONLY};
            log.push_back(std::string(m_open[fd].directory ? "open-dir " : "open ") + baseName(path));
        }
        return fd;
    }

    ssize_t read(int fd, void *buffer, std::size_t size) override
    {
        if (!readFailName.empty() && endsWith(m_open[fd].path, readFailName))
            return -readErrno;
        return PosixFileSystem::read(fd, buffer, size);
    }

    ssize_t write(int fd, const void *buffer, std::size_t size) override
    {
        log.push_back("write " + baseName(m_open[fd].path));
        if (writeBudget) {
            if (*writeBudget == 0)
                return -writeErrno;
            // A part of the request goes through, as on a file system that fills up.
            size = std::min(size, *writeBudget);
            *writeBudget -= size;
        }
        return PosixFileSystem::write(fd, buffer, size);
    }

    int fsync(int fd) override
    {
        const bool directory = m_open[fd].directory;
        log.push_back(std::string(directory ? "fsync-dir " : "fsync ") + baseName(m_open[fd].path));
        if (directory ? dirFsyncErrno : fileFsyncErrno)
            return -(directory ? dirFsyncErrno : fileFsyncErrno);
        return PosixFileSystem::fsync(fd);
    }

    int fstat(int fd, struct stat &result) override
    {
        if (fstatErrno)
            return -fstatErrno;
        return PosixFileSystem::fstat(fd, result);
    }

    int ftruncate(int fd, off_t length) override
    {
        log.push_back("ftruncate " + baseName(m_open[fd].path) + " " + std::to_string(length));
        if (ftruncateErrno)
            return -ftruncateErrno;
        return PosixFileSystem::ftruncate(fd, length);
    }

    int fchmod(int fd, mode_t mode) override
    {
        if (fchmodErrno)
            return -fchmodErrno;
        return PosixFileSystem::fchmod(fd, mode);
    }

    int close(int fd) override
    {
        const OpenFile file = m_open[fd];
        m_open.erase(fd);
        log.push_back(std::string(file.directory ? "close-dir " : "close ") + baseName(file.path));
        const int r = PosixFileSystem::close(fd);
        if (r == 0 && file.writing && closeErrno)
            return -closeErrno;
        return r;
    }

    int rename(const std::string &from, const std::string &to) override
    {
        log.push_back("rename " + baseName(from) + " " + baseName(to));
        if (renameErrno && (renameFailFrom.empty() || endsWith(from, renameFailFrom)))
            return -renameErrno;
        return PosixFileSystem::rename(from, to);
    }

    int unlink(const std::string &path) override
    {
        log.push_back("unlink " + baseName(path));
        return PosixFileSystem::unlink(path);
    }

    pid_t getpid() override { return pid ? *pid : PosixFileSystem::getpid(); }

private:
    struct OpenFile {
        std::string path;
        bool directory = false;
        bool writing = false;
    };
    std::map<int, OpenFile> m_open;

    static bool endsWith(const std::string &s, const std::string &tail)
    {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }
    static std::string baseName(const std::string &path)
    {
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
};

} // namespace velmora::testing
