// SPDX-License-Identifier: GPL-3.0-or-later
// Any pair of save files must load, play and save again without undefined
// behaviour. Input layout: byte 0 says which files exist (bit 0 "Save.vn",
// bit 1 "Save.vt"), byte 1 is the length of "Save.vn", its bytes follow, and
// the rest is "Save.vt". The tick's chance is drawn from a hash of the input.
#include "game/CharacterState.h"
#include "game/Cp1251.h"
#include "game/FileSystem.h"
#include "game/Progression.h"
#include "game/SaveStore.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace velmora::game;

namespace {

std::string g_directory;

// Durability is not what is fuzzed; skipping fsync keeps the runs fast.
class NoSyncFileSystem : public PosixFileSystem {
public:
    int fsync(int) override { return 0; }
};

class HashedRandom : public RandomSource {
public:
    explicit HashedRandom(std::uint64_t seed) : m_state(seed) {}
    std::int32_t below(std::int32_t n) override
    {
        if (n < 1)
            __builtin_trap(); // the tick promised never to ask for an empty range
        return static_cast<std::int32_t>(next() % static_cast<std::uint64_t>(n));
    }

private:
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t m_state;
};

std::uint64_t hashOf(const std::uint8_t *data, std::size_t size)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 0x100000001B3ull;
    return h;
}

// Each input starts in an empty folder: the backups that damaged files leave
// would otherwise pile up from run to run until no backup name is free.
void emptyDirectory()
{
    for (const auto &entry : std::filesystem::directory_iterator(g_directory))
        std::filesystem::remove_all(entry.path());
}

void putFile(const std::string &name, bool present, const std::uint8_t *data, std::size_t size)
{
    if (!present)
        return;
    const std::string path = g_directory + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size))
        std::abort();
    ::close(fd);
}

void removeDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_directory, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    g_directory = pattern;
    std::atexit(removeDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::uint8_t flags = size > 0 ? data[0] : 0;
    const std::size_t rest = size > 2 ? size - 2 : 0;
    const std::size_t vnSize = size > 1 ? std::min<std::size_t>(data[1], rest) : 0;
    const std::uint8_t *vn = data + std::min<std::size_t>(size, 2);
    emptyDirectory();
    putFile(NumbersFileName, flags & 1, vn, vnSize);
    putFile(TextsFileName, flags & 2, vn + vnSize, rest - vnSize);

    SaveStore store(QString::fromStdString(g_directory), std::make_shared<NoSyncFileSystem>());
    CharacterState state = newCharacter();
    const LoadReport report = store.load(state);
    if (report.numbers.recordsRead > NumbersRecordCount || report.texts.recordsRead > TextsRecordCount)
        __builtin_trap();

    // What the window makes of the loaded state.
    const std::int32_t fontSize = clampNameFontSize(state.NameFontSize);
    const std::int32_t left = clampNameLeft(state.NameLeft);
    if (fontSize < MinNameFontSize || fontSize > MaxNameFontSize || left < MinNameLeft || left > MaxNameLeft)
        __builtin_trap();
    if (toShortText(toQString(state.Name)).size() != state.Name.size())
        __builtin_trap(); // every byte of the code page maps to a character and back

    HashedRandom random(hashOf(data, size));
    PendingStep pending = startupFill(state);
    std::int32_t bar = moveBar(0, barStepFor(pending));
    for (int i = 0; i < 1000; ++i) {
        const TickResult r = tick(state, pending, random);
        bar = moveBar(bar, r.barAdvance);
        if (r.levelledUp)
            bar = moveBar(bar, -BarMaximum);
        if (bar < 0 || bar > BarMaximum)
            __builtin_trap();
    }

    // What was played saves and loads back unchanged.
    try {
        store.writeNumbersFile(state);
        store.writeTextsFile(state);
    } catch (const IoError &) {
        std::abort(); // a private temporary directory has room for 1076 bytes
    }
    CharacterState again = newCharacter();
    const LoadReport second = SaveStore(QString::fromStdString(g_directory)).load(again);
    if (second.error || !(again == state))
        __builtin_trap();
    return 0;
}
