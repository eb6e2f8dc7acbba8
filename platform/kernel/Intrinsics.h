#pragma once
// The processor's identification instructions (the __cpuidex and _xgetbv intrinsics of the Windows
// compilers; GCC's <cpuid.h> takes the __cpuid name for a macro). x86-64 only; elsewhere every leaf
// reads as zeros.
#include <cstdint>

// CPUID with a leaf in EAX and a subleaf in ECX: info receives EAX, EBX, ECX and EDX.
void QueryCpuid(int info[4], int leaf, int subleaf);
// XGETBV: the extended control register (0 is XCR0, the state the operating system saves).
// The instruction faults unless CPUID leaf 1 reports OSXSAVE (ECX bit 27); callers check first.
uint64_t QueryExtendedControlRegister(unsigned int xcr);
