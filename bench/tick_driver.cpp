// Runs N ticks of the core and nothing else, for counting instructions per tick
// under callgrind: run it with two values of N and divide the difference.

#include "BenchState.h"
#include "Progression.h"
#include "SeededRandom.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TICKS\n", argv[0]);
        return 2;
    }
    const long ticks = std::strtol(argv[1], nullptr, 10);
    velmora::CharacterState state = velmora::bench::sampleCharacter();
    velmora::PendingStep pending = velmora::startupFill(state);
    velmora::SeededRandom random(velmora::bench::Seed);
    long long checksum = 0;
    for (long i = 0; i < ticks; ++i) {
        const velmora::TickResult r = velmora::tick(state, pending, random);
        checksum += r.barAdvance + r.gain + r.experienceText.length;
    }
    // Printed so that the ticks cannot be optimised away.
    std::printf("%ld ticks, level %d, checksum %lld\n", ticks, state.Level, checksum);
    return 0;
}
