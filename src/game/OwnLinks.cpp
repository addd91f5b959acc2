// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/OwnLinks.h"

#include "game/FileSystem.h"

#include <cerrno>
#include <fcntl.h>

namespace velmora::game {

namespace {

constexpr int MaxLinkHops = 40;

} // namespace

std::string directoryOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Each link is checked and read through one descriptor, so that it cannot be
// swapped between the two.
LinkWalk followOwnLinks(FileSystem &fs, std::string path)
{
    LinkWalk walk;
    for (int hops = 0;; ++hops) {
        walk.path = path;
        const int fd = fs.open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
        if (fd == -ENOENT)
            return walk;
        if (fd < 0) {
            walk.error = -fd;
            return walk;
        }
        struct stat st {};
        std::string target;
        int error = -fs.fstat(fd, st);
        if (error == 0 && S_ISLNK(st.st_mode)) {
            if (st.st_uid != fs.geteuid()) {
                error = EACCES;
                walk.foreignLink = true;
            } else if (hops == MaxLinkHops) {
                error = ELOOP;
            } else if (const int r = fs.readlinkat(fd, target); r < 0) {
                error = -r;
            } else if (target.empty()) {
                error = ENOENT;
            }
        }
        fs.close(fd);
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

} // namespace velmora::game
