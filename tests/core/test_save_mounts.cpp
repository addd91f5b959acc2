// Writing the saves on a real full file system and on a read-only one. These
// need to mount a small tmpfs, which CI may (it runs as root); elsewhere they skip.
#include "SaveTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <sys/mount.h>
#include <unistd.h>

using namespace velmora::game;
using namespace velmora::testing;

namespace {

// Puts a tmpfs of 64 KB over a temporary folder, saves one state there while it is writable, and
// then checks saves that the kernel refuses because the disk is full or the mount read-only. SetUp
// keeps the bytes of the good save, and expectUntouched compares them with the folder after the
// refused ones. TearDown detaches the mount before the folder's object is destroyed.
class SmallTmpfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::mount("velmora-test", dir.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        // TearDown also runs when SetUp skips, so this tells it whether there is a mount to
        // detach.
        mounted = true;
        SaveStore store(dir.qpath());
        store.writeNumbersFile(sampleState(1000));
        store.writeTextsFile(sampleState(1000));
        oldVn = readBytes(dir / "Save.vn");
        oldVt = readBytes(dir / "Save.vt");
    }
    void TearDown() override
    {
        if (mounted)
            ::umount2(dir.path().c_str(), MNT_DETACH);
    }

    void expectUntouched(const std::set<std::string> &names)
    {
        EXPECT_EQ(dir.names(), names);
        EXPECT_EQ(readBytes(dir / "Save.vn"), oldVn);
        EXPECT_EQ(readBytes(dir / "Save.vt"), oldVt);
    }

    TempDir dir;
    bool mounted = false;
    Bytes oldVn, oldVt;
};

} // namespace

TEST_F(SmallTmpfs, FullDiskLeavesTheOldFilesWhole)
{
    // Fill the file system to the last block.
    {
        std::FILE *filler = std::fopen((dir / "filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        // Unbuffered, each fwrite goes straight to the kernel, so the first block that does not
        // fit ends the loop with its errno still fresh.
        std::setvbuf(filler, nullptr, _IONBF, 0);
        const Bytes block(4096, 0x5A);
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        ASSERT_EQ(errno, ENOSPC);
        std::fclose(filler);
    }
    SaveStore store(dir.qpath());
    EXPECT_EQ(messageOf([&] { store.writeNumbersFile(sampleState(2000)); }), "Disk full");
    EXPECT_EQ(messageOf([&] { store.writeTextsFile(sampleState(2000)); }), "Disk full");
    expectUntouched({"Save.vn", "Save.vt", "filler"});

    CharacterState loaded = newCharacter();
    EXPECT_FALSE(store.load(loaded).error);
    EXPECT_EQ(loaded, sampleState(1000));

    // With room again, the save goes through.
    std::filesystem::remove(dir / "filler");
    store.writeNumbersFile(sampleState(2000));
    store.writeTextsFile(sampleState(2000));
    // Back to a new character, so that the values compared come from this load and not the one
    // before.
    loaded = newCharacter();
    EXPECT_FALSE(store.load(loaded).error);
    EXPECT_EQ(loaded, sampleState(2000));
}

TEST_F(SmallTmpfs, ReadOnlyFileSystemIsDeniedAndUntouched)
{
    ASSERT_EQ(::mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    SaveStore store(dir.qpath());
    EXPECT_EQ(messageOf([&] { store.writeNumbersFile(sampleState(2000)); }), "File access denied");
    EXPECT_EQ(messageOf([&] { store.writeTextsFile(sampleState(2000)); }), "File access denied");
    expectUntouched(BothFiles);

    // The saves still load.
    CharacterState loaded = newCharacter();
    EXPECT_FALSE(store.load(loaded).error);
    EXPECT_EQ(loaded, sampleState(1000));
}

TEST_F(SmallTmpfs, ReadOnlyFileSystemDeniesANewSave)
{
    // Removed while the mount is still writable. Afterwards no new file can be created, and there
    // is no old one to overwrite.
    std::filesystem::remove(dir / "Save.vt");
    ASSERT_EQ(::mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    SaveStore store(dir.qpath());
    EXPECT_EQ(messageOf([&] { store.writeTextsFile(sampleState(2000)); }), "File access denied");
    EXPECT_EQ(dir.names(), std::set<std::string>{"Save.vn"});
}

TEST_F(SmallTmpfs, ReadOnlyBindMountIsDenied)
{
    TempDir view;
    ASSERT_EQ(::mount(dir.path().c_str(), view.path().c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    // With MS_BIND only this view turns read-only; the same tmpfs stays writable under its first
    // path.
    const bool remounted =
        ::mount(nullptr, view.path().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    // Kept because umount2 may change errno before the skip message uses it.
    const int remountErrno = errno;
    if (remounted) {
        SaveStore store(view.qpath());
        EXPECT_EQ(messageOf([&] { store.writeNumbersFile(sampleState(2000)); }), "File access denied");
    }
    ::umount2(view.path().c_str(), MNT_DETACH);
    // The skip returns from the test, so it waits until the view is unmounted.
    if (!remounted)
        GTEST_SKIP() << "cannot remount a bind mount read-only: " << std::strerror(remountErrno);
    expectUntouched(BothFiles);
}
