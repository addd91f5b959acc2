// SPDX-License-Identifier: GPL-3.0-or-later
// The two save formats byte by byte: each record's place and encoding, what a
// file cut short or running long gives, and that any bytes are valid records.
// No file is touched: the formats are bytes in and out.
#include "game/SaveFormat.h"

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

template <std::size_t N>
Bytes bytesOf(const std::array<unsigned char, N> &file)
{
    return Bytes(file.begin(), file.end());
}

// The numbers file's records in file order: each field with a value and its four bytes.
struct NumberRecordCase {
    const char *field;
    std::int32_t CharacterState::*member;
    std::int32_t value;
    Bytes bytes;
};

const std::vector<NumberRecordCase> NumbersInFileOrder = {
    {"Level", &CharacterState::Level, 0x01020304, {0x04, 0x03, 0x02, 0x01}},
    {"Stat1", &CharacterState::Stat1, -1, {0xFF, 0xFF, 0xFF, 0xFF}},
    {"Stat2", &CharacterState::Stat2, I32Min, {0x00, 0x00, 0x00, 0x80}},
    {"Stat3", &CharacterState::Stat3, I32Max, {0xFF, 0xFF, 0xFF, 0x7F}},
    {"Stat4", &CharacterState::Stat4, 0, {0x00, 0x00, 0x00, 0x00}},
    {"Stat5", &CharacterState::Stat5, 256, {0x00, 0x01, 0x00, 0x00}},
    {"Experience", &CharacterState::Experience, 0x7F00FF01, {0x01, 0xFF, 0x00, 0x7F}},
    {"ExperienceNeeded", &CharacterState::ExperienceNeeded, -2, {0xFE, 0xFF, 0xFF, 0xFF}},
    {"NameLeft", &CharacterState::NameLeft, -300, {0xD4, 0xFE, 0xFF, 0xFF}},
    {"NameRed", &CharacterState::NameRed, 300, {0x2C, 0x01, 0x00, 0x00}},
    {"NameGreen", &CharacterState::NameGreen, 0xAB, {0xAB, 0x00, 0x00, 0x00}},
    {"NameBlue", &CharacterState::NameBlue, 0x10000, {0x00, 0x00, 0x01, 0x00}},
    {"NameFontSize", &CharacterState::NameFontSize, 12, {0x0C, 0x00, 0x00, 0x00}},
};

// The texts file's records in file order: each field with a text and the
// start of its record (the length byte and the text kept).
struct TextRecordCase {
    const char *field;
    ShortText CharacterState::*member;
    std::string text;
    Bytes recordStart;
};

Bytes lengthAndText(std::uint8_t length, const std::string &text)
{
    Bytes out{length};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

const std::vector<TextRecordCase> TextsInFileOrder = {
    // Cyrillic in Windows-1251, bytes as they are.
    {"Name", &CharacterState::Name, "\xC8\xE2\xE0\xED", {4, 0xC8, 0xE2, 0xE0, 0xED}},
    // A text is kept to its first 255 bytes before it reaches the state.
    {"CharacterClass", &CharacterState::CharacterClass, std::string(300, 'x'), lengthAndText(255, std::string(255, 'x'))},
    {"Race", &CharacterState::Race, "", {0}},
    {"Guild", &CharacterState::Guild, std::string("G\0\xFF", 3), {3, 'G', 0x00, 0xFF}},
};

} // namespace

TEST(NumbersFormat, IsThirteenLittleEndianIntegersInTableOrder)
{
    ASSERT_EQ(NumbersInFileOrder.size(), std::size_t(NumbersRecordCount));
    CharacterState s = newCharacter();
    Bytes expected;
    for (std::size_t i = 0; i < NumbersInFileOrder.size(); ++i) {
        const NumberRecordCase &row = NumbersInFileOrder[i];
        s.*row.member = row.value;
        expected.insert(expected.end(), row.bytes.begin(), row.bytes.end());
        EXPECT_EQ(NumbersFile.indexOf(row.member), static_cast<int>(i)) << row.field;
    }
    const NumbersFileBytes file = encodeNumbersFile(s);
    EXPECT_EQ(bytesOf(file), expected);

    // And the same bytes read back give the same numbers.
    CharacterState loaded = newCharacter();
    const FileLoad load = decodeNumbersFile(file, loaded);
    EXPECT_TRUE(load.complete);
    EXPECT_EQ(load.recordsRead, NumbersRecordCount);
    EXPECT_EQ(loaded, s);
}

TEST(TextsFormat, IsFourRecordsOfLengthByteAndText)
{
    ASSERT_EQ(TextsInFileOrder.size(), std::size_t(TextsRecordCount));
    CharacterState s = newCharacter();
    Bytes expected;
    for (const TextRecordCase &row : TextsInFileOrder) {
        s.*row.member = ShortText(row.text);
        Bytes record(256, 0); // the bytes after a text are zero, so equal states give equal files
        std::copy(row.recordStart.begin(), row.recordStart.end(), record.begin());
        expected.insert(expected.end(), record.begin(), record.end());
    }
    const TextsFileBytes file = encodeTextsFile(s);
    EXPECT_EQ(bytesOf(file), expected);

    CharacterState loaded = newCharacter();
    EXPECT_TRUE(decodeTextsFile(file, loaded).complete);
    EXPECT_EQ(loaded, s);
}

