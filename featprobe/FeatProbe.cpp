/*
 * Decides from the processor's CPUID answers which build of each program stays installed, and
 * changes the files to match. The answers come through a ProcessorQuery, so the decision can run
 * on supplied values as well as on the host's. They are gathered once into ProcessorFeatures,
 * which the small predicates then read without asking the processor again. If the AVX2 build can
 * run, the build without AVX is deleted; otherwise it is renamed over the main build. File
 * operations that fail are logged and do not stop the remaining pairs.
 */
#include "featprobe/FeatProbe.h"

#include "base/NLogMessage.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Intrinsics.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/WFormat.h"
#include "platform/kernel/WinError.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint32_t kLeaf1EcxSse3 = 1u << 0;
// Set when the system has enabled XGETBV, the instruction that reads XCR0.
constexpr uint32_t kLeaf1EcxOsxsave = 1u << 27;
constexpr uint32_t kLeaf1EcxAvx = 1u << 28;
constexpr uint32_t kLeaf1EdxSse2 = 1u << 26;
constexpr uint32_t kLeaf7EbxAvx2 = 1u << 5;
constexpr uint32_t kLeaf7EbxAvx512Cd = 1u << 28;
// XCR0 bits 1 and 2: the SSE and AVX registers are saved on a task switch.
constexpr uint64_t kXcr0SseAndAvxState = 0x6;

// Bytes of the registers in the given order, up to the first zero byte, from the ANSI code page.
std::u16string TextOfRegisters(const std::vector<uint32_t>& registers)
{
    std::string bytes;
    for (uint32_t value : registers)
    {
        char four[4];
        std::memcpy(four, &value, 4);
        bytes.append(four, 4);
    }
    // Cuts the padding: a brand shorter than its 48 bytes ends in zeros.
    bytes.resize(std::strlen(bytes.c_str()));
    if (bytes.empty())
        return {};
    // One unit per byte is room enough; the text is then cut to the units really written, or to
    // nothing if the conversion failed.
    std::u16string text(bytes.size(), u'\0');
    int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                                    static_cast<int>(text.size()));
    text.resize(units > 0 ? static_cast<size_t>(units) : 0);
    return text;
}

// Both ends count, so leaves 0 to 13 make 14 entries, up to the limit kept. The last leaf must not
// lie below the first, or the unsigned difference wraps; the callers check that. Only subleaf 0 is
// asked for.
std::vector<CpuidLeaf> QueryLeaves(const ProcessorQuery& query, uint32_t first, uint32_t last)
{
    std::vector<CpuidLeaf> leaves;
    uint32_t count = std::min(last - first + 1, kMaxLeavesKept);
    for (uint32_t i = 0; i < count; ++i)
        leaves.push_back(query.cpuid(first + i, 0));
    return leaves;
}

bool FileExists(const std::u16string& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The file names of a log line; every format takes exactly the names it is given.
std::u16string Format(const char16_t* format, const std::u16string& a, const std::u16string& b,
                      const std::u16string& c = {})
{
    // The size passed on is in UTF-16 units, not bytes.
    WCHAR line[512];
    u16snprintf(line, sizeof line / sizeof line[0], format, a.c_str(), b.c_str(), c.c_str());
    return line;
}

std::u16string FormatFailure(const char16_t* format, const std::u16string& name, DWORD error)
{
    WCHAR line[512];
    u16snprintf(line, sizeof line / sizeof line[0], format, name.c_str(), static_cast<int>(error));
    return line;
}

// Leaves the main build untouched. On a second run the other build is already gone, so the delete
// fails and only adds a log line.
void KeepMainBuild(const std::u16string& folder, const ProgramBuildPair& pair, const ProbeLog& log)
{
    log(Format(u"AVX2 cpu support! Keep %s, delete %s.", pair.main, pair.withoutAvx));
    if (!DeleteFileW((folder + u"/" + pair.withoutAvx).c_str()))
        log(FormatFailure(u"FAILED delete %s. Last Error %d", pair.withoutAvx, GetLastError()));
}

// The build without AVX takes the main build's name in one rename, so that the folder holds a
// main build at every moment: deleting first would leave none when the move then failed. A second
// run finds no build without AVX and leaves the main build alone.
void SwapInBuildWithoutAvx(const std::u16string& folder, const ProgramBuildPair& pair, const ProbeLog& log)
{
    log(Format(u"No AVX2 cpu support detected! Delete %s, rename %s to %s.", pair.main, pair.withoutAvx,
               pair.main));
    const std::u16string source = folder + u"/" + pair.withoutAvx;
    if (!FileExists(source))
    {
        log(Format(u"%s not found: %s stays as it is.", pair.withoutAvx, pair.main));
        return;
    }
    // Replacing has to be allowed, because the main build normally exists. Write-through makes the
    // call return only once the move has reached the disk.
    if (!MoveFileExW(source.c_str(), (folder + u"/" + pair.main).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH | MOVEFILE_COPY_ALLOWED))
        log(FormatFailure(u"FAILED MoveFileEx %s. Last Error %d", pair.main, GetLastError()));
}
} // namespace

