// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file: whole or not at all, with the user's messages, through
// links, keeping permissions, under random temporary names nobody can take, not
// rewriting what a file holds already, and keeping an unreadable or short file aside.
#include "SafeFileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <unistd.h>

using namespace velmora::game;
using namespace velmora::testing;

namespace {

// Base of most tests here: a folder that already holds both files with their old bytes, and
// writers for them that go through a file system able to fail on request and to log its steps.
class SafeFileWrite : public WrittenFolder {
protected:
    // Comparing the whole set of names catches a leftover temporary file as well as a missing
    // original; the bytes are then checked file by file.
    void expectUntouched()
    {
        EXPECT_EQ(dir.names(), TwoFiles) << "no temporary file is left";
        for (const std::string &name : TwoFiles)
            EXPECT_EQ(readBytes(dir / name), contentOf(name, Old)) << name;
    }
};

// Runs the same checks once per fault. A SeamFault brings the function that arms it and the
// message the user must see.
class WriteFaults : public SafeFileWrite, public ::testing::WithParamInterface<SeamFault> {};

} // namespace

TEST_P(WriteFaults, LeaveTheOldFilesWholeAndSayWhy)
{
    for (const std::string &name : TwoFiles) {
        SCOPED_TRACE(name);
        // Armed anew for each file, because the end of the pass clears all faults.
        GetParam().arm(*fs);
        EXPECT_EQ(messageOf([&] { file(name).replace(contentOf(name, New)); }), GetParam().message);
        // Both files are checked although one was written: a failed write of one must not disturb
        // the other either.
        expectUntouched();
        fs->clearFaults();
    }
    // The writer works on once the fault is gone.
    for (const std::string &name : TwoFiles) {
        file(name).replace(contentOf(name, New));
        EXPECT_EQ(readBytes(dir / name), contentOf(name, New));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Seam, WriteFaults,
    ::testing::Values(
        SeamFault{"NoSpaceAtFirstByte", [](FaultyFileSystem &f) { f.writeBudget = 0; }, "Disk full"},
        SeamFault{"NoSpaceAfterSomeBytes", [](FaultyFileSystem &f) { f.writeBudget = 20; }, "Disk full"},
        SeamFault{"NoSpaceOneByteShort",
              [](FaultyFileSystem &f) { f.writeBudget = 51; }, "Disk full"},
        SeamFault{"QuotaAfterSomeBytes",
              [](FaultyFileSystem &f) {
                  // Seven bytes get through before the write fails, so a partial temporary file
                  // exists and has to be cleaned up. A reached quota is reported just like a full
                  // disk.
                  f.writeBudget = 7;
                  f.writeErrno = EDQUOT;
              },
              "Disk full"},
        SeamFault{"NoSpaceAtFsync", [](FaultyFileSystem &f) { f.fileFsyncErrno = ENOSPC; }, "Disk full"},
        SeamFault{"QuotaAtFsync", [](FaultyFileSystem &f) { f.fileFsyncErrno = EDQUOT; }, "Disk full"},
        SeamFault{"QuotaAtClose", [](FaultyFileSystem &f) { f.closeErrno = EDQUOT; }, "Disk full"},
        SeamFault{"IoErrorAtWrite",
              [](FaultyFileSystem &f) {
                  // The failure comes in the middle of the data again, but an error that is
                  // neither about space nor access is shown by its number.
                  f.writeBudget = 3;
                  f.writeErrno = EIO;
              },
              "I/O error 5"},
        SeamFault{"IoErrorAtFsync", [](FaultyFileSystem &f) { f.fileFsyncErrno = EIO; }, "I/O error 5"},
        SeamFault{"CrossDeviceRename", [](FaultyFileSystem &f) { f.renameErrno = EXDEV; }, "I/O error 18"},
        SeamFault{"RenameNotPermitted", [](FaultyFileSystem &f) { f.renameErrno = EPERM; }, "File access denied"},
        // Denied in the directory and in the file: no way to write remains.
        SeamFault{"CreateAndInPlaceDenied",
              [](FaultyFileSystem &f) { f.createErrno = f.inPlaceOpenErrno = EACCES; }, "File access denied"},
        SeamFault{"CreateOnReadOnlyFileSystem", [](FaultyFileSystem &f) { f.createErrno = EROFS; },
              "File access denied"},
        SeamFault{"TooManyOpenFiles", [](FaultyFileSystem &f) { f.createErrno = EMFILE; }, "I/O error 24"},
        SeamFault{"ModeNotKept", [](FaultyFileSystem &f) { f.fchmodErrno = EIO; }, "I/O error 5"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WriteFaultsOnNewFiles, CreateNothing)
{
    TempDir dir;
    auto fs = std::make_shared<FaultyFileSystem>();
    // The budget runs out partway through the content. With no old file to fall back on, the
    // folder must end as empty as it began.
    fs->writeBudget = 30;
    for (const std::string &name : TwoFiles) {
        SafeFile file = fileIn(dir, name, fs);
        EXPECT_THROW(file.replace(contentOf(name, 1)), IoError) << name;
        // A half-written file under the real name would be taken for a valid one at the next
        // start, so the name must not appear at all.
        EXPECT_FALSE(file.exists()) << name;
    }
    EXPECT_TRUE(dir.names().empty());
}

TEST_F(SafeFileWrite, WritesWholeTempFileSyncsItThenRenamesOverTheOldOne)
{
    small.replace(contentOf(SmallFile, New));
    const std::vector<std::string> &log = fs->log;
    const std::string SmallTemp = temporaryOf(log, SmallFile);
    ASSERT_FALSE(SmallTemp.empty());
    const auto write = stepAt(log, "write " + SmallTemp), sync = stepAt(log, "fsync " + SmallTemp),
               close = stepAt(log, "close " + SmallTemp), rename = stepAt(log, "rename " + SmallTemp + " " + SmallFile);
    EXPECT_LT(write, sync);
    EXPECT_LT(sync, close);
    EXPECT_LT(close, rename);
    EXPECT_EQ(std::count(log.begin(), log.end(), "write " + SmallFile), 0) << "the old file is never written in place";
    // Until the rename is committed a power cut leaves the old file, which is whole.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string &s) { return s.rfind("fsync-dir", 0) == 0; }),
              0);
    EXPECT_EQ(dir.names(), TwoFiles);
    EXPECT_EQ(readBytes(dir / SmallFile), contentOf(SmallFile, New));
}

TEST(NewFile, IsDurableOnlyOnceItsDirectoryIsSynced)
{
    TempDir dir;
    auto fs = std::make_shared<FaultyFileSystem>();
    fileIn(dir, LargeFile, fs).replace(contentOf(LargeFile, 1));
    const std::string dirName = dir.path().filename().string();
    const std::string LargeTemp = temporaryOf(fs->log, LargeFile);
    EXPECT_LT(stepAt(fs->log, "fsync " + LargeTemp), stepAt(fs->log, "rename " + LargeTemp + " " + LargeFile));
    EXPECT_LT(stepAt(fs->log, "rename " + LargeTemp + " " + LargeFile), stepAt(fs->log, "fsync-dir " + dirName));
}

TEST(NewFile, DirectorySyncFailureIsReportedAfterTheFileIsInPlace)
{
    TempDir dir;
    auto fs = std::make_shared<FaultyFileSystem>();
    SafeFile file = fileIn(dir, LargeFile, fs);
    fs->dirFsyncErrno = EIO;
    const Bytes content = contentOf(LargeFile, 1);
    EXPECT_EQ(messageOf([&] { file.replace(content); }), "I/O error 5");
    EXPECT_EQ(dir.names(), std::set<std::string>{LargeFile});
    EXPECT_EQ(readBytes(dir / LargeFile), content);
    // Not known to be durable, so the next write writes it again and syncs its name.
    fs->clearFaults();
    fs->log.clear();
    file.replace(content);
    const std::string dirName = dir.path().filename().string();
    const std::string LargeTemp = temporaryOf(fs->log, LargeFile);
    EXPECT_LT(stepAt(fs->log, "rename " + LargeTemp + " " + LargeFile), stepAt(fs->log, "fsync-dir " + dirName));
    // Once synced, a replacement needs no directory sync.
    fs->log.clear();
    file.replace(contentOf(LargeFile, 2));
    EXPECT_EQ(std::count(fs->log.begin(), fs->log.end(), "fsync-dir " + dirName), 0);
}

// A folder its user may enter and write but not read (mode 0300) cannot be
// opened to be synced: the new name is made durable by syncing the whole file
// system through the new file, and a sync that fails is reported, never taken
// for done.
TEST(NewFile, InAFolderThatCannotBeOpenedIsSyncedThroughTheFile)
{
    TempDir dir;
    auto fs = std::make_shared<FaultyFileSystem>();
    fs->dirOpenErrno = EACCES;
    SafeFile file = fileIn(dir, LargeFile, fs);
    file.replace(contentOf(LargeFile, 1));
    const std::string temp = temporaryOf(fs->log, LargeFile);
    EXPECT_LT(stepAt(fs->log, "rename " + temp + " " + LargeFile), stepAt(fs->log, "syncfs " + temp));
    EXPECT_FALSE(std::any_of(fs->log.begin(), fs->log.end(), [](const std::string &s) { return s.rfind("fsync-dir", 0) == 0; }));
    EXPECT_EQ(readBytes(dir / LargeFile), contentOf(LargeFile, 1));
    EXPECT_EQ(dir.names(), std::set<std::string>{LargeFile});
}

TEST(NewFile, FileSystemSyncFailureIsReportedAndTriedAgain)
{
    TempDir dir;
    auto fs = std::make_shared<FaultyFileSystem>();
    fs->dirOpenErrno = EACCES;
    fs->syncfsErrno = EIO;
    SafeFile file = fileIn(dir, SmallFile, fs);
    const Bytes content = contentOf(SmallFile, 1);
    EXPECT_EQ(messageOf([&] { file.replace(content); }), "I/O error 5");
    EXPECT_EQ(readBytes(dir / SmallFile), content) << "the file is in place, its name not known to be durable";
    fs->syncfsErrno = 0;
    fs->log.clear();
    file.replace(content);
    EXPECT_TRUE(hasStep(fs->log, "syncfs " + temporaryOf(fs->log, SmallFile)));
}

// The same on a real folder of mode 0300, as a user whom the mode binds.
TEST(NewFile, InAFolderOfMode0300IsWrittenAsItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the folder to nobody";
    TempDir dir;
    ASSERT_EQ(::chown(dir.path().c_str(), Nobody, Nobody), 0);
    const std::optional<std::string> report = asNobody(dir, [&] {
        if (::chmod(dir.path().c_str(), 0300) != 0)
            return std::string("chmod failed");
        SafeFile file = fileIn(dir, SmallFile);
        const std::string message = messageOf([&] { file.replace(contentOf(SmallFile, 1)); });
        ::chmod(dir.path().c_str(), 0700);
        return message;
    });
    if (!report)
        GTEST_SKIP() << "cannot run as nobody in " << dir.path();
    EXPECT_EQ(*report, "");
    EXPECT_EQ(readBytes(dir / SmallFile), contentOf(SmallFile, 1));
}

// ---------------------------------------------------------------------------
// Temporary files: named by a number drawn from the kernel, never taken from
// anyone; each writer removes only its own.

TEST_F(SafeFileWrite, TemporaryFileIsNamedByTheNumberDrawn)
{
    fs->randomNumbers = {4242, 18446744073709551615u};
    small.replace(contentOf(SmallFile, New));
    large.replace(contentOf(LargeFile, New));
    EXPECT_TRUE(hasStep(fs->log, "rename small.4242.tmp small"));
    EXPECT_TRUE(hasStep(fs->log, "rename large.18446744073709551615.tmp large"));
    EXPECT_EQ(dir.names(), TwoFiles);
}

TEST_F(SafeFileWrite, NameTakenIsLeftAloneAndAnotherDrawn)
{
    fs->randomNumbers = {4242, 4343};
    const std::string taken = temporaryFileName(SmallFile, 4242);
    writeBytes(dir / taken, Bytes(9000, 0xCC));
    ::chmod((dir / taken).c_str(), 0400);
    const FileImage before(dir / taken);
    small.replace(contentOf(SmallFile, New));
    EXPECT_TRUE(hasStep(fs->log, "rename " + temporaryFileName(SmallFile, 4343) + " small"));
    EXPECT_FALSE(hasStep(fs->log, "unlink " + taken));
    EXPECT_EQ(FileImage(dir / taken), before);
    EXPECT_EQ(readBytes(dir / SmallFile), contentOf(SmallFile, New));
    EXPECT_EQ(modeOf(dir / SmallFile) & 07777, modeOf(dir / LargeFile) & 07777) << "the old file's mode, not the leftover's";
}

TEST_F(SafeFileWrite, OtherProcessesTemporaryFilesAreLeftAlone)
{
    const std::vector<std::string> others = {"small.tmp", "large.tmp", "small.77.tmp", "large.78.tmp"};
    for (const std::string &name : others)
        writeBytes(dir / name, Bytes(5, 0x42));
    std::set<std::string> expected = TwoFiles;
    expected.insert(others.begin(), others.end());

    small.replace(contentOf(SmallFile, New));
    large.replace(contentOf(LargeFile, New));
    EXPECT_EQ(dir.names(), expected);

    // A failed write removes its own temporary file and no other.
    fs->log.clear();
    fs->writeBudget = 10;
    EXPECT_EQ(messageOf([&] { small.replace(contentOf(SmallFile, Old)); }), "Disk full");
    EXPECT_EQ(dir.names(), expected);
    for (const std::string &step : fs->log) {
        if (step.rfind("unlink ", 0) == 0) {
            EXPECT_EQ(step, "unlink " + temporaryOf(fs->log, SmallFile));
        }
    }
    for (const std::string &name : others)
        EXPECT_EQ(readBytes(dir / name), Bytes(5, 0x42)) << name;
}

TEST(StaleTemporaryFiles, AreRemovedAndNothingElse)
{
    const std::set<std::string> stale = {"small.tmp", "large.tmp", "small.1.tmp", "large.4194304.tmp",
                                         temporaryFileName(SmallFile, 18446744073709551615u)};
    const std::set<std::string> kept = {
        "small",          "large",          "small.bak",     "small.tmp.bak", "small..tmp",
        "small.12a.tmp",  "small.-1.tmp",   "small.+1.tmp",  "smalx.12.tmp",  "xsmall.12.tmp",
        "small.12.tmpx",  "small12.tmp",    "Small.12.tmp",  "small.12.TMP",  "small.12.tmp.1",
        "small.1.2.tmp",  "smal.tmp",       ".tmp",          "picture.bmp",   "large.tmp~"};
    TempDir dir;
    for (const std::string &name : stale)
        writeBytes(dir / name, Bytes(3, 1));
    for (const std::string &name : kept)
        writeBytes(dir / name, Bytes(3, 2));
    // Of a temporary file's name, only a regular file of the user with one
    // name is a writer's leftover: not a directory, a link, a second name of
    // some file, or another user's file.
    std::filesystem::create_directory(dir / "large.99.tmp");
    std::filesystem::create_symlink(SmallFile, dir / "small.5.tmp");
    std::filesystem::create_hard_link(dir / "picture.bmp", dir / "small.6.tmp");
    std::set<std::string> notOurs = {"large.99.tmp", "small.5.tmp", "small.6.tmp"};
    if (::geteuid() == 0) {
        writeBytes(dir / "small.7.tmp", Bytes(3, 2));
        ASSERT_EQ(::chown((dir / "small.7.tmp").c_str(), AnotherUser, AnotherUser), 0);
        notOurs.insert("small.7.tmp");
    }

    PosixFileSystem fs;
    removeStaleTemporaryFiles(fs, dir.path().string(), {SmallFile, LargeFile});

    std::set<std::string> expected = kept;
    expected.insert(notOurs.begin(), notOurs.end());
    EXPECT_EQ(dir.names(), expected);
    for (const std::string &name : kept)
        EXPECT_EQ(readBytes(dir / name), Bytes(3, 2)) << name;
}

TEST(StaleTemporaryFiles, MissingDirectoryIsNoError)
{
    TempDir dir;
    PosixFileSystem fs;
    EXPECT_NO_THROW(removeStaleTemporaryFiles(fs, (dir / "absent").string(), {SmallFile}));
}

// ---------------------------------------------------------------------------
// A file that already holds the bytes is not written again.

namespace {

// Tells whether a file was replaced. The temporary file exists beside the old one before the
// rename, so the two cannot share an inode number, and an unchanged number means no replacement.
ino_t inodeOf(const std::filesystem::path &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_ino;
}

// Looks at how each step begins, so fsync also covers the sync of a directory. Steps that only
// look at a file do not count, as the writer may check the file before it decides to skip.
bool touchesDisk(const std::vector<std::string> &log)
{
    return std::any_of(log.begin(), log.end(), [](const std::string &step) {
        return step.rfind("open", 0) == 0 || step.rfind("write", 0) == 0 || step.rfind("fsync", 0) == 0
               || step.rfind("rename", 0) == 0;
    });
}

// Something done to a file without the writer's knowledge. apply gets the full path and changes
// the file directly, past the logging file system.
struct ExternalChange {
    const char *name;
    std::function<void(const std::filesystem::path &)> apply;
};

// GoogleTest finds this by argument lookup when it prints a parameter, so it must stay in the same
// namespace as the struct. Without it the raw bytes of the object would be printed.
void PrintTo(const ExternalChange &change, std::ostream *os)
{
    *os << change.name;
}

class ChangedBehindTheWriter : public SafeFileWrite, public ::testing::WithParamInterface<ExternalChange> {};

} // namespace

TEST_F(SafeFileWrite, SameBytesOverTheFileItWroteAreNotWrittenAgain)
{
    small.replace(contentOf(SmallFile, New));
    large.replace(contentOf(LargeFile, New));
    const ino_t smallInode = inodeOf(dir / SmallFile), largeInode = inodeOf(dir / LargeFile);
    fs->log.clear();

    small.replace(contentOf(SmallFile, New));
    large.replace(contentOf(LargeFile, New));
    EXPECT_FALSE(touchesDisk(fs->log));
    EXPECT_EQ(inodeOf(dir / SmallFile), smallInode);
    EXPECT_EQ(inodeOf(dir / LargeFile), largeInode);

    // One changed byte is a new file.
    for (const std::string &name : TwoFiles) {
        Bytes next = contentOf(name, New);
        ++next[next.size() / 2];
        file(name).replace(next);
        EXPECT_TRUE(renamedOnto(fs->log, name)) << name;
        EXPECT_EQ(readBytes(dir / name), next) << name;
    }
}

TEST_F(SafeFileWrite, FirstWriteAfterTheReadWritesOnlyWhatChanged)
{
    for (const std::string &name : TwoFiles)
        ASSERT_EQ(readStart(file(name), sizeOf(name)).bytes, contentOf(name, Old));
    const ino_t largeInode = inodeOf(dir / LargeFile);
    fs->log.clear();

    small.replace(contentOf(SmallFile, New));
    large.replace(contentOf(LargeFile, Old));
    EXPECT_TRUE(renamedOnto(fs->log, SmallFile));
    EXPECT_FALSE(touchesFile(fs->log, LargeFile)) << "the large file is as read";
    EXPECT_EQ(inodeOf(dir / LargeFile), largeInode);

    large.replace(contentOf(LargeFile, New));
    EXPECT_TRUE(renamedOnto(fs->log, LargeFile));
    for (const std::string &name : TwoFiles)
        EXPECT_EQ(readBytes(dir / name), contentOf(name, New)) << name;
}

TEST_F(SafeFileWrite, FileItDidNotWriteIsWrittenEvenWithTheSameBytes)
{
    // SetUp's files hold these bytes, but this writer has not written them itself.
    small.replace(contentOf(SmallFile, Old));
    EXPECT_TRUE(renamedOnto(fs->log, SmallFile));
}

TEST_P(ChangedBehindTheWriter, IsWrittenAgain)
{
    for (const std::string &name : TwoFiles) {
        SCOPED_TRACE(name);
        auto write = [&] { file(name).replace(contentOf(name, New)); };
        write();
        const Bytes written = readBytes(dir / name);
        GetParam().apply(dir / name);
        fs->log.clear();
        write();
        EXPECT_TRUE(renamedOnto(fs->log, name));
        EXPECT_EQ(readBytes(dir / name), written);
    }
}

TEST_P(ChangedBehindTheWriter, AfterTheReadIsWrittenAgain)
{
    for (const std::string &name : TwoFiles)
        ASSERT_EQ(readStart(file(name), sizeOf(name)).read.error, 0);
    for (const std::string &name : TwoFiles) {
        SCOPED_TRACE(name);
        GetParam().apply(dir / name);
        fs->log.clear();
        file(name).replace(contentOf(name, Old));
        EXPECT_TRUE(renamedOnto(fs->log, name));
        EXPECT_EQ(readBytes(dir / name), contentOf(name, Old));
    }
}

// The changes range from plain to hidden. ModeChangedAndBack leaves the bytes, the size and the
// inode as they were, so a check of those alone would miss it.
INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedBehindTheWriter,
    ::testing::Values(
        ExternalChange{"Deleted", [](const std::filesystem::path &p) { std::filesystem::remove(p); }},
        ExternalChange{"ReplacedByAnotherFile",
                       [](const std::filesystem::path &p) {
                           // The copy has the same bytes and size and is moved over the original
                           // name, so the file differs in its inode but not in its content.
                           const std::filesystem::path other = p.string() + ".other";
                           writeBytes(other, readBytes(p));
                           std::filesystem::rename(other, p);
                       }},
        ExternalChange{"OverwrittenInPlaceAtTheSameSize",
                       [](const std::filesystem::path &p) {
                           Bytes bytes = readBytes(p);
                           bytes[1] ^= 0xFF;
                           // Opening for both reading and writing does not truncate, so the file
                           // keeps its inode and its size and only one byte differs.
                           std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
                           f.write(reinterpret_cast<const char *>(bytes.data()),
                                   static_cast<std::streamsize>(bytes.size()));
                       }},
        ExternalChange{"Truncated", [](const std::filesystem::path &p) { std::filesystem::resize_file(p, 3); }},
        ExternalChange{"Lengthened",
                       [](const std::filesystem::path &p) {
                           // resize_file fills the added 100 bytes with zeros; the beginning still
                           // equals what was written.
                           std::filesystem::resize_file(p, std::filesystem::file_size(p) + 100);
                       }},
        ExternalChange{"ModeChangedAndBack",
                       [](const std::filesystem::path &p) {
                           ::chmod(p.c_str(), 0600);
                           ::chmod(p.c_str(), 0644);
                       }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SafeFileWrite, FileMadeReadOnlyAfterItsWriteIsDeniedAgain)
{
    small.replace(contentOf(SmallFile, New));
    ASSERT_EQ(::chmod((dir / SmallFile).c_str(), 0444), 0);
    // The bytes are equal, so without noticing the new mode the writer would skip quietly and
    // report success for a file it may not write.
    EXPECT_EQ(messageOf([&] { small.replace(contentOf(SmallFile, New)); }), "File access denied");
}

// ---------------------------------------------------------------------------
// Files that may not be written.

TEST_F(SafeFileWrite, ReadOnlyFileIsDeniedAndUntouchedEvenForRoot)
{
    // None of these modes has a write bit. Root could open such a file anyway, and a rename needs
    // rights only on the directory, so the refusal has to come from looking at the mode.
    for (const mode_t mode : {0444, 0400, 0555, 0000}) {
        SCOPED_TRACE(mode);
        for (const std::string &name : TwoFiles)
            ASSERT_EQ(::chmod((dir / name).c_str(), mode), 0);
        for (const std::string &name : TwoFiles)
            EXPECT_EQ(messageOf([&] { file(name).replace(contentOf(name, New)); }), "File access denied") << name;
        EXPECT_EQ(modeOf(dir / SmallFile) & 07777, mode);
        // Mode 0000 would stop an ordinary user's test from reading the files back, so access is
        // restored before the bytes are compared.
        for (const std::string &name : TwoFiles)
            ::chmod((dir / name).c_str(), 0600);
        expectUntouched();
    }
}

// ---------------------------------------------------------------------------
// Permissions and links.

TEST_F(SafeFileWrite, KeepsThePermissionBitsOfTheOldFile)
{
    // Modes such as 0666 go beyond what a usual umask grants to a new file, so the temporary file
    // must be given the old mode explicitly. 0200 shows that missing read permission does not
    // prevent a replacement.
    for (const mode_t mode : {0600, 0640, 0604, 0664, 0666, 0700, 0200}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod((dir / SmallFile).c_str(), mode), 0);
        small.replace(contentOf(SmallFile, New));
        EXPECT_EQ(modeOf(dir / SmallFile) & 07777, mode);
        EXPECT_EQ(readBytes(dir / SmallFile), contentOf(SmallFile, New));
        ::chmod((dir / SmallFile).c_str(), 0644);
        // Going back to the old bytes gives the next round a real change to write.
        small.replace(contentOf(SmallFile, Old));
    }
}

TEST(NewFile, GetsTheModeThatTheUmaskAllows)
{
    for (const mode_t mask : {022, 077, 002, 0}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        // The umask belongs to the whole process, so the earlier value is kept and put back before
        // the checks and the next test.
        const mode_t previous = ::umask(mask);
        for (const std::string &name : TwoFiles)
            fileIn(dir, name).replace(contentOf(name, 1));
        ::umask(previous);
        // A new file has no old mode to keep, so it starts from 0666 less the mask: 022 gives 0644
        // and 077 gives 0600.
        for (const std::string &name : TwoFiles)
            EXPECT_EQ(modeOf(dir / name) & 07777, 0666 & ~mask) << name;
    }
}

TEST(WriteThroughLink, ReplacesTheTargetAndKeepsTheLink)
{
    struct Case {
        const char *name;
        std::function<std::string(const TempDir &)> link; // makes the target's place, returns the link text
        std::string target;                               // relative to the directory
    };
    const std::vector<Case> cases = {
        {"relative", [](const TempDir &d) { std::filesystem::create_directory(d / "real"); return std::string("real/numbers"); },
         "real/numbers"},
        {"absolute", [](const TempDir &d) { return (d / "elsewhere").string(); }, "elsewhere"},
        {"up and down",
         [](const TempDir &d) {
             std::filesystem::create_directories(d / "a/b");
             std::filesystem::create_directory(d / "c");
             return std::string("a/b/../../c/data");
         },
         "c/data"},
    };
    for (const Case &c : cases) {
        for (const bool existing : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (existing ? " existing" : " dangling"));
            TempDir dir;
            const std::string linkText = c.link(dir);
            if (existing) {
                writeBytes(dir / c.target, Bytes(52, 0x11));
                ::chmod((dir / c.target).c_str(), 0640);
            }
            std::filesystem::create_symlink(linkText, dir / SmallFile);

            SafeFile file = fileIn(dir, SmallFile);
            file.replace(contentOf(SmallFile, 1));

            EXPECT_TRUE(std::filesystem::is_symlink(dir / SmallFile));
            EXPECT_EQ(std::filesystem::read_symlink(dir / SmallFile).string(), linkText);
            EXPECT_EQ(readBytes(dir / c.target), contentOf(SmallFile, 1));
            if (existing) {
                EXPECT_EQ(modeOf(dir / c.target) & 07777, 0640u);
            }
            EXPECT_TRUE(temporaryFilesUnder(dir.path()).empty());
            const ReadBack back = readStart(file, sizeOf(SmallFile));
            EXPECT_EQ(back.read.error, 0);
            EXPECT_EQ(back.bytes, contentOf(SmallFile, 1));
        }
    }
}

TEST(WriteThroughLink, ChainOfLinksReachesTheLastTarget)
{
    TempDir dir;
    writeBytes(dir / "final", Bytes(1024, 0));
    // Resolving one step would end at middle, itself a link, and replace it; the writer has to go
    // on until it meets something that is no link.
    std::filesystem::create_symlink("middle", dir / LargeFile);
    std::filesystem::create_symlink("final", dir / "middle");
    fileIn(dir, LargeFile).replace(contentOf(LargeFile, 1));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / LargeFile));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "middle"));
    EXPECT_EQ(readBytes(dir / "final"), contentOf(LargeFile, 1));
}

