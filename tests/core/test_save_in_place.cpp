// Where the directory may not be written but the save file may, the save
// overwrites the file itself: from its start, cut to its size, synced, never
// emptied first. On a real directory owned by root, written by an unprivileged
// user who owns the files (this needs root to set up; elsewhere it skips), and
// through a file system that fails each step.
#include "SaveTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <unistd.h>

using namespace velmora::game;
using namespace velmora::testing;

namespace {

// Makes SaveStore save where no temporary file can be created beside the save files, and checks
// what it leaves behind. The first two fixtures build a real folder as root, let the store write
// through asNobody, and compare the folder with what they recorded beforehand: the first varies
// size and owner, the second how the name leads to the file. The InPlace tests put a
// FaultyFileSystem under the store instead, whose createErrno starts the fallback and whose log
// shows the order of the steps. That log is cleared just before the save under test, since it
// collects earlier steps too.
const std::string VnTemp = temporaryName(NumbersFileName), VtTemp = temporaryName(TextsFileName);

// The bytes a store writes for the state.
struct SavedBytes {
    Bytes vn, vt;
};

// Lets a store write the state into a scratch folder and reads the files back, so expected bytes
// come from SaveStore itself.
SavedBytes bytesOf(const CharacterState &state)
{
    TempDir dir;
    SaveStore store(dir.qpath());
    store.writeNumbersFile(state);
    store.writeTextsFile(state);
    return {readBytes(dir / NumbersFileName), readBytes(dir / TextsFileName)};
}

// One arrangement of the save files in a directory that nobody may not write.
struct Arrangement {
    const char *name;
    // The store writes 52 and 1024 bytes, so these sizes keep a file as it was saved; 30 drops the
    // last 22 bytes of the numbers, 80 adds 28.
    std::optional<std::size_t> vnSize, vtSize; // the saved bytes cut or padded; nullopt: no such file
    bool ownedByNobody;                        // else root's, mode 0644
    bool loadFirst;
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
        // Others may list and enter the folder, but only root may create, rename or remove names
        // in it; this is what rules out a temporary file.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        place(NumbersFileName, old.vn, GetParam().vnSize);
        place(TextsFileName, old.vt, GetParam().vtSize);
    }

    // A missing size leaves no file and no entry in placed, and the test takes its expected names
    // from there.
    void place(const std::string &name, Bytes bytes, std::optional<std::size_t> size)
    {
        if (!size)
            return;
        bytes.resize(*size, 0x5A);
        writeBytes(dir / name, bytes);
        ASSERT_EQ(::chmod((dir / name).c_str(), 0644), 0);
        if (GetParam().ownedByNobody) {
            ASSERT_EQ(::chown((dir / name).c_str(), Nobody, Nobody), 0);
        }
        // The stat comes last: taken before chmod or chown, it could hold another owner or mode
        // than the file the store meets.
        placed[name] = {bytes, statOf(dir / name)};
    }

    static struct stat statOf(const std::filesystem::path &path)
    {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st;
    }

    TempDir dir;
    const CharacterState oldState = sampleState(1000), newState = sampleState(2000);
    // Members are initialised in the order they are declared, so the two states are complete
    // before bytesOf reads them.
    const SavedBytes old = bytesOf(oldState), fresh = bytesOf(newState);
    std::map<std::string, std::pair<Bytes, struct stat>> placed;
};

} // namespace

