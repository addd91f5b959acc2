// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the tests of the safe-file writer share: two files of different sizes
// and the bytes a test writes into them.

#include "game/FileSystem.h"
#include "game/SafeFile.h"

#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace velmora::testing {

using namespace velmora::game;

// The two files the writer tests keep: a small one and one of a few blocks.
inline const std::string SmallFile = "small";
inline const std::string LargeFile = "large";
inline const std::set<std::string> TwoFiles = {SmallFile, LargeFile};

inline std::size_t sizeOf(const std::string &name)
{
    return name == SmallFile ? 52 : 1024;
}

// What a test writes into `name` at `generation`: every byte derived from both,
// so that no two generations or files hold the same bytes.
inline Bytes contentOf(const std::string &name, int generation)
{
    Bytes out(sizeOf(name));
    const unsigned offset = name == SmallFile ? 0 : 101;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(static_cast<unsigned>(generation) * 31 + i * 7 + offset);
    return out;
}

// The writer for `name` in `dir`, over the real file system unless another is given.
inline SafeFile fileIn(const TempDir &dir, const std::string &name,
                       std::shared_ptr<FileSystem> fs = std::make_shared<PosixFileSystem>())
{
    return SafeFile(std::move(fs), (dir / name).string());
}

// A folder with the two files written once, and a writer for each through a
// file system with faults. The writers have not written the files themselves.
class WrittenFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const std::string &name : TwoFiles)
            fileIn(dir, name).replace(contentOf(name, Old));
    }

    SafeFile &file(const std::string &name) { return name == SmallFile ? small : large; }

    static constexpr int Old = 1000, New = 2000;
    TempDir dir;
    std::shared_ptr<FaultyFileSystem> fs = std::make_shared<FaultyFileSystem>();
    SafeFile small = fileIn(dir, SmallFile, fs);
    SafeFile large = fileIn(dir, LargeFile, fs);
};

// What reading the first `size` bytes through `file` gave, and the bytes read.
struct ReadBack {
    FileRead read;
    Bytes bytes;
};

inline ReadBack readStart(SafeFile &file, std::size_t size)
{
    Bytes buffer(size, 0);
    const FileRead read = file.readStart(buffer);
    buffer.resize(read.bytes);
    return {read, buffer};
}

// The message the user would see for the error of a read; "" for none.
inline std::string readMessage(const FileRead &read)
{
    return read.error ? errorText(IoError(read.error)) : "";
}

} // namespace velmora::testing
