// SPDX-License-Identifier: GPL-3.0-or-later
// The two save files of a folder: which names and bytes a save writes, what
// load() makes of missing, short, long and unreadable files and of what is no
// regular file, which damaged file is kept aside, when a file is not written
// again, and the removal of the temporary files of killed runs.
#include "SaveFileBytes.h"
#include "SaveTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velmora::game;
using namespace velmora::testing;

namespace {

class SaveStoreFolder : public ::testing::Test {
protected:
    TempDir dir;
    SaveStore store{dir.qpath()};
};

} // namespace

TEST_F(SaveStoreFolder, WritesEachFileWholeUnderItsName)
{
    const CharacterState s = sampleState();
    store.writeNumbersFile(s);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"Save.vn"}));
    EXPECT_EQ(readBytes(dir / "Save.vn"), numbersFile(numbersOf(s)));
    store.writeTextsFile(s);
    EXPECT_EQ(dir.names(), BothFiles);
    EXPECT_EQ(readBytes(dir / "Save.vt"), textsFile(textsOf(s)));
}

TEST_F(SaveStoreFolder, LaterRunLoadsWhatWasSaved)
{
    const CharacterState s = sampleState();
    store.writeNumbersFile(s);
    store.writeTextsFile(s);

    // A later run, with its own store, starting from a new character.
    SaveStore again(dir.qpath());
    CharacterState loaded = newCharacter();
    const LoadReport r = again.load(loaded);
    ASSERT_FALSE(r.error) << errorText(r.error);
    EXPECT_EQ(loaded, s);
    EXPECT_EQ(readBytes(dir / "Save.vn").size(), 52u);
    EXPECT_EQ(readBytes(dir / "Save.vt").size(), 1024u);
}

TEST_F(SaveStoreFolder, LongerFileIsRewrittenAtItsSize)
{
    Bytes vn = numbersFile(numbersOf(sampleState()));
    vn.resize(80, 0x55);
    writeBytes(dir / "Save.vn", vn);
    CharacterState s = newCharacter();
    ASSERT_FALSE(store.load(s).error);
    store.writeNumbersFile(s);
    EXPECT_EQ(readBytes(dir / "Save.vn"), numbersFile(numbersOf(sampleState())));
}

TEST_F(SaveStoreFolder, ExistenceOfTheNumbersFile)
{
    EXPECT_FALSE(store.numbersFileExists());
    writeBytes(dir / "Save.vt", textsFile({"", "", "", ""}));
    EXPECT_FALSE(store.numbersFileExists());
    writeBytes(dir / "Save.vn", {});
    EXPECT_TRUE(store.numbersFileExists()); // even empty: it exists, and reads short
    std::filesystem::remove(dir / "Save.vn");
    // A directory is no save file, but something is there, which the load
    // reports: a new character would be saved over nothing.
    std::filesystem::create_directory(dir / "Save.vn");
    EXPECT_TRUE(store.numbersFileExists());
}

