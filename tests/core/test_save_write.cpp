// Writing the save files: whole or not at all, with the user's messages, through
// links, keeping permissions, under temporary names of the writing process, not
// rewriting what a file holds already, and keeping an unreadable or short save aside.
#include "SaveTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <unistd.h>

using namespace velmora::game;
using namespace velmora::testing;

namespace {

// Two saved files, and a store that writes through a file system with faults.
class SaveWrite : public ::testing::Test {
protected:
    // Writes both files through a separate store on the real file system, so fs->log starts empty
    // and the store under test has neither written nor loaded these files. The bytes are kept as
    // the reference for expectUntouched().
    void SetUp() override
    {
        SaveStore(dir.qpath()).writeNumbersFile(oldState);
        SaveStore(dir.qpath()).writeTextsFile(oldState);
        oldVn = readBytes(dir / "Save.vn");
        oldVt = readBytes(dir / "Save.vt");
    }

    // Holds only while the directory should contain exactly the two files as SetUp() left them.
    // The name check also catches a stray temporary file or .bak copy, which comparing the bytes
    // alone would miss.
    void expectUntouched()
    {
        EXPECT_EQ(dir.names(), BothFiles) << "no temporary file is left";
        EXPECT_EQ(readBytes(dir / "Save.vn"), oldVn);
        EXPECT_EQ(readBytes(dir / "Save.vt"), oldVt);
    }

    TempDir dir;
    // Shared with the store: a test sets fault fields here before a write and reads the logged
    // steps afterwards.
    std::shared_ptr<FaultyFileSystem> fs = std::make_shared<FaultyFileSystem>();
    // Must stay declared after dir and fs, because members are initialized in declaration order
    // and this one uses both.
    SaveStore store{dir.qpath(), fs};
    CharacterState oldState = sampleState(1000);
    // Differs from oldState, so a write of it is a real change and the bytes on disk show which of
    // the two was saved last.
    CharacterState newState = sampleState(2000);
    Bytes oldVn, oldVt;
};

// Fixed at start-up. Tests that set fs->pid therefore spell out the temporary names themselves
// instead of using these.
const std::string VnTemp = temporaryName(NumbersFileName), VtTemp = temporaryName(TextsFileName);

// Each parameter brings the fault to arm and the message the user must then see; the fixture
// brings the old files that have to survive it.
class WriteFaults : public SaveWrite, public ::testing::WithParamInterface<SeamFault> {};

} // namespace

// Runs each fault against both files in turn. The store has not yet completed a write of newState,
// so no attempt can be skipped as unchanged and each one reaches the armed fault.
TEST_P(WriteFaults, LeaveTheOldFilesWholeAndSayWhy)
{
    for (const bool numbers : {true, false}) {
        SCOPED_TRACE(numbers ? "Save.vn" : "Save.vt");
        // Armed anew in each round, since the clearFaults() at the end of the round removes it.
        GetParam().arm(*fs);
        const std::string message =
            messageOf([&] { writeSaveFile(store, numbers ? NumbersFileName : TextsFileName, newState); });
        EXPECT_EQ(message, GetParam().message);
        // Checked while the fault is still armed, so the cleanup after the failure is shown to
        // work under the same conditions.
        expectUntouched();
        fs->clearFaults();
    }
    // The store works on once the fault is gone.
    store.writeNumbersFile(newState);
    store.writeTextsFile(newState);
    CharacterState loaded = newCharacter();
    // A fresh store on the real file system reads the result, so the check depends on the disk and
    // not on anything the tested store remembers.
    EXPECT_FALSE(SaveStore(dir.qpath()).load(loaded).error);
    EXPECT_EQ(loaded, newState);
}

