// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real file system with faults a test switches on, for every test that
// hands the game a file system: the core's file tests and the widget tests,
// whose windows play a session built on it. Nothing here needs a test
// framework.

#include "game/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace velmora::testing {

// The real file system, with faults a test switches on: a chosen errno once a
// number of bytes has been written, or at a chosen step. It also logs the steps
// taken, so a test can check their order.
class FaultyFileSystem : public game::PosixFileSystem {
public:
    // Writes fail with writeErrno once writeBudget bytes have been written in all.
    std::optional<std::size_t> writeBudget;
    int writeErrno = ENOSPC;
    int fileFsyncErrno = 0; // fsync of a file
    int dirFsyncErrno = 0;  // fsync of a directory
    int closeErrno = 0;     // close of a file opened for writing (after it is closed)
    int fchmodErrno = 0;
    int renameErrno = 0;
    std::string renameFailOnto; // when set, only renames onto a file of this name fail
    int noReplaceErrno = 0;     // renameNoReplace; EINVAL or ENOSYS as where it is not supported
    int linkErrno = 0;
    int readlinkErrno = 0;
    int createErrno = 0;    // open with O_CREAT
    int inPlaceOpenErrno = 0; // open of an existing file for writing (without O_CREAT)
    int fstatErrno = 0;
    int ftruncateErrno = 0;
    int dirOpenErrno = 0;   // open of a folder for reading (O_DIRECTORY, not a look-up)
    int syncfsErrno = 0;
    // The numbers the writer draws for its random names, in order, while any
    // are left; then the kernel's.
    std::deque<std::uint64_t> randomNumbers;
    std::optional<uid_t> euid; // the user the writer is told it runs as, when set
    // Opening or reading a path that ends with the given name fails.
    std::string openFailName;
    int openErrno = 0;
    std::string readFailName;
    int readErrno = 0;

    std::vector<std::string> log;

    void clearFaults()
    {
        writeBudget.reset();
        dirOpenErrno = syncfsErrno = 0;
        fileFsyncErrno = dirFsyncErrno = closeErrno = fchmodErrno = renameErrno = createErrno = 0;
        inPlaceOpenErrno = fstatErrno = ftruncateErrno = noReplaceErrno = linkErrno = readlinkErrno = 0;
        openFailName.clear();
        readFailName.clear();
        renameFailOnto.clear();
    }

    // Look-ups (O_PATH) read and write nothing, need no permission on the file
    // itself, and are not logged, as stat() is not.
    // Names are logged as the file's own name; "." as the folder's.
    int openat(int dirFd, const std::string &given, int flags, mode_t mode) override
    {
        const std::string path = given == "." && m_open.count(dirFd) ? m_open[dirFd].path : given;
        if (flags & O_PATH) {
            const int fd = PosixFileSystem::openat(dirFd, given, flags, mode);
            if (fd >= 0)
                m_open[fd] = {path, false, false, true};
            return fd;
        }
        if (!openFailName.empty() && endsWith(path, openFailName))
            return -openErrno;
        if ((flags & O_CREAT) && createErrno)
            return -createErrno;
        if (!(flags & O_CREAT) && (flags & O_ACCMODE) != O_RDONLY && inPlaceOpenErrno)
            return -inPlaceOpenErrno;
        if ((flags & O_DIRECTORY) && dirOpenErrno)
            return -dirOpenErrno;
        const int fd = PosixFileSystem::openat(dirFd, given, flags, mode);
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

    int syncfs(int fd) override
    {
        log.push_back("syncfs " + baseName(m_open[fd].path));
        if (syncfsErrno)
            return -syncfsErrno;
        return PosixFileSystem::syncfs(fd);
    }

    // A second descriptor reads and writes nothing itself.
    int dup(int fd) override
    {
        const int copy = PosixFileSystem::dup(fd);
        if (copy >= 0)
            m_open[copy] = {m_open[fd].path, m_open[fd].directory, false, m_open[fd].lookup};
        return copy;
    }

    int fstat(int fd, struct stat &result) override
    {
        if (fstatErrno && !m_open[fd].lookup)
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
        if (file.lookup)
            return PosixFileSystem::close(fd);
        log.push_back(std::string(file.directory ? "close-dir " : "close ") + baseName(file.path));
        const int r = PosixFileSystem::close(fd);
        if (r == 0 && file.writing && closeErrno)
            return -closeErrno;
        return r;
    }

    int renameat(int dirFd, const std::string &from, const std::string &to) override
    {
        log.push_back("rename " + baseName(from) + " " + baseName(to));
        if (renameErrno && (renameFailOnto.empty() || baseName(to) == renameFailOnto))
            return -renameErrno;
        return PosixFileSystem::renameat(dirFd, from, to);
    }

    int renameNoReplaceAt(int dirFd, const std::string &from, const std::string &to) override
    {
        log.push_back("rename-noreplace " + baseName(from) + " " + baseName(to));
        if (noReplaceErrno)
            return -noReplaceErrno;
        return PosixFileSystem::renameNoReplaceAt(dirFd, from, to);
    }

    int linkat(int dirFd, const std::string &from, const std::string &to) override
    {
        log.push_back("link " + baseName(from) + " " + baseName(to));
        if (linkErrno)
            return -linkErrno;
        return PosixFileSystem::linkat(dirFd, from, to);
    }

    int readlinkat(int fd, std::string &target) override
    {
        if (readlinkErrno)
            return -readlinkErrno;
        return PosixFileSystem::readlinkat(fd, target);
    }

    int unlinkat(int dirFd, const std::string &name) override
    {
        log.push_back("unlink " + baseName(name));
        return PosixFileSystem::unlinkat(dirFd, name);
    }

    int getrandom(void *buffer, std::size_t size) override
    {
        if (randomNumbers.empty() || size != sizeof(std::uint64_t))
            return PosixFileSystem::getrandom(buffer, size);
        std::memcpy(buffer, &randomNumbers.front(), size);
        randomNumbers.pop_front();
        return 0;
    }

    uid_t geteuid() override { return euid ? *euid : PosixFileSystem::geteuid(); }

private:
    struct OpenFile {
        std::string path;
        bool directory = false;
        bool writing = false;
        bool lookup = false; // opened with O_PATH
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
