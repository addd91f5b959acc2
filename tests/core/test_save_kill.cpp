// SPDX-License-Identifier: GPL-3.0-or-later
// A game killed at any moment of a save leaves two whole save files: a writer
// that saves in a loop is killed with SIGKILL at random moments, and after each
// kill both files must load whole, each from one iteration the writer made.
#include "SaveIteration.h"
#include "SaveTestSupport.h"

#include <gtest/gtest.h>

#include <map>

#include <chrono>
#include <random>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora::game;
using namespace velmora::testing;

namespace {

// Starts the writer on `dir` and returns its pid once it has saved once.
pid_t startLooper(const TempDir &dir)
{
    int out[2];
    if (::pipe(out) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(SAVE_LOOPER_PATH, SAVE_LOOPER_PATH, dir.path().c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    char line[8] = {};
    pollfd p{out[0], POLLIN, 0};
    const bool ready = pid > 0 && ::poll(&p, 1, 30000) == 1 && ::read(out[0], line, 6) == 6
                       && std::string(line, 6) == "ready\n";
    ::close(out[0]);
    if (!ready && pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

} // namespace

TEST(KilledWhileSaving, BothFilesStayWhole)
{
    TempDir dir;
    std::mt19937 gen(7341);
    std::uniform_int_distribution<int> delayMicros(0, 20000);
    std::int32_t lastNumbers = 0;

    for (int kill = 0; kill < 30; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const pid_t pid = startLooper(dir);
        ASSERT_GT(pid, 0) << "the writer did not start";
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(gen)));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped by itself";

        EXPECT_EQ(readBytes(dir / "Save.vn").size(), 52u);
        EXPECT_EQ(readBytes(dir / "Save.vt").size(), 1024u);
        // At most the one temporary file of each of the writer just killed:
        // each run removes its predecessor's.
        std::map<std::string, int> temporaries;
        for (const std::string &name : dir.names()) {
            if (name == "Save.vn" || name == "Save.vt")
                continue;
            const bool temporary = isTemporaryNameOf(name, "Save.vn") || isTemporaryNameOf(name, "Save.vt");
            EXPECT_TRUE(temporary) << "unexpected file " << name;
            ++temporaries[name.substr(0, 7)];
        }
        for (const auto &[file, count] : temporaries)
            EXPECT_LE(count, 1) << file;

        CharacterState s = newCharacter();
        const LoadReport r = SaveStore(dir.qpath()).load(s);
        ASSERT_FALSE(r.error) << errorText(r.error);
        ASSERT_TRUE(r.numbers.complete && r.texts.complete);
        const auto numbers = numbersIteration(s);
        const auto texts = textsIteration(s);
        ASSERT_TRUE(numbers) << "numbers from no iteration, level " << s.Level;
        ASSERT_TRUE(texts) << "texts from no iteration";
        // Numbers are written first, so the texts are of the same iteration or the one before.
        EXPECT_TRUE(*texts == *numbers || *texts == *numbers - 1) << *numbers << " / " << *texts;
        // Each run goes on from what it found, so nothing written is ever lost.
        EXPECT_GT(*numbers, lastNumbers);
        lastNumbers = *numbers;
    }
}
