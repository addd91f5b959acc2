// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/OwnLinks.h"

#include <cerrno>
#include <deque>
#include <fcntl.h>

namespace velmora::game {

namespace {

constexpr int MaxLinkHops = 40;
constexpr int LookUp = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// Puts the parts of `path` in front of `parts`, in their order.
void prependParts(const std::string &path, std::deque<std::string> &parts)
{
    std::deque<std::string> front;
    std::string::size_type at = 0;
    while (at <= path.size()) {
        const auto slash = path.find('/', at);
        const auto end = slash == std::string::npos ? path.size() : slash;
        front.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    parts.insert(parts.begin(), front.begin(), front.end());
}

FileDescriptor startOf(FileSystem &fs, const std::string &path)
{
    const char *start = !path.empty() && path.front() == '/' ? "/" : ".";
    return FileDescriptor(fs, fs.open(start, LookUp | O_DIRECTORY, 0));
}

// The walk of both: to the file named last, or (`folderWanted`) to a folder.
ResolvedFile walk(FileSystem &fs, const std::string &path, bool folderWanted)
{
    ResolvedFile out;
    out.folder = startOf(fs, path);
    if (!out.folder.valid()) {
        out.error = out.folder.error();
        return out;
    }
    std::deque<std::string> parts;
    prependParts(path, parts);
    int hops = 0;
    while (!parts.empty()) {
        std::string part = std::move(parts.front());
        parts.pop_front();
        const bool fileItself = parts.empty() && !folderWanted;
        if (part.empty() || part == ".") {
            if (!fileItself)
                continue;
            part = std::string(1, '.'); // a path that ends in a folder names no file: the folder is found, and no regular file
        }
        FileDescriptor next(fs, fs.openat(out.folder.get(), part, LookUp, 0));
        if (!next.valid()) {
            // A missing file is one a write may make; a missing folder is an error.
            if (!(fileItself && next.error() == ENOENT))
                out.error = next.error();
            out.name = part;
            return out;
        }
        struct stat st {};
        if (const int r = fs.fstat(next.get(), st); r < 0) {
            out.error = -r;
            return out;
        }
        if (S_ISLNK(st.st_mode)) {
            const uid_t user = fs.geteuid();
            std::string target;
            int error = 0;
            if (st.st_uid != user && (fileItself || st.st_uid != 0)) {
                error = EACCES;
                out.foreignLink = true;
            } else if (++hops > MaxLinkHops) {
                error = ELOOP;
            } else if (const int r = fs.readlinkat(next.get(), target); r < 0) {
                error = -r;
            } else if (target.empty()) {
                error = ENOENT;
            }
            if (error != 0) {
                out.error = error;
                return out;
            }
            // A link at the file's own name; one to the folder still leads to the folder's own file.
            if (fileItself)
                out.throughLink = true;
            if (target.front() == '/') {
                out.folder = startOf(fs, target);
                if (!out.folder.valid()) {
                    out.error = out.folder.error();
                    return out;
                }
            }
            prependParts(target, parts);
            continue;
        }
        if (fileItself) {
            out.name = part;
            out.exists = true;
            out.identity = st;
            return out;
        }
        if (!S_ISDIR(st.st_mode)) {
            out.error = ENOTDIR;
            return out;
        }
        out.folder = std::move(next);
    }
    return out;
}

} // namespace

ResolvedFile followOwnLinks(FileSystem &fs, const std::string &path)
{
    return walk(fs, path, false);
}

FileDescriptor openOwnFolder(FileSystem &fs, const std::string &path)
{
    ResolvedFile found = walk(fs, path, true);
    if (found.error != 0)
        return FileDescriptor(fs, -found.error);
    return std::move(found.folder);
}

} // namespace velmora::game