ProcessorQuery HostProcessorQuery()
{
    ProcessorQuery query;
    // The array is filled in the order EAX, EBX, ECX, EDX, which is also the order of the
    // CpuidLeaf fields.
    query.cpuid = [](uint32_t leaf, uint32_t subleaf) {
        int info[4];
        QueryCpuid(info, static_cast<int>(leaf), static_cast<int>(subleaf));
        return CpuidLeaf{static_cast<uint32_t>(info[0]), static_cast<uint32_t>(info[1]),
                         static_cast<uint32_t>(info[2]), static_cast<uint32_t>(info[3])};
    };
    query.extendedControlRegister0 = [] { return QueryExtendedControlRegister(0); };
    return query;
}

// Starts from an empty record and asks for a leaf only if the processor reports one at least that
// high, since an answer beyond the highest leaf has no defined meaning for these bits. Fields of
// absent leaves stay at their defaults, so the predicates read them as unsupported. The result is
// true in every case.
bool ProbeProcessorFeatures(ProcessorFeatures& features, const ProcessorQuery& query)
{
    features = ProcessorFeatures{};
    const CpuidLeaf leaf0 = query.cpuid(0, 0);
    features.highestBasicLeaf = static_cast<int>(leaf0.eax);
    // The vendor's twelve bytes lie in EBX, EDX, ECX.
    features.vendor = TextOfRegisters({leaf0.ebx, leaf0.edx, leaf0.ecx});
    // The count is held as a signed int, so a value with the top bit set turns negative and no
    // basic leaves are read.
    if (features.highestBasicLeaf >= 0)
        features.basicLeaves = QueryLeaves(query, 0, static_cast<uint32_t>(features.highestBasicLeaf));
    features.intel = features.vendor == u"GenuineIntel";
    features.amd = features.vendor == u"AuthenticAMD";
    if (features.highestBasicLeaf >= 1)
    {
        const CpuidLeaf leaf1 = query.cpuid(1, 0);
        features.leaf1Ecx = leaf1.ecx;
        features.leaf1Edx = leaf1.edx;
    }
    if (features.highestBasicLeaf >= 7)
    {
        const CpuidLeaf leaf7 = query.cpuid(7, 0);
        features.leaf7Ebx = leaf7.ebx;
        features.leaf7Ecx = leaf7.ecx;
    }
    features.highestExtendedLeaf = query.cpuid(kExtendedLeafBase, 0).eax;
    // A processor without extended leaves answers with a number below the base, and then none of
    // the extended fields are filled.
    if (features.highestExtendedLeaf >= kExtendedLeafBase)
        features.extendedLeaves = QueryLeaves(query, kExtendedLeafBase, features.highestExtendedLeaf);
    if (features.highestExtendedLeaf >= kExtendedLeafBase + 1)
    {
        const CpuidLeaf extended1 = query.cpuid(kExtendedLeafBase + 1, 0);
        features.extendedLeaf1Ecx = extended1.ecx;
        features.extendedLeaf1Edx = extended1.edx;
    }
    if (features.highestExtendedLeaf >= kExtendedLeafBase + 4)
    {
        std::vector<uint32_t> registers;
        // The brand takes three leaves of 16 bytes each, 48 in all, here in the plain order EAX,
        // EBX, ECX, EDX.
        for (uint32_t n = 2; n <= 4; ++n)
        {
            const CpuidLeaf part = query.cpuid(kExtendedLeafBase + n, 0);
            registers.insert(registers.end(), {part.eax, part.ebx, part.ecx, part.edx});
        }
        features.brand = TextOfRegisters(registers);
    }
    // The flag has to be tested first: without it, reading XCR0 raises an illegal instruction.
    // Both state bits are needed: 0x7 passes, while 0x3 has only the SSE bit and fails.
    if ((features.leaf1Ecx & kLeaf1EcxOsxsave) && query.extendedControlRegister0)
        features.systemSavesAvxState =
            (query.extendedControlRegister0() & kXcr0SseAndAvxState) == kXcr0SseAndAvxState;
    return true;
}