// The picture beside the save files comes from the store's own folder, through
// the store's own file system.
TEST(SaveStorePicture, IsReadFromItsFolderThroughItsFileSystem)
{
    TempDir dir;
    auto fs = std::make_shared<FaultyFileSystem>();
    const SaveStore store(dir.qpath(), fs);
    EXPECT_EQ(store.readPicture().kind, PictureFile::Kind::Absent);
    writeBytes(dir / PictureFileName, Bytes(100, 0x42));
    const PictureFile got = store.readPicture();
    ASSERT_EQ(got.kind, PictureFile::Kind::Bytes);
    EXPECT_EQ(got.bytes, std::string(100, '\x42'));
    fs->readFailName = PictureFileName;
    fs->readErrno = EIO;
    const PictureFile failed = store.readPicture();
    EXPECT_EQ(failed.kind, PictureFile::Kind::Error);
    EXPECT_EQ(failed.error, EIO);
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

    EXPECT_EQ(errorText(r.error), c.error.value_or(""));
    EXPECT_EQ(r.numbers.exists, c.vn.has_value());
    EXPECT_EQ(r.numbers.recordsRead, c.numbersRead);
    EXPECT_EQ(r.numbers.complete, c.numbersRead == 13);
    EXPECT_EQ(r.texts.exists, c.vt.has_value());
    EXPECT_EQ(r.texts.recordsRead, c.textsRead);
    EXPECT_EQ(r.texts.complete, c.textsRead == 4);

    // The first records come from the file, the others keep the new character's values.
    expectRecordsOf(sampleState(), s, c.numbersRead, c.textsRead);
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

// ---------------------------------------------------------------------------
// Only a regular file is a save: a device, FIFO, socket or folder at a save
// file's name (or at the end of the user's own link) is reported as an
// unreadable file and never opened for reading.

namespace {

struct NotAFile {
    const char *name;
    std::function<int(const std::filesystem::path &)> make; // 0 once made
};

void PrintTo(const NotAFile &n, std::ostream *os)
{
    *os << n.name;
}

class NotARegularSaveFile : public ::testing::TestWithParam<NotAFile> {};

} // namespace

TEST_P(NotARegularSaveFile, IsReportedAndNotRead)
{
    for (const char *file : {NumbersFileName, TextsFileName}) {
        SCOPED_TRACE(file);
        TempDir dir;
        const bool numbers = std::string(file) == NumbersFileName;
        // The other file is whole, so any error is this one's.
        writeBytes(dir / (numbers ? TextsFileName : NumbersFileName), numbers ? FullVt : FullVn);
        if (GetParam().make(dir / file) != 0)
            GTEST_SKIP() << "cannot make " << GetParam().name << ": " << std::strerror(errno);
        auto fs = std::make_shared<FaultyFileSystem>();
        SaveStore store(dir.qpath(), fs);
        CharacterState s = newCharacter();
        const LoadReport report = store.load(s);
        EXPECT_EQ(errorText(report.error), "File access denied");
        const FileLoad &load = numbers ? report.numbers : report.texts;
        EXPECT_EQ(load.recordsRead, 0);
        EXPECT_FALSE(hasStep(fs->log, std::string("open ") + file)) << "never opened for reading";
        if (numbers) {
            EXPECT_EQ(numbersOf(s), numbersOf(newCharacter()));
        } else {
            EXPECT_EQ(textsOf(s), textsOf(newCharacter()));
        }
        EXPECT_TRUE(store.numbersFileExists());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotARegularSaveFile,
    ::testing::Values(
        NotAFile{"ZeroDevice", [](const std::filesystem::path &p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 5)); }},
        NotAFile{"RandomDevice", [](const std::filesystem::path &p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 8)); }},
        NotAFile{"OwnLinkToDevZero", [](const std::filesystem::path &p) { return ::symlink("/dev/zero", p.c_str()); }},
        NotAFile{"Fifo", [](const std::filesystem::path &p) { return ::mkfifo(p.c_str(), 0666); }},
        NotAFile{"Socket", makeSocket},
        NotAFile{"Folder", [](const std::filesystem::path &p) { return ::mkdir(p.c_str(), 0755); }}),
    [](const auto &info) { return std::string(info.param.name); });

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
        EXPECT_EQ(errorText(r.error), c.error);
        const bool numbersFail = std::string(c.failing) == "Save.vn";
        EXPECT_TRUE(r.numbers.exists && r.texts.exists);
        EXPECT_EQ(r.numbers.recordsRead, numbersFail ? 0 : 13);
        EXPECT_EQ(r.texts.recordsRead, numbersFail ? (c.shortTexts ? 1 : 4) : 0);
        EXPECT_EQ(numbersOf(s), numbersOf(numbersFail ? newCharacter() : sampleState()));
    }
}

// ---------------------------------------------------------------------------
// A save file the load read short is kept aside at its first save; a whole or
// longer one is not.

namespace {

// Two saved files, and a store that writes through a file system with faults.
class SavedFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        SaveStore(dir.qpath()).writeNumbersFile(oldState);
        SaveStore(dir.qpath()).writeTextsFile(oldState);
        oldVn = readBytes(dir / "Save.vn");
        oldVt = readBytes(dir / "Save.vt");
    }

    TempDir dir;
    std::shared_ptr<FaultyFileSystem> fs = std::make_shared<FaultyFileSystem>();
    SaveStore store{dir.qpath(), fs};
    CharacterState oldState = sampleState(1000);
    CharacterState newState = sampleState(2000);
    Bytes oldVn, oldVt;
};

struct ReadAtLoad {
    const char *name;
    const char *file;
    std::size_t size; // the file's bytes at the load: the saved ones cut or padded
    bool kept;
};

void PrintTo(const ReadAtLoad &c, std::ostream *os)
{
    *os << c.name;
}

class KeepShort : public SavedFolder, public ::testing::WithParamInterface<ReadAtLoad> {};

} // namespace

TEST_P(KeepShort, FirstWriteKeepsOnlyAShortFile)
{
    const ReadAtLoad &c = GetParam();
    Bytes old = std::string(c.file) == NumbersFileName ? oldVn : oldVt;
    old.resize(c.size, 0x5A);
    writeBytes(dir / c.file, old);
    CharacterState s = newCharacter();
    store.load(s);

    store.writeNumbersFile(newState);
    store.writeTextsFile(newState);
    std::set<std::string> expected = BothFiles;
    if (c.kept)
        expected.insert(std::string(c.file) + ".bak");
    EXPECT_EQ(dir.names(), expected);
    if (c.kept) {
        EXPECT_EQ(readBytes(dir / (std::string(c.file) + ".bak")), old);
    }
    CharacterState loaded = newCharacter();
    EXPECT_FALSE(SaveStore(dir.qpath()).load(loaded).error);
    EXPECT_EQ(loaded, newState);
}