// The messages fall into three groups. ENOSPC and EDQUOT give "Disk full"; EACCES, EPERM and EROFS
// give "File access denied"; other errors give their number, on Linux 5 for EIO, 18 for EXDEV and
// 24 for EMFILE. A write budget is the number of bytes accepted before the failure: 51 leaves the
// 52-byte Save.vn just one byte short. Full disks are also simulated at fsync and close, because a
// file system may report them only there.
INSTANTIATE_TEST_SUITE_P(
    Seam, WriteFaults,
    ::testing::Values(
        SeamFault{"NoSpaceAtFirstByte", [](FaultyFileSystem &f) { f.writeBudget = 0; }, "Disk full"},
        SeamFault{"NoSpaceAfterSomeBytes", [](FaultyFileSystem &f) { f.writeBudget = 20; }, "Disk full"},
        SeamFault{"NoSpaceOneByteShort",
              [](FaultyFileSystem &f) { f.writeBudget = 51; }, "Disk full"},
        SeamFault{"QuotaAfterSomeBytes",
              [](FaultyFileSystem &f) {
                  // The budget sets where the write breaks off, writeErrno with which error it
                  // does so.
                  f.writeBudget = 7;
                  f.writeErrno = EDQUOT;
              },
              "Disk full"},
        SeamFault{"NoSpaceAtFsync", [](FaultyFileSystem &f) { f.fileFsyncErrno = ENOSPC; }, "Disk full"},
        SeamFault{"QuotaAtFsync", [](FaultyFileSystem &f) { f.fileFsyncErrno = EDQUOT; }, "Disk full"},
        SeamFault{"QuotaAtClose", [](FaultyFileSystem &f) { f.closeErrno = EDQUOT; }, "Disk full"},
        SeamFault{"IoErrorAtWrite",
              [](FaultyFileSystem &f) {
                  // A few bytes reach the temporary file first, so the failure leaves something to
                  // clean up.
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

// With no old files to fall back on, a failed save must leave the directory empty rather than a
// partial file under the real name.
TEST(WriteFaultsOnNewFiles, CreateNothing)
{
    TempDir dir;
    auto fs = std::make_shared<FaultyFileSystem>();
    SaveStore store(dir.qpath(), fs);
    // Below the size of both files, 52 and 1024 bytes, so neither write can finish.
    fs->writeBudget = 30;
    EXPECT_THROW(store.writeNumbersFile(sampleState()), IoError);
    EXPECT_THROW(store.writeTextsFile(sampleState()), IoError);
    EXPECT_TRUE(dir.names().empty());
    EXPECT_FALSE(store.numbersFileExists());
}

namespace {

// Returns the index of the first matching entry, for comparing the order of two steps. The check
// for a missing step is not fatal: the index is then log.size(), larger than that of any real
// step, so an ordering check may still pass, but the test has already failed.
std::ptrdiff_t stepAt(const std::vector<std::string> &log, const std::string &step)
{
    const auto it = std::find(log.begin(), log.end(), step);
    EXPECT_NE(it, log.end()) << "missing step: " << step;
    return it - log.begin();
}

// Matches a whole log entry, so a rename has to be given with both its source and its target.
bool hasStep(const std::vector<std::string> &log, const std::string &step)
{
    return std::find(log.begin(), log.end(), step) != log.end();
}

} // namespace

// The order is what makes the replacement atomic. The data must be on disk before the rename gives
// it the real name, or a power cut could leave Save.vn pointing at an empty or partial file.
// Closing comes before the rename too, so that an error reported by close still leaves the old
// file in place.
TEST_F(SaveWrite, WritesWholeTempFileSyncsItThenRenamesOverTheOldOne)
{
    store.writeNumbersFile(newState);
    const std::vector<std::string> &log = fs->log;
    const auto write = stepAt(log, "write " + VnTemp), sync = stepAt(log, "fsync " + VnTemp),
               close = stepAt(log, "close " + VnTemp), rename = stepAt(log, "rename " + VnTemp + " Save.vn");
    EXPECT_LT(write, sync);
    EXPECT_LT(sync, close);
    EXPECT_LT(close, rename);
    EXPECT_EQ(std::count(log.begin(), log.end(), "write Save.vn"), 0) << "the old file is never written in place";
    // Until the rename is committed a power cut leaves the old save, which is whole.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string &s) { return s.rfind("fsync-dir", 0) == 0; }),
              0);
    EXPECT_EQ(dir.names(), BothFiles);
    // Save.vn has a fixed size of 52 bytes, so this rules out a short file.
    EXPECT_EQ(readBytes(dir / "Save.vn").size(), 52u);
}

// A new name has no old save behind it. If its directory entry were lost in a power cut there
// would be no file at all, so here, unlike for a replacement, the directory must be synced after
// the rename.
TEST(NewSaveFile, IsDurableOnlyOnceItsDirectoryIsSynced)
{
    TempDir dir;
    auto fs = std::make_shared<FaultyFileSystem>();
    SaveStore store(dir.qpath(), fs);
    store.writeTextsFile(sampleState());
    // The log names the directory by its last path component only.
    const std::string dirName = dir.path().filename().string();
    EXPECT_LT(stepAt(fs->log, "fsync " + VtTemp), stepAt(fs->log, "rename " + VtTemp + " Save.vt"));
    EXPECT_LT(stepAt(fs->log, "rename " + VtTemp + " Save.vt"), stepAt(fs->log, "fsync-dir " + dirName));
}

// The directory sync comes after the rename, so its failure cannot be undone by dropping the
// temporary file. The error is reported, yet the complete new file stays and can be loaded.
TEST(NewSaveFile, DirectorySyncFailureIsReportedAfterTheFileIsInPlace)
{
    TempDir dir;
    auto fs = std::make_shared<FaultyFileSystem>();
    SaveStore store(dir.qpath(), fs);
    fs->dirFsyncErrno = EIO;
    const CharacterState state = sampleState();
    EXPECT_EQ(messageOf([&] { store.writeTextsFile(state); }), "I/O error 5");
    EXPECT_EQ(dir.names(), std::set<std::string>{"Save.vt"});
    CharacterState loaded = newCharacter();
    SaveStore(dir.qpath()).load(loaded);
    // Only a text field is compared, because this test writes no Save.vn.
    EXPECT_EQ(loaded.Name, state.Name);
    // Not known to be durable, so the next save writes it again and syncs its name.
    fs->clearFaults();
    // Without this the rename of the first attempt would still be in the log and would satisfy the
    // check below.
    fs->log.clear();
    store.writeTextsFile(state);
    const std::string dirName = dir.path().filename().string();
    EXPECT_LT(stepAt(fs->log, "rename " + VtTemp + " Save.vt"), stepAt(fs->log, "fsync-dir " + dirName));
    // Once synced, a replacement needs no directory sync.
    CharacterState next = state;
    // A changed text is needed here, since an unchanged state would not be written at all and the
    // count of directory syncs would be zero for the wrong reason.
    next.Guild.assign("next");
    fs->log.clear();
    store.writeTextsFile(next);
    EXPECT_EQ(std::count(fs->log.begin(), fs->log.end(), "fsync-dir " + dirName), 0);
}

// ---------------------------------------------------------------------------
// Temporary files: named after the writing process, which removes only its own.

TEST_F(SaveWrite, TemporaryFileIsNamedAfterTheProcess)
{
    // The process id is taken from the file system object, so a test can choose it and know the
    // temporary names in advance.
    fs->pid = 4242;
    store.writeNumbersFile(newState);
    store.writeTextsFile(newState);
    EXPECT_TRUE(hasStep(fs->log, "rename Save.vn.4242.tmp Save.vn"));
    EXPECT_TRUE(hasStep(fs->log, "rename Save.vt.4242.tmp Save.vt"));
    EXPECT_EQ(dir.names(), BothFiles);
}

// A crashed process can leave a temporary file whose id is later given to a new process. Its name
// then collides with the one this store wants to use, and neither its bytes nor its mode may reach
// the save.
TEST_F(SaveWrite, LeftoverOfAnEarlierProcessWithTheSamePidIsReplaced)
{
    fs->pid = 4242;
    // Far longer than the 52 bytes of a save, so writing over it without truncating would show in
    // the final size. It is also made read-only, so a process without root rights could not simply
    // open it for writing.
    writeBytes(dir / "Save.vn.4242.tmp", Bytes(9000, 0xCC));
    ::chmod((dir / "Save.vn.4242.tmp").c_str(), 0400);
    store.writeNumbersFile(newState);
    EXPECT_EQ(dir.names(), BothFiles);
    EXPECT_EQ(readBytes(dir / "Save.vn").size(), 52u);
    // Save.vt was created by SetUp() in the same way as Save.vn and is not touched here, so its
    // mode stands for the one Save.vn had.
    EXPECT_EQ(modeOf(dir / "Save.vn") & 07777, modeOf(dir / "Save.vt") & 07777) << "the old file's mode, not the leftover's";
}

TEST_F(SaveWrite, OtherProcessesTemporaryFilesAreLeftAlone)
{
    // Names without a process id and names with a foreign one. Another running process might still
    // be writing such a file, so a save must not clear them away.
    const std::vector<std::string> others = {"Save.vn.tmp", "Save.vt.tmp", "Save.vn.77.tmp", "Save.vt.78.tmp"};
    for (const std::string &name : others)
        writeBytes(dir / name, Bytes(5, 0x42));
    std::set<std::string> expected = BothFiles;
    expected.insert(others.begin(), others.end());

    store.writeNumbersFile(newState);
    store.writeTextsFile(newState);
    EXPECT_EQ(dir.names(), expected);

    // A failed save removes its own temporary file and no other.
    fs->log.clear();
    // Lets the temporary file be created and partly filled, so that there is something of its own
    // to remove. The state written is oldState because repeating newState would be skipped as
    // unchanged.
    fs->writeBudget = 10;
    EXPECT_EQ(messageOf([&] { store.writeNumbersFile(oldState); }), "Disk full");
    EXPECT_EQ(dir.names(), expected);
    for (const std::string &step : fs->log) {
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        if (step.rfind("unlink ", 0) == 0) {
            EXPECT_EQ(step, "unlink " + VnTemp);
        }
    }
    for (const std::string &name : others)
        EXPECT_EQ(readBytes(dir / name), Bytes(5, 0x42)) << name;
}

// The pattern removed is the exact file name, an optional dot and decimal process id, then ".tmp".
// The current process's own name matches as well, so this belongs before a save and not in the
// middle of one.
TEST(StaleTemporaryFiles, AreRemovedAndNothingElse)
{
    const std::set<std::string> stale = {"Save.vn.tmp", "Save.vt.tmp", "Save.vn.1.tmp", "Save.vt.4194304.tmp",
                                         temporaryName("Save.vn")};
    // Each name misses the pattern in one way or another: an empty id, a sign or letter in it, two
    // numbers, another base name, different case, or extra characters before or after.
    const std::set<std::string> kept = {
        "Save.vn",          "Save.vt",         "Save.vn.bak",     "Save.vn.tmp.bak", "Save.vn..tmp",
        "Save.vn.12a.tmp",  "Save.vn.-1.tmp",  "Save.vn.+1.tmp",  "Save.vx.12.tmp",  "xSave.vn.12.tmp",
        "Save.vn.12.tmpx",  "Save.vn12.tmp",   "save.vn.12.tmp",  "Save.vn.12.TMP",  "Save.vn.12.tmp.1",
        "Save.vn.1.2.tmp",  "Save.tmp",        ".tmp",            "Char.bmp",        "Save.vt.tmp~"};
    TempDir dir;
    for (const std::string &name : stale)
        writeBytes(dir / name, Bytes(3, 1));
    // Other contents than the stale files get, so the final loop also shows that no kept file was
    // altered.
    for (const std::string &name : kept)
        writeBytes(dir / name, Bytes(3, 2));
    // A directory of a temporary file's name is not a file to remove; a link is
    // removed, not what it points at.
    std::filesystem::create_directory(dir / "Save.vt.99.tmp");
    // Points at a kept file. Following the link would delete or change Save.vn, which the checks
    // below would notice.
    std::filesystem::create_symlink("Save.vn", dir / "Save.vn.5.tmp");

    SaveStore(dir.qpath()).removeStaleTemporaryFiles();

    std::set<std::string> expected = kept;
    expected.insert("Save.vt.99.tmp");
    EXPECT_EQ(dir.names(), expected);
    for (const std::string &name : kept)
        EXPECT_EQ(readBytes(dir / name), Bytes(3, 2)) << name;
}

// The directory is not created, as on a first start before anything was saved. There is nothing to
// remove then, and the cleanup must not throw.
TEST(StaleTemporaryFiles, MissingDirectoryIsNoError)
{
    TempDir dir;
    EXPECT_NO_THROW(SaveStore(QString::fromStdString((dir / "absent").string())).removeStaleTemporaryFiles());
}

// ---------------------------------------------------------------------------
// A file that already holds the bytes is not written again.

namespace {

// Identifies the file behind a name. A save by rename puts a different file there while the old
// one still exists, so an unchanged inode shows that no replacement took place. A write in place
// would not show, which is why the log is checked too.
ino_t inodeOf(const std::filesystem::path &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_ino;
}

// Looks only for steps that open or change something; other logged steps are allowed. The "fsync"
// prefix also covers "fsync-dir".
bool touchesDisk(const std::vector<std::string> &log)
{
    return std::any_of(log.begin(), log.end(), [](const std::string &step) {
        return step.rfind("open", 0) == 0 || step.rfind("write", 0) == 0 || step.rfind("fsync", 0) == 0
               || step.rfind("rename", 0) == 0;
    });
}

// A change made straight on the disk, past the store and its file system object, so it leaves no
// entry in the log.
struct ExternalChange {
    const char *name;
    std::function<void(const std::filesystem::path &)> apply;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; otherwise it would dump
// the raw bytes of the parameter.
void PrintTo(const ExternalChange &change, std::ostream *os)
{
    *os << change.name;
}

class ChangedBehindTheStore : public SaveWrite, public ::testing::WithParamInterface<ExternalChange> {};

} // namespace

TEST_F(SaveWrite, SameBytesOverTheFileItWroteAreNotWrittenAgain)
{
    // These first writes are real ones. They give the store its knowledge of what the files hold,
    // on which the skipping below rests.
    store.writeNumbersFile(newState);
    store.writeTextsFile(newState);
    const ino_t vn = inodeOf(dir / "Save.vn"), vt = inodeOf(dir / "Save.vt");
    fs->log.clear();

    store.writeNumbersFile(newState);
    store.writeTextsFile(newState);
    EXPECT_FALSE(touchesDisk(fs->log));
    EXPECT_EQ(inodeOf(dir / "Save.vn"), vn);
    EXPECT_EQ(inodeOf(dir / "Save.vt"), vt);

    // One changed field is a new file.
    CharacterState next = newState;
    // Experience is stored in Save.vn and Guild in Save.vt, so each file gets exactly one changed
    // field.
    ++next.Experience;
    next.Guild.assign("other");
    store.writeNumbersFile(next);
    store.writeTextsFile(next);
    EXPECT_TRUE(hasStep(fs->log, "rename " + VnTemp + " Save.vn"));
    EXPECT_TRUE(hasStep(fs->log, "rename " + VtTemp + " Save.vt"));
    CharacterState loaded = newCharacter();
    EXPECT_FALSE(SaveStore(dir.qpath()).load(loaded).error);
    EXPECT_EQ(loaded, next);
}

namespace {

// Finds the name after a space, as the source or target of a step. Because it matches a prefix,
// steps on the temporary files, such as "write Save.vt.4242.tmp", count as well.
bool touchesFile(const std::vector<std::string> &log, const std::string &name)
{
    return std::any_of(log.begin(), log.end(), [&](const std::string &step) {
        return step.find(" " + name) != std::string::npos;
    });
}

} // namespace

// A successful load tells the store what the files hold just as a write does, so the first save
// can already leave the unchanged file alone.
TEST_F(SaveWrite, FirstSaveAfterTheLoadWritesOnlyWhatChanged)
{
    CharacterState s = newCharacter();
    // Fatal on failure, because a file that could not be read is treated differently at its next
    // write and the rest would test something else.
    ASSERT_FALSE(store.load(s).error);
    const ino_t vt = inodeOf(dir / "Save.vt");
    fs->log.clear();

    ++s.Experience;
    store.writeNumbersFile(s);
    store.writeTextsFile(s);
    EXPECT_TRUE(hasStep(fs->log, "rename " + VnTemp + " Save.vn"));
    EXPECT_FALSE(touchesFile(fs->log, "Save.vt")) << "the texts are as loaded";
    EXPECT_EQ(inodeOf(dir / "Save.vt"), vt);

    // A field of Save.vt, to show that the skipped file is still written once its own contents
    // change.
    s.Race.assign("changed");
    store.writeTextsFile(s);
    EXPECT_TRUE(hasStep(fs->log, "rename " + VtTemp + " Save.vt"));
    CharacterState loaded = newCharacter();
    EXPECT_FALSE(SaveStore(dir.qpath()).load(loaded).error);
    EXPECT_EQ(loaded, s);
}

namespace {

// A file as some other writer left it, and whether the first save after the
// load rewrites it although the state is unchanged.
struct LoadedAs {
    const char *name;
    const char *file;
    std::function<Bytes(Bytes)> reshape; // from the bytes the store writes
    // True where the bytes on disk differ from those the store would write for the loaded state.
    bool rewritten;
};

void PrintTo(const LoadedAs &c, std::ostream *os)
{
    *os << c.name;
}

class FirstSaveAfterLoad : public SaveWrite, public ::testing::WithParamInterface<LoadedAs> {};

} // namespace

// The store must compare bytes, not only fields. A file may load as the same state and still
// differ from what the store would write; it is then brought to the store's form once and left
// alone afterwards.
TEST_P(FirstSaveAfterLoad, RewritesOnlyWhatDiffersFromTheStoresBytes)
{
    const LoadedAs &c = GetParam();
    const Bytes canonical = std::string(c.file) == NumbersFileName ? oldVn : oldVt;
    writeBytes(dir / c.file, c.reshape(canonical));
    CharacterState s = newCharacter();
    store.load(s);
    // Confirms that reshaping did not alter the loaded state, so a rewrite can only be due to the
    // bytes.
    ASSERT_EQ(s, oldState);
    fs->log.clear();

    writeSaveFile(store, c.file, s);
    EXPECT_EQ(hasStep(fs->log, "rename " + temporaryName(c.file) + " " + c.file), c.rewritten);
    // Holds in both cases: either the file was already in this form, or the rewrite has cut the
    // padding and zeroed the leftover bytes.
    EXPECT_EQ(readBytes(dir / c.file), canonical);
    // Once written as the store writes it, it stays.
    fs->log.clear();
    writeSaveFile(store, c.file, s);
    EXPECT_FALSE(touchesFile(fs->log, c.file));
}

// The lengths refer to the fixed sizes of 52 and 1024 bytes: 80 adds 28 zeros to the numbers and
// 1100 adds 76 to the texts. Index 1023 is the last byte of Save.vt.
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

// Skipping needs knowledge gained by a write or a load of the same store. Without it the file is
// replaced even though the result is identical.
TEST_F(SaveWrite, FileItDidNotWriteIsWrittenEvenWithTheSameBytes)
{
    // SetUp's files hold oldState, but this store has not written them itself.
    store.writeNumbersFile(oldState);
    EXPECT_TRUE(hasStep(fs->log, "rename " + VnTemp + " Save.vn"));
}

// Having the same state to save is not enough to skip. The file on disk must also still be the one
// the store left there, or a save would report success while the disk holds something else.
TEST_P(ChangedBehindTheStore, IsWrittenAgain)
{
    for (const char *name : {"Save.vn", "Save.vt"}) {
        SCOPED_TRACE(name);
        auto save = [&] { writeSaveFile(store, name, newState); };
        save();
        // Read before the change, as the bytes the second save has to restore.
        const Bytes written = readBytes(dir / name);
        GetParam().apply(dir / name);
        // Drops the rename logged by the first save, which would otherwise satisfy the check.
        fs->log.clear();
        save();
        EXPECT_TRUE(hasStep(fs->log, "rename " + temporaryName(name) + " " + name));
        EXPECT_EQ(readBytes(dir / name), written);
    }
}

// The same rule when the store's knowledge comes from a load. Both files are loaded before the
// first change, so each is altered after the store has seen it.
TEST_P(ChangedBehindTheStore, AfterTheLoadIsWrittenAgain)
{
    CharacterState s = newCharacter();
    ASSERT_FALSE(store.load(s).error);
    for (const char *name : {"Save.vn", "Save.vt"}) {
        SCOPED_TRACE(name);
        GetParam().apply(dir / name);
        fs->log.clear();
        writeSaveFile(store, name, s);
        EXPECT_TRUE(hasStep(fs->log, "rename " + temporaryName(name) + " " + name));
        EXPECT_EQ(readBytes(dir / name), std::string(name) == NumbersFileName ? oldVn : oldVt);
    }
}

// The changes range from obvious to hardly visible. A replacement has the same bytes but another
// inode, and an overwrite in place keeps inode and size. Changing the mode and then setting 0644
// leaves the contents and their modification time alone, but each chmod updates the inode's change
// time.
INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedBehindTheStore,
    ::testing::Values(
        ExternalChange{"Deleted", [](const std::filesystem::path &p) { std::filesystem::remove(p); }},
        ExternalChange{"ReplacedByAnotherFile",
                       [](const std::filesystem::path &p) {
                           // Written beside the file and renamed over it, so the contents are
                           // equal and only the file itself is another one.
                           const std::filesystem::path other = p.string() + ".other";
                           writeBytes(other, readBytes(p));
                           std::filesystem::rename(other, p);
                       }},
        ExternalChange{"OverwrittenInPlaceAtTheSameSize",
                       [](const std::filesystem::path &p) {
                           Bytes bytes = readBytes(p);
                           // Flips all bits of one byte, so the contents surely differ while the
                           // length stays the same.
                           bytes[1] ^= 0xFF;
                           // Opening for both reading and writing does not truncate, so the file
                           // keeps its inode and its size throughout.
                           std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
                           f.write(reinterpret_cast<const char *>(bytes.data()),
                                   static_cast<std::streamsize>(bytes.size()));
                       }},
        ExternalChange{"Truncated", [](const std::filesystem::path &p) { std::filesystem::resize_file(p, 3); }},
        ExternalChange{"Lengthened",
                       [](const std::filesystem::path &p) {
                           // Growing a file this way fills the new part with zeros, so the saved
                           // bytes at the front are still intact.
                           std::filesystem::resize_file(p, std::filesystem::file_size(p) + 100);
                       }},
        ExternalChange{"ModeChangedAndBack",
                       [](const std::filesystem::path &p) {
                           ::chmod(p.c_str(), 0600);
                           ::chmod(p.c_str(), 0644);
                       }}),
    [](const auto &info) { return std::string(info.param.name); });

// The bytes are already in place, but skipping the write would hide from the user that the file
// has become read-only. The refusal must come before, or in spite of, the check for unchanged
// contents.
TEST_F(SaveWrite, FileMadeReadOnlyAfterItsWriteIsDeniedAgain)
{
    store.writeNumbersFile(newState);
    ASSERT_EQ(::chmod((dir / "Save.vn").c_str(), 0444), 0);
    EXPECT_EQ(messageOf([&] { store.writeNumbersFile(newState); }), "File access denied");
}

// ---------------------------------------------------------------------------
// Files that may not be written.

TEST_F(SaveWrite, ReadOnlyFileIsDeniedAndUntouchedEvenForRoot)
{
    // None of these modes has the owner's write bit, 0200.
    for (const mode_t mode : {0444, 0400, 0555, 0000}) {
        // The trace prints the mode in decimal, so 0444 appears as 292.
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod((dir / "Save.vn").c_str(), mode), 0);
        ASSERT_EQ(::chmod((dir / "Save.vt").c_str(), mode), 0);
        EXPECT_EQ(messageOf([&] { store.writeNumbersFile(newState); }), "File access denied");
        EXPECT_EQ(messageOf([&] { store.writeTextsFile(newState); }), "File access denied");
        EXPECT_EQ(modeOf(dir / "Save.vn") & 07777, mode);
        ::chmod((dir / "Save.vn").c_str(), 0600);
        ::chmod((dir / "Save.vt").c_str(), 0600);
        // Comes after the modes are reset to 0600, since a file of mode 0000 could not be read
        // back without root rights.
        expectUntouched();
    }
}

// ---------------------------------------------------------------------------
// Permissions and links.

TEST_F(SaveWrite, KeepsThePermissionBitsOfTheOldFile)
{
    // All of these include the owner's write bit; without it the store refuses to write.
    for (const mode_t mode : {0600, 0640, 0604, 0664, 0666, 0700, 0200}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod((dir / "Save.vn").c_str(), mode), 0);
        store.writeNumbersFile(newState);
        EXPECT_EQ(modeOf(dir / "Save.vn") & 07777, mode);
        EXPECT_EQ(readBytes(dir / "Save.vn").size(), 52u);
        EXPECT_NE(readBytes(dir / "Save.vn"), oldVn);
        ::chmod((dir / "Save.vn").c_str(), 0644);
        // Puts the old contents back, so that in the next round the comparison with oldVn again
        // proves that a write took place.
        store.writeNumbersFile(oldState);
    }
}

// Without an old file there is no mode to copy, and the usual rule for new files applies: 0666
// less the bits in the umask. A mask of 022 gives 0644, 077 gives 0600, 002 gives 0664 and 0 gives
// 0666.
TEST(NewSaveFile, GetsTheModeThatTheUmaskAllows)
{
    for (const mode_t mask : {022, 077, 002, 0}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        // The umask belongs to the whole process, so it is set only around the writes and put back
        // before the checks.
        const mode_t previous = ::umask(mask);
        SaveStore store(dir.qpath());
        store.writeNumbersFile(sampleState());
        store.writeTextsFile(sampleState());
        ::umask(previous);
        EXPECT_EQ(modeOf(dir / "Save.vn") & 07777, 0666 & ~mask);
        EXPECT_EQ(modeOf(dir / "Save.vt") & 07777, 0666 & ~mask);
    }
}

// Renaming onto the link itself would replace the link by a plain file and leave the target stale.
// The store has to resolve the link first and replace what it points at, also when the target does
// not exist yet.
TEST(SaveThroughLink, ReplacesTheTargetAndKeepsTheLink)
{
    struct Case {
        const char *name;
        // Creates at most the directories needed, not the target file, so that the same case
        // serves for an existing and for a dangling link.
        std::function<std::string(const TempDir &)> link; // makes the target's place, returns the link text
        std::string target;                               // relative to the directory
    };
    // A relative link text counts from the directory of the link. In the last case
    // a/b/../../c/data climbs back out of a/b and ends at c/data.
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
                // As long as a real Save.vn but filled with other bytes, and given a mode unlike
                // the usual default, so that keeping the mode can be told from creating the file
                // anew.
                writeBytes(dir / c.target, Bytes(52, 0x11));
                ::chmod((dir / c.target).c_str(), 0640);
            }
            std::filesystem::create_symlink(linkText, dir / "Save.vn");

            SaveStore store(dir.qpath());
            store.writeNumbersFile(sampleState());

            EXPECT_TRUE(std::filesystem::is_symlink(dir / "Save.vn"));
            EXPECT_EQ(std::filesystem::read_symlink(dir / "Save.vn").string(), linkText);
            EXPECT_EQ(readBytes(dir / c.target).size(), 52u);
            if (existing) {
                EXPECT_EQ(modeOf(dir / c.target) & 07777, 0640u);
            }
            // Neither beside the target nor beside the link may a temporary file remain.
            EXPECT_FALSE(std::filesystem::exists(dir / temporaryName(c.target)));
            EXPECT_FALSE(std::filesystem::exists(dir / VnTemp));
            CharacterState loaded = newCharacter();
            EXPECT_FALSE(store.load(loaded).error);
            // A field from Save.vn, the only file this test writes.
            EXPECT_EQ(loaded.Level, sampleState().Level);
        }
    }
}

