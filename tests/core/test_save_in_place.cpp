// Where the directory may not be written but the save file may, the save
// overwrites the file itself: from its start, cut to its size, synced, never
// emptied first. On a real directory owned by root, written by an unprivileged
// user who owns the files (this needs root to set up; elsewhere it skips), and
// through a file system that fails each step.
#include "SaveTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora::game;
using namespace velmora::testing;

namespace {

constexpr uid_t Nobody = 65534;
constexpr int CannotDrop = 77;

const std::string VnTemp = temporaryName(NumbersFileName), VtTemp = temporaryName(TextsFileName);

// The bytes a store writes for the state.
struct SavedBytes {
    Bytes vn, vt;
};

SavedBytes bytesOf(const CharacterState &state)
{
    TempDir dir;
    SaveStore store(dir.qpath());
    store.writeNumbersFile(state);
    store.writeTextsFile(state);
    return {readBytes(dir / NumbersFileName), readBytes(dir / TextsFileName)};
}

// Runs `body` in a child process as the user nobody and returns what it
// returned; std::nullopt when the child could not become nobody or reach the
// directory. The child reports through a pipe and its exit status.
std::optional<std::string> asNobody(const TempDir &dir, const std::function<std::string()> &body)
{
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0
                             && ::access(dir.path().c_str(), X_OK) == 0;
        if (!dropped)
            ::_exit(CannotDrop);
        const std::string report = body();
        const bool sent = ::write(out[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(out[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return report;
}

// One arrangement of the save files in a directory that nobody may not write.
struct Arrangement {
    const char *name;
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
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        place(NumbersFileName, old.vn, GetParam().vnSize);
        place(TextsFileName, old.vt, GetParam().vtSize);
    }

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
        EXPECT_EQ(now.st_ino, file.second.st_ino) << "the same file, not a replacement";
        EXPECT_EQ(now.st_uid, file.second.st_uid);
        EXPECT_EQ(now.st_mode, file.second.st_mode);
        const Bytes &written = name == NumbersFileName ? fresh.vn : fresh.vt;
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
        EXPECT_EQ(loaded.Level, newState.Level);
        EXPECT_EQ(readBytes(dir / "Save.vn").size(), 52u);
    }
}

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
    fs->readFailName.clear();
    const Bytes before = readBytes(dir / "Save.vt");
    EXPECT_EQ(messageOf([&] { store.writeTextsFile(newState); }), "File access denied");
    EXPECT_EQ(readBytes(dir / "Save.vt"), before);
    // The other file was read whole: it is written in place.
    store.writeNumbersFile(newState);
    expectOnlyTheSaveFiles();
}

namespace {

struct InPlaceFault {
    const char *name;
    std::function<void(FaultyFileSystem &)> arm;
    std::string message;
};

void PrintTo(const InPlaceFault &f, std::ostream *os)
{
    *os << f.name;
}

class InPlaceFaults : public InPlace, public ::testing::WithParamInterface<InPlaceFault> {};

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
        fs->createErrno = EACCES;
    }
    // Not known to hold the new bytes: the next save writes them whole.
    fs->log.clear();
    store.writeNumbersFile(newState);
    store.writeTextsFile(newState);
    EXPECT_NE(std::find(fs->log.begin(), fs->log.end(), "write Save.vn"), fs->log.end());
    EXPECT_NE(std::find(fs->log.begin(), fs->log.end(), "write Save.vt"), fs->log.end());
    CharacterState loaded = newCharacter();
    EXPECT_FALSE(SaveStore(dir.qpath()).load(loaded).error);
    EXPECT_EQ(loaded, newState);
}

INSTANTIATE_TEST_SUITE_P(
    Seam, InPlaceFaults,
    ::testing::Values(
        InPlaceFault{"OpenDenied", [](FaultyFileSystem &f) { f.inPlaceOpenErrno = EACCES; }, "File access denied"},
        InPlaceFault{"FstatFails", [](FaultyFileSystem &f) { f.fstatErrno = EIO; }, "I/O error 5"},
        InPlaceFault{"NoSpaceAtFirstByte", [](FaultyFileSystem &f) { f.writeBudget = 0; }, "Disk full"},
        InPlaceFault{"NoSpaceMidway", [](FaultyFileSystem &f) { f.writeBudget = 20; }, "Disk full"},
        InPlaceFault{"IoErrorMidway",
                     [](FaultyFileSystem &f) {
                         f.writeBudget = 7;
                         f.writeErrno = EIO;
                     },
                     "I/O error 5"},
        InPlaceFault{"TruncateFails", [](FaultyFileSystem &f) { f.ftruncateErrno = EIO; }, "I/O error 5"},
        InPlaceFault{"FsyncFails", [](FaultyFileSystem &f) { f.fileFsyncErrno = EIO; }, "I/O error 5"},
        InPlaceFault{"QuotaAtClose", [](FaultyFileSystem &f) { f.closeErrno = EDQUOT; }, "Disk full"}),
    [](const auto &info) { return std::string(info.param.name); });
