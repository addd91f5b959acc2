// SPDX-License-Identifier: GPL-3.0-or-later
// The writer follows a symbolic link only when the user the game runs as owns
// it: another user's link in the folder, planted where that user may write, is
// neither read nor written through, whatever it leads to, and the write says
// "File access denied". The links are given away as root; elsewhere the tests
// skip.
#include "SafeFileTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include <unistd.h>

using namespace velmora::game;
using namespace velmora::testing;

namespace {

constexpr uid_t Own = static_cast<uid_t>(-1); // the owner that stands for the test's own user

// How a file's name leads to a private file of the game's user: a chain of
// links in the folder, each given to its owner, the last one leading to the
// private file.
struct Chain {
    const char *name;
    std::vector<uid_t> owners; // of each link, the file's name first
    bool privateFileExists;
};

void PrintTo(const Chain &c, std::ostream *os)
{
    *os << c.name;
}

// The chain, and whether the folder refuses new files (where the writer falls
// back to writing the file in place).
class ForeignLink : public ::testing::TestWithParam<std::tuple<Chain, bool>> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to give links to another user";
        const Chain &chain = std::get<0>(GetParam());
        ASSERT_EQ(::chmod(secrets.path().c_str(), 0700), 0);
        if (chain.privateFileExists) {
            for (const std::string &file : TwoFiles) {
                fileIn(secrets, file).replace(contentOf(file, 7000));
                ASSERT_EQ(::chmod((secrets / file).c_str(), 0600), 0);
            }
        }
        for (const std::string &file : TwoFiles) {
            for (std::size_t hop = 0; hop < chain.owners.size(); ++hop) {
                const bool last = hop + 1 == chain.owners.size();
                const std::string text = last ? (secrets / file).string() : file + ".hop" + std::to_string(hop + 1);
                const uid_t owner = chain.owners[hop] == Own ? ::geteuid() : chain.owners[hop];
                makeLink(text, dir / (hop == 0 ? file : file + ".hop" + std::to_string(hop)), owner);
            }
        }
        fs->createErrno = std::get<1>(GetParam()) ? EACCES : 0;
    }

    TempDir dir, secrets;
    std::shared_ptr<FaultyFileSystem> fs = std::make_shared<FaultyFileSystem>();
};

} // namespace

TEST_P(ForeignLink, IsNeitherReadNorWrittenThrough)
{
    const auto folderBefore = imagesOf(dir), secretsBefore = imagesOf(secrets);

    for (const std::string &name : TwoFiles) {
        SCOPED_TRACE(name);
        SafeFile file = fileIn(dir, name, fs);
        Bytes buffer(sizeOf(name), 0);
        const FileRead read = file.readStart(buffer);
        EXPECT_TRUE(read.found);
        EXPECT_EQ(readMessage(read), "File access denied");
        EXPECT_EQ(read.bytes, 0u);
        EXPECT_EQ(buffer, Bytes(sizeOf(name), 0)) << "nothing read through the link";
        EXPECT_TRUE(file.exists()) << "a file that cannot be opened, not a missing one";
        EXPECT_EQ(messageOf([&] { file.replace(contentOf(name, 1)); }), "File access denied");

        SafeFile unread = fileIn(dir, name, fs);
        EXPECT_EQ(messageOf([&] { unread.replace(contentOf(name, 1)); }), "File access denied");
    }

    EXPECT_EQ(imagesOf(dir), folderBefore) << "the links stay, nothing beside them";
    EXPECT_EQ(imagesOf(secrets), secretsBefore) << "the private files untouched, nothing made beside them";
}

INSTANTIATE_TEST_SUITE_P(
    Chains, ForeignLink,
    ::testing::Combine(::testing::Values(Chain{"AnotherUsersLink", {Nobody}, true},
                                         Chain{"AnotherUsersLinkToNoFile", {Nobody}, false},
                                         Chain{"OwnLinkToAnotherUsersLink", {Own, Nobody}, true},
                                         Chain{"AnotherUsersLinkToAnOwnLink", {Nobody, Own}, true},
                                         Chain{"OwnLinksThenAnotherUsers", {Own, Own, AnotherUser}, true}),
                       ::testing::Bool()),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "InAFolderWithoutRoom" : "");
    });

// The same for a user without privileges: only the game's user's own link
// leads to that user's private file.
TEST(ForeignLinkAsNobody, OnlyTheGamesOwnUsersLinkIsFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files and links away";
    struct Case {
        const char *name;
        uid_t linkOwner;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"another user's", AnotherUser, "File access denied"},
        {"root's", 0, "File access denied"},
        {"its own", Nobody, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir, secrets;
        for (const TempDir *folder : {&dir, &secrets})
            ASSERT_EQ(::chown(folder->path().c_str(), Nobody, Nobody), 0);
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(secrets.path().c_str(), 0700), 0);
        fileIn(secrets, SmallFile).replace(contentOf(SmallFile, 7000));
        ASSERT_EQ(::chown((secrets / SmallFile).c_str(), Nobody, Nobody), 0);
        ASSERT_EQ(::chmod((secrets / SmallFile).c_str(), 0600), 0);
        makeLink((secrets / SmallFile).string(), dir / SmallFile, c.linkOwner);
        const FileImage before(secrets / SmallFile);

        const std::optional<std::string> report = asNobody(dir, [&] {
            SafeFile file = fileIn(dir, SmallFile);
            const ReadBack back = readStart(file, sizeOf(SmallFile));
            const bool readThePrivateFile = back.bytes == contentOf(SmallFile, 7000);
            return readMessage(back.read) + "|" + (readThePrivateFile ? "read" : "not read") + "|"
                   + messageOf([&] { file.replace(contentOf(SmallFile, 2000)); });
        });
        if (!report)
            GTEST_SKIP() << "cannot run as nobody in " << dir.path();
        EXPECT_EQ(*report, c.message + "|" + (c.message.empty() ? "read" : "not read") + "|" + c.message);

        EXPECT_TRUE(std::filesystem::is_symlink(dir / SmallFile));
        EXPECT_EQ(dir.names(), std::set<std::string>{SmallFile});
        EXPECT_EQ(secrets.names(), std::set<std::string>{SmallFile});
        if (c.message.empty()) {
            EXPECT_EQ(readBytes(secrets / SmallFile), contentOf(SmallFile, 2000)) << "written at the link's target";
        } else {
            EXPECT_EQ(FileImage(secrets / SmallFile), before);
        }
    }
}

// A link that cannot be read is an error like any other: nothing is written.
TEST(OwnLink, ThatCannotBeReadIsReportedAndNothingIsWritten)
{
    TempDir dir;
    writeBytes(dir / "real", Bytes(52, 0x11));
    std::filesystem::create_symlink("real", dir / SmallFile);
    auto fs = std::make_shared<FaultyFileSystem>();
    fs->readlinkErrno = EIO;
    SafeFile file = fileIn(dir, SmallFile, fs);
    EXPECT_EQ(messageOf([&] { file.replace(contentOf(SmallFile, 1)); }), "I/O error 5");
    EXPECT_EQ(readBytes(dir / "real"), Bytes(52, 0x11));
    EXPECT_EQ(dir.names(), (std::set<std::string>{SmallFile, "real"}));
}
