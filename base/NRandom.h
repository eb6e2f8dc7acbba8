#pragma once
// Mersenne Twister (MT19937) with a seeding of its own (a 69069 multiplicative sequence),
// so its numbers differ from the reference generator's for the same seed. No lock: the
// program's one instance is used from the UI thread.
#include <cstdint>

class NRandom
{
public:
    // Seeded from the calendar time in seconds.
    NRandom();
    explicit NRandom(uint32_t seed);

    void Seed(uint32_t seed);
    // Regenerates all words and answers the first one tempered.
    uint32_t Reload();
    uint32_t Next();
    // Next() modulo n; 0 when n is 0.
    uint32_t NextBelow(uint32_t n);

private:
    uint32_t m_state[625] = {};
    uint32_t* m_next = nullptr;
    int32_t m_left = -1;
    uint32_t m_seed = 0;
};

// The program-wide generator, seeded from the clock before main runs.
extern NRandom g_NRandom;
