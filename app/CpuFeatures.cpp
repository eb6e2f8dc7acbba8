// The processor's identification for the start-up log.
#include "app/CpuFeatures.h"

#include "platform/kernel/Intrinsics.h"
#include "platform/kernel/WFormat.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr unsigned int kExtendedBase = 0x80000000u;
// Real processors report a few dozen leaves of each kind; a hypervisor that reports garbage must
// not make the tables huge.
constexpr unsigned int kMostLeaves = 256;

std::u16string Widen(const char* bytes, size_t count)
{
    std::u16string text;
    for (size_t i = 0; i < count && bytes[i]; ++i)
        text.push_back(static_cast<unsigned char>(bytes[i]));
    return text;
}
} // namespace

bool QueryCpuFeatures(CpuFeatureInfo& info, const CpuidFunction& given)
{
    const CpuidFunction cpuid = given ? given : CpuidFunction(QueryCpuid);
    info = CpuFeatureInfo{};
    std::array<int, 4> r{};
    cpuid(r.data(), 0, 0);
    info.highestStandardLeaf = r[0];
    char vendor[12];
    std::memcpy(vendor, &r[1], 4);
    std::memcpy(vendor + 4, &r[3], 4);
    std::memcpy(vendor + 8, &r[2], 4);
    info.vendor = Widen(vendor, 12);
    info.intel = info.vendor == u"GenuineIntel";
    info.amd = info.vendor == u"AuthenticAMD";
    const unsigned int standard = info.highestStandardLeaf < 0 ? 0u : static_cast<unsigned int>(info.highestStandardLeaf);
    for (unsigned int leaf = 0; leaf <= std::min(standard, kMostLeaves - 1); ++leaf)
    {
        cpuid(r.data(), static_cast<int>(leaf), 0);
        info.standardLeaves.push_back(r);
    }
    if (info.standardLeaves.size() > 1)
    {
        info.leaf1Ecx = info.standardLeaves[1][2];
        info.leaf1Edx = info.standardLeaves[1][3];
    }
    if (info.highestStandardLeaf >= 7 && info.standardLeaves.size() > 7)
    {
        info.leaf7Ebx = info.standardLeaves[7][1];
        info.leaf7Ecx = info.standardLeaves[7][2];
    }

    cpuid(r.data(), static_cast<int>(kExtendedBase), 0);
    info.highestExtendedLeaf = static_cast<unsigned int>(r[0]);
    if (info.highestExtendedLeaf >= kExtendedBase)
    {
        const unsigned int last = std::min(info.highestExtendedLeaf, kExtendedBase + kMostLeaves - 1);
        for (unsigned int leaf = kExtendedBase; leaf <= last; ++leaf)
        {
            cpuid(r.data(), static_cast<int>(leaf), 0);
            info.extendedLeaves.push_back(r);
        }
    }
    if (info.highestExtendedLeaf > kExtendedBase && info.extendedLeaves.size() > 1)
    {
        info.extended1Ecx = info.extendedLeaves[1][2];
        info.extended1Edx = info.extendedLeaves[1][3];
    }
    if (info.highestExtendedLeaf >= kExtendedBase + 4 && info.extendedLeaves.size() > 4)
    {
        char brand[48];
        for (int n = 0; n < 3; ++n)
            std::memcpy(brand + 16 * n, info.extendedLeaves[2 + n].data(), 16);
        info.brand = Widen(brand, 48);
    }
    return true;
}

std::u16string FormatCpuFeatureLine(const CpuFeatureInfo& info)
{
    WCHAR line[256];
    u16snprintf(line, 256, u"vendor: %s, brand: %s, AVX: %d, AVX2: %d, AVX512CD: %d, SSE3: %d, SSE2: %d",
                info.vendor.c_str(), info.brand.c_str(), info.Avx() ? 1 : 0, info.Avx2() ? 1 : 0,
                info.Avx512Cd() ? 1 : 0, info.Sse3() ? 1 : 0, info.Sse2() ? 1 : 0);
    return line;
}