TEST(TextsFormat, TextsAreReadUpToTheirLengthByteWhateverFollows)
{
    const Bytes file = textsFile({"abc", std::string(255, 'z'), "", "\x01\x02"}, 0xEE);
    CharacterState s = newCharacter();
    const FileLoad load = decodeTextsFile(file, s);
    EXPECT_TRUE(load.complete);
    EXPECT_EQ(textsOf(s), (std::vector<std::string>{"abc", std::string(255, 'z'), "", "\x01\x02"}));
}

TEST(SaveFormats, RoundTripAnyNumbersAndAnyBytes)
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
        CharacterState loaded = newCharacter();
        EXPECT_TRUE(decodeNumbersFile(encodeNumbersFile(s), loaded).complete);
        EXPECT_TRUE(decodeTextsFile(encodeTextsFile(s), loaded).complete);
        EXPECT_EQ(loaded, s) << "round " << round;
    }
}

// ---------------------------------------------------------------------------
// What a file of some length gives: its whole records, the rest kept.

namespace {

struct LengthCase {
    const char *name;
    bool numbers; // else the texts file
    std::size_t size; // bytes of the whole file kept, or padded to
    int records;
};

void PrintTo(const LengthCase &c, std::ostream *os)
{
    *os << c.name;
}

Bytes resized(Bytes bytes, std::size_t size, std::uint8_t filler = 0xA5)
{
    bytes.resize(size, filler);
    return bytes;
}

class FileLength : public ::testing::TestWithParam<LengthCase> {};

} // namespace

TEST_P(FileLength, GivesItsWholeRecordsAndKeepsTheRest)
{
    const LengthCase &c = GetParam();
    const CharacterState saved = sampleState();
    CharacterState s = newCharacter();
    const FileLoad load =
        c.numbers ? decodeNumbersFile(resized(numbersFile(numbersOf(saved)), c.size), s)
                  : decodeTextsFile(resized(textsFile(textsOf(saved), 0x7E), c.size), s);
    EXPECT_TRUE(load.exists);
    EXPECT_EQ(load.recordsRead, c.records);
    EXPECT_EQ(load.complete, c.records == (c.numbers ? NumbersRecordCount : TextsRecordCount));

    // The first records come from the file, the others keep the new character's values.
    expectRecordsOf(saved, s, c.numbers ? c.records : 0, c.numbers ? 0 : c.records);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, FileLength,
    ::testing::Values(LengthCase{"NumbersWhole", true, 52, 13},
                      LengthCase{"NumbersLonger", true, 53, 13},
                      LengthCase{"NumbersMuchLonger", true, 5000, 13},
                      LengthCase{"NumbersEmpty", true, 0, 0},
                      LengthCase{"NumbersOneRecordAndABit", true, 6, 1},
                      LengthCase{"NumbersTwoRecordsAndABit", true, 10, 2},
                      LengthCase{"NumbersSevenRecords", true, 28, 7},
                      LengthCase{"NumbersSevenRecordsAndABit", true, 30, 7},
                      LengthCase{"NumbersOneByteShort", true, 51, 12},
                      LengthCase{"TextsWhole", false, 1024, 4},
                      LengthCase{"TextsLonger", false, 1500, 4},
                      LengthCase{"TextsEmpty", false, 0, 0},
                      LengthCase{"TextsPartOfFirstRecord", false, 255, 0},
                      LengthCase{"TextsOneRecordAndABit", false, 300, 1},
                      LengthCase{"TextsTwoRecordsAndABit", false, 600, 2},
                      LengthCase{"TextsTwoRecordsAndMore", false, 700, 2},
                      LengthCase{"TextsOneByteShort", false, 1023, 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SaveFormats, AnyBytesAreValidNumbersAndTexts)
{
    // Every length byte is within its record, so even noise reads whole.
    Bytes vn(52), vt(1024);
    for (std::size_t i = 0; i < vn.size(); ++i)
        vn[i] = static_cast<std::uint8_t>(0xFF - i);
    for (std::size_t i = 0; i < vt.size(); ++i)
        vt[i] = static_cast<std::uint8_t>(0xFF - (i % 7));

    CharacterState s = newCharacter();
    EXPECT_TRUE(decodeNumbersFile(vn, s).complete);
    EXPECT_TRUE(decodeTextsFile(vt, s).complete);
    EXPECT_EQ(s.Level, static_cast<std::int32_t>(0xFCFDFEFFu));
    EXPECT_EQ(s.NameFontSize, static_cast<std::int32_t>(0xCCCDCECFu));
    EXPECT_EQ(s.Name.size(), 255u);                 // length byte 0xFF
    EXPECT_EQ(s.Name.view().front(), '\xFE');
    EXPECT_EQ(s.CharacterClass.size(), 0xFFu - (256 % 7));
    // Writing the read state gives the same numbers and the same texts back.
    EXPECT_EQ(bytesOf(encodeNumbersFile(s)), vn);
    CharacterState again = newCharacter();
    EXPECT_TRUE(decodeTextsFile(encodeTextsFile(s), again).complete);
    EXPECT_TRUE(decodeNumbersFile(encodeNumbersFile(s), again).complete);
    EXPECT_EQ(again, s);
}
