// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace velmora::game {

// The file operations the save store and the picture reader need, one POSIX
// call each. Every call returns its POSIX result on success and -errno on
// failure (never -1 with errno), so a test double can fail any step with any
// error code.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // A descriptor of `path`, relative to the folder `dirFd` (AT_FDCWD: the
    // working folder, or none for an absolute path).
    virtual int openat(int dirFd, const std::string &path, int flags, mode_t mode) = 0;
    int open(const std::string &path, int flags, mode_t mode) { return openat(AT_FDCWD, path, flags, mode); }
    virtual ssize_t read(int fd, void *buffer, std::size_t size) = 0;
    virtual ssize_t write(int fd, const void *buffer, std::size_t size) = 0;
    virtual int fsync(int fd) = 0;
    // Commits everything of the file system `fd` lies on.
    virtual int syncfs(int fd) = 0;
    virtual int fstat(int fd, struct stat &result) = 0;
    virtual int ftruncate(int fd, off_t length) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int fchown(int fd, uid_t owner, gid_t group) = 0;
    // A second descriptor of the open file `fd`.
    virtual int dup(int fd) = 0;
    virtual int close(int fd) = 0;

    // The calls below take names within the folder `dirFd`, so that nothing
    // resolves the folder's path again once it was checked.
    virtual int faccessat(int dirFd, const std::string &name, int mode) = 0;
    // Stores in `target` the text of the symbolic link that `fd` (opened with
    // O_PATH | O_NOFOLLOW) refers to: readlinkat(fd, ""); returns 0.
    virtual int readlinkat(int fd, std::string &target) = 0;
    virtual int renameat(int dirFd, const std::string &from, const std::string &to) = 0;
    // renameat() that fails with EEXIST rather than replace a file at `to`:
    // renameat2(RENAME_NOREPLACE), EINVAL or ENOSYS where the file system or
    // the kernel cannot do it.
    virtual int renameNoReplaceAt(int dirFd, const std::string &from, const std::string &to) = 0;
    virtual int linkat(int dirFd, const std::string &from, const std::string &to) = 0;
    virtual int unlinkat(int dirFd, const std::string &name) = 0;
    // Stores the names in the folder, without "." and "..", in no set order; returns 0.
    virtual int listDirectory(int dirFd, std::vector<std::string> &names) = 0;

    // Fills `buffer` with bytes from the kernel's random source, which name
    // files nobody can know in advance; returns 0.
    virtual int getrandom(void *buffer, std::size_t size) = 0;
    // The user the process runs as, whose links and files a save may follow
    // and overwrite; never fails.
    virtual uid_t geteuid() = 0;
};

// A descriptor that is closed through its file system when it goes; or the
// -errno of the open that did not give one.
class FileDescriptor {
public:
    FileDescriptor() = default;
    FileDescriptor(FileSystem &fs, int fd) : m_fs(&fs), m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor &&other) noexcept : m_fs(other.m_fs), m_fd(std::exchange(other.m_fd, -EBADF)) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fs = other.m_fs;
            m_fd = std::exchange(other.m_fd, -EBADF);
        }
        return *this;
    }

    bool valid() const { return m_fd >= 0; }
    int get() const { return m_fd; }
    int error() const { return m_fd < 0 ? -m_fd : 0; }
    void reset() { close(); }
    // Closes it now; the close's result.
    int close()
    {
        const int r = m_fd >= 0 ? m_fs->close(m_fd) : 0;
        m_fd = -EBADF;
        return r;
    }

private:
    FileSystem *m_fs = nullptr;
    int m_fd = -EBADF;
};

// A folder's name as the file system calls take it; "." for an empty one.
std::string localPath(const QString &folder);

// The real thing.
class PosixFileSystem : public FileSystem {
public:
    int openat(int dirFd, const std::string &path, int flags, mode_t mode) override;
    ssize_t read(int fd, void *buffer, std::size_t size) override;
    ssize_t write(int fd, const void *buffer, std::size_t size) override;
    int fsync(int fd) override;
    int syncfs(int fd) override;
    int fstat(int fd, struct stat &result) override;
    int ftruncate(int fd, off_t length) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t owner, gid_t group) override;
    int dup(int fd) override;
    int close(int fd) override;

    int faccessat(int dirFd, const std::string &name, int mode) override;
    int readlinkat(int fd, std::string &target) override;
    int renameat(int dirFd, const std::string &from, const std::string &to) override;
    int renameNoReplaceAt(int dirFd, const std::string &from, const std::string &to) override;
    int linkat(int dirFd, const std::string &from, const std::string &to) override;
    int unlinkat(int dirFd, const std::string &name) override;
    int listDirectory(int dirFd, std::vector<std::string> &names) override;

    int getrandom(void *buffer, std::size_t size) override;
    uid_t geteuid() override;
};

} // namespace velmora::game
