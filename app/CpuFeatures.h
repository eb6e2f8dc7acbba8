#pragma once
// What the processor says of itself through CPUID, for the start-up line of the library log: read
// as the installer's processor probe reads it.
#include "featprobe/FeatProbe.h"

#include <string>

using CpuFeatureInfo = ProcessorFeatures;

// Runs CPUID from leaf 0 to the highest standard leaf and from 0x80000000 to the highest extended
// leaf (at most 256 of each) and fills the record; true. A test hands in a processor of its own.
inline bool QueryCpuFeatures(CpuFeatureInfo& info, const ProcessorQuery& query = HostProcessorQuery())
{
    return ProbeProcessorFeatures(info, query);
}

// "vendor: %s, brand: %s, AVX: %d, AVX2: %d, AVX512CD: %d, SSE3: %d, SSE2: %d".
std::u16string FormatCpuFeatureLine(const CpuFeatureInfo& info);