TEST_P(UnwritableDirectory, WritesTheFileInPlaceWhenItMay)
{
    const Arrangement &c = GetParam();
    const std::optional<std::string> report = asNobody(dir, [&] {
        SaveStore store(dir.qpath());
        CharacterState s = newCharacter();
        if (c.loadFirst)
            store.load(s);
        // A bar joins the two messages so that one string brings both outcomes back; two successes
        // give just the bar.
        return messageOf([&] { store.writeNumbersFile(newState); }) + "|"
               + messageOf([&] { store.writeTextsFile(newState); });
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
        // Renaming a new file over the old one would change the inode number; writing in place
        // keeps it.
        EXPECT_EQ(now.st_ino, file.second.st_ino) << "the same file, not a replacement";
        EXPECT_EQ(now.st_uid, file.second.st_uid);
        EXPECT_EQ(now.st_mode, file.second.st_mode);
        const Bytes &written = name == NumbersFileName ? fresh.vn : fresh.vt;
        // A refused save must leave the placed bytes. A successful one must leave exactly the new
        // ones, so the 80-byte file has to end at 52 bytes with none of its padding.
        EXPECT_EQ(readBytes(dir / name), c.message.empty() ? written : file.first);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnwritableDirectory,
    ::testing::Values(Arrangement{"WholeFilesAfterTheLoad", 52, 1024, true, true, ""},
                      Arrangement{"WholeFilesWithoutALoad", 52, 1024, true, false, ""},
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

// Puts the save file `name` with `bytes` into the root-owned folder so that
// nobody may write what it leads to, which is not nobody's own file there.
struct Reach {
    const char *name;
    // Called for each save file in turn with the bytes of a whole save, so a refusal cannot come
    // from a short file that would have to be kept aside first.
    std::function<void(const TempDir &, const std::string &name, const Bytes &)> place;
};

void PrintTo(const Reach &r, std::ostream *os)
{
    *os << r.name;
}

// Setting the mode with chmod keeps the umask out of it, so 0666 stays 0666. A failure throws out
// of SetUp, and GoogleTest then does not run the test on a half-built folder.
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
        GetParam().place(dir, NumbersFileName, old.vn);
        GetParam().place(dir, TextsFileName, old.vt);
    }

    TempDir dir;
    const SavedBytes old = bytesOf(sampleState(1000));
};

} // namespace

TEST_P(NotTheFoldersOwnFile, IsNotWrittenInPlace)
{
    const auto before = imagesOf(dir);
    const std::optional<std::string> report = asNobody(dir, [&] {
        SaveStore store(dir.qpath());
        CharacterState s = newCharacter();
        store.load(s);
        return messageOf([&] { store.writeNumbersFile(sampleState(2000)); }) + "|"
               + messageOf([&] { store.writeTextsFile(sampleState(2000)); });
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
                  // The target belongs to the writing user and is writable to that user, so
                  // opening it through the link would succeed; only the link itself speaks against
                  // the write.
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
                  // Owner and mode are right, but the link count is now 2: writing through one
                  // name would change what the other shows.
                  std::filesystem::create_hard_link(d / name, d / (name + ".other"));
              }},
        Reach{"AnotherUsersFileThatAllMayWrite",
              [](const TempDir &d, const std::string &name, const Bytes &bytes) {
                  // Mode 0666 would let the user nobody write here, so the refusal rests on who
                  // owns the file.
                  placeFile(d / name, bytes, AnotherUser, 0666);
              }}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The same fallback through a file system that refuses the temporary file.

namespace {

class InPlace : public ::testing::Test {
protected:
    void SetUp() override
    {
        SaveStore(dir.qpath()).writeNumbersFile(oldState);
        SaveStore(dir.qpath()).writeTextsFile(oldState);
        fs->createErrno = EACCES;
    }

    void expectOnlyTheSaveFiles() { EXPECT_EQ(dir.names(), BothFiles) << "nothing beside them"; }

    TempDir dir;
    std::shared_ptr<FaultyFileSystem> fs = std::make_shared<FaultyFileSystem>();
    SaveStore store{dir.qpath(), fs};
    const CharacterState oldState = sampleState(1000), newState = sampleState(2000);
};

// Gives the first exact match. A missing step fails the test but still returns the log's length,
// so the comparisons after it can run.
std::ptrdiff_t indexOf(const std::vector<std::string> &log, const std::string &step)
{
    const auto it = std::find(log.begin(), log.end(), step);
    EXPECT_NE(it, log.end()) << "missing step: " << step;
    return it - log.begin();
}

} // namespace

TEST_F(InPlace, WritesFromTheStartThenCutsThenSyncs)
{
    for (const int denied : {EACCES, EPERM}) {
        SCOPED_TRACE(denied);
        fs->createErrno = denied;
        // Without a cut, 28 old bytes would stay behind the 52 new ones. Replacing the file also
        // matters on the second pass: the state is the one already saved, yet the steps are
        // expected again.
        writeBytes(dir / "Save.vn", Bytes(80, 0x33)); // longer than the new file
        fs->log.clear();
        store.writeNumbersFile(newState);
        const std::vector<std::string> &log = fs->log;
        const auto open = indexOf(log, "open Save.vn"), write = indexOf(log, "write Save.vn"),
                   cut = indexOf(log, "ftruncate Save.vn 52"), sync = indexOf(log, "fsync Save.vn"),
                   close = indexOf(log, "close Save.vn");
        EXPECT_LT(open, write);
        EXPECT_LT(write, cut) << "never cut before the new bytes are in";
        EXPECT_LT(cut, sync);
        EXPECT_LT(sync, close);
        EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const std::string &s) { return s.rfind("rename", 0) == 0; }));
        expectOnlyTheSaveFiles();
        CharacterState loaded = newCharacter();
        EXPECT_FALSE(SaveStore(dir.qpath()).load(loaded).error);
        // Only a numbers value is compared, since the texts file still holds the old state.
        EXPECT_EQ(loaded.Level, newState.Level);
        EXPECT_EQ(readBytes(dir / "Save.vn").size(), 52u);
    }
}

