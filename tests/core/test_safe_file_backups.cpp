// SPDX-License-Identifier: GPL-3.0-or-later
// A file that the last read could not read whole is kept under a backup name
// at its first replacement, and a backup never replaces anything: it takes the
// first free name of "<name>.bak", "<name>.1.bak", ... "<name>.9.bak", then of
// random "<name>.<number>.bak", in one call that refuses an existing name, or,
// where the file system cannot rename so, a new link and the removal of the
// old name.
#include "SafeFileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace velmora::game;
using namespace velmora::testing;

namespace {

// How the file system takes the move to a backup name.
struct Renaming {
    const char *name;
    int noReplaceErrno; // 0: renameat2 refuses an existing name itself
};

void PrintTo(const Renaming &r, std::ostream *os)
{
    *os << r.name;
}

const std::vector<Renaming> Renamings = {
    {"NoReplaceRename", 0},
    {"LinkWhereTheFileSystemCannot", EINVAL},
    {"LinkWhereTheKernelCannot", ENOSYS},
};

// A folder whose two files are cut short, and writers that read them, so that
// their next writes keep each aside.
struct DamagedFolder {
    DamagedFolder()
    {
        for (const std::string &file : TwoFiles) {
            fileIn(dir, file).replace(contentOf(file, Old));
            Bytes bytes = readBytes(dir / file);
            bytes.resize(bytes.size() / 2);
            writeBytes(dir / file, bytes);
            shortFiles[file] = bytes;
        }
    }

    void read(SafeFile &file, const std::string &name)
    {
        const ReadBack back = readStart(file, sizeOf(name));
        EXPECT_EQ(back.read.error, 0);
        EXPECT_EQ(back.bytes, shortFiles[name]) << "read short";
    }

    void writeNew(SafeFile &small, SafeFile &large) const
    {
        small.replace(contentOf(SmallFile, New));
        large.replace(contentOf(LargeFile, New));
    }

    void expectNewBytesWritten() const
    {
        for (const std::string &file : TwoFiles)
            EXPECT_EQ(readBytes(dir / file), contentOf(file, New)) << file;
    }

    static constexpr int Old = 1000, New = 2000;
    TempDir dir;
    std::map<std::string, Bytes> shortFiles;
};

class Backups : public ::testing::Test, protected DamagedFolder {
protected:
    void SetUp() override
    {
        read(small, SmallFile);
        read(large, LargeFile);
    }

    std::shared_ptr<FaultyFileSystem> fs = std::make_shared<FaultyFileSystem>();
    SafeFile small = fileIn(dir, SmallFile, fs);
    SafeFile large = fileIn(dir, LargeFile, fs);
};

class BackupNames : public ::testing::TestWithParam<Renaming> {};

} // namespace

