// SPDX-License-Identifier: GPL-3.0-or-later
// Where the directory may not be written but the file may, the writer
// overwrites the file itself: from its start, cut to its size, synced, never
// emptied first. On a real directory owned by root, written by an unprivileged
// user who owns the files (this needs root to set up; elsewhere it skips), and
// through a file system that fails each step.
#include "SafeFileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <unistd.h>

using namespace velmora::game;
using namespace velmora::testing;

namespace {

constexpr int Old = 1000, New = 2000;

// Writes the new bytes into both files, read first if asked; returns the two
// messages, the small file's first, split by "|".
std::string writeBoth(const TempDir &dir, bool readFirst)
{
    std::string messages[2];
    for (const std::string &name : {SmallFile, LargeFile}) {
        SafeFile file = fileIn(dir, name);
        if (readFirst)
            readStart(file, sizeOf(name));
        messages[name == SmallFile ? 0 : 1] = messageOf([&] { file.replace(contentOf(name, New)); });
    }
    return messages[0] + "|" + messages[1];
}

// One arrangement of the two files in a directory that nobody may not write.
struct Arrangement {
    const char *name;
    std::optional<std::size_t> smallSize, largeSize; // the written bytes cut or padded; nullopt: no such file
    bool ownedByNobody;                        // else root's, mode 0644
    bool readFirst;
    std::string message; // of each write, "" when it succeeds
};

void PrintTo(const Arrangement &s, std::ostream *os)
{
    *os << s.name;
}

class UnwritableDirectory : public ::testing::TestWithParam<Arrangement> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to give the files to another user";
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        place(SmallFile, GetParam().smallSize);
        place(LargeFile, GetParam().largeSize);
    }

    void place(const std::string &name, std::optional<std::size_t> size)
    {
        if (!size)
            return;
        Bytes bytes = contentOf(name, Old);
        bytes.resize(*size, 0x5A);
        writeBytes(dir / name, bytes);
        ASSERT_EQ(::chmod((dir / name).c_str(), 0644), 0);
        if (GetParam().ownedByNobody) {
            ASSERT_EQ(::chown((dir / name).c_str(), Nobody, Nobody), 0);
        }
        placed[name] = {bytes, statOf(dir / name)};
    }

    static struct stat statOf(const std::filesystem::path &path)
    {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st;
    }

    TempDir dir;
    std::map<std::string, std::pair<Bytes, struct stat>> placed;
};

} // namespace

