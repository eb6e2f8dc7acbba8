#pragma once
// What the processor says of itself through CPUID, for the start-up line of the library log.
#include "platform/kernel/WinTypes.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

struct CpuFeatureInfo
{
    int highestStandardLeaf = 0;
    unsigned int highestExtendedLeaf = 0;
    // The 12 bytes of leaf 0 in the order EBX, EDX, ECX.
    std::u16string vendor;
    // The 48 bytes of leaves 0x80000002 to 0x80000004 up to the first NUL; empty below 0x80000004.
    std::u16string brand;
    bool intel = false;
    bool amd = false;
    int leaf1Ecx = 0, leaf1Edx = 0;
    // Read only when the highest standard leaf is at least 7.
    int leaf7Ebx = 0, leaf7Ecx = 0;
    // Read only when the highest extended leaf is above 0x80000000.
    int extended1Ecx = 0, extended1Edx = 0;
    // EAX, EBX, ECX and EDX of every standard and every extended leaf, sub-leaf 0.
    std::vector<std::array<int, 4>> standardLeaves;
    std::vector<std::array<int, 4>> extendedLeaves;

    bool Avx() const { return (leaf1Ecx >> 28) & 1; }
    bool Avx2() const { return (leaf7Ebx >> 5) & 1; }
    bool Avx512Cd() const { return (leaf7Ebx >> 28) & 1; }
    bool Sse3() const { return leaf1Ecx & 1; }
    bool Sse2() const { return (leaf1Edx >> 26) & 1; }
};

// The instruction: EAX, EBX, ECX and EDX of a leaf and sub-leaf. A test hands in registers of its own.
using CpuidFunction = std::function<void(int registers[4], int leaf, int subleaf)>;

// Runs CPUID from leaf 0 to the highest standard leaf and from 0x80000000 to the highest extended
// leaf and fills the record; true.
bool QueryCpuFeatures(CpuFeatureInfo& info, const CpuidFunction& cpuid = {});

// "vendor: %s, brand: %s, AVX: %d, AVX2: %d, AVX512CD: %d, SSE3: %d, SSE2: %d".
std::u16string FormatCpuFeatureLine(const CpuFeatureInfo& info);
