/*
 * Checks how processor features are read by answering CPUID queries from a table and comparing the
 * line formatted from them. FakeProcessor holds the leaves, a test overwrites single registers,
 * and Query gives QueryCpuFeatures a callback into that table. The last test passes no query, so
 * the processor of the running machine answers.
 */
#include "app/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace
{
uint32_t Bytes(const char* four)
{
    uint32_t value;
    std::memcpy(&value, four, 4);
    return value;
}

// A processor made of a table of leaves: the vendor in leaf 0's EBX, EDX, ECX, the standard leaves
// up to 7, the extended ones up to 0x80000004 with a brand text.
struct FakeProcessor
{
    std::map<uint32_t, CpuidLeaf> leaves;

    explicit FakeProcessor(const char* vendor12)
    {
        // The fields run EAX, EBX, ECX, EDX but the vendor text runs EBX, EDX, ECX, so offset 8
        // stands before offset 4: GenuineIntel is stored as Genu, ntel, ineI.
        leaves[0] = {7, Bytes(vendor12), Bytes(vendor12 + 8), Bytes(vendor12 + 4)};
        leaves[0x80000000u] = {0x80000004u, 0, 0, 0};
        // Three leaves of 16 bytes take 48 characters. The two leading blanks are kept in the
        // expected line.
        const char brand[49] = "  Model 9 Processor @ 3.00GHz\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
        for (uint32_t n = 0; n < 3; ++n)
        {
            const char* part = brand + 16 * n;
            leaves[0x80000002u + n] = {Bytes(part), Bytes(part + 4), Bytes(part + 8), Bytes(part + 12)};
        }
    }
    ProcessorQuery Query() const
    {
        // The callback holds a pointer to this object, so the processor must outlive the query. It
        // ignores the second argument and answers a leaf missing from the table with a default
        // CpuidLeaf.
        return {[this](uint32_t leaf, uint32_t)
                {
                    const auto it = leaves.find(leaf);
                    return it == leaves.end() ? CpuidLeaf{} : it->second;
                },
                {}};
    }
};

TEST(CpuFeatures, TheLineNamesTheProcessorAndItsFiveFlagsFromTheirBits)
{
    struct Case
    {
        uint32_t leaf1Ecx, leaf1Edx, leaf7Ebx;
        const char16_t* flags;
    } cases[] = {
        {0, 0, 0, u"AVX: 0, AVX2: 0, AVX512CD: 0, SSE3: 0, SSE2: 0"},
        {1u << 28, 0, 0, u"AVX: 1, AVX2: 0, AVX512CD: 0, SSE3: 0, SSE2: 0"},
        {0, 0, 1u << 5, u"AVX: 0, AVX2: 1, AVX512CD: 0, SSE3: 0, SSE2: 0"},
        {0, 0, 1u << 28, u"AVX: 0, AVX2: 0, AVX512CD: 1, SSE3: 0, SSE2: 0"},
        {1, 0, 0, u"AVX: 0, AVX2: 0, AVX512CD: 0, SSE3: 1, SSE2: 0"},
        {0, 1u << 26, 0, u"AVX: 0, AVX2: 0, AVX512CD: 0, SSE3: 0, SSE2: 1"},
        // Neighbouring bits say nothing.
        {~(1u << 28 | 1u), ~(1u << 26), ~(1u << 5 | 1u << 28), u"AVX: 0, AVX2: 0, AVX512CD: 0, SSE3: 0, SSE2: 0"},
        {~0u, ~0u, ~0u, u"AVX: 1, AVX2: 1, AVX512CD: 1, SSE3: 1, SSE2: 1"},
    };
    for (const Case& c : cases)
    {
        FakeProcessor p("GenuineIntel");
        p.leaves[1] = {0, 0, c.leaf1Ecx, c.leaf1Edx};
        p.leaves[7] = {0, c.leaf7Ebx, 0, 0};
        CpuFeatureInfo info;
        ASSERT_TRUE(QueryCpuFeatures(info, p.Query()));
        EXPECT_EQ(FormatCpuFeatureLine(info),
                  u"vendor: GenuineIntel, brand:   Model 9 Processor @ 3.00GHz, " + std::u16string(c.flags));
    }
    // Without the brand leaves the brand is empty.
    FakeProcessor p("AuthenticAMD");
    // One below 0x80000004, the last brand leaf. The text is still in the table, so an empty brand
    // shows that the announced maximum is respected.
    p.leaves[0x80000000u].eax = 0x80000003u;
    CpuFeatureInfo info;
    ASSERT_TRUE(QueryCpuFeatures(info, p.Query()));
    EXPECT_EQ(FormatCpuFeatureLine(info),
              u"vendor: AuthenticAMD, brand: , AVX: 0, AVX2: 0, AVX512CD: 0, SSE3: 0, SSE2: 0");
}

TEST(CpuFeatures, ThisMachinesProcessorAnswers)
{
    CpuFeatureInfo info;
    ASSERT_TRUE(QueryCpuFeatures(info));
    EXPECT_EQ(info.vendor.size(), 12u);
    EXPECT_GE(info.highestBasicLeaf, 1);
    // Every x86-64 processor has SSE2.
    EXPECT_TRUE(HasSse2(info));
}
} // namespace
