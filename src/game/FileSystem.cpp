// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/FileSystem.h"

#include <QFile>

#include <cstdio>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace velmora::game {

namespace {

// Must wrap the system call directly, before anything else can change errno: a failed open with
// ENOENT (2) becomes -2.
int result(int value)
{
    return value < 0 ? -errno : value;
}

ssize_t result(ssize_t value)
{
    return value < 0 ? -static_cast<ssize_t>(errno) : value;
}

} // namespace

int PosixFileSystem::openat(int dirFd, const std::string &path, int flags, mode_t mode)
{
    return result(::openat(dirFd, path.c_str(), flags, mode));
}

ssize_t PosixFileSystem::read(int fd, void *buffer, std::size_t size)
{
    return result(::read(fd, buffer, size));
}

ssize_t PosixFileSystem::write(int fd, const void *buffer, std::size_t size)
{
    return result(::write(fd, buffer, size));
}

int PosixFileSystem::fsync(int fd)
{
    return result(::fsync(fd));
}

int PosixFileSystem::syncfs(int fd)
{
    return result(::syncfs(fd));
}

int PosixFileSystem::fstat(int fd, struct stat &st)
{
    return result(::fstat(fd, &st));
}

int PosixFileSystem::ftruncate(int fd, off_t length)
{
    return result(::ftruncate(fd, length));
}

int PosixFileSystem::fchmod(int fd, mode_t mode)
{
    return result(::fchmod(fd, mode));
}

int PosixFileSystem::fchown(int fd, uid_t owner, gid_t group)
{
    return result(::fchown(fd, owner, group));
}

int PosixFileSystem::dup(int fd)
{
    return result(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

int PosixFileSystem::close(int fd)
{
    return result(::close(fd));
}

int PosixFileSystem::faccessat(int dirFd, const std::string &name, int mode)
{
    return result(::faccessat(dirFd, name.c_str(), mode, 0));
}

int PosixFileSystem::readlinkat(int fd, std::string &target)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlinkat(fd, "", buffer, sizeof buffer);
    if (n < 0)
        return -errno;
    // The kernel cuts a long target without an error, so a full buffer may hold only part of it.
    if (static_cast<std::size_t>(n) == sizeof buffer)
        return -ENAMETOOLONG;
    target.assign(buffer, static_cast<std::size_t>(n));
    return 0;
}

int PosixFileSystem::renameat(int dirFd, const std::string &from, const std::string &to)
{
    return result(::renameat(dirFd, from.c_str(), dirFd, to.c_str()));
}

int PosixFileSystem::renameNoReplaceAt(int dirFd, const std::string &from, const std::string &to)
{
    return result(::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE));
}

int PosixFileSystem::linkat(int dirFd, const std::string &from, const std::string &to)
{
    return result(::linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0));
}

int PosixFileSystem::unlinkat(int dirFd, const std::string &name)
{
    return result(::unlinkat(dirFd, name.c_str(), 0));
}

int PosixFileSystem::listDirectory(int dirFd, std::vector<std::string> &names)
{
    // A descriptor of its own, which the listing closes.
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    names.clear();
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return -error;
}

int PosixFileSystem::getrandom(void *buffer, std::size_t size)
{
    auto *bytes = static_cast<unsigned char *>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::getrandom(bytes + done, size - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -errno;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

uid_t PosixFileSystem::geteuid()
{
    return ::geteuid();
}

std::string localPath(const QString &folder)
{
    // An empty name followed by "/" and a file name would point into the root directory.
    return folder.isEmpty() ? std::string(".") : QFile::encodeName(folder).toStdString();
}

} // namespace velmora::game
