// SPDX-License-Identifier: GPL-3.0-or-later
// Micro-benchmarks of the core: one tick, a backlog of ticks in one run, one save (both files, as the program
// writes them) against the plain writes it is made of, and one load.
//
//   velmora_micro [--save_dir=DIR] [Google Benchmark options]
//
// The saves go to a fresh directory inside DIR (default $TMPDIR or /tmp); put
// it on the file system the game's working directory is on, since the cost of
// a save is mostly the cost of its syncs there. The run fails (exit status 1)
// if the tick or a run of ticks allocated on the heap.

#include "BenchState.h"
#include "game/Progression.h"
#include "game/SaveStore.h"
#include "game/SeededRandom.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

// ------------------------------------------------------------ heap counting
// Every operator new of this binary goes through here, so a benchmark can tell
// how many allocations its loop made.

namespace {
std::atomic<unsigned long long> g_allocations{0};

void *countedAlloc(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void *countedAlignedAlloc(std::size_t size, std::align_val_t align)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    void *p = nullptr;
    const std::size_t a = std::max(static_cast<std::size_t>(align), sizeof(void *));
    return posix_memalign(&p, a, size == 0 ? 1 : size) == 0 ? p : nullptr;
}
} // namespace

void *operator new(std::size_t size)
{
    if (void *p = countedAlloc(size))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return countedAlloc(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return countedAlloc(size); }
void *operator new(std::size_t size, std::align_val_t align)
{
    if (void *p = countedAlignedAlloc(size, align))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void *operator new(std::size_t size, std::align_val_t align, const std::nothrow_t &) noexcept
{
    return countedAlignedAlloc(size, align);
}
void *operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t &) noexcept
{
    return countedAlignedAlloc(size, align);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }

namespace {

using velmora::game::CharacterState;
using velmora::game::PendingStep;
using velmora::game::SaveStore;

bool g_tickAllocated = false;

// ------------------------------------------------------------------- tick

void BM_Tick(benchmark::State &state)
{
    CharacterState s = velmora::bench::sampleCharacter();
    PendingStep pending = velmora::game::startupFill(s);
    velmora::game::SeededRandom random(velmora::bench::Seed);

    const unsigned long long before = g_allocations.load();
    for (auto _ : state) {
        velmora::game::TickResult r = velmora::game::tick(s, pending, random);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    const auto allocations = static_cast<double>(g_allocations.load() - before);
    state.counters["heap_allocs"] = benchmark::Counter(allocations);
    state.counters["allocs_per_tick"] = benchmark::Counter(allocations, benchmark::Counter::kAvgIterations);
    if (allocations != 0) {
        g_tickAllocated = true;
        state.SkipWithError("the tick allocated on the heap");
    }
}
BENCHMARK(BM_Tick);

// A backlog of range(0) ticks in one run, as the window runs the ticks due at
// a return: the time per tick and the heap allocations of the whole run.
void BM_TickRun(benchmark::State &state)
{
    CharacterState s = velmora::bench::sampleCharacter();
    PendingStep pending = velmora::game::startupFill(s);
    velmora::game::SeededRandom random(velmora::bench::Seed);
    const std::int64_t ticks = state.range(0);

    const unsigned long long before = g_allocations.load();
    for (auto _ : state) {
        velmora::game::TickRun r = velmora::game::runTicks(s, pending, random, ticks, 0);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    const auto allocations = static_cast<double>(g_allocations.load() - before);
    state.counters["allocs_per_run"] = benchmark::Counter(allocations, benchmark::Counter::kAvgIterations);
    state.counters["ticks_per_s"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsIterationInvariantRate);
    if (allocations != 0) {
        g_tickAllocated = true;
        state.SkipWithError("the run of ticks allocated on the heap");
    }
}
BENCHMARK(BM_TickRun)->Arg(3600)->Arg(86400)->Arg(604800)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------ saves
// All run in the benchmark directory, which is the working directory, and use
// the store as the program does: one SaveStore on ".", kept for the run.

constexpr int NumbersBytes = velmora::game::NumbersFileSize;
constexpr int TextsBytes = velmora::game::TextsFileSize;

// Writes a new file whole, synced to the disk if asked.
bool writeTemp(const char *temp, const unsigned char *bytes, std::size_t size, bool sync)
{
    const int fd = ::open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    const bool synced = done == size && (!sync || ::fsync(fd) == 0);
    return ::close(fd) == 0 && synced;
}

// The least a save that survives a crash whole can do for one file: write a
// new file beside the old, sync it, and rename it over the old one.
bool plainReplace(const char *name, const char *temp, const unsigned char *bytes, std::size_t size)
{
    return writeTemp(temp, bytes, size, true) && ::rename(temp, name) == 0;
}

struct FloorFiles {
    std::array<unsigned char, NumbersBytes> numbers{};
    std::array<unsigned char, TextsBytes> texts{};
    FloorFiles()
    {
        numbers.fill(0x2a);
        texts.fill(0x41);
    }
    bool write()
    {
        return plainReplace("Floor.vn", "Floor.vn.tmp", numbers.data(), numbers.size())
               && plainReplace("Floor.vt", "Floor.vt.tmp", texts.data(), texts.size());
    }
};

// Returns false and fails the benchmark when the store raises.
bool storeSave(SaveStore &store, const CharacterState &s, benchmark::State &state)
{
    try {
        store.writeNumbersFile(s);
        store.writeTextsFile(s);
        return true;
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return false;
    }
}

// The state of the next save. The store does not rewrite a file that already
// holds the bytes, so each save changes what the game's would: the numbers
// always (the experience grew), the texts only when `texts` is set (as at the
// first save of a run, or after the guild was renamed).
void advance(CharacterState &s, bool texts)
{
    ++s.Experience;
    if (texts)
        s.Guild.assign(s.Guild.view() == "guild A" ? "guild B" : "guild A");
}

// range(0): 1 = both files change at every save, 0 = only the numbers (an autosave).
void BM_SaveStore(benchmark::State &state)
{
    SaveStore store(QStringLiteral("."));
    CharacterState s = velmora::bench::sampleCharacter();
    for (auto _ : state) {
        advance(s, state.range(0) != 0);
        if (!storeSave(store, s, state))
            break;
    }
}
BENCHMARK(BM_SaveStore)->ArgName("texts_too")->Arg(1)->Arg(0)->UseRealTime()->MinTime(2.0);

void BM_SaveFloor(benchmark::State &state)
{
    FloorFiles files;
    for (auto _ : state) {
        if (!files.write()) {
            state.SkipWithError(std::strerror(errno));
            break;
        }
    }
}
BENCHMARK(BM_SaveFloor)->UseRealTime()->MinTime(2.0);

// Voluntary context switches of this thread so far: each sync that waits for
// the disk is one, and in the game each is a wake-up of the process.
long voluntarySwitches()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The store's save and the floor taken in turn, so that both meet the same
// state of the disk; the ratio of their medians is the figure to watch.
// range(0) as for BM_SaveStore: 1 = both files changed, 0 = an autosave.
void BM_SaveAgainstFloor(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    SaveStore store(QStringLiteral("."));
    CharacterState s = velmora::bench::sampleCharacter();
    FloorFiles files;
    std::vector<double> storeUs, floorUs;
    long storeSwitches = 0, floorSwitches = 0;
    bool storeFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool isStore = (turn == 0) == storeFirst;
            if (isStore)
                advance(s, state.range(0) != 0);
            const long switches = voluntarySwitches();
            const auto t0 = Clock::now();
            const bool ok = isStore ? storeSave(store, s, state) : files.write();
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            (isStore ? storeSwitches : floorSwitches) += voluntarySwitches() - switches;
            if (!ok) {
                if (!isStore)
                    state.SkipWithError(std::strerror(errno));
                return;
            }
            (isStore ? storeUs : floorUs).push_back(us);
        }
        storeFirst = !storeFirst;
    }
    const double storeMedian = median(storeUs);
    const double floorMedian = median(floorUs);
    state.counters["store_us"] = storeMedian;
    state.counters["floor_us"] = floorMedian;
    state.counters["ratio"] = floorMedian > 0 ? storeMedian / floorMedian : 0;
    const double n = static_cast<double>(storeUs.size());
    state.counters["store_waits"] = n > 0 ? storeSwitches / n : 0;
    state.counters["floor_waits"] = n > 0 ? floorSwitches / n : 0;
}
BENCHMARK(BM_SaveAgainstFloor)->ArgName("texts_too")->Arg(1)->Arg(0)->UseRealTime()->MinTime(4.0);

// What a save would cost with other syncs, for weighing the store's choices:
// each wait for the disk is a wake-up of the game every ten seconds.
//   0: both files written, synced and renamed (the floor)
//   1: both files written and synced, renamed, the directory synced once
//   2: both files written, synced, renamed, and the directory synced after each
//   3: no sync at all
void BM_SyncPlan(benchmark::State &state)
{
    const auto plan = state.range(0);
    FloorFiles files;
    const auto syncDirectory = [] {
        const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = dir >= 0 && ::fsync(dir) == 0;
        return dir >= 0 && ::close(dir) == 0 && synced;
    };
    long waits = 0;
    for (auto _ : state) {
        const long before = voluntarySwitches();
        bool ok = true;
        if (plan == 0) {
            ok = files.write();
        } else if (plan == 2) {
            ok = writeTemp("Plan.vn.tmp", files.numbers.data(), files.numbers.size(), true)
                 && ::rename("Plan.vn.tmp", "Plan.vn") == 0 && syncDirectory()
                 && writeTemp("Plan.vt.tmp", files.texts.data(), files.texts.size(), true)
                 && ::rename("Plan.vt.tmp", "Plan.vt") == 0 && syncDirectory();
        } else {
            ok = writeTemp("Plan.vn.tmp", files.numbers.data(), files.numbers.size(), plan < 3)
                 && writeTemp("Plan.vt.tmp", files.texts.data(), files.texts.size(), plan < 3)
                 && ::rename("Plan.vn.tmp", "Plan.vn") == 0 && ::rename("Plan.vt.tmp", "Plan.vt") == 0
                 && (plan != 1 || syncDirectory());
        }
        waits += voluntarySwitches() - before;
        if (!ok) {
            state.SkipWithError(std::strerror(errno));
            break;
        }
    }
    state.counters["waits"] = benchmark::Counter(static_cast<double>(waits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SyncPlan)->DenseRange(0, 3)->UseRealTime()->MinTime(2.0);

void BM_Load(benchmark::State &state)
{
    SaveStore store(QStringLiteral("."));
    const CharacterState saved = velmora::bench::sampleCharacter();
    if (!storeSave(store, saved, state))
        return;
    for (auto _ : state) {
        CharacterState s = velmora::game::newCharacter();
        const velmora::game::LoadReport report = store.load(s);
        if (report.error || !(s == saved)) {
            state.SkipWithError("the load did not give back the saved state");
            break;
        }
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_Load);

std::string fileSystemName(const std::string &path)
{
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0)
        return "unknown";
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53: return "ext2/3/4";
    case 0x01021994: return "tmpfs (a sync costs nothing)";
    case 0x9123683E: return "btrfs";
    case 0x58465342: return "xfs";
    case 0x794C7630: return "overlayfs";
    case 0x65735546: return "fuse";
    default: {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(fs.f_type));
        return hex;
    }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    std::string base;
    if (const char *tmp = std::getenv("TMPDIR"); tmp && *tmp)
        base = tmp;
    else
        base = "/tmp";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.rfind("--save_dir=", 0) == 0)
            base = std::string(arg.substr(11));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;

    std::string pattern = base + "/velmora-bench-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        std::perror(("velmora_micro: cannot make a directory in " + base).c_str());
        return 2;
    }
    const std::filesystem::path dir(buffer.data());
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::AddCustomContext("save_dir", dir.string());
    benchmark::AddCustomContext("save_dir_fs", fileSystemName(dir.string()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);

    if (g_tickAllocated) {
        std::fprintf(stderr, "velmora_micro: FAILED: the core's tick allocated on the heap\n");
        return 1;
    }
    return 0;
}
