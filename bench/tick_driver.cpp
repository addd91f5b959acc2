// SPDX-License-Identifier: GPL-3.0-or-later
// Runs N ticks of the core and nothing else, for counting instructions per tick
// under callgrind: run it with two values of N and divide the difference.

#include "BenchState.h"
#include "game/Progression.h"
#include "game/SeededRandom.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TICKS\n", argv[0]);
        return 2;
    }
    const long ticks = std::strtol(argv[1], nullptr, 10);
    velmora::game::CharacterState state = velmora::bench::sampleCharacter();
    velmora::game::PendingStep pending = velmora::game::startupFill(state);
    velmora::game::SeededRandom random(velmora::bench::Seed);
    long long checksum = 0;
    for (long i = 0; i < ticks; ++i) {
        const velmora::game::TickResult r = velmora::game::tick(state, pending, random);
        checksum += r.barAdvance + r.gain + r.experienceText.length;
    }
    // Printed so that the ticks cannot be optimised away.
    std::printf("%ld ticks, level %d, checksum %lld\n", ticks, state.Level, checksum);
    return 0;
}