TEST_P(BackupNames, TakeTheFirstFreeNameAndReplaceNothing)
{
    // What takes a backup name before the save: (suffix, how it is made).
    using Place = std::function<void(const std::filesystem::path &)>;
    const Place file = [](const std::filesystem::path &p) { writeBytes(p, Bytes{7, 7, 7}); };
    const Place folder = [](const std::filesystem::path &p) { std::filesystem::create_directory(p); };
    const Place danglingLink = [](const std::filesystem::path &p) {
        std::filesystem::create_symlink(p.string() + ".target", p);
    };
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, Place>> taken;
        std::string kept; // the suffix the short file is kept under
    };
    const std::vector<Case> cases = {
        {"no backup yet", {}, ".bak"},
        {"an older backup", {{".bak", file}}, ".1.bak"},
        {"two older ones", {{".bak", file}, {".1.bak", file}}, ".2.bak"},
        {"the first name free again", {{".1.bak", file}}, ".bak"},
        {"a folder of that name", {{".bak", folder}}, ".1.bak"},
        {"a link of that name, not followed", {{".bak", danglingLink}, {".1.bak", file}}, ".2.bak"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DamagedFolder folder;
        const TempDir &dir = folder.dir;
        auto fs = std::make_shared<FaultyFileSystem>();
        SafeFile small = fileIn(dir, SmallFile, fs), large = fileIn(dir, LargeFile, fs);
        folder.read(small, SmallFile);
        folder.read(large, LargeFile);
        for (const std::string &name : TwoFiles)
            for (const auto &[suffix, place] : c.taken)
                place(dir / (name + suffix));
        std::map<std::string, FileImage> before;
        for (const std::string &name : dir.names())
            if (!std::filesystem::is_directory(dir / name) && !TwoFiles.count(name))
                before.emplace(name, FileImage(dir / name));
        const std::set<std::string> namesBefore = dir.names();
        fs->noReplaceErrno = GetParam().noReplaceErrno;
        fs->log.clear();

        folder.writeNew(small, large);

        std::set<std::string> expected = namesBefore;
        for (const std::string &name : TwoFiles) {
            const std::string kept = name + c.kept;
            expected.insert(kept);
            EXPECT_EQ(readBytes(dir / kept), folder.shortFiles[name]) << kept;
            if (GetParam().noReplaceErrno) {
                const auto linked = std::find(fs->log.begin(), fs->log.end(), "link " + name + " " + kept);
                EXPECT_NE(linked, fs->log.end()) << kept;
                EXPECT_NE(std::find(linked, fs->log.end(), "unlink " + name), fs->log.end());
            }
        }
        EXPECT_EQ(dir.names(), expected);
        for (const auto &[name, image] : before)
            EXPECT_EQ(FileImage(dir / name), image) << name;
        EXPECT_FALSE(std::filesystem::exists(dir / "small.bak.target")) << "no link followed";
        folder.expectNewBytesWritten();
    }
}

// A backup name that another program takes just before the move is not replaced.
TEST_P(BackupNames, NameTakenAtTheLastMomentIsKept)
{
    // Makes the first backup name just before the writer's call that takes it.
    struct Racing : FaultyFileSystem {
        std::filesystem::path folder;
        void race(const std::string &to) const
        {
            if (to == SmallFile + ".bak" && !std::filesystem::exists(folder / to))
                writeBytes(folder / to, Bytes{9});
        }
        int renameat(int dirFd, const std::string &from, const std::string &to) override
        {
            race(to);
            return FaultyFileSystem::renameat(dirFd, from, to);
        }
        int renameNoReplaceAt(int dirFd, const std::string &from, const std::string &to) override
        {
            race(to);
            return FaultyFileSystem::renameNoReplaceAt(dirFd, from, to);
        }
        int linkat(int dirFd, const std::string &from, const std::string &to) override
        {
            race(to);
            return FaultyFileSystem::linkat(dirFd, from, to);
        }
    };
    DamagedFolder folder;
    auto racing = std::make_shared<Racing>();
    racing->folder = folder.dir.path();
    racing->noReplaceErrno = GetParam().noReplaceErrno;
    SafeFile small = fileIn(folder.dir, SmallFile, racing), large = fileIn(folder.dir, LargeFile, racing);
    folder.read(small, SmallFile);
    folder.read(large, LargeFile);
    folder.writeNew(small, large);
    EXPECT_EQ(readBytes(folder.dir / "small.bak"), Bytes{9});
    EXPECT_EQ(readBytes(folder.dir / "small.1.bak"), folder.shortFiles[SmallFile]);
    folder.expectNewBytesWritten();
}

INSTANTIATE_TEST_SUITE_P(FileSystems, BackupNames, ::testing::ValuesIn(Renamings),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

class BackupFaults : public Backups, public ::testing::WithParamInterface<SeamFault> {};

} // namespace

