#include "platform/kernel/Intrinsics.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

void QueryCpuid(int info[4], int leaf, int subleaf)
{
#if defined(__x86_64__)
    unsigned int a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(static_cast<unsigned int>(leaf), static_cast<unsigned int>(subleaf), a, b, c, d);
    info[0] = static_cast<int>(a);
    info[1] = static_cast<int>(b);
    info[2] = static_cast<int>(c);
    info[3] = static_cast<int>(d);
#else
    info[0] = info[1] = info[2] = info[3] = 0;
#endif
}

uint64_t QueryExtendedControlRegister(unsigned int xcr)
{
#if defined(__x86_64__)
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(xcr));
    return (static_cast<uint64_t>(high) << 32) | low;
#else
    return 0;
#endif
}