TEST(WriteThroughLink, LoopingLinkIsAnErrorAndCreatesNothing)
{
    TempDir dir;
    std::filesystem::create_symlink(SmallFile, dir / SmallFile);
    SafeFile file = fileIn(dir, SmallFile);
    EXPECT_FALSE(file.exists());
    try {
        file.replace(contentOf(SmallFile, 1));
        ADD_FAILURE() << "no error";
    } catch (const IoError &e) {
        EXPECT_EQ(e, IoError(ELOOP));
        EXPECT_EQ(e.kind(), IoError::Kind::Other);
    }
    EXPECT_EQ(dir.names(), std::set<std::string>{SmallFile});
}

// ---------------------------------------------------------------------------
// An unreadable file is kept aside at its first replacement.

namespace {

// A file whose open or read fails. An error number of 0 means that this step works, and error is
// the message the read must report.
struct Unreadable {
    const char *file;
    int openErrno, readErrno;
    std::string error;
};

class KeepUnreadable : public SafeFileWrite, public ::testing::WithParamInterface<Unreadable> {
protected:
    const std::string name = GetParam().file;
    // Uses name, so it has to be declared after it: members are initialised in the order of their
    // declaration.
    const std::string other = name == SmallFile ? LargeFile : SmallFile;
    void writeIt(int generation) { file(name).replace(contentOf(name, generation)); }
    std::filesystem::path bak() const { return dir / (name + ".bak"); }
    // Sets both faults for the file and then clears the name of the one whose error number is 0,
    // so exactly the step chosen by the parameter fails.
    void makeUnreadable()
    {
        fs->openFailName = fs->readFailName = name;
        fs->openErrno = GetParam().openErrno;
        fs->readErrno = GetParam().readErrno;
        if (!GetParam().openErrno)
            fs->openFailName.clear();
        if (!GetParam().readErrno)
            fs->readFailName.clear();
    }
    // The file must count as found although it cannot be read, which sets it apart from a missing
    // one. The faults are cleared afterwards, so that later writes depend only on what the writer
    // remembers of the failed read.
    void readIt()
    {
        makeUnreadable();
        const ReadBack back = readStart(file(name), sizeOf(name));
        EXPECT_TRUE(back.read.found);
        EXPECT_EQ(readMessage(back.read), GetParam().error);
        fs->clearFaults();
    }
};

} // namespace

