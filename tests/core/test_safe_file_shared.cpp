// SPDX-License-Identifier: GPL-3.0-or-later
// Folders that another user may write: entries planted at the names the
// writer picks for its temporary files do not stop a save and are never
// removed or followed, and a link of another user anywhere on a file's path
// is refused with nothing written behind it. The other user's entries are made
// as root; elsewhere the tests skip.
#include "SafeFileTestSupport.h"

#include "SaveTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include <unistd.h>

using namespace velmora::game;
using namespace velmora::testing;

namespace {

// How another user takes a name: a file, a folder, or a link to a file of the
// game's user that the link must not lead a write to.
struct Planting {
    const char *name;
    std::function<void(const std::filesystem::path &, const std::filesystem::path &bait)> make;
};

void PrintTo(const Planting &p, std::ostream *os)
{
    *os << p.name;
}

template <std::size_t N>
Bytes bytesOf(const std::array<unsigned char, N> &file)
{
    return Bytes(file.begin(), file.end());
}

void giveAway(const std::filesystem::path &path)
{
    if (::lchown(path.c_str(), AnotherUser, AnotherUser) != 0)
        throw std::runtime_error("cannot give away " + path.string());
}

const std::vector<Planting> Plantings = {
    {"File", [](const std::filesystem::path &p, const std::filesystem::path &) { writeBytes(p, Bytes{1, 2, 3}); giveAway(p); }},
    {"Folder", [](const std::filesystem::path &p, const std::filesystem::path &) { std::filesystem::create_directory(p); giveAway(p); }},
    {"Link", [](const std::filesystem::path &p, const std::filesystem::path &bait) { makeLink(bait.string(), p, AnotherUser); }},
};

// A sticky folder everyone may write (as /tmp is), a writer running as nobody
// in it, and the other user's bait file that no link may lead a write to.
class StickyFolder : public ::testing::TestWithParam<Planting> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to plant another user's entries";
        ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
        ASSERT_EQ(::chmod(elsewhere.path().c_str(), 0777), 0);
        writeBytes(bait, Bytes(52, 0x5A));
        ::chmod(bait.c_str(), 0666);
        ASSERT_EQ(::chown(bait.c_str(), Nobody, Nobody), 0);
    }

    // Plants at each of `names` and returns what the folder then holds.
    std::map<std::string, FileImage> plant(const std::vector<std::string> &names)
    {
        for (const std::string &name : names)
            GetParam().make(dir / name, bait);
        return imagesOf(dir);
    }

    // Writes the small file as nobody, through a file system that draws
    // `numbers` first; the message, "" for none.
    std::optional<std::string> writeAsNobody(const std::deque<std::uint64_t> &numbers)
    {
        return asNobody(dir, [&] {
            auto fs = std::make_shared<FaultyFileSystem>();
            fs->randomNumbers = numbers;
            SafeFile file = fileIn(dir, SmallFile, fs);
            return messageOf([&] { file.replace(contentOf(SmallFile, 1)); });
        });
    }

    void expectPlantedUntouched(const std::map<std::string, FileImage> &planted)
    {
        for (const auto &[name, image] : planted)
            if (name != SmallFile) {
                EXPECT_EQ(FileImage(dir / name), image) << name;
            }
        EXPECT_EQ(readBytes(bait), Bytes(52, 0x5A)) << "nothing written through a planted link";
    }

    TempDir dir, elsewhere;
    std::filesystem::path bait = elsewhere / "bait";
};

} // namespace

TEST_P(StickyFolder, EntriesAtTheNamesDrawnDoNotStopTheSave)
{
    // The names of the first eight numbers drawn are taken; the ninth is free.
    std::deque<std::uint64_t> numbers;
    std::vector<std::string> names;
    for (std::uint64_t n = 1; n <= 8; ++n) {
        numbers.push_back(n * 1000003);
        names.push_back(temporaryFileName(SmallFile, n * 1000003));
    }
    numbers.push_back(424242);
    const auto planted = plant(names);

    const std::optional<std::string> message = writeAsNobody(numbers);
    if (!message)
        GTEST_SKIP() << "cannot run as nobody in " << dir.path();
    EXPECT_EQ(*message, "");
    EXPECT_EQ(readBytes(dir / SmallFile), contentOf(SmallFile, 1));
    expectPlantedUntouched(planted);
    std::set<std::string> expected = dir.names();
    EXPECT_EQ(expected.size(), planted.size() + 1) << "only the file itself is new";
}

TEST_P(StickyFolder, EveryNameDrawnTakenIsAnErrorThatTouchesNothing)
{
    const auto planted = plant({temporaryFileName(SmallFile, 77)});
    const std::optional<std::string> message = writeAsNobody(std::deque<std::uint64_t>(64, 77));
    if (!message)
        GTEST_SKIP() << "cannot run as nobody in " << dir.path();
    EXPECT_EQ(*message, "I/O error " + std::to_string(EEXIST));
    EXPECT_EQ(imagesOf(dir), planted);
    EXPECT_EQ(readBytes(bait), Bytes(52, 0x5A));
}

INSTANTIATE_TEST_SUITE_P(Plantings, StickyFolder, ::testing::ValuesIn(Plantings),
                         [](const auto &info) { return std::string(info.param.name); });

