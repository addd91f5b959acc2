// SPDX-License-Identifier: GPL-3.0-or-later
// The game session's flows over real save folders: the start-up load and its
// report, the tick, the save, confirming a new character and renaming the
// guild, with their error paths.

#include "SaveFileBytes.h"
#include "SaveTestSupport.h"
#include "ScriptedRandom.h"

#include "game/Cp1251.h"
#include "game/GameSession.h"
#include "game/SaveStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace velmora::game;
using namespace velmora::testing;

namespace {

// Thirteen 32-bit numbers, 52 bytes on disk. The tests rely on these indexes: 6 is the experience
// (30), 7 the amount it is measured against (142), 8 the name's left edge (-40), 9 to 11 the
// name's red, green and blue, 12 its size in points. Changing a value here means reworking the
// expectations below.
const std::vector<std::int32_t> SavedNumbers = {7, 21, 7, 14, 13, 28, 30, 142, -40, 120, 200, 50, 14};
// In record order, with the name first and the guild last. The whole file is 1024 bytes, so a
// record takes 256.
const std::vector<std::string> SavedTexts = {"Hero", "Monk", "Orc", "-=Guild=-"};

// A session over a fresh folder, optionally through a file system that fails.
class Session : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedRandom random;
    std::shared_ptr<FaultyFileSystem> fs = std::make_shared<FaultyFileSystem>();
    // Declared last because makeSession() uses dir, random and fs, and members are initialised in
    // declaration order. Destruction runs in reverse, so the session goes before the random source
    // it refers to.
    std::unique_ptr<GameSession> session = makeSession();

    // A second call gives an independent session over the same folder and the same fault settings,
    // which is how a test plays the next start of the program.
    std::unique_ptr<GameSession> makeSession()
    {
        return std::make_unique<GameSession>(std::make_unique<SaveStore>(dir.qpath(), fs), random);
    }
    // Empty bytes mean that the file is not created at all. A file that exists with zero length
    // has to be written directly, as SessionLoad does.
    void writeSave(const Bytes &numbers, const Bytes &texts)
    {
        if (!numbers.empty())
            writeBytes(dir / NumbersFileName, numbers);
        if (!texts.empty())
            writeBytes(dir / TextsFileName, texts);
    }
    Bytes numbersOnDisk() const { return readBytes(dir / NumbersFileName); }
    Bytes textsOnDisk() const { return readBytes(dir / TextsFileName); }
};

TEST_F(Session, NothingIsLoadedBeforeTheLoad)
{
    EXPECT_FALSE(session->loaded());
    EXPECT_FALSE(session->pendingStep().has_value());
}

TEST_F(Session, FreshFolderAsksForACharacterAndFillsTheBarFromANewOne)
{
    const LoadOutcome out = session->load();
    EXPECT_TRUE(session->loaded());
    EXPECT_FALSE(out.error);
    EXPECT_FALSE(out.nameStyle);
    EXPECT_FALSE(out.nameLoaded);
    EXPECT_TRUE(session->newGamePending());
    EXPECT_EQ(session->state(), newCharacter());
    // Loading and filling the bar are separate calls; the fill works from the state that the load
    // has left.
    session->fillPendingStep();
    EXPECT_EQ(session->pendingStep(), 909.0);
    EXPECT_TRUE(dir.names().empty()) << "a load writes nothing";
}

TEST_F(Session, WholeSaveIsLoadedWithTheNameLook)
{
    writeSave(numbersFile(SavedNumbers), textsFile(SavedTexts));
    const LoadOutcome out = session->load();
    EXPECT_FALSE(out.error);
    EXPECT_FALSE(session->newGamePending());
    ASSERT_TRUE(out.nameStyle);
    EXPECT_EQ(out.nameStyle->red, 120);
    EXPECT_EQ(out.nameStyle->green, 200);
    EXPECT_EQ(out.nameStyle->blue, 50);
    EXPECT_EQ(out.nameStyle->points, 14);
    EXPECT_TRUE(out.nameLoaded);
    EXPECT_EQ(out.nameLeft, -40);
    EXPECT_EQ(session->state().Level, 7);
    EXPECT_EQ(session->state().Guild, ShortText("-=Guild=-"));
    session->fillPendingStep();
    EXPECT_EQ(session->pendingStep(), 2112.0); // 30 of 142 is 21.12 % of the bar's 10000, truncated
}