TEST_P(UnwritableDirectory, WritesTheFileInPlaceWhenItMay)
{
    const Arrangement &c = GetParam();
    const std::optional<std::string> report = asNobody(dir, [&] {
        return writeBoth(dir, c.readFirst);
    });
    if (!report)
        GTEST_SKIP() << "cannot run as nobody in " << dir.path();
    EXPECT_EQ(*report, c.message + "|" + c.message);

    std::set<std::string> names;
    for (const auto &[name, file] : placed)
        names.insert(name);
    EXPECT_EQ(dir.names(), names) << "no temporary file, nothing kept aside";
    for (const auto &[name, file] : placed) {
        SCOPED_TRACE(name);
        const struct stat now = statOf(dir / name);
        EXPECT_EQ(now.st_ino, file.second.st_ino) << "the same file, not a replacement";
        EXPECT_EQ(now.st_uid, file.second.st_uid);
        EXPECT_EQ(now.st_mode, file.second.st_mode);
        EXPECT_EQ(readBytes(dir / name), c.message.empty() ? contentOf(name, New) : file.first);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnwritableDirectory,
    ::testing::Values(Arrangement{"WholeFilesAfterTheRead", 52, 1024, true, true, ""},
                      Arrangement{"WholeFilesWithoutARead", 52, 1024, true, false, ""},
                      Arrangement{"LongerFilesAreCutToTheirSize", 80, 1100, true, true, ""},
                      // A short file must be kept aside first, and the directory has no room for it.
                      Arrangement{"ShortFilesStay", 30, 600, true, true, "File access denied"},
                      Arrangement{"FilesOfAnotherUser", 52, 1024, false, true, "File access denied"},
                      Arrangement{"NoFileToWrite", std::nullopt, std::nullopt, true, false, "File access denied"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Only the folder's own file of the game's user, of one name, is written in
// place: a folder that refuses new files often guards what a link or a second
// name leads to.

namespace {

// Puts the file `name` with `bytes` into the root-owned folder so that
// nobody may write what it leads to, which is not nobody's own file there.
struct Reach {
    const char *name;
    std::function<void(const TempDir &, const std::string &name, const Bytes &)> place;
};

void PrintTo(const Reach &r, std::ostream *os)
{
    *os << r.name;
}

void placeFile(const std::filesystem::path &path, const Bytes &bytes, uid_t owner, mode_t mode)
{
    writeBytes(path, bytes);
    if (::chown(path.c_str(), owner, owner) != 0 || ::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot give away " + path.string());
}

class NotTheFoldersOwnFile : public ::testing::TestWithParam<Reach> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to give the files to another user";
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        for (const std::string &name : TwoFiles)
            GetParam().place(dir, name, contentOf(name, Old));
    }

    TempDir dir;
};

} // namespace

TEST_P(NotTheFoldersOwnFile, IsNotWrittenInPlace)
{
    const auto before = imagesOf(dir);
    const std::optional<std::string> report = asNobody(dir, [&] {
        return writeBoth(dir, true);
    });
    if (!report)
        GTEST_SKIP() << "cannot run as nobody in " << dir.path();
    EXPECT_EQ(*report, "File access denied|File access denied");
    EXPECT_EQ(imagesOf(dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Reaches, NotTheFoldersOwnFile,
    ::testing::Values(
        Reach{"ThroughItsOwnLink",
              [](const TempDir &d, const std::string &name, const Bytes &bytes) {
                  placeFile(d / (name + ".real"), bytes, Nobody, 0644);
                  makeLink(name + ".real", d / name, Nobody);
              }},
        Reach{"ThroughTheFolderOwnersLink",
              [](const TempDir &d, const std::string &name, const Bytes &bytes) {
                  placeFile(d / (name + ".real"), bytes, Nobody, 0644);
                  makeLink(name + ".real", d / name, 0);
              }},
        Reach{"WithASecondName",
              [](const TempDir &d, const std::string &name, const Bytes &bytes) {
                  placeFile(d / name, bytes, Nobody, 0644);
                  std::filesystem::create_hard_link(d / name, d / (name + ".other"));
              }},
        Reach{"AnotherUsersFileThatAllMayWrite",
              [](const TempDir &d, const std::string &name, const Bytes &bytes) {
                  placeFile(d / name, bytes, AnotherUser, 0666);
              }}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The same fallback through a file system that refuses the temporary file.

namespace {

class InPlace : public WrittenFolder {
protected:
    void SetUp() override
    {
        WrittenFolder::SetUp();
        fs->createErrno = EACCES;
    }

    void expectOnlyTheTwoFiles() { EXPECT_EQ(dir.names(), TwoFiles) << "nothing beside them"; }
};

} // namespace

TEST_F(InPlace, WritesFromTheStartThenCutsThenSyncs)
{
    for (const int denied : {EACCES, EPERM}) {
        SCOPED_TRACE(denied);
        fs->createErrno = denied;
        writeBytes(dir / SmallFile, Bytes(80, 0x33)); // longer than the new file
        fs->log.clear();
        small.replace(contentOf(SmallFile, New));
        const std::vector<std::string> &log = fs->log;
        const auto open = stepAt(log, "open small"), write = stepAt(log, "write small"),
                   cut = stepAt(log, "ftruncate small 52"), sync = stepAt(log, "fsync small"),
                   close = stepAt(log, "close small");
        EXPECT_LT(open, write);
        EXPECT_LT(write, cut) << "never cut before the new bytes are in";
        EXPECT_LT(cut, sync);
        EXPECT_LT(sync, close);
        EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const std::string &s) { return s.rfind("rename", 0) == 0; }));
        expectOnlyTheTwoFiles();
        EXPECT_EQ(readBytes(dir / SmallFile), contentOf(SmallFile, New));
    }
}

// A link to the folder leads to the folder's own file all the same.
TEST_F(InPlace, FolderReachedThroughAnOwnLinkIsWrittenInPlace)
{
    TempDir outer;
    std::filesystem::create_directory_symlink(dir.path(), outer / "saves");
    const ino_t inode = FileImage(dir / SmallFile).inode;
    SafeFile throughLink(fs, (outer / "saves" / SmallFile).string());
    EXPECT_EQ(messageOf([&] { throughLink.replace(contentOf(SmallFile, New)); }), "");
    EXPECT_EQ(readBytes(dir / SmallFile), contentOf(SmallFile, New));
    EXPECT_EQ(FileImage(dir / SmallFile).inode, inode) << "written in place";
    expectOnlyTheTwoFiles();
}

TEST_F(InPlace, FileWrittenInPlaceIsNotWrittenAgainWithTheSameBytes)
{
    large.replace(contentOf(LargeFile, New));
    fs->log.clear();
    large.replace(contentOf(LargeFile, New));
    EXPECT_TRUE(fs->log.empty());
}

TEST_F(InPlace, UnreadableFileThatCannotBeKeptAsideStays)
{
    fs->readFailName = LargeFile;
    fs->readErrno = EIO;
    readStart(small, sizeOf(SmallFile));
    EXPECT_EQ(readMessage(readStart(large, sizeOf(LargeFile)).read), "I/O error 5");
    fs->readFailName.clear();
    const Bytes before = readBytes(dir / LargeFile);
    EXPECT_EQ(messageOf([&] { large.replace(contentOf(LargeFile, New)); }), "File access denied");
    EXPECT_EQ(readBytes(dir / LargeFile), before);
    // The other file was read whole: it is written in place.
    small.replace(contentOf(SmallFile, New));
    EXPECT_EQ(readBytes(dir / SmallFile), contentOf(SmallFile, New));
    expectOnlyTheTwoFiles();
}

namespace {

class InPlaceFaults : public InPlace, public ::testing::WithParamInterface<SeamFault> {};

} // namespace

TEST_P(InPlaceFaults, AreReported)
{
    for (const std::string &name : TwoFiles) {
        SCOPED_TRACE(name);
        GetParam().arm(*fs);
        EXPECT_EQ(messageOf([&] { file(name).replace(contentOf(name, New)); }), GetParam().message);
        expectOnlyTheTwoFiles();
        fs->clearFaults();
        fs->createErrno = EACCES;
    }
    // Not known to hold the new bytes: the next write writes them whole.
    fs->log.clear();
    for (const std::string &name : TwoFiles)
        file(name).replace(contentOf(name, New));
    for (const std::string &name : TwoFiles) {
        EXPECT_NE(std::find(fs->log.begin(), fs->log.end(), "write " + name), fs->log.end());
        EXPECT_EQ(readBytes(dir / name), contentOf(name, New));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Seam, InPlaceFaults,
    ::testing::Values(
        SeamFault{"OpenDenied", [](FaultyFileSystem &f) { f.inPlaceOpenErrno = EACCES; }, "File access denied"},
        SeamFault{"FstatFails", [](FaultyFileSystem &f) { f.fstatErrno = EIO; }, "I/O error 5"},
        SeamFault{"NoSpaceAtFirstByte", [](FaultyFileSystem &f) { f.writeBudget = 0; }, "Disk full"},
        SeamFault{"NoSpaceMidway", [](FaultyFileSystem &f) { f.writeBudget = 20; }, "Disk full"},
        SeamFault{"IoErrorMidway",
                     [](FaultyFileSystem &f) {
                         f.writeBudget = 7;
                         f.writeErrno = EIO;
                     },
                     "I/O error 5"},
        SeamFault{"TruncateFails", [](FaultyFileSystem &f) { f.ftruncateErrno = EIO; }, "I/O error 5"},
        SeamFault{"FsyncFails", [](FaultyFileSystem &f) { f.fileFsyncErrno = EIO; }, "I/O error 5"},
        SeamFault{"QuotaAtClose", [](FaultyFileSystem &f) { f.closeErrno = EDQUOT; }, "Disk full"}),
    [](const auto &info) { return std::string(info.param.name); });
