// The two save formats byte by byte, and what load() makes of missing, short,
// long and damaged files.
#include "SaveFileBytes.h"
#include "SaveTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace velmora::game;
using namespace velmora::testing;

namespace {

constexpr std::int32_t I32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t I32Max = std::numeric_limits<std::int32_t>::max();

// The thirteen numbers in the order of the numbers file.
std::vector<std::int32_t> numbersOf(const CharacterState &s)
{
    return {s.Level,      s.Stat1,           s.Stat2,    s.Stat3,   s.Stat4,    s.Stat5,   s.Experience,
            s.ExperienceNeeded, s.NameLeft, s.NameRed, s.NameGreen, s.NameBlue, s.NameFontSize};
}

std::vector<std::string> textsOf(const CharacterState &s)
{
    return {std::string(s.Name.view()), std::string(s.CharacterClass.view()), std::string(s.Race.view()),
            std::string(s.Guild.view())};
}

class SaveFormat : public ::testing::Test {
protected:
    TempDir dir;
    SaveStore store{dir.qpath()};
};

} // namespace

TEST_F(SaveFormat, NumbersFileIsThirteenLittleEndianIntegersInTableOrder)
{
    CharacterState s = newCharacter();
    s.Level = 0x01020304;
    s.Stat1 = -1;
    s.Stat2 = I32Min;
    s.Stat3 = I32Max;
    s.Stat4 = 0;
    s.Stat5 = 256;
    s.Experience = 0x7F00FF01;
    s.ExperienceNeeded = -2;
    s.NameLeft = -300;
    s.NameRed = 300;
    s.NameGreen = 0xAB;
    s.NameBlue = 0x10000;
    s.NameFontSize = 12;
    store.writeNumbersFile(s);

    const Bytes expected = {
        0x04, 0x03, 0x02, 0x01, // Level
        0xFF, 0xFF, 0xFF, 0xFF, // Stat1
        0x00, 0x00, 0x00, 0x80, // Stat2
        0xFF, 0xFF, 0xFF, 0x7F, // Stat3
        0x00, 0x00, 0x00, 0x00, // Stat4
        0x00, 0x01, 0x00, 0x00, // Stat5
        0x01, 0xFF, 0x00, 0x7F, // Experience
        0xFE, 0xFF, 0xFF, 0xFF, // ExperienceNeeded
        0xD4, 0xFE, 0xFF, 0xFF, // NameLeft
        0x2C, 0x01, 0x00, 0x00, // NameRed
        0xAB, 0x00, 0x00, 0x00, // NameGreen
        0x00, 0x00, 0x01, 0x00, // NameBlue
        0x0C, 0x00, 0x00, 0x00, // NameFontSize
    };
    EXPECT_EQ(readBytes(dir / "Save.vn"), expected);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"Save.vn"}));

    // And the same bytes read back give the same numbers.
    CharacterState loaded = newCharacter();
    const LoadReport r = store.load(loaded);
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.numbers.complete);
    EXPECT_EQ(numbersOf(loaded), numbersOf(s));
}

TEST_F(SaveFormat, TextsFileIsFourRecordsOfLengthByteAndText)
{
    CharacterState s = newCharacter();
    s.Name = ShortText("\xC8\xE2\xE0\xED"); // Cyrillic in Windows-1251, bytes as they are
    s.CharacterClass = ShortText(std::string(300, 'x'));
    s.Race = ShortText("");
    s.Guild = ShortText(std::string("G\0\xFF", 3));
    store.writeTextsFile(s);

    Bytes expected(1024, 0);
    expected[0] = 4;
    expected[1] = 0xC8;
    expected[2] = 0xE2;
    expected[3] = 0xE0;
    expected[4] = 0xED;
    expected[256] = 255;
    for (int i = 257; i < 512; ++i)
        expected[i] = 'x';
    expected[512] = 0;
    expected[768] = 3;
    expected[769] = 'G';
    expected[770] = 0x00;
    expected[771] = 0xFF;
    EXPECT_EQ(readBytes(dir / "Save.vt"), expected);
}

TEST_F(SaveFormat, TextsAreReadUpToTheirLengthByteWhateverFollows)
{
    Bytes file = textsFile({"abc", std::string(255, 'z'), "", "\x01\x02"}, 0xEE);
    writeBytes(dir / "Save.vt", file);

    CharacterState s = newCharacter();
    const LoadReport r = store.load(s);
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.texts.complete);
    EXPECT_EQ(textsOf(s), (std::vector<std::string>{"abc", std::string(255, 'z'), "", "\x01\x02"}));
}