TEST_P(BackupFaults, KeepTheShortFileInPlaceAndSayWhy)
{
    writeBytes(dir / "small.bak", Bytes{7, 7, 7});
    const FileImage older(dir / "small.bak");
    const std::set<std::string> names = dir.names();
    GetParam().arm(*fs);
    EXPECT_EQ(messageOf([&] { small.replace(contentOf(SmallFile, New)); }), GetParam().message);
    EXPECT_EQ(dir.names(), names) << "no temporary file, no backup";
    EXPECT_EQ(readBytes(dir / SmallFile), shortFiles[SmallFile]);
    EXPECT_EQ(FileImage(dir / "small.bak"), older);

    // Once the fault is gone the next write keeps it after all.
    fs->clearFaults();
    small.replace(contentOf(SmallFile, New));
    EXPECT_EQ(readBytes(dir / "small.1.bak"), shortFiles[SmallFile]);
    EXPECT_EQ(FileImage(dir / "small.bak"), older);
}

INSTANTIATE_TEST_SUITE_P(
    Seam, BackupFaults,
    ::testing::Values(
        SeamFault{"RenameFails", [](FaultyFileSystem &f) { f.noReplaceErrno = EIO; }, "I/O error 5"},
        SeamFault{"NoLinksWhereRenameCannot",
                    [](FaultyFileSystem &f) {
                        f.noReplaceErrno = EINVAL;
                        f.linkErrno = EPERM;
                    },
                    "File access denied"},
        SeamFault{"TooManyLinks",
                    [](FaultyFileSystem &f) {
                        f.noReplaceErrno = ENOSYS;
                        f.linkErrno = EMLINK;
                    },
                    "I/O error 31"},
        // The file went to its backup name by a link; the rename over it fails and it comes back.
        SeamFault{"FinalRenameFailsAfterALink",
                    [](FaultyFileSystem &f) {
                        f.noReplaceErrno = EINVAL;
                        f.renameErrno = EXDEV;
                        f.renameFailOnto = SmallFile;
                    },
                    "I/O error 18"}),
    [](const auto &info) { return std::string(info.param.name); });

// Names taken by the thousand (planted by another user, say) cost a few tries,
// then the damaged file goes to a name drawn at random, and the save is written.
TEST_F(Backups, ThousandNamesTakenDoNotStopTheSave)
{
    writeBytes(dir / "small.bak", Bytes{1});
    for (int i = 1; i < 1000; ++i)
        writeBytes(dir / ("small." + std::to_string(i) + ".bak"), Bytes{1});
    const auto before = imagesOf(dir);
    fs->randomNumbers = {4242, 1, 999, 77777}; // the temporary file's name, then the backup's
    small.replace(contentOf(SmallFile, New));

    EXPECT_EQ(readBytes(dir / SmallFile), contentOf(SmallFile, New));
    EXPECT_EQ(readBytes(dir / "small.77777.bak"), shortFiles[SmallFile]) << "kept under the first free name drawn";
    for (const auto &[name, image] : before)
        if (name != SmallFile) {
            EXPECT_EQ(FileImage(dir / name), image) << name;
        }
    EXPECT_LE(std::count_if(fs->log.begin(), fs->log.end(),
                            [](const std::string &step) { return step.rfind("rename-noreplace", 0) == 0; }),
              13)
        << "ten numbered names and the three drawn";
}

// Only when every name drawn is taken too (which nobody can arrange without
// knowing the kernel's numbers) does the save fail, keeping everything.
TEST_F(Backups, EveryNameDrawnTakenIsAnErrorAndKeepsAll)
{
    writeBytes(dir / "small.bak", Bytes{1});
    for (int i = 1; i < 10; ++i)
        writeBytes(dir / ("small." + std::to_string(i) + ".bak"), Bytes{1});
    fs->randomNumbers.assign(64, 5);
    writeBytes(dir / "small.5.bak", Bytes{1});
    const std::set<std::string> names = dir.names();
    EXPECT_EQ(messageOf([&] { small.replace(contentOf(SmallFile, New)); }), "I/O error " + std::to_string(EEXIST));
    EXPECT_EQ(dir.names(), names);
    EXPECT_EQ(readBytes(dir / SmallFile), shortFiles[SmallFile]);
}