// Stopping after one step would replace "middle" by a plain file, so both links are checked as
// well as the final target.
TEST(SaveThroughLink, ChainOfLinksReachesTheLastTarget)
{
    TempDir dir;
    writeBytes(dir / "final", Bytes(1024, 0));
    std::filesystem::create_symlink("middle", dir / "Save.vt");
    std::filesystem::create_symlink("final", dir / "middle");
    SaveStore(dir.qpath()).writeTextsFile(sampleState());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "Save.vt"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "middle"));
    // The first byte of Save.vt holds the length of the name, so it shows that the new texts
    // arrived in the zero-filled file.
    EXPECT_EQ(readBytes(dir / "final")[0], sampleState().Name.size());
}

// The link points at itself, so resolving it can never reach a file. The store must give up with
// an error instead of replacing the link or following it without end.
TEST(SaveThroughLink, LoopingLinkIsAnErrorAndCreatesNothing)
{
    TempDir dir;
    std::filesystem::create_symlink("Save.vn", dir / "Save.vn");
    SaveStore store(dir.qpath());
    // A link that cannot be resolved counts as no file, and the question itself does not throw.
    EXPECT_FALSE(store.numbersFileExists());
    try {
        store.writeNumbersFile(sampleState());
        ADD_FAILURE() << "no error";
    } catch (const IoError &e) {
        // ELOOP has no message of its own and is reported by its number, 40 on Linux.
        EXPECT_EQ(std::string(e.what()), "I/O error " + std::to_string(ELOOP));
    }
    EXPECT_EQ(dir.names(), std::set<std::string>{"Save.vn"});
}