TEST_F(Session, ColourChannelsKeepTheirLowByte)
{
    std::vector<std::int32_t> numbers = SavedNumbers;
    // 300 is 256 + 44, so the low byte is 44. The -1 below has all its bits set, so its low byte
    // is 255.
    numbers[9] = 300;
    numbers[11] = -1;
    // No texts file is written here: the look comes from the numbers file alone.
    writeSave(numbersFile(numbers), {});
    const LoadOutcome out = session->load();
    ASSERT_TRUE(out.nameStyle);
    EXPECT_EQ(out.nameStyle->red, 44);
    EXPECT_EQ(out.nameStyle->blue, 255);
}

// Which parts of a damaged or partial save are shown, and whether a character
// is then asked for.
struct LoadCase {
    const char *name;
    std::size_t numbersSize; // bytes of the whole numbers file kept; SIZE_MAX: no file
    // Counted like numbersSize, out of the 1024 bytes of a whole texts file.
    std::size_t textsSize;
    bool error;
    bool nameStyle;
    bool nameLoaded;
    // Empty when the left edge was not learned from the load, which differs from a real 0.
    std::optional<std::int32_t> nameLeft;
    bool newGame;
};

// Kept apart from 0, which creates an empty file: an empty numbers file still counts as a save,
// while an absent one makes the session ask for a character.
constexpr std::size_t NoFile = SIZE_MAX;

// Session already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SessionLoad : public Session, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(SessionLoad, ShowsWhatWasReadWhole)
{
    const LoadCase &c = GetParam();
    Bytes numbers = numbersFile(SavedNumbers);
    Bytes texts = textsFile(SavedTexts);
    if (c.numbersSize != NoFile) {
        numbers.resize(c.numbersSize);
        writeBytes(dir / NumbersFileName, numbers);
    }
    if (c.textsSize != NoFile) {
        texts.resize(c.textsSize);
        writeBytes(dir / TextsFileName, texts);
    }
    const LoadOutcome out = session->load();
    EXPECT_EQ(out.error.has_value(), c.error);
    if (c.error) {
        EXPECT_EQ(*out.error, IoError::readBeyondEnd());
    }
    EXPECT_EQ(out.nameStyle.has_value(), c.nameStyle);
    EXPECT_EQ(out.nameLoaded, c.nameLoaded);
    EXPECT_EQ(out.nameLeft, c.nameLeft);
    EXPECT_EQ(session->newGamePending(), c.newGame);
}

