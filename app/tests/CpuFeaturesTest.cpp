#include "app/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

namespace
{
// A processor made of a table of leaves; every leaf read is remembered.
struct FakeProcessor
{
    std::map<unsigned int, std::array<int, 4>> leaves;
    std::set<unsigned int> read;

    CpuidFunction Function()
    {
        return [this](int r[4], int leaf, int subleaf)
        {
            EXPECT_EQ(subleaf, 0);
            read.insert(static_cast<unsigned int>(leaf));
            const auto it = leaves.find(static_cast<unsigned int>(leaf));
            const std::array<int, 4> value = it == leaves.end() ? std::array<int, 4>{} : it->second;
            std::memcpy(r, value.data(), sizeof(int) * 4);
        };
    }
};

int Bytes(const char* four)
{
    int value;
    std::memcpy(&value, four, 4);
    return value;
}

// Leaf 0 with the vendor in EBX, EDX, ECX, the extended leaves up to `extended`, a brand text.
FakeProcessor Processor(int standard, unsigned int extended, const char* vendor12)
{
    FakeProcessor p;
    p.leaves[0] = {standard, Bytes(vendor12), Bytes(vendor12 + 8), Bytes(vendor12 + 4)};
    p.leaves[0x80000000u] = {static_cast<int>(extended), 0, 0, 0};
    const char brand[49] = "  Model 9 Processor @ 3.00GHz\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
    for (unsigned int n = 0; n < 3; ++n)
        for (int r = 0; r < 4; ++r)
            p.leaves[0x80000002u + n][static_cast<size_t>(r)] = Bytes(brand + 16 * n + 4 * r);
    return p;
}

TEST(CpuFeatures, TheFiveFlagsComeFromTheirBits)
{
    struct Case
    {
        int leaf1Ecx, leaf1Edx, leaf7Ebx;
        const char16_t* flags;
    } cases[] = {
        {0, 0, 0, u"AVX: 0, AVX2: 0, AVX512CD: 0, SSE3: 0, SSE2: 0"},
        {1 << 28, 0, 0, u"AVX: 1, AVX2: 0, AVX512CD: 0, SSE3: 0, SSE2: 0"},
        {0, 0, 1 << 5, u"AVX: 0, AVX2: 1, AVX512CD: 0, SSE3: 0, SSE2: 0"},
        {0, 0, 1 << 28, u"AVX: 0, AVX2: 0, AVX512CD: 1, SSE3: 0, SSE2: 0"},
        {1, 0, 0, u"AVX: 0, AVX2: 0, AVX512CD: 0, SSE3: 1, SSE2: 0"},
        {0, 1 << 26, 0, u"AVX: 0, AVX2: 0, AVX512CD: 0, SSE3: 0, SSE2: 1"},
        // Neighbouring bits say nothing.
        {~(1 << 28 | 1), ~(1 << 26), ~(1 << 5 | 1 << 28), u"AVX: 0, AVX2: 0, AVX512CD: 0, SSE3: 0, SSE2: 0"},
        {-1, -1, -1, u"AVX: 1, AVX2: 1, AVX512CD: 1, SSE3: 1, SSE2: 1"},
    };
    for (const Case& c : cases)
    {
        FakeProcessor p = Processor(7, 0x80000004u, "GenuineIntel");
        p.leaves[1] = {0, 0, c.leaf1Ecx, c.leaf1Edx};
        p.leaves[7] = {0, c.leaf7Ebx, 0, 0};
        CpuFeatureInfo info;
        ASSERT_TRUE(QueryCpuFeatures(info, p.Function()));
        EXPECT_EQ(FormatCpuFeatureLine(info),
                  u"vendor: GenuineIntel, brand:   Model 9 Processor @ 3.00GHz, " + std::u16string(c.flags));
    }
}

TEST(CpuFeatures, LeavesAreReadOnlyUpToTheHighestOnes)
{
    struct Case
    {
        int standard;
        unsigned int extended;
        const char* vendor;
        bool leaf7, brand, extended1, intel, amd;
    } cases[] = {
        {7, 0x80000004u, "GenuineIntel", true, true, true, true, false},
        {6, 0x80000008u, "AuthenticAMD", false, true, true, false, true},
        {13, 0x80000003u, "GenuineIntel", true, false, true, true, false},
        {1, 0x80000000u, "SomeoneElse!", false, false, false, false, false},
        {1, 0, "SomeoneElse!", false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.standard);
        FakeProcessor p = Processor(c.standard, c.extended, c.vendor);
        p.leaves[7] = {0, 1 << 5, 1234, 0};
        p.leaves[0x80000001u] = {0, 0, 55, 66};
        CpuFeatureInfo info;
        ASSERT_TRUE(QueryCpuFeatures(info, p.Function()));
        EXPECT_EQ(info.vendor, std::u16string(c.vendor, c.vendor + 12));
        EXPECT_EQ(info.intel, c.intel);
        EXPECT_EQ(info.amd, c.amd);
        EXPECT_EQ(info.highestStandardLeaf, c.standard);
        EXPECT_EQ(info.highestExtendedLeaf, c.extended);
        EXPECT_EQ(info.standardLeaves.size(), static_cast<size_t>(c.standard) + 1);
        EXPECT_EQ(p.read.count(7), c.standard >= 7 ? 1u : 0u);
        EXPECT_EQ(p.read.count(static_cast<unsigned int>(c.standard) + 1), 0u);
        EXPECT_EQ(info.leaf7Ebx, c.leaf7 ? 1 << 5 : 0);
        EXPECT_EQ(info.leaf7Ecx, c.leaf7 ? 1234 : 0);
        EXPECT_EQ(info.Avx2(), c.leaf7);
        EXPECT_EQ(p.read.count(0x80000004u), c.brand ? 1u : 0u);
        EXPECT_EQ(info.brand.empty(), !c.brand);
        EXPECT_EQ(info.extended1Ecx, c.extended1 ? 55 : 0);
        EXPECT_EQ(info.extended1Edx, c.extended1 ? 66 : 0);
        EXPECT_EQ(info.extendedLeaves.size(), c.extended >= 0x80000000u ? c.extended - 0x80000000u + 1 : 0u);
    }
}

TEST(CpuFeatures, ThisMachinesProcessorAnswers)
{
    CpuFeatureInfo info;
    ASSERT_TRUE(QueryCpuFeatures(info));
    EXPECT_EQ(info.vendor.size(), 12u);
    EXPECT_GE(info.highestStandardLeaf, 1);
    // Every x86-64 processor has SSE2.
    EXPECT_TRUE(info.Sse2());
}
} // namespace
