// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace velmora::game {

// The file operations the save store and the picture reader need, one POSIX
// call each. Every call returns its POSIX result on success and -errno on
// failure (never -1 with errno), so a test double can fail any step with any
// error code.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual int open(const std::string &path, int flags, mode_t mode) = 0; // a descriptor
    virtual ssize_t read(int fd, void *buffer, std::size_t size) = 0;
    virtual ssize_t write(int fd, const void *buffer, std::size_t size) = 0;
    virtual int fsync(int fd) = 0;
    virtual int fstat(int fd, struct stat &result) = 0;
    virtual int ftruncate(int fd, off_t length) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int fchown(int fd, uid_t owner, gid_t group) = 0;
    virtual int close(int fd) = 0;

    virtual int stat(const std::string &path, struct stat &result) = 0;
    virtual int access(const std::string &path, int mode) = 0;
    // Stores in `target` the text of the symbolic link that `fd` (opened with
    // O_PATH | O_NOFOLLOW) refers to: readlinkat(fd, ""); returns 0.
    virtual int readlinkat(int fd, std::string &target) = 0;
    virtual int rename(const std::string &from, const std::string &to) = 0;
    // rename() that fails with EEXIST rather than replace a file at `to`:
    // renameat2(RENAME_NOREPLACE), EINVAL or ENOSYS where the file system or
    // the kernel cannot do it.
    virtual int renameNoReplace(const std::string &from, const std::string &to) = 0;
    virtual int link(const std::string &from, const std::string &to) = 0;
    virtual int unlink(const std::string &path) = 0;
    // Stores the names in the directory, without "." and "..", in no set order; returns 0.
    virtual int listDirectory(const std::string &path, std::vector<std::string> &names) = 0;

    // The calling process's id, which names its temporary files; never fails.
    virtual pid_t getpid() = 0;
    // The user the process runs as, whose links and files a save may follow
    // and overwrite; never fails.
    virtual uid_t geteuid() = 0;
};

// A folder's name as the file system calls take it; "." for an empty one.
std::string localPath(const QString &folder);

// The real thing.
class PosixFileSystem : public FileSystem {
public:
    int open(const std::string &path, int flags, mode_t mode) override;
    ssize_t read(int fd, void *buffer, std::size_t size) override;
    ssize_t write(int fd, const void *buffer, std::size_t size) override;
    int fsync(int fd) override;
    int fstat(int fd, struct stat &result) override;
    int ftruncate(int fd, off_t length) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t owner, gid_t group) override;
    int close(int fd) override;

    int stat(const std::string &path, struct stat &result) override;
    int access(const std::string &path, int mode) override;
    int readlinkat(int fd, std::string &target) override;
    int rename(const std::string &from, const std::string &to) override;
    int renameNoReplace(const std::string &from, const std::string &to) override;
    int link(const std::string &from, const std::string &to) override;
    int unlink(const std::string &path) override;
    int listDirectory(const std::string &path, std::vector<std::string> &names) override;

    pid_t getpid() override;
    uid_t geteuid() override;
};

} // namespace velmora::game
