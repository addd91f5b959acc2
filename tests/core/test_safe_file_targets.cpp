// SPDX-License-Identifier: GPL-3.0-or-later
// The writer replaces only a regular file: a FIFO, socket, directory or device
// in a file's place, directly or at the end of a link, is denied and left as it
// is, and reading it neither hangs nor fails hard.
#include "SafeFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velmora::game;
using namespace velmora::testing;

namespace {

// Makes a special file at `path`; returns why it cannot, or "" once made.
using Maker = std::function<std::string(const std::filesystem::path &)>;

std::string makeFifo(const std::filesystem::path &path)
{
    return ::mkfifo(path.c_str(), 0666) == 0 ? "" : std::strerror(errno);
}

std::string makeSocketFile(const std::filesystem::path &path)
{
    return makeSocket(path) == 0 ? "" : std::strerror(errno);
}

std::string makeDirectory(const std::filesystem::path &path)
{
    return ::mkdir(path.c_str(), 0755) == 0 ? "" : std::strerror(errno);
}

// The same device as /dev/null; making one needs root outside a user namespace.
std::string makeCharDevice(const std::filesystem::path &path)
{
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? "" : std::strerror(errno);
}

struct Target {
    const char *name;
    Maker make;
    mode_t type;
    bool throughLink; // the save file is a link to the special file
};

void PrintTo(const Target &t, std::ostream *os)
{
    *os << t.name;
}

class NotARegularFile : public ::testing::TestWithParam<Target> {
protected:
    std::filesystem::path placeOf(const std::string &file) const
    {
        return GetParam().throughLink ? dir / (file + ".target") : dir / file;
    }

    TempDir dir;
};

} // namespace

TEST_P(NotARegularFile, IsDeniedAndKept)
{
    const Target &t = GetParam();
    for (const std::string &file : TwoFiles) {
        if (const std::string why = t.make(placeOf(file)); !why.empty())
            GTEST_SKIP() << "cannot make " << t.name << ": " << why;
        if (t.throughLink)
            std::filesystem::create_symlink(file + ".target", dir / file);
    }
    const std::set<std::string> before = dir.names();

    for (const std::string &name : TwoFiles) {
        SafeFile file = fileIn(dir, name);
        readStart(file, sizeOf(name)); // returns at once whatever it finds
        EXPECT_EQ(messageOf([&] { file.replace(contentOf(name, 1)); }), "File access denied") << name;
    }

    EXPECT_EQ(dir.names(), before) << "no temporary file and nothing kept aside";
    for (const std::string &file : TwoFiles) {
        EXPECT_EQ(modeOf(placeOf(file)) & S_IFMT, t.type) << file;
        if (t.throughLink) {
            EXPECT_TRUE(std::filesystem::is_symlink(dir / file));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFile,
                         ::testing::Values(Target{"Fifo", makeFifo, S_IFIFO, false},
                                           Target{"LinkToFifo", makeFifo, S_IFIFO, true},
                                           Target{"Socket", makeSocketFile, S_IFSOCK, false},
                                           Target{"LinkToSocket", makeSocketFile, S_IFSOCK, true},
                                           Target{"Directory", makeDirectory, S_IFDIR, false},
                                           Target{"LinkToDirectory", makeDirectory, S_IFDIR, true},
                                           Target{"CharDevice", makeCharDevice, S_IFCHR, false},
                                           Target{"LinkToCharDevice", makeCharDevice, S_IFCHR, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(NotARegularFile, DevNullThroughALinkStaysADevice)
{
    TempDir dir;
    for (const std::string &name : TwoFiles)
        std::filesystem::create_symlink("/dev/null", dir / name);
    struct stat before {};
    ASSERT_EQ(::stat("/dev/null", &before), 0);
    ASSERT_TRUE(S_ISCHR(before.st_mode));

    for (const std::string &name : TwoFiles) {
        SafeFile file = fileIn(dir, name);
        readStart(file, sizeOf(name));
        EXPECT_EQ(messageOf([&] { file.replace(contentOf(name, 1)); }), "File access denied") << name;
    }

    struct stat after {};
    ASSERT_EQ(::stat("/dev/null", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(dir.names(), TwoFiles);
}
