// A save file that the load could not read whole is kept under a backup name
// at its first rewrite, and a backup never replaces anything: it takes the
// first free name of "Save.vn.bak", "Save.vn.1.bak", "Save.vn.2.bak", ... in one
// call that refuses an existing name, or, where the file system cannot rename
// so, a new link and the removal of the old name.
#include "SaveTestSupport.h"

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

// A folder whose two save files are cut short, and a store that loaded them,
// so that its next save keeps each aside.
struct DamagedFolder {
    DamagedFolder()
    {
        SaveStore(dir.qpath()).writeNumbersFile(oldState);
        SaveStore(dir.qpath()).writeTextsFile(oldState);
        for (const std::string file : {NumbersFileName, TextsFileName}) {
            Bytes bytes = readBytes(dir / file);
            bytes.resize(bytes.size() / 2);
            writeBytes(dir / file, bytes);
            shortFiles[file] = bytes;
        }
    }

    void load(SaveStore &into)
    {
        CharacterState s = newCharacter();
        EXPECT_EQ(into.load(s).error, "Read beyond end of file");
    }

    void expectNewStateSaved() const
    {
        CharacterState loaded = newCharacter();
        EXPECT_FALSE(SaveStore(dir.qpath()).load(loaded).error);
        EXPECT_EQ(loaded, newState);
    }

    TempDir dir;
    const CharacterState oldState = sampleState(1000), newState = sampleState(2000);
    std::map<std::string, Bytes> shortFiles;
};

class Backups : public ::testing::Test, protected DamagedFolder {
protected:
    void SetUp() override { load(store); }

    std::shared_ptr<FaultyFileSystem> fs = std::make_shared<FaultyFileSystem>();
    SaveStore store{dir.qpath(), fs};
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
        SaveStore store(dir.qpath(), fs);
        folder.load(store);
        for (const std::string name : {NumbersFileName, TextsFileName})
            for (const auto &[suffix, place] : c.taken)
                place(dir / (name + suffix));
        std::map<std::string, FileImage> before;
        for (const std::string &name : dir.names())
            if (!std::filesystem::is_directory(dir / name) && name != NumbersFileName && name != TextsFileName)
                before.emplace(name, FileImage(dir / name));
        const std::set<std::string> namesBefore = dir.names();
        fs->noReplaceErrno = GetParam().noReplaceErrno;
        fs->log.clear();

        store.writeNumbersFile(folder.newState);
        store.writeTextsFile(folder.newState);

        std::set<std::string> expected = namesBefore;
        for (const std::string name : {NumbersFileName, TextsFileName}) {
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
        EXPECT_FALSE(std::filesystem::exists(dir / "Save.vn.bak.target")) << "no link followed";
        folder.expectNewStateSaved();
    }
}

// A backup name that another program takes just before the move is not replaced.
TEST_P(BackupNames, NameTakenAtTheLastMomentIsKept)
{
    // Makes the first backup name just before the store's call that takes it.
    struct Racing : FaultyFileSystem {
        static void race(const std::string &to)
        {
            const std::string first = std::string("/") + NumbersFileName + ".bak";
            if (to.size() >= first.size() && to.compare(to.size() - first.size(), first.size(), first) == 0
                && !std::filesystem::exists(to))
                writeBytes(to, Bytes{9});
        }
        int rename(const std::string &from, const std::string &to) override
        {
            race(to);
            return FaultyFileSystem::rename(from, to);
        }
        int renameNoReplace(const std::string &from, const std::string &to) override
        {
            race(to);
            return FaultyFileSystem::renameNoReplace(from, to);
        }
        int link(const std::string &from, const std::string &to) override
        {
            race(to);
            return FaultyFileSystem::link(from, to);
        }
    };
    DamagedFolder folder;
    auto racing = std::make_shared<Racing>();
    racing->noReplaceErrno = GetParam().noReplaceErrno;
    SaveStore store(folder.dir.qpath(), racing);
    folder.load(store);
    store.writeNumbersFile(folder.newState);
    store.writeTextsFile(folder.newState);
    EXPECT_EQ(readBytes(folder.dir / "Save.vn.bak"), Bytes{9});
    EXPECT_EQ(readBytes(folder.dir / "Save.vn.1.bak"), folder.shortFiles[NumbersFileName]);
    folder.expectNewStateSaved();
}

INSTANTIATE_TEST_SUITE_P(FileSystems, BackupNames, ::testing::ValuesIn(Renamings),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

class BackupFaults : public Backups, public ::testing::WithParamInterface<SeamFault> {};

} // namespace

TEST_P(BackupFaults, KeepTheShortFileInPlaceAndSayWhy)
{
    writeBytes(dir / "Save.vn.bak", Bytes{7, 7, 7});
    const FileImage older(dir / "Save.vn.bak");
    const std::set<std::string> names = dir.names();
    GetParam().arm(*fs);
    EXPECT_EQ(messageOf([&] { store.writeNumbersFile(newState); }), GetParam().message);
    EXPECT_EQ(dir.names(), names) << "no temporary file, no backup";
    EXPECT_EQ(readBytes(dir / NumbersFileName), shortFiles[NumbersFileName]);
    EXPECT_EQ(FileImage(dir / "Save.vn.bak"), older);

    // Once the fault is gone the next save keeps it after all.
    fs->clearFaults();
    store.writeNumbersFile(newState);
    EXPECT_EQ(readBytes(dir / "Save.vn.1.bak"), shortFiles[NumbersFileName]);
    EXPECT_EQ(FileImage(dir / "Save.vn.bak"), older);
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
                        f.renameFailFrom = temporaryName(NumbersFileName);
                    },
                    "I/O error 18"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Backups, EveryNameTakenIsAnErrorAndKeepsAll)
{
    writeBytes(dir / "Save.vn.bak", Bytes{1});
    for (int i = 1; i < 1000; ++i)
        writeBytes(dir / ("Save.vn." + std::to_string(i) + ".bak"), Bytes{1});
    const std::set<std::string> names = dir.names();
    EXPECT_EQ(messageOf([&] { store.writeNumbersFile(newState); }), "I/O error " + std::to_string(EEXIST));
    EXPECT_EQ(dir.names(), names);
    EXPECT_EQ(readBytes(dir / NumbersFileName), shortFiles[NumbersFileName]);
    EXPECT_EQ(readBytes(dir / "Save.vn.999.bak"), Bytes{1});
}