INSTANTIATE_TEST_SUITE_P(Sizes, KeepShort,
                         ::testing::Values(ReadAtLoad{"NumbersEmpty", "Save.vn", 0, true},
                                           ReadAtLoad{"NumbersCut", "Save.vn", 30, true},
                                           ReadAtLoad{"NumbersOneByteShort", "Save.vn", 51, true},
                                           ReadAtLoad{"NumbersWhole", "Save.vn", 52, false},
                                           ReadAtLoad{"NumbersLonger", "Save.vn", 80, false},
                                           ReadAtLoad{"TextsPartOfARecord", "Save.vt", 255, true},
                                           ReadAtLoad{"TextsOneByteShort", "Save.vt", 1023, true},
                                           ReadAtLoad{"TextsWhole", "Save.vt", 1024, false},
                                           ReadAtLoad{"TextsLonger", "Save.vt", 1100, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The first save after the load writes only a file that differs from what the
// store writes for the loaded state.

namespace {

// A file as some other writer left it, and whether the first save after the
// load rewrites it although the state is unchanged.
struct LoadedAs {
    const char *name;
    const char *file;
    std::function<Bytes(Bytes)> reshape; // from the bytes the store writes
    bool rewritten;
};

void PrintTo(const LoadedAs &c, std::ostream *os)
{
    *os << c.name;
}

class FirstSaveAfterLoad : public SavedFolder, public ::testing::WithParamInterface<LoadedAs> {};

} // namespace

TEST_P(FirstSaveAfterLoad, RewritesOnlyWhatDiffersFromTheStoresBytes)
{
    const LoadedAs &c = GetParam();
    const Bytes canonical = std::string(c.file) == NumbersFileName ? oldVn : oldVt;
    writeBytes(dir / c.file, c.reshape(canonical));
    CharacterState s = newCharacter();
    store.load(s);
    ASSERT_EQ(s, oldState);
    fs->log.clear();

    writeSaveFile(store, c.file, s);
    EXPECT_EQ(renamedOnto(fs->log, c.file), c.rewritten);
    EXPECT_EQ(readBytes(dir / c.file), canonical);
    // Once written as the store writes it, it stays.
    fs->log.clear();
    writeSaveFile(store, c.file, s);
    EXPECT_FALSE(touchesFile(fs->log, c.file));
}

INSTANTIATE_TEST_SUITE_P(
    Files, FirstSaveAfterLoad,
    ::testing::Values(
        LoadedAs{"NumbersAsWritten", "Save.vn", [](Bytes b) { return b; }, false},
        LoadedAs{"TextsAsWritten", "Save.vt", [](Bytes b) { return b; }, false},
        LoadedAs{"NumbersLonger", "Save.vn", [](Bytes b) { b.resize(80, 0); return b; }, true},
        LoadedAs{"TextsLonger", "Save.vt", [](Bytes b) { b.resize(1100, 0); return b; }, true},
        // The bytes after a text carry no meaning; the store writes zeros there.
        LoadedAs{"TextsWithBytesAfterAText", "Save.vt", [](Bytes b) { b[1023] = 0x7E; return b; }, true}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The temporary files of killed runs.

TEST(StaleTemporaryFiles, OfTheTwoSaveFilesAreRemovedAndNothingElse)
{
    const std::set<std::string> stale = {"Save.vn.tmp", "Save.vt.tmp", "Save.vn.1.tmp", "Save.vt.4194304.tmp"};
    const std::set<std::string> kept = {"Save.vn", "Save.vt", "Save.vn.bak", "Save.vx.12.tmp", "Char.bmp"};
    TempDir dir;
    for (const std::string &name : stale)
        writeBytes(dir / name, Bytes(3, 1));
    for (const std::string &name : kept)
        writeBytes(dir / name, Bytes(3, 2));

    SaveStore(dir.qpath()).removeStaleTemporaryFiles();

    EXPECT_EQ(dir.names(), kept);
    for (const std::string &name : kept)
        EXPECT_EQ(readBytes(dir / name), Bytes(3, 2)) << name;
}

TEST(StaleTemporaryFiles, MissingFolderIsNoError)
{
    TempDir dir;
    EXPECT_NO_THROW(SaveStore(QString::fromStdString((dir / "absent").string())).removeStaleTemporaryFiles());
}