// The first save already went in place; the second must recognise its bytes without a single
// logged step, not even an open.
TEST_F(InPlace, FileWrittenInPlaceIsNotWrittenAgainWithTheSameBytes)
{
    store.writeTextsFile(newState);
    fs->log.clear();
    store.writeTextsFile(newState);
    EXPECT_TRUE(fs->log.empty());
}

TEST_F(InPlace, UnreadableFileThatCannotBeKeptAsideStays)
{
    fs->readFailName = TextsFileName;
    fs->readErrno = EIO;
    CharacterState s = newCharacter();
    EXPECT_EQ(store.load(s).error, "I/O error 5");
    // The fault is gone before the save, so the refusal follows from what the load met: a file not
    // read whole has to be kept aside, and that cannot be done here.
    fs->readFailName.clear();
    const Bytes before = readBytes(dir / "Save.vt");
    EXPECT_EQ(messageOf([&] { store.writeTextsFile(newState); }), "File access denied");
    EXPECT_EQ(readBytes(dir / "Save.vt"), before);
    // The other file was read whole: it is written in place.
    store.writeNumbersFile(newState);
    expectOnlyTheSaveFiles();
}

namespace {

class InPlaceFaults : public InPlace, public ::testing::WithParamInterface<SeamFault> {};

} // namespace

TEST_P(InPlaceFaults, AreReported)
{
    for (const bool numbers : {true, false}) {
        SCOPED_TRACE(numbers ? "Save.vn" : "Save.vt");
        GetParam().arm(*fs);
        EXPECT_EQ(messageOf([&] { writeSaveFile(store, numbers ? NumbersFileName : TextsFileName, newState); }),
                  GetParam().message);
        expectOnlyTheSaveFiles();
        fs->clearFaults();
        // clearFaults drops this refusal too; without setting it again the next save could use a
        // temporary file and miss the fallback.
        fs->createErrno = EACCES;
    }
    // Not known to hold the new bytes: the next save writes them whole.
    fs->log.clear();
    // Both files were last tried with this very state. A store that remembered those failed
    // attempts as saved would skip the writes looked for below.
    store.writeNumbersFile(newState);
    store.writeTextsFile(newState);
    EXPECT_NE(std::find(fs->log.begin(), fs->log.end(), "write Save.vn"), fs->log.end());
    EXPECT_NE(std::find(fs->log.begin(), fs->log.end(), "write Save.vt"), fs->log.end());
    CharacterState loaded = newCharacter();
    EXPECT_FALSE(SaveStore(dir.qpath()).load(loaded).error);
    EXPECT_EQ(loaded, newState);
}

// EDQUOT is reported like a full disk, while EIO keeps its number, 5. The budgets of 20 and 7
// bytes are below both 52 and 1024, so either file breaks off midway.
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