TEST_F(SaveFormat, RoundTripsAnyNumbersAndAnyBytes)
{
    std::mt19937 gen(20240611);
    std::uniform_int_distribution<std::int32_t> number(I32Min, I32Max);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 255);
    for (int round = 0; round < 20; ++round) {
        CharacterState s = newCharacter();
        s.Level = number(gen);
        s.Stat1 = number(gen);
        s.Stat5 = number(gen);
        s.ExperienceNeeded = number(gen);
        s.NameLeft = number(gen);
        s.NameFontSize = number(gen);
        for (ShortText *t : {&s.Name, &s.CharacterClass, &s.Race, &s.Guild}) {
            std::string bytes(static_cast<std::size_t>(length(gen)), '\0');
            for (char &c : bytes)
                c = static_cast<char>(byte(gen));
            t->assign(bytes);
        }
        store.writeNumbersFile(s);
        store.writeTextsFile(s);

        // A later run, with its own store, starting from a new character.
        SaveStore again(dir.qpath());
        CharacterState loaded = newCharacter();
        const LoadReport r = again.load(loaded);
        ASSERT_FALSE(r.error) << *r.error;
        EXPECT_EQ(loaded, s) << "round " << round;
        EXPECT_EQ(readBytes(dir / "Save.vn").size(), 52u);
        EXPECT_EQ(readBytes(dir / "Save.vt").size(), 1024u);
    }
}

TEST_F(SaveFormat, LongerFileIsRewrittenAtItsSize)
{
    Bytes vn = numbersFile(numbersOf(sampleState()));
    vn.resize(80, 0x55);
    writeBytes(dir / "Save.vn", vn);
    CharacterState s = newCharacter();
    ASSERT_FALSE(store.load(s).error);
    store.writeNumbersFile(s);
    EXPECT_EQ(readBytes(dir / "Save.vn"), numbersFile(numbersOf(sampleState())));
}

TEST_F(SaveFormat, ExistenceOfTheNumbersFile)
{
    EXPECT_FALSE(store.numbersFileExists());
    writeBytes(dir / "Save.vt", textsFile({"", "", "", ""}));
    EXPECT_FALSE(store.numbersFileExists());
    writeBytes(dir / "Save.vn", {});
    EXPECT_TRUE(store.numbersFileExists()); // even empty: it exists, and reads short
    std::filesystem::remove(dir / "Save.vn");
    std::filesystem::create_directory(dir / "Save.vn");
    EXPECT_FALSE(store.numbersFileExists()); // a directory is no save file
}

// ---------------------------------------------------------------------------
// What load() makes of each combination of files.

namespace {

struct LoadCase {
    const char *name;
    std::optional<Bytes> vn;
    std::optional<Bytes> vt;
    int numbersRead; // whole records taken from the file
    int textsRead;
    std::optional<std::string> error;
};

Bytes cut(Bytes bytes, std::size_t size, std::uint8_t filler = 0xA5)
{
    bytes.resize(size, filler);
    return bytes;
}

const Bytes FullVn = numbersFile(numbersOf(sampleState()));
const Bytes FullVt = textsFile(textsOf(sampleState()), 0x7E);
const std::string Short = "Read beyond end of file";

class LoadTable : public ::testing::TestWithParam<LoadCase> {};

} // namespace