TEST_P(KeepUnreadable, FirstWriteMovesItAsideOnce)
{
    // The plain .bak name is taken by the older copy, so the unreadable file must go to the next
    // free name, with .1 in it.
    const std::filesystem::path next = dir / (name + ".1.bak");
    writeBytes(bak(), Bytes{1, 2, 3}); // an older copy, kept as well
    readIt();

    writeIt(New);
    EXPECT_EQ(readBytes(next), contentOf(name, Old));
    // A third set of bytes makes this a real write. The file now in place is the writer's own, so
    // it is replaced without being kept.
    writeIt(3000);
    EXPECT_EQ(readBytes(next), contentOf(name, Old)) << "later writes leave the kept file alone";
    EXPECT_EQ(readBytes(bak()), (Bytes{1, 2, 3}));
    std::set<std::string> expected = TwoFiles;
    expected.insert({bak().filename().string(), next.filename().string()});
    EXPECT_EQ(dir.names(), expected);

    EXPECT_EQ(readBytes(dir / name), contentOf(name, 3000));
    EXPECT_EQ(readBytes(dir / other), contentOf(other, Old));
}

TEST_P(KeepUnreadable, FailedFirstWriteKeepsTheFileInPlaceAndTriesAgain)
{
    readIt();

    fs->writeBudget = 10;
    EXPECT_THROW(writeIt(New), IoError);
    fs->clearFaults();
    expectUntouched();

    // The final rename fails after the file went aside: it comes back.
    fs->renameErrno = EXDEV;
    fs->renameFailOnto = name;
    EXPECT_THROW(writeIt(New), IoError);
    fs->clearFaults();
    expectUntouched();

    writeIt(New);
    EXPECT_EQ(readBytes(bak()), contentOf(name, Old));
}

