// SPDX-License-Identifier: GPL-3.0-or-later
// Saves the game over and over with changing values until it is killed. It goes
// on from the iteration it finds saved, after removing what its killed
// predecessor left, and tells its parent once a first pair of files is complete.
#include "SaveIteration.h"
#include "game/SaveStore.h"

#include <QString>

#include <cstdio>

#include <unistd.h>

using namespace velmora::game;

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: save_looper DIRECTORY\n");
        return 2;
    }
    SaveStore store(QString::fromLocal8Bit(argv[1]));
    // Only one looper runs on the directory at a time, as only one game does.
    store.removeStaleTemporaryFiles();
    CharacterState loaded = newCharacter();
    const LoadReport report = store.load(loaded);
    std::int32_t i = report.numbers.complete ? loaded.Level : 0;
    bool told = false;
    for (;;) {
        ++i;
        const CharacterState s = velmora::testing::iterationState(i);
        store.writeNumbersFile(s);
        store.writeTextsFile(s);
        if (!told) {
            told = true;
            if (::write(STDOUT_FILENO, "ready\n", 6) != 6)
                return 1;
        }
    }
}