TEST_P(LoadTable, ReadsWholeRecordsAndKeepsTheRest)
{
    const LoadCase &c = GetParam();
    TempDir dir;
    if (c.vn)
        writeBytes(dir / "Save.vn", *c.vn);
    if (c.vt)
        writeBytes(dir / "Save.vt", *c.vt);

    SaveStore store(dir.qpath());
    CharacterState s = newCharacter();
    const LoadReport r = store.load(s);

    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.numbers.exists, c.vn.has_value());
    EXPECT_EQ(r.numbers.recordsRead, c.numbersRead);
    EXPECT_EQ(r.numbers.complete, c.numbersRead == 13);
    EXPECT_EQ(r.texts.exists, c.vt.has_value());
    EXPECT_EQ(r.texts.recordsRead, c.textsRead);
    EXPECT_EQ(r.texts.complete, c.textsRead == 4);

    // The first records come from the file, the others keep the new character's values.
    const auto saved = numbersOf(sampleState()), fresh = numbersOf(newCharacter()), got = numbersOf(s);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(got[i], i < c.numbersRead ? saved[i] : fresh[i]) << "number " << i;
    const auto savedTexts = textsOf(sampleState()), gotTexts = textsOf(s);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(gotTexts[i], i < c.textsRead ? savedTexts[i] : "") << "text " << i;
    EXPECT_EQ(dir.names().size(), std::size_t(c.vn.has_value()) + std::size_t(c.vt.has_value()))
        << "load writes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadTable,
    ::testing::Values(
        LoadCase{"NeitherFile", std::nullopt, std::nullopt, 0, 0, std::nullopt},
        LoadCase{"BothWhole", FullVn, FullVt, 13, 4, std::nullopt},
        LoadCase{"OnlyNumbers", FullVn, std::nullopt, 13, 0, std::nullopt},
        LoadCase{"OnlyTexts", std::nullopt, FullVt, 0, 4, std::nullopt},
        LoadCase{"NumbersLonger", cut(FullVn, 53), FullVt, 13, 4, std::nullopt},
        LoadCase{"NumbersMuchLonger", cut(FullVn, 5000), FullVt, 13, 4, std::nullopt},
        LoadCase{"TextsLonger", FullVn, cut(FullVt, 1500), 13, 4, std::nullopt},
        LoadCase{"NumbersEmpty", Bytes{}, FullVt, 0, 4, Short},
        LoadCase{"NumbersOneRecordAndABit", cut(FullVn, 6), FullVt, 1, 4, Short},
        LoadCase{"NumbersSevenRecords", cut(FullVn, 28), FullVt, 7, 4, Short},
        LoadCase{"NumbersOneByteShort", cut(FullVn, 51), FullVt, 12, 4, Short},
        LoadCase{"NumbersShortTextsAbsent", cut(FullVn, 30), std::nullopt, 7, 0, Short},
        LoadCase{"TextsEmpty", FullVn, Bytes{}, 13, 0, Short},
        LoadCase{"TextsPartOfFirstRecord", FullVn, cut(FullVt, 255), 13, 0, Short},
        LoadCase{"TextsTwoRecordsAndABit", FullVn, cut(FullVt, 600), 13, 2, Short},
        LoadCase{"TextsOneByteShort", FullVn, cut(FullVt, 1023), 13, 3, Short},
        LoadCase{"TextsShortNumbersAbsent", std::nullopt, cut(FullVt, 700), 0, 2, Short},
        LoadCase{"BothShort", cut(FullVn, 10), cut(FullVt, 300), 2, 1, Short}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LoadDamaged, AnyBytesAreValidNumbersAndTexts)
{
    // Every length byte is within its record, so even noise loads whole.
    TempDir dir;
    Bytes vn(52), vt(1024);
    for (std::size_t i = 0; i < vn.size(); ++i)
        vn[i] = static_cast<std::uint8_t>(0xFF - i);
    for (std::size_t i = 0; i < vt.size(); ++i)
        vt[i] = static_cast<std::uint8_t>(0xFF - (i % 7));
    writeBytes(dir / "Save.vn", vn);
    writeBytes(dir / "Save.vt", vt);

    SaveStore store(dir.qpath());
    CharacterState s = newCharacter();
    const LoadReport r = store.load(s);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(s.Level, static_cast<std::int32_t>(0xFCFDFEFFu));
    EXPECT_EQ(s.NameFontSize, static_cast<std::int32_t>(0xCCCDCECFu));
    EXPECT_EQ(s.Name.size(), 255u);                 // length byte 0xFF
    EXPECT_EQ(s.Name.view().front(), '\xFE');
    EXPECT_EQ(s.CharacterClass.size(), 0xFFu - (256 % 7));
    // Writing the loaded state gives the same numbers and the same texts back.
    store.writeNumbersFile(s);
    store.writeTextsFile(s);
    EXPECT_EQ(readBytes(dir / "Save.vn"), vn);
    CharacterState again = newCharacter();
    EXPECT_FALSE(SaveStore(dir.qpath()).load(again).error);
    EXPECT_EQ(again, s);
}

// ---------------------------------------------------------------------------
// A file that exists but cannot be read.

TEST(LoadUnreadable, ReportsTheFirstErrorAndStillReadsTheOtherFile)
{
    struct Case {
        const char *failing;
        int open, read;
        bool shortTexts;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"Save.vn", EACCES, 0, false, "File access denied"},
        {"Save.vn", 0, EIO, false, "I/O error 5"},
        {"Save.vt", EPERM, 0, false, "File access denied"},
        {"Save.vt", 0, EISDIR, false, "I/O error 21"},
        {"Save.vn", 0, EIO, true, "I/O error 5"},           // the numbers' error comes first
        {"Save.vt", 0, EIO, false, "I/O error 5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.failing) + " " + c.error);
        TempDir dir;
        writeBytes(dir / "Save.vn", FullVn);
        writeBytes(dir / "Save.vt", c.shortTexts ? cut(FullVt, 300) : FullVt);
        auto fs = std::make_shared<FaultyFileSystem>();
        if (c.open) {
            fs->openFailName = c.failing;
            fs->openErrno = c.open;
        } else {
            fs->readFailName = c.failing;
            fs->readErrno = c.read;
        }
        SaveStore store(dir.qpath(), fs);
        CharacterState s = newCharacter();
        const LoadReport r = store.load(s);
        EXPECT_EQ(r.error, c.error);
        const bool numbersFail = std::string(c.failing) == "Save.vn";
        EXPECT_TRUE(r.numbers.exists && r.texts.exists);
        EXPECT_EQ(r.numbers.recordsRead, numbersFail ? 0 : 13);
        EXPECT_EQ(r.texts.recordsRead, numbersFail ? (c.shortTexts ? 1 : 4) : 0);
        EXPECT_EQ(numbersOf(s), numbersOf(numbersFail ? newCharacter() : sampleState()));
    }
}
