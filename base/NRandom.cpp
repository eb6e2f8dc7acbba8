/*
 * Yields tempered 32-bit numbers from a state of 624 words: Next hands them out one by one and has
 * Reload renew the whole state once m_left runs out.
 */
#include "base/NRandom.h"

#include <ctime>

namespace
{
constexpr int kWords = 624;
constexpr int kShift = 397;

uint32_t Temper(uint32_t y)
{
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}
} // namespace

NRandom g_NRandom;

NRandom::NRandom() : m_left(-1)
{
    Seed(static_cast<uint32_t>(std::time(nullptr)));
}

NRandom::NRandom(uint32_t seed)
{
    Seed(seed);
}

void NRandom::Seed(uint32_t seed)
{
    m_left = 0;
    // The low bit is forced on so that no word becomes zero; seeds 4 and 5 therefore both start
    // from 5.
    uint32_t x = seed | 1u;
    m_state[0] = x;
    for (int i = 1; i < kWords; ++i)
        m_state[i] = x *= 69069u;
    m_seed = seed;
}

uint32_t NRandom::Reload()
{
    if (m_left < -1)
        Seed(m_seed);
    // Word 0 is answered by Reload itself, which leaves 623 for Next.
    m_left = kWords - 1;
    m_next = m_state + 1;
    for (int i = 0; i < kWords; ++i)
    {
        const uint32_t following = m_state[(i + 1) % kWords];
        const uint32_t y = (m_state[i] & 0x80000000u) | (following & 0x7FFFFFFFu);
        // Renewal is in place: from i = 227 on, the shifted index wraps round to words already
        // renewed.
        m_state[i] = m_state[(i + kShift) % kWords] ^ (y >> 1) ^ ((following & 1u) ? 0x9908B0DFu : 0u);
    }
    return Temper(m_state[0]);
}

uint32_t NRandom::Next()
{
    if (--m_left >= 0 && m_next)
        return Temper(*m_next++);
    return Reload();
}

uint32_t NRandom::NextBelow(uint32_t n)
{
    // A caller with an empty list would otherwise divide by zero.
    if (n == 0)
        return 0;
    return Next() % n;
}
