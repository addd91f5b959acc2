// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/FileSystem.h"

#include <QFile>

#include <cstdio>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace velmora::game {

namespace {

int result(int value)
{
    return value < 0 ? -errno : value;
}

ssize_t result(ssize_t value)
{
    return value < 0 ? -static_cast<ssize_t>(errno) : value;
}

} // namespace

int PosixFileSystem::open(const std::string &path, int flags, mode_t mode)
{
    return result(::open(path.c_str(), flags, mode));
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

int PosixFileSystem::close(int fd)
{
    return result(::close(fd));
}

int PosixFileSystem::stat(const std::string &path, struct stat &st)
{
    return result(::stat(path.c_str(), &st));
}

int PosixFileSystem::access(const std::string &path, int mode)
{
    return result(::access(path.c_str(), mode));
}

int PosixFileSystem::readlinkat(int fd, std::string &target)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlinkat(fd, "", buffer, sizeof buffer);
    if (n < 0)
        return -errno;
    if (static_cast<std::size_t>(n) == sizeof buffer)
        return -ENAMETOOLONG;
    target.assign(buffer, static_cast<std::size_t>(n));
    return 0;
}

int PosixFileSystem::rename(const std::string &from, const std::string &to)
{
    return result(::rename(from.c_str(), to.c_str()));
}

int PosixFileSystem::renameNoReplace(const std::string &from, const std::string &to)
{
    return result(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
}

int PosixFileSystem::link(const std::string &from, const std::string &to)
{
    return result(::link(from.c_str(), to.c_str()));
}

int PosixFileSystem::unlink(const std::string &path)
{
    return result(::unlink(path.c_str()));
}

int PosixFileSystem::listDirectory(const std::string &path, std::vector<std::string> &names)
{
    DIR *dir = ::opendir(path.c_str());
    if (!dir)
        return -errno;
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

pid_t PosixFileSystem::getpid()
{
    return ::getpid();
}

uid_t PosixFileSystem::geteuid()
{
    return ::geteuid();
}

std::string localPath(const QString &folder)
{
    return folder.isEmpty() ? std::string(".") : QFile::encodeName(folder).toStdString();
}

} // namespace velmora::game
