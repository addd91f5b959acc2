// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the core's file tests share: fresh folders, a file system that fails
// any step on demand, a run as another user, and files read and compared as
// bytes. Nothing here knows the save files.

#include "FaultyFileSystem.h"

#include "game/FileSystem.h"
#include "game/GameError.h"
#include "game/SafeFile.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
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
#include <grp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::testing {

using namespace velmora::game;

using Bytes = std::vector<std::uint8_t>;

// The words the error box shows for `error` ("Disk full", "I/O error 5"), so
// the tests' tables name each error as the player reads it; "" for none. The
// box's own choice of words is proved in the widget tests.
inline std::string errorText(const std::optional<IoError> &error)
{
    if (!error)
        return "";
    switch (error->kind()) {
    case IoError::Kind::ReadBeyondEnd:
        return "Read beyond end of file";
    case IoError::Kind::DiskFull:
        return "Disk full";
    case IoError::Kind::AccessDenied:
        return "File access denied";
    case IoError::Kind::Other:
        break;
    }
    return "I/O error " + std::to_string(error->errorCode());
}

// The words of the IoError that `write` throws, or "" when it does not throw.
inline std::string messageOf(const std::function<void()> &write)
{
    try {
        write();
    } catch (const IoError &e) {
        return errorText(e);
    }
    return "";
}

// A fresh directory, removed with its contents at the end of the test.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-files-XXXXXX").string();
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

// The user nobody, as whom tests that need an unprivileged user run a child.
inline constexpr uid_t Nobody = 65534;
// Some user other than the test's own and nobody, who owns no process here.
inline constexpr uid_t AnotherUser = 65533;

// Runs `body` in a child process as the user nobody and returns what it
// returned; std::nullopt when the child could not become nobody or reach the
// directory. The child reports through a pipe and its exit status.
inline std::optional<std::string> asNobody(const TempDir &dir, const std::function<std::string()> &body)
{
    constexpr int CannotDrop = 77;
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0
                             && ::access(dir.path().c_str(), X_OK) == 0;
        if (!dropped)
            ::_exit(CannotDrop);
        const std::string report = body();
        const bool sent = ::write(out[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(out[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return report;
}

// Makes a Unix socket at `path`; 0 once made, as mkfifo() returns.
inline int makeSocket(const std::filesystem::path &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const int r = fd < 0 ? -1 : ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    if (fd >= 0)
        ::close(fd);
    return r;
}

// Makes `path` a symbolic link to `text` owned by `owner` (root may give a link away).
inline void makeLink(const std::string &text, const std::filesystem::path &path, uid_t owner)
{
    std::filesystem::create_symlink(text, path);
    if (::lchown(path.c_str(), owner, owner) != 0)
        throw std::runtime_error("cannot give away " + path.string());
}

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

// What a file holds and is (a symbolic link itself, not its target), to show
// that a refused write left it as it was.
struct FileImage {
    Bytes bytes; // a link's text; none for a folder
    ino_t inode = 0;
    uid_t owner = 0;
    mode_t mode = 0;
    nlink_t links = 0;

    explicit FileImage(const std::filesystem::path &path)
    {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            throw std::runtime_error("cannot stat " + path.string());
        inode = st.st_ino;
        owner = st.st_uid;
        mode = st.st_mode;
        links = st.st_nlink;
        if (S_ISLNK(st.st_mode)) {
            const std::string text = std::filesystem::read_symlink(path).string();
            bytes.assign(text.begin(), text.end());
        } else if (!S_ISDIR(st.st_mode)) {
            bytes = readBytes(path);
        }
    }
    bool operator==(const FileImage &) const = default;

    friend void PrintTo(const FileImage &f, std::ostream *os)
    {
        *os << "inode " << f.inode << ", owner " << f.owner << ", mode 0" << std::oct << f.mode << std::dec
            << ", " << f.links << " names, " << f.bytes.size() << " bytes";
    }
};

// What each name in a folder is, to compare before and after.
inline std::map<std::string, FileImage> imagesOf(const std::filesystem::path &folder)
{
    std::map<std::string, FileImage> out;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        out.emplace(entry.path().filename().string(), FileImage(entry.path()));
    return out;
}

inline std::map<std::string, FileImage> imagesOf(const TempDir &dir)
{
    return imagesOf(dir.path());
}

// The index of `step` in a FaultyFileSystem's log; a failure when it is missing.
inline std::ptrdiff_t stepAt(const std::vector<std::string> &log, const std::string &step)
{
    const auto it = std::find(log.begin(), log.end(), step);
    EXPECT_NE(it, log.end()) << "missing step: " << step;
    return it - log.begin();
}

inline bool hasStep(const std::vector<std::string> &log, const std::string &step)
{
    return std::find(log.begin(), log.end(), step) != log.end();
}

// Whether any logged step names the file `name`.
inline bool touchesFile(const std::vector<std::string> &log, const std::string &name)
{
    return std::any_of(log.begin(), log.end(), [&](const std::string &step) {
        return step.find(" " + name) != std::string::npos;
    });
}

// The temporary file that a write of `name` made, as the log shows its
// creation, read by the writer's own name scheme; "" for none.
inline std::string temporaryOf(const std::vector<std::string> &log, const std::string &name)
{
    for (const std::string &step : log)
        if (step.rfind("open ", 0) == 0 && game::isTemporaryNameOf(step.substr(5), name))
            return step.substr(5);
    return "";
}

// Whether a temporary file of the writer's scheme was renamed over `name`.
inline bool renamedOnto(const std::vector<std::string> &log, const std::string &name)
{
    return std::any_of(log.begin(), log.end(), [&](const std::string &step) {
        const std::string tail = " " + name;
        if (step.rfind("rename ", 0) != 0 || step.size() <= 7 + tail.size()
            || step.compare(step.size() - tail.size(), tail.size(), tail) != 0)
            return false;
        return game::isTemporaryNameOf(step.substr(7, step.size() - 7 - tail.size()), name);
    });
}

// The temporary files ("*.tmp") anywhere under `folder`.
inline std::set<std::string> temporaryFilesUnder(const std::filesystem::path &folder)
{
    std::set<std::string> out;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".tmp")
            out.insert(entry.path().string());
    return out;
}

// A fault to switch on in the file system, and the message a write then gives.
struct SeamFault {
    const char *name;
    std::function<void(FaultyFileSystem &)> arm;
    std::string message;

    friend void PrintTo(const SeamFault &f, std::ostream *os) { *os << f.name; }
};

} // namespace velmora::testing