// The name older versions took, "<name>.<pid>.tmp", is public: whatever sits
// there is left alone, and the save is written under another name.
TEST(PlantedAtTheProcessName, IsLeftAloneAndTheSaveWritten)
{
    for (const Planting &p : Plantings) {
        SCOPED_TRACE(p.name);
        TempDir dir, elsewhere;
        const std::filesystem::path bait = elsewhere / "bait";
        writeBytes(bait, Bytes(52, 0x5A));
        const std::string processName = SmallFile + "." + std::to_string(::getpid()) + ".tmp";
        if (::geteuid() == 0) {
            ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
            p.make(dir / processName, bait);
        } else if (std::string(p.name) == "Folder") {
            std::filesystem::create_directory(dir / processName);
        } else {
            continue; // the other user's file and link need root
        }
        const FileImage before(dir / processName);
        SafeFile file = fileIn(dir, SmallFile);
        EXPECT_EQ(messageOf([&] { file.replace(contentOf(SmallFile, 1)); }), "");
        EXPECT_EQ(readBytes(dir / SmallFile), contentOf(SmallFile, 1));
        ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir / processName)));
        EXPECT_EQ(FileImage(dir / processName), before);
        EXPECT_EQ(readBytes(bait), Bytes(52, 0x5A));
        EXPECT_EQ(dir.names(), (std::set<std::string>{SmallFile, processName}));
    }
}

// ---------------------------------------------------------------------------
// Every part of the path is checked, not only the file's own name.

namespace {

// The game's folder `game` beside `shared` (a folder another user may change)
// and `secret` (root's own, holding a file that must stay as it is). The save
// files reach `shared/saves` through the game's own links, and the other user
// has turned `saves` into a link to `secret`.
struct SwappedPath {
    const char *name;
    mode_t sharedMode;
    uid_t sharedOwner;
    bool savesIsForeignLink; // false: `saves` is a real folder, and the write may go there
};

void PrintTo(const SwappedPath &c, std::ostream *os)
{
    *os << c.name;
}

class PathThroughASharedFolder : public ::testing::TestWithParam<SwappedPath> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to give links to another user";
        const SwappedPath &c = GetParam();
        for (const char *folder : {"game", "shared", "secret"})
            std::filesystem::create_directory(root / folder);
        ASSERT_EQ(::chmod((root / "shared").c_str(), c.sharedMode), 0);
        ASSERT_EQ(::chown((root / "shared").c_str(), c.sharedOwner, c.sharedOwner), 0);
        ASSERT_EQ(::chmod((root / "secret").c_str(), 0700), 0);
        for (const char *file : {NumbersFileName, TextsFileName})
            writeBytes(root / "secret" / file, Bytes(7, 0x77));
        if (c.savesIsForeignLink)
            makeLink((root / "secret").string(), root / "shared" / "saves", AnotherUser);
        else
            std::filesystem::create_directory(root / "shared" / "saves");
        for (const char *file : {NumbersFileName, TextsFileName})
            makeLink(std::string("../shared/saves/") + file, root / "game" / file, ::geteuid());
    }

    TempDir root;
};

} // namespace

TEST_P(PathThroughASharedFolder, IsFollowedOnlyThroughLinksOfTheGamesUser)
{
    const auto secretBefore = imagesOf(root / "secret");
    SaveStore store(QString::fromStdString((root / "game").string()));
    CharacterState s = sampleState();
    const LoadReport report = store.load(s);
    const std::string save = messageOf([&] {
        store.writeNumbersFile(sampleState());
        store.writeTextsFile(sampleState());
    });

    if (GetParam().savesIsForeignLink) {
        EXPECT_EQ(errorText(report.error), "File access denied");
        EXPECT_EQ(save, "File access denied");
        EXPECT_EQ(imagesOf(root / "secret"), secretBefore) << "nothing written or made there";
    } else {
        EXPECT_FALSE(report.error) << errorText(report.error);
        EXPECT_EQ(save, "");
        EXPECT_EQ(readBytes(root / "shared" / "saves" / NumbersFileName), bytesOf(encodeNumbersFile(sampleState())));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PathThroughASharedFolder,
    ::testing::Values(SwappedPath{"OwnLinksIntoARealFolder", 0777, 0, false},
                      // Not sticky, so the kernel's own guard does not apply.
                      SwappedPath{"EveryonesFolderWithAnotherUsersLink", 0777, 0, true},
                      SwappedPath{"AnotherUsersFolderAndLink", 0755, AnotherUser, true},
                      SwappedPath{"StickyFolderWithAnotherUsersLink", 01777, 0, true}),
    [](const auto &info) { return std::string(info.param.name); });

// The save folder itself reached through another user's link: refused too.
TEST(FolderThroughAnotherUsersLink, IsRefusedAndNothingIsWrittenBehindIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give links to another user";
    TempDir root;
    std::filesystem::create_directory(root / "secret");
    ASSERT_EQ(::chmod((root / "secret").c_str(), 0700), 0);
    writeBytes(root / "secret" / NumbersFileName, Bytes(7, 0x77));
    makeLink((root / "secret").string(), root / "saves", AnotherUser);
    const auto before = imagesOf(root / "secret");

    SaveStore store(QString::fromStdString((root / "saves").string()));
    CharacterState s = newCharacter();
    EXPECT_EQ(errorText(store.load(s).error), "File access denied");
    EXPECT_EQ(messageOf([&] { store.writeNumbersFile(sampleState()); }), "File access denied");
    store.removeStaleTemporaryFiles();
    EXPECT_EQ(imagesOf(root / "secret"), before);
}