TEST_P(KeepUnreadable, OnlyTheUnreadableFileIsKept)
{
    // The faults apply to one file name only, so of the two reads below one fails and the other
    // succeeds.
    makeUnreadable();
    for (const std::string &each : TwoFiles)
        readStart(file(each), sizeOf(each));
    fs->clearFaults();
    for (const std::string &each : TwoFiles)
        file(each).replace(contentOf(each, New));
    // The file that was read well is replaced without a copy, so a single .bak is added to the
    // folder.
    std::set<std::string> expected = TwoFiles;
    expected.insert(name + ".bak");
    EXPECT_EQ(dir.names(), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, KeepUnreadable,
                         ::testing::Values(Unreadable{"small", EACCES, 0, "File access denied"},
                                           Unreadable{"small", 0, EIO, "I/O error 5"},
                                           Unreadable{"large", EPERM, 0, "File access denied"},
                                           Unreadable{"large", 0, EIO, "I/O error 5"}),
                         [](const auto &info) {
                             // The suffix joins the file and the failing step, such as SmallOpen
                             // or LargeRead, which keeps the four names distinct as GoogleTest
                             // requires.
                             const std::string file = info.param.file;
                             return (file == SmallFile ? "Small" : "Large") + std::string(info.param.openErrno ? "Open" : "Read");
                         });

// ---------------------------------------------------------------------------
// A file read short is kept aside as well (the save store's tests show it at
// the sizes of the two formats), but only by a writer that read it.

TEST_F(SafeFileWrite, WriterThatNeverReadKeepsNothingAside)
{
    const Bytes old = contentOf(SmallFile, Old);
    // The file is cut to its first 30 bytes behind a writer that has not read it. With no failed
    // or short read to remember, it replaces the file like any other and adds no .bak.
    writeBytes(dir / SmallFile, Bytes(old.begin(), old.begin() + 30));
    small.replace(contentOf(SmallFile, New));
    EXPECT_EQ(dir.names(), TwoFiles);
}
