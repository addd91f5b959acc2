// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing files on a real full file system and on a read-only one. These
// need to mount a small tmpfs, which CI may (it runs as root); elsewhere they skip.
#include "SafeFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <sys/mount.h>
#include <unistd.h>

using namespace velmora::game;
using namespace velmora::testing;

namespace {

// Runs the writer against real file system limits by mounting a 64 KiB tmpfs over a temporary
// folder for each test. SetUp puts both files there at generation Old, and each test then fills
// the mount or makes it read-only. Replacements with generation New go through SafeFile, and the
// helpers compare messages, folder names and bytes with what was there before. TearDown unmounts
// before the folder member is destroyed.
class SmallTmpfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::mount("velmora-test", dir.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        // Set before the files are written, so TearDown still unmounts if one of those writes
        // fails; after a skip it stays false.
        mounted = true;
        for (const std::string &name : TwoFiles)
            fileIn(dir, name).replace(contentOf(name, Old));
    }
    void TearDown() override
    {
        if (mounted)
            ::umount2(dir.path().c_str(), MNT_DETACH);
    }

    // The set must match exactly, so a temporary file left behind fails the test as well as a
    // missing one.
    void expectUntouched(const std::set<std::string> &names)
    {
        EXPECT_EQ(dir.names(), names);
        for (const std::string &name : TwoFiles)
            EXPECT_EQ(readBytes(dir / name), contentOf(name, Old)) << name;
    }

    // Each file's message when it is replaced with the bytes of `generation`.
    std::string replaceBoth(SafeFile &small, SafeFile &large, int generation)
    {
        // A success adds an empty message, so "|" alone means that both files were replaced.
        return messageOf([&] { small.replace(contentOf(SmallFile, generation)); }) + "|"
               + messageOf([&] { large.replace(contentOf(LargeFile, generation)); });
    }

    // Whether both files read back whole with the bytes of `generation`.
    void expectBoth(SafeFile &small, SafeFile &large, int generation)
    {
        for (SafeFile *file : {&small, &large}) {
            const std::string &name = file == &small ? SmallFile : LargeFile;
            const ReadBack back = readStart(*file, sizeOf(name));
            EXPECT_EQ(back.read.error, 0) << name;
            EXPECT_EQ(back.bytes, contentOf(name, generation)) << name;
        }
    }

    static constexpr int Old = 1000, New = 2000;
    TempDir dir;
    bool mounted = false;
};

} // namespace

TEST_F(SmallTmpfs, FullDiskLeavesTheOldFilesWhole)
{
    // Fill the file system to the last block.
    {
        std::FILE *filler = std::fopen((dir / "filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        // Without a buffer each block goes straight to the file system, so errno after the loop
        // comes from the write that found no room.
        std::setvbuf(filler, nullptr, _IONBF, 0);
        const Bytes block(4096, 0x5A);
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        ASSERT_EQ(errno, ENOSPC);
        std::fclose(filler);
    }
    // The same two objects are used for the failed write, the reads and the later write, so a
    // failure must not stop them from working.
    SafeFile small = fileIn(dir, SmallFile), large = fileIn(dir, LargeFile);
    EXPECT_EQ(replaceBoth(small, large, New), "Disk full|Disk full");
    expectUntouched({SmallFile, LargeFile, "filler"});
    expectBoth(small, large, Old);

    // With room again, the write goes through.
    std::filesystem::remove(dir / "filler");
    EXPECT_EQ(replaceBoth(small, large, New), "|");
    expectBoth(small, large, New);
}

TEST_F(SmallTmpfs, ReadOnlyFileSystemIsDeniedAndUntouched)
{
    ASSERT_EQ(::mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    SafeFile small = fileIn(dir, SmallFile), large = fileIn(dir, LargeFile);
    EXPECT_EQ(replaceBoth(small, large, New), "File access denied|File access denied");
    expectUntouched(TwoFiles);

    // The files still read.
    expectBoth(small, large, Old);
}

TEST_F(SmallTmpfs, ReadOnlyFileSystemDeniesANewFile)
{
    // The file has to go before the remount, since a read-only mount would refuse the removal too.
    std::filesystem::remove(dir / LargeFile);
    ASSERT_EQ(::mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    EXPECT_EQ(messageOf([&] { fileIn(dir, LargeFile).replace(contentOf(LargeFile, New)); }), "File access denied");
    EXPECT_EQ(dir.names(), std::set<std::string>{SmallFile});
}

TEST_F(SmallTmpfs, ReadOnlyBindMountIsDenied)
{
    TempDir view;
    ASSERT_EQ(::mount(dir.path().c_str(), view.path().c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    // The bind call itself ignores the read-only flag, so a second call sets it, on this view
    // alone; the same files stay writable through dir.
    const bool remounted =
        ::mount(nullptr, view.path().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    // Saved at once, because the unmount below may change errno before the skip message uses it.
    const int remountErrno = errno;
    if (remounted) {
        EXPECT_EQ(messageOf([&] { fileIn(view, SmallFile).replace(contentOf(SmallFile, New)); }),
                  "File access denied");
    }
    ::umount2(view.path().c_str(), MNT_DETACH);
    // The skip leaves the test, so it waits until the view is unmounted.
    if (!remounted)
        GTEST_SKIP() << "cannot remount a bind mount read-only: " << std::strerror(remountErrno);
    expectUntouched(TwoFiles);
}
