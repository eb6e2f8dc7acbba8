/*
 * Compares the generator's draws with stored reference values and checks seeding, reloading and
 * range reduction. Most tests run two generators from equal seeds in step, so a difference shows
 * that one call used up state differently from the other.
 */
#include "base/NRandom.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

namespace
{
// Expected draws from base/tests/data/nrandom_reference.py, a model written apart from
// this generator. Draw 0 comes from the first reload, 624 and 1248 from the next two.
struct Reference
{
    uint32_t seed;
    uint32_t draw[11];
};
// Position k here belongs to draw[k] in each reference row. The indexes lie on both sides of the
// reloads, where a wrong wrap-around would show first.
constexpr int kDrawIndex[11] = {0, 1, 2, 622, 623, 624, 625, 1247, 1248, 1249, 1299};
// The rows for seeds 0 and 1 are equal: a zero seed behaves as one.
constexpr Reference kReference[] = {
    {0x00000000u,
     {0xE2450886u, 0xF94C56FAu, 0x81F0EEAFu, 0x43174A77u, 0x2CCB41A4u, 0x440F69EDu, 0xE3A4ABECu, 0xB3BD8FDCu,
      0x77910EE1u, 0x77D7D21Cu, 0x33F0D8EEu}},
    {0x00000001u,
     {0xE2450886u, 0xF94C56FAu, 0x81F0EEAFu, 0x43174A77u, 0x2CCB41A4u, 0x440F69EDu, 0xE3A4ABECu, 0xB3BD8FDCu,
      0x77910EE1u, 0x77D7D21Cu, 0x33F0D8EEu}},
    {0x00001571u,
     {0x343C3100u, 0x751F9847u, 0x5314E82Du, 0xBB4EA193u, 0x3B8B4830u, 0xA1D2FA0Du, 0x8A7EEABAu, 0x722563E1u,
      0x09CFED3Au, 0x2C418446u, 0x5B314283u}},
    {0xFFFFFFFFu,
     {0x6A152A13u, 0x711C746Fu, 0x09A0CC3Au, 0xCB4768E2u, 0xF9F4A123u, 0x9130896Au, 0x369B4B6Bu, 0xDA0A0FD4u,
      0x1E268EE9u, 0x1E605214u, 0x5A4758E6u}},
};

std::vector<uint32_t> Draws(NRandom& random, int count)
{
    std::vector<uint32_t> out(static_cast<size_t>(count));
    for (uint32_t& value : out)
        value = random.Next();
    return out;
}

TEST(NRandom, MatchesTheReferenceModelAcrossTwoReloads)
{
    for (const Reference& r : kReference)
    {
        NRandom random(r.seed);
        // The highest index checked is 1299, so 1300 draws are needed.
        std::vector<uint32_t> draws = Draws(random, 1300);
        for (int k = 0; k < 11; ++k)
            EXPECT_EQ(draws[kDrawIndex[k]], r.draw[k]) << "seed " << r.seed << " draw " << kDrawIndex[k];
    }
}

TEST(NRandom, SeedRestartsTheSequence)
{
    NRandom a(5489);
    // 700 draws run past the reload at 624, so the restart is tested after the state has been
    // rebuilt.
    std::vector<uint32_t> first = Draws(a, 700);
    a.Seed(5489);
    EXPECT_EQ(Draws(a, 700), first);
    NRandom b(5489);
    EXPECT_EQ(Draws(b, 700), first);
    NRandom c(0), d(1);
    EXPECT_EQ(Draws(c, 700), Draws(d, 700));
    NRandom e(2);
    EXPECT_NE(Draws(e, 1)[0], first[0]);
}

TEST(NRandom, FirstDrawIsTheFirstReload)
{
    NRandom a(1234), b(1234);
    // Reload hands out the first draw itself, and the next line shows that both generators then
    // stand at the same place.
    EXPECT_EQ(a.Next(), b.Reload());
    EXPECT_EQ(a.Next(), b.Next());
}

TEST(NRandom, NextBelowStaysInRange)
{
    NRandom a(77), b(77);
    for (uint32_t n : {1u, 2u, 7u, 1000u, 0xFFFFFFFFu})
        for (int i = 0; i < 50; ++i)
        {
            uint32_t value = a.NextBelow(n);
            EXPECT_LT(value, n);
            // One draw per call, reduced by remainder: for n = 7 a draw of 23 would give 2.
            // Calling b.Next() once per round keeps the two in step.
            EXPECT_EQ(value, b.Next() % n);
        }
    // Zero gives 0 instead of a division by zero.
    EXPECT_EQ(a.NextBelow(0), 0u);
}

TEST(NRandom, DefaultSeedIsTheCalendarTime)
{
    const std::time_t before = std::time(nullptr);
    NRandom clocked;
    const std::time_t after = std::time(nullptr);
    const uint32_t first = clocked.Next();
    NRandom early(static_cast<uint32_t>(before)), late(static_cast<uint32_t>(after));
    // The second may change between the two clock readings, so a match with either seed is
    // accepted.
    EXPECT_TRUE(first == early.Next() || first == late.Next());
}

} // namespace