// Tells what the processor offers, not whether the system saves the wider registers;
// CanRunAvx2Build joins the two.
bool HasAvx(const ProcessorFeatures& features)
{
    return (features.leaf1Ecx & kLeaf1EcxAvx) != 0;
}

bool HasAvx2(const ProcessorFeatures& features)
{
    return (features.leaf7Ebx & kLeaf7EbxAvx2) != 0;
}

bool HasAvx512Cd(const ProcessorFeatures& features)
{
    return (features.leaf7Ebx & kLeaf7EbxAvx512Cd) != 0;
}

bool HasSse3(const ProcessorFeatures& features)
{
    return (features.leaf1Ecx & kLeaf1EcxSse3) != 0;
}

bool HasSse2(const ProcessorFeatures& features)
{
    return (features.leaf1Edx & kLeaf1EdxSse2) != 0;
}

// The processor's flags alone are not enough: if the system does not save the AVX state, AVX
// instructions fault even on a processor that has them.
bool CanRunAvx2Build(const ProcessorFeatures& features)
{
    return HasAvx2(features) && HasAvx(features) && features.systemSavesAvxState;
}

// The main build's name comes first. The order matters, as swapping the two names would delete or
// overwrite the wrong file.
const std::vector<ProgramBuildPair>& InstalledProgramBuilds()
{
    static const std::vector<ProgramBuildPair> pairs = {{u"tvq", u"tvq_no_avx"}, {u"tvqimg", u"tvqimg_no_avx"}};
    return pairs;
}

void SelectProgramBuilds(const std::u16string& folder, const std::vector<ProgramBuildPair>& pairs,
                         const ProcessorQuery& query, const ProbeLog& log)
{
    ProcessorFeatures features;
    ProbeProcessorFeatures(features, query);
    WCHAR line[512];
    u16snprintf(line, sizeof line / sizeof line[0],
                u"TVQ FeatProbe: vendor: %s, brand: %s, AVX: %d, AVX2: %d, AVX512CD: %d, SSE3: %d",
                features.vendor.c_str(), features.brand.c_str(), HasAvx(features) ? 1 : 0, HasAvx2(features) ? 1 : 0,
                HasAvx512Cd(features) ? 1 : 0, HasSse3(features) ? 1 : 0);
    log(line);
    u16snprintf(line, sizeof line / sizeof line[0], u"TVQ FeatProbe: AVX state saved by the system: %d",
                features.systemSavesAvxState ? 1 : 0);
    log(line);
    // Decided once before the loop, so that all pairs go the same way.
    const bool avx2 = CanRunAvx2Build(features);
    for (const ProgramBuildPair& pair : pairs)
    {
        if (avx2)
            KeepMainBuild(folder, pair, log);
        else
            SwapInBuildWithoutAvx(folder, pair, log);
    }
}

int SelectMainProgramBuild()
{
    // The probe's own folder, not the current one: started anywhere else it would otherwise swap
    // whatever files of those names that folder holds.
    WCHAR module[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::u16string path(module, length > 0 && length < MAX_PATH ? length : 0);
    size_t slash = path.rfind(u'/');
    // For "/opt/tvq/probe" the folder is "/opt/tvq", without the slash, which is added again when
    // a file name is joined on.
    std::u16string folder = slash == std::u16string::npos ? u"." : path.substr(0, slash);
    // The finished line is passed as an argument to "%s", so a percent sign in a brand or file
    // name is not read as a format.
    SelectProgramBuilds(folder, InstalledProgramBuilds(), HostProcessorQuery(),
                        [](const std::u16string& text) { WriteNLogMessage(u"%s", text.c_str()); });
    // The same value whatever happened to the files; failures show only in the log.
    return 1;
}
