// The processor's identification for the start-up log.
#include "app/CpuFeatures.h"

#include "platform/kernel/WFormat.h"

std::u16string FormatCpuFeatureLine(const CpuFeatureInfo& info)
{
    WCHAR line[256];
    u16snprintf(line, 256, u"vendor: %s, brand: %s, AVX: %d, AVX2: %d, AVX512CD: %d, SSE3: %d, SSE2: %d",
                info.vendor.c_str(), info.brand.c_str(), HasAvx(info) ? 1 : 0, HasAvx2(info) ? 1 : 0,
                HasAvx512Cd(info) ? 1 : 0, HasSse3(info) ? 1 : 0, HasSse2(info) ? 1 : 0);
    return line;
}