// ---------------------------------------------------------------------------
// An unreadable save is kept aside at its first rewrite.

namespace {

struct Unreadable {
    const char *file;
    // Zero means that this step succeeds. Each case fails either the open or the read, not both.
    int openErrno, readErrno;
    std::string error;
};

class KeepUnreadable : public SaveWrite, public ::testing::WithParamInterface<Unreadable> {
protected:
    void writeIt(const CharacterState &s) { writeSaveFile(store, GetParam().file, s); }
    Bytes oldBytes() const { return std::string(GetParam().file) == "Save.vn" ? oldVn : oldVt; }
    std::filesystem::path bak() const { return dir / (std::string(GetParam().file) + ".bak"); }
    // Makes only the file under test fail, so the other one still loads normally. Must be called
    // before load(), and the faults cleared before the save, since they are meant for the load
    // alone.
    void makeUnreadable()
    {
        fs->openFailName = fs->readFailName = GetParam().file;
        fs->openErrno = GetParam().openErrno;
        fs->readErrno = GetParam().readErrno;
        // Both names were set above; the one whose errno is 0 is cleared again, so that step has
        // no file to fail on.
        if (!GetParam().openErrno)
            fs->openFailName.clear();
        if (!GetParam().readErrno)
            fs->readFailName.clear();
    }
};

} // namespace