// The sizes are chosen by record. 40 bytes hold ten numbers, so the left edge at bytes 32 to 35 is
// read but the look, numbers 9 to 12, is incomplete. 32 bytes stop just before the left edge. 600
// bytes hold two whole texts and part of a third, and even though the name is the first of them,
// it is not shown.
INSTANTIATE_TEST_SUITE_P(
    Files, SessionLoad,
    ::testing::Values(
        LoadCase{"TextsWithoutNumbersMoveTheNameToZeroAndAskForACharacter", NoFile, 1024, false, false, true, 0,
                 true},
        LoadCase{"NumbersWithoutTextsKeepTheNameLabel", 52, NoFile, false, true, false, std::nullopt, false},
        LoadCase{"ShortNumbersShowNoLookButTheNameWithItsLeft", 40, 1024, true, false, true, -40, false},
        LoadCase{"NumbersEndingBeforeTheLeftLeaveItUnknown", 32, 1024, true, false, true, std::nullopt, false},
        LoadCase{"ShortTextsShowNoName", 52, 600, true, true, false, std::nullopt, false},
        LoadCase{"EmptyNumbersFileStillCountsAsASave", 0, NoFile, true, false, false, std::nullopt, false},
        LoadCase{"LongerFilesReadTheirRecords", 60, 1100, false, true, true, -40, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Session, UnreadableFileIsReportedWithItsError)
{
    writeSave(numbersFile(SavedNumbers), textsFile(SavedTexts));
    fs->readFailName = TextsFileName;
    fs->readErrno = EIO;
    const LoadOutcome out = session->load();
    ASSERT_TRUE(out.error);
    EXPECT_EQ(*out.error, IoError(EIO));
    EXPECT_TRUE(out.nameStyle) << "the numbers were read whole";
    EXPECT_FALSE(out.nameLoaded);
    EXPECT_FALSE(session->newGamePending()) << "a failed load skips the new-game check";
}

TEST_F(Session, TickAdvancesTheLoadedCharacter)
{
    writeSave(numbersFile(SavedNumbers), textsFile(SavedTexts));
    session->load();
    session->fillPendingStep();
    random = ScriptedRandom({4});
    const TickResult r = session->runTicks(1, 0).last;
    EXPECT_EQ(r.barAdvance, 2112);
    EXPECT_EQ(r.gain, 5);
    EXPECT_EQ(r.experienceText.view(), "35/142");
    EXPECT_EQ(r.name, ShortText("Hero"));
    EXPECT_EQ(session->state().Experience, 35);
}

TEST_F(Session, SaveWritesTheNameLookAndLeftWithTheState)
{
    writeSave(numbersFile(SavedNumbers), textsFile(SavedTexts));
    session->load();
    session->save(NameStyle{1, 2, 3, 20}, 77);
    const Bytes vn = numbersOnDisk();
    // An assertion rather than an expectation, because the reads below go up to the thirteenth
    // number, at bytes 48 to 51.
    ASSERT_EQ(vn.size(), 52u);
    EXPECT_EQ(numberAt(vn, 0), 7);
    EXPECT_EQ(numberAt(vn, 8), 77);
    EXPECT_EQ(numberAt(vn, 9), 1);
    EXPECT_EQ(numberAt(vn, 10), 2);
    EXPECT_EQ(numberAt(vn, 11), 3);
    EXPECT_EQ(numberAt(vn, 12), 20);
    EXPECT_EQ(textsOnDisk(), textsFile(SavedTexts));
    // The left edge passed to the save also replaces the loaded -40 in the session's state.
    EXPECT_EQ(session->state().NameLeft, 77);
}

TEST_F(Session, FailedSaveReportsTheErrorAndKeepsTheLastGoodFiles)
{
    writeSave(numbersFile(SavedNumbers), textsFile(SavedTexts));
    session->load();
    // With no bytes left to write, the save fails on its first file, the numbers.
    fs->writeBudget = 0;
    EXPECT_EQ(messageOf([&] { session->save(NameStyle{1, 2, 3, 20}, 77); }), "Disk full");
    EXPECT_EQ(numbersOnDisk(), numbersFile(SavedNumbers));
    fs->clearFaults();
    session->save(NameStyle{1, 2, 3, 20}, 77);
    EXPECT_EQ(numberAt(numbersOnDisk(), 8), 77) << "the next save goes through";
}

TEST_F(Session, ConfirmingWritesTheAnswersCutToTheirLengthAndPlaysOn)
{
    session->load();
    session->runTicks(1, 0);
    const QString longName(300, QChar(u'Я'));
    session->confirmCharacter({longName, "Monk", "Orc", QString::fromUtf8("Guild ☃")}, NameStyle{255, 0, 0, 10});
    EXPECT_FALSE(session->newGamePending());
    const Bytes vt = textsOnDisk();
    EXPECT_EQ(textAt(vt, 0), std::string(255, '\xDF'));
    EXPECT_EQ(textAt(vt, 1), "Monk");
    EXPECT_EQ(textAt(vt, 2), "Orc");
    EXPECT_EQ(textAt(vt, 3), "Guild ?");
    const Bytes vn = numbersOnDisk();
    EXPECT_EQ(numberAt(vn, 6), 2) << "the creation tick's gain";
    EXPECT_EQ(numberAt(vn, 8), 0) << "the left edge as held, not captured";
    EXPECT_EQ(numberAt(vn, 9), 255);
    EXPECT_EQ(numberAt(vn, 12), 10);
    EXPECT_EQ(session->state().Name.size(), 255u);
}

TEST_F(Session, FailedConfirmationKeepsTheAnswersAndStillAsks)
{
    session->load();
    // The texts file goes through; the disk is full for the numbers file.
    fs->writeBudget = TextsFileSize;
    const std::string message =
        messageOf([&] { session->confirmCharacter({"Bob", "Monk", "Orc", "G"}, NameStyle{}); });
    EXPECT_EQ(message, "Disk full");
    // The absence of this file is what makes a later start ask for the character, so a
    // half-finished confirmation must not leave one.
    EXPECT_FALSE(std::filesystem::exists(dir / NumbersFileName));
    EXPECT_TRUE(session->newGamePending()) << "the user can confirm again";
    EXPECT_EQ(session->state().Name, ShortText("Bob"));
    EXPECT_EQ(textAt(textsOnDisk(), 0), "Bob") << "the texts come first";
    fs->clearFaults();
    session->confirmCharacter({"Bob", "Monk", "Orc", "G"}, NameStyle{});
    EXPECT_FALSE(session->newGamePending());
    EXPECT_EQ(numbersOnDisk().size(), 52u);
}

// The order of the two files, shown by a failure of one of them: a save writes
// the numbers first, so the progress is saved even when the texts file cannot
// be; a confirmation writes the texts first, so a failure leaves no numbers
// file and the next start still asks for the character.
struct OrderCase {
    const char *name;
    bool confirmation; // else a save of a loaded game
    // The final name of the file; the test makes the rename from its temporary name fail.
    const char *failing;
    // For a save, false means that the file keeps its earlier contents; for a confirmation, that
    // it does not exist.
    bool numbersWritten;
    bool textsWritten;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OrderCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const OrderCase &c, std::ostream *os)
{
    *os << c.name;
}

class WriteOrder : public Session, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(WriteOrder, OneFailingFileStopsOnlyWhatComesAfterIt)
{
    const OrderCase &c = GetParam();
    if (!c.confirmation)
        writeSave(numbersFile(SavedNumbers), textsFile(SavedTexts));
    ASSERT_FALSE(session->load().error);
    fs->renameErrno = EIO;
    fs->renameFailOnto = c.failing;
    const std::string message = messageOf([&] {
        if (c.confirmation) {
            session->confirmCharacter({"Bob", "Monk", "Orc", "G"}, NameStyle{1, 2, 3, 10});
        } else {
            session->renameGuild(QStringLiteral("Renamed")); // so that the texts file changes too
            session->save(NameStyle{1, 2, 3, 20}, 77);
        }
    });
    EXPECT_EQ(message, "I/O error 5");
    fs->clearFaults();

    if (c.confirmation) {
        EXPECT_EQ(std::filesystem::exists(dir / NumbersFileName), c.numbersWritten);
        EXPECT_EQ(std::filesystem::exists(dir / TextsFileName), c.textsWritten);
        if (c.textsWritten) {
            EXPECT_EQ(textAt(textsOnDisk(), 0), "Bob");
        }
        // The next start asks for the character again.
        const std::unique_ptr<GameSession> next = makeSession();
        EXPECT_FALSE(next->load().error);
        EXPECT_TRUE(next->newGamePending());
    } else {
        EXPECT_EQ(numberAt(numbersOnDisk(), 8), c.numbersWritten ? 77 : SavedNumbers[8]);
        EXPECT_EQ(textAt(textsOnDisk(), 3), c.textsWritten ? "Renamed" : SavedTexts[3]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flows, WriteOrder,
    ::testing::Values(OrderCase{"SaveWhoseTextsFail", false, TextsFileName, true, false},
                      OrderCase{"SaveWhoseNumbersFail", false, NumbersFileName, false, false},
                      OrderCase{"ConfirmationWhoseNumbersFail", true, NumbersFileName, false, true},
                      OrderCase{"ConfirmationWhoseTextsFail", true, TextsFileName, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Session, RenamedGuildIsCutAndSavedByTheNextSave)
{
    writeSave(numbersFile(SavedNumbers), textsFile(SavedTexts));
    session->load();
    session->renameGuild(QString(300, QChar(u'Г')));
    // The cut happens at the rename, so the state already holds what the next save will write.
    EXPECT_EQ(session->state().Guild.size(), 255u);
    EXPECT_EQ(textAt(textsOnDisk(), 3), "-=Guild=-") << "renaming alone writes nothing";
    session->save(NameStyle{}, 0);
    // Г is the byte C3 in code page 1251.
    EXPECT_EQ(textAt(textsOnDisk(), 3), std::string(255, '\xC3'));
}

// A game's folder holds its two save files and nothing else after every flow
// that writes them, a failed one too: no temporary file, no third file.
TEST_F(Session, EverySaveLeavesExactlyTheTwoSaveFiles)
{
    const std::set<std::string> twoFiles = {NumbersFileName, TextsFileName};
    session->load();
    session->confirmCharacter({"Bob", "Monk", "Orc", "G"}, NameStyle{1, 2, 3, 10});
    EXPECT_EQ(dir.names(), twoFiles) << "after the confirmation";
    session->runTicks(1, 0);
    session->save(NameStyle{1, 2, 3, 20}, 77);
    EXPECT_EQ(dir.names(), twoFiles) << "after a save";
    session->renameGuild(QStringLiteral("Renamed"));
    fs->writeBudget = 60; // the numbers go through, the texts file fills the disk
    EXPECT_EQ(messageOf([&] { session->save(NameStyle{1, 2, 3, 20}, 78); }), "Disk full");
    EXPECT_EQ(dir.names(), twoFiles) << "after a save that failed";
    fs->clearFaults();
    session->save(NameStyle{1, 2, 3, 20}, 79);
    EXPECT_EQ(dir.names(), twoFiles) << "after the next save";
    const std::unique_ptr<GameSession> next = makeSession();
    EXPECT_FALSE(next->load().error);
    next->save(NameStyle{1, 2, 3, 20}, 80);
    EXPECT_EQ(dir.names(), twoFiles) << "after a later run's save";
}

} // namespace
