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
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace velmora::testing {

// The temporary file that a process with `pid` writes beside the file `name`.
inline std::string temporaryName(const std::string &name, pid_t pid = ::getpid())
{
    return name + "." + std::to_string(pid) + ".tmp";
}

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
    std::string renameFailFrom; // when set, only renames of a path ending with it fail
    int noReplaceErrno = 0;     // renameNoReplace; EINVAL or ENOSYS as where it is not supported
    int linkErrno = 0;
    int readlinkErrno = 0;
    int createErrno = 0;    // open with O_CREAT
    int inPlaceOpenErrno = 0; // open of an existing file for writing (without O_CREAT)
    int fstatErrno = 0;
    int ftruncateErrno = 0;
    std::optional<pid_t> pid; // the process id the writer is told, when set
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
        fileFsyncErrno = dirFsyncErrno = closeErrno = fchmodErrno = renameErrno = createErrno = 0;
        inPlaceOpenErrno = fstatErrno = ftruncateErrno = noReplaceErrno = linkErrno = readlinkErrno = 0;
        openFailName.clear();
        readFailName.clear();
        renameFailFrom.clear();
    }

    // Look-ups (O_PATH) read and write nothing, need no permission on the file
    // itself, and are not logged, as stat() is not.
    int open(const std::string &path, int flags, mode_t mode) override
    {
        if (flags & O_PATH) {
            const int fd = PosixFileSystem::open(path, flags, mode);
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

    int rename(const std::string &from, const std::string &to) override
    {
        log.push_back("rename " + baseName(from) + " " + baseName(to));
        if (renameErrno && (renameFailFrom.empty() || endsWith(from, renameFailFrom)))
            return -renameErrno;
        return PosixFileSystem::rename(from, to);
    }

    int renameNoReplace(const std::string &from, const std::string &to) override
    {
        log.push_back("rename-noreplace " + baseName(from) + " " + baseName(to));
        if (noReplaceErrno)
            return -noReplaceErrno;
        return PosixFileSystem::renameNoReplace(from, to);
    }

    int link(const std::string &from, const std::string &to) override
    {
        log.push_back("link " + baseName(from) + " " + baseName(to));
        if (linkErrno)
            return -linkErrno;
        return PosixFileSystem::link(from, to);
    }

    int readlinkat(int fd, std::string &target) override
    {
        if (readlinkErrno)
            return -readlinkErrno;
        return PosixFileSystem::readlinkat(fd, target);
    }

    int unlink(const std::string &path) override
    {
        log.push_back("unlink " + baseName(path));
        return PosixFileSystem::unlink(path);
    }

    pid_t getpid() override { return pid ? *pid : PosixFileSystem::getpid(); }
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