// A file that could not be read may still hold good data, so the first save moves it aside instead
// of replacing it. This happens once: a second move would put away the store's own new file.
TEST_P(KeepUnreadable, FirstWriteMovesItAsideOnce)
{
    // The plain .bak name is taken by the older copy, so the store has to go on to the next free
    // one, for example Save.vn.1.bak.
    const std::filesystem::path next = dir / (std::string(GetParam().file) + ".1.bak");
    writeBytes(bak(), Bytes{1, 2, 3}); // an older copy, kept as well
    makeUnreadable();
    CharacterState s = newCharacter();
    EXPECT_EQ(store.load(s).error, GetParam().error);
    // The file is readable again from here on, yet it is still kept, because what counts is that
    // the load did not get its contents.
    fs->clearFaults();

    writeIt(newState);
    EXPECT_EQ(readBytes(next), oldBytes());
    writeIt(sampleState(3000));
    EXPECT_EQ(readBytes(next), oldBytes()) << "later writes leave the kept file alone";
    EXPECT_EQ(readBytes(bak()), (Bytes{1, 2, 3}));
    std::set<std::string> expected = BothFiles;
    expected.insert({bak().filename().string(), next.filename().string()});
    EXPECT_EQ(dir.names(), expected);

    CharacterState loaded = newCharacter();
    EXPECT_FALSE(SaveStore(dir.qpath()).load(loaded).error);
    const bool numbers = std::string(GetParam().file) == "Save.vn";
    // Only the file under test was rewritten, last with the state of 3000. The field from the
    // other file must still have its value from oldState.
    EXPECT_EQ(loaded.Level, (numbers ? sampleState(3000) : oldState).Level);
    EXPECT_EQ(loaded.Name, (numbers ? oldState : sampleState(3000)).Name);
}

