#pragma once
// The installer's processor probe: reads the processor's features and keeps the build of the
// program that the processor can run.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CpuidLeaf
{
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Where the probe gets its answers: the processor itself, or a table in the tests.
struct ProcessorQuery
{
    std::function<CpuidLeaf(uint32_t leaf, uint32_t subleaf)> cpuid;
    // XCR0; asked only when leaf 1 reports OSXSAVE.
    std::function<uint64_t()> extendedControlRegister0;
};

ProcessorQuery HostProcessorQuery();

struct ProcessorFeatures
{
    int highestBasicLeaf = 0;
    uint32_t highestExtendedLeaf = 0;
    std::u16string vendor;
    std::u16string brand;
    bool intel = false;
    bool amd = false;
    uint32_t leaf1Ecx = 0, leaf1Edx = 0;
    uint32_t leaf7Ebx = 0, leaf7Ecx = 0;
    uint32_t extendedLeaf1Ecx = 0, extendedLeaf1Edx = 0;
    std::vector<CpuidLeaf> basicLeaves;
    std::vector<CpuidLeaf> extendedLeaves;
    // The operating system saves the SSE and AVX register state (OSXSAVE and XCR0 bits 1 and 2).
    bool systemSavesAvxState = false;
};

constexpr uint32_t kExtendedLeafBase = 0x80000000u;
// A processor reports a few dozen leaves; a bogus highest leaf (a hypervisor's, or a test's) is
// not walked to four billion.
constexpr uint32_t kMaxLeavesKept = 256;

// Zero-fills the record, then fills it; always true.
bool ProbeProcessorFeatures(ProcessorFeatures& features, const ProcessorQuery& query = HostProcessorQuery());

bool HasAvx(const ProcessorFeatures& features);
bool HasAvx2(const ProcessorFeatures& features);
bool HasAvx512Cd(const ProcessorFeatures& features);
bool HasSse3(const ProcessorFeatures& features);
bool HasSse2(const ProcessorFeatures& features);
// AVX2 code can run: the processor has it and the operating system saves the AVX state.
bool CanRunAvx2Build(const ProcessorFeatures& features);

// One program delivered in two builds in the program folder: `main` with the AVX2 code paths and
// `withoutAvx` built without AVX.
struct ProgramBuildPair
{
    std::u16string main;
    std::u16string withoutAvx;
};

// The pairs the installer places: the program, and the image-file tool built the same way.
const std::vector<ProgramBuildPair>& InstalledProgramBuilds();

using ProbeLog = std::function<void(const std::u16string& line)>;

// Keeps or swaps each pair in `folder` for the processor that `query` describes, logging each
// step and failure. Never leaves a folder without the main build that it had.
void SelectProgramBuilds(const std::u16string& folder, const std::vector<ProgramBuildPair>& pairs,
                         const ProcessorQuery& query, const ProbeLog& log);

// The program's entry: the folder of the probe itself, the host processor, the library log.
// Returns 1 whatever happened.
int SelectMainProgramBuild();