// The duty to keep the file must survive failed saves. If it were dropped at the first attempt, a
// later successful save would replace the unread data without a copy.
TEST_P(KeepUnreadable, FailedFirstWriteKeepsTheFileInPlaceAndTriesAgain)
{
    makeUnreadable();
    CharacterState s = newCharacter();
    EXPECT_EQ(store.load(s).error, GetParam().error);
    fs->clearFaults();

    // Fails while the temporary file is being written. The untouched directory shows that no .bak
    // copy is left behind by such a failure.
    fs->writeBudget = 10;
    EXPECT_THROW(writeIt(newState), IoError);
    fs->clearFaults();
    expectUntouched();

    // The final rename fails after the file went aside: it comes back.
    fs->renameErrno = EXDEV;
    // Limits the fault to the rename of the temporary file. Without it the move to .bak would fail
    // first and the way back would not be tested.
    fs->renameFailFrom = temporaryName(GetParam().file);
    EXPECT_THROW(writeIt(newState), IoError);
    fs->clearFaults();
    // Having exactly the two names here means that the .bak is gone again and the old bytes are
    // back under the real name.
    expectUntouched();

    writeIt(newState);
    EXPECT_EQ(readBytes(bak()), oldBytes());
}

// Whether to keep a copy is decided for each file on its own, so the one that loaded well is
// simply replaced.
TEST_P(KeepUnreadable, OnlyTheUnreadableFileIsKept)
{
    makeUnreadable();
    CharacterState s = newCharacter();
    store.load(s);
    fs->clearFaults();
    store.writeNumbersFile(newState);
    store.writeTextsFile(newState);
    std::set<std::string> expected = BothFiles;
    expected.insert(std::string(GetParam().file) + ".bak");
    EXPECT_EQ(dir.names(), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, KeepUnreadable,
                         ::testing::Values(Unreadable{"Save.vn", EACCES, 0, "File access denied"},
                                           Unreadable{"Save.vn", 0, EIO, "I/O error 5"},
                                           Unreadable{"Save.vt", EPERM, 0, "File access denied"},
                                           Unreadable{"Save.vt", 0, EIO, "I/O error 5"}),
                         [](const auto &info) {
                             // Test names may not contain a dot, so "Save." is cut off and the
                             // results are vnOpen, vnRead, vtOpen and vtRead.
                             return std::string(info.param.file).substr(5) + (info.param.openErrno ? "Open" : "Read");
                         });

// ---------------------------------------------------------------------------
// A file read short is kept aside too; a whole or longer one is not.

namespace {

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

class KeepShort : public SaveWrite, public ::testing::WithParamInterface<ReadAtLoad> {};

} // namespace

// A short file may be the rest of a damaged save and is worth keeping. One of full length was read
// completely, and any bytes beyond that are dropped without a copy.
TEST_P(KeepShort, FirstWriteKeepsOnlyAShortFile)
{
    const ReadAtLoad &c = GetParam();
    Bytes old = std::string(c.file) == NumbersFileName ? oldVn : oldVt;
    // Cuts the saved bytes or pads them with 0x5A: a size of 30 drops the last 22 bytes of
    // Save.vn, and 80 appends 28.
    old.resize(c.size, 0x5A);
    writeBytes(dir / c.file, old);
    CharacterState s = newCharacter();
    // The result is not checked, because the cases differ in it and only the effect on the next
    // save matters here.
    store.load(s);

    store.writeNumbersFile(newState);
    store.writeTextsFile(newState);
    std::set<std::string> expected = BothFiles;
    if (c.kept)
        expected.insert(std::string(c.file) + ".bak");
    EXPECT_EQ(dir.names(), expected);
    if (c.kept) {
        // The copy must hold the short bytes exactly as found, not padded to full length.
        EXPECT_EQ(readBytes(dir / (std::string(c.file) + ".bak")), old);
    }
    CharacterState loaded = newCharacter();
    EXPECT_FALSE(SaveStore(dir.qpath()).load(loaded).error);
    EXPECT_EQ(loaded, newState);
}

// The limits are the full sizes, 52 and 1024 bytes. One byte less, 51 or 1023, is kept; the exact
// size and anything longer are not.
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

// The same 30-byte file is kept aside in the NumbersCut case, where a load found it short. Here no
// load has taken place, so the store has no reason to keep it and replaces it.
TEST_F(SaveWrite, StoreThatNeverLoadedKeepsNothingAside)
{
    writeBytes(dir / "Save.vn", Bytes(oldVn.begin(), oldVn.begin() + 30));
    store.writeNumbersFile(newState);
    EXPECT_EQ(dir.names(), BothFiles);
}
