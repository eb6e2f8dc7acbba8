/*
 * Checks the processor probe in two layers. The feature tests describe a processor as a table of
 * leaves, turn it into a ProcessorQuery and compare what ProbeProcessorFeatures reads from it. The
 * folder tests write two small files as builds into a temporary folder, run SelectProgramBuilds
 * through a fake processor and look at the files left and the lines logged. The last test starts
 * the built probe itself, so its result depends on the host processor. A fake processor has to
 * outlive the query made from it, because the query points back at it.
 */
#include "featprobe/FeatProbe.h"

#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
constexpr uint32_t kExt = kExtendedLeafBase;
// Bits of leaf 1 ECX; the next line holds bits of leaf 7 EBX. kAvx and kAvx512Cd are both bit 28,
// so the register they are placed in is what tells them apart.
constexpr uint32_t kAvx = 1u << 28, kOsxsave = 1u << 27, kSse3 = 1u << 0;
constexpr uint32_t kAvx2 = 1u << 5, kAvx512Cd = 1u << 28;

// Packs up to four characters into a register in memory order, as CPUID returns its texts: on x86
// "Genu" becomes 0x756E6547. A shorter text leaves the upper bytes zero, so "z" becomes 0x7A and
// also ends the brand.
uint32_t Four(const char* text)
{
    uint32_t value = 0;
    std::memcpy(&value, text, std::min<size_t>(4, std::strlen(text)));
    return value;
}

// A processor described by its leaves; a leaf it does not list answers zeros, as past the
// highest leaf.
struct FakeProcessor
{
    std::map<uint32_t, CpuidLeaf> leaves;
    // Bits 0 to 2 set: the system saves the x87, SSE and AVX state unless a case says otherwise.
    uint64_t xcr0 = 0x7;
    // Counts the cpuid queries; mutable because Query() is const and its lambda still has to
    // count.
    mutable int calls = 0;

    ProcessorQuery Query() const
    {
        ProcessorQuery query;
        // The lambda captures this, not a copy, and ignores the subleaf, so a leaf answers the
        // same for whatever subleaf is asked.
        query.cpuid = [this](uint32_t leaf, uint32_t) {
            ++calls;
            auto found = leaves.find(leaf);
            return found == leaves.end() ? CpuidLeaf{} : found->second;
        };
        query.extendedControlRegister0 = [this] { return xcr0; };
        return query;
    }
};

// Vendor "GenuineIntel", a 48-byte brand cut by a zero, the given leaf-1 ECX and leaf-7 EBX.
FakeProcessor MakeProcessor(uint32_t highestBasic, uint32_t leaf1Ecx, uint32_t leaf7Ebx, uint32_t highestExtended)
{
    FakeProcessor cpu;
    // The fields are in the order eax, ebx, ecx, edx, but the vendor text is read from EBX, EDX,
    // ECX. That is why "ntel" stands before "ineI" here.
    cpu.leaves[0] = {highestBasic, Four("Genu"), Four("ntel"), Four("ineI")};
    cpu.leaves[1] = {0, 0, leaf1Ecx, 0};
    // Filled in even when highestBasic is below 7, so a case can show that the probe heeds the
    // highest leaf and not just the bits.
    cpu.leaves[7] = {0, leaf7Ebx, 0, 0};
    cpu.leaves[kExt] = {highestExtended, 0, 0, 0};
    // Sixteen characters here and the "z" of the next leaf give "Test CPU @ 3.0GHz". The third
    // brand leaf, kExt + 4, is not listed and answers zeros.
    cpu.leaves[kExt + 2] = {Four("Test"), Four(" CPU"), Four(" @ 3"), Four(".0GH")};
    cpu.leaves[kExt + 3] = {Four("z"), 0, 0, 0};
    return cpu;
}

FakeProcessor Avx2Processor()
{
    return MakeProcessor(13, kAvx | kOsxsave | kSse3, kAvx2, kExt + 8);
}

// Same leaf range as Avx2Processor but without AVX, OSXSAVE and AVX2, which makes it the processor
// that needs the other build.
FakeProcessor OldProcessor()
{
    return MakeProcessor(13, kSse3, 0, kExt + 8);
}

struct FeatureCase
{
    // Becomes the test's name, so it must be unique and hold only letters, digits and underscores.
    const char* rule;
    FakeProcessor cpu;
    bool avx2;
    bool avx512cd;
    // Differs from avx2 when the processor has AVX2 but the system does not save the AVX
    // registers.
    bool runsAvx2Build;
    const char16_t* brand;
};

class ProbeFeatures : public ::testing::TestWithParam<FeatureCase>
{
};

TEST_P(ProbeFeatures, DecidesFromTheLeaves)
{
    const FeatureCase& c = GetParam();
    ProcessorFeatures features;
    features.leaf7Ebx = 0xffffffff; // the probe starts from a zero-filled record
    ASSERT_TRUE(ProbeProcessorFeatures(features, c.cpu.Query()));
    EXPECT_EQ(features.vendor, u"GenuineIntel");
    EXPECT_TRUE(features.intel);
    EXPECT_FALSE(features.amd);
    EXPECT_EQ(HasAvx2(features), c.avx2);
    EXPECT_EQ(HasAvx512Cd(features), c.avx512cd);
    EXPECT_EQ(CanRunAvx2Build(features), c.runsAvx2Build);
    EXPECT_EQ(features.brand, c.brand);
}

// Takes the processor by value and returns the changed copy. With 0x3 the SSE bit stays set and
// the AVX bit, bit 2, is clear.
FakeProcessor WithXcr0(FakeProcessor cpu, uint64_t xcr0)
{
    cpu.xcr0 = xcr0;
    return cpu;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ProbeFeatures,
    ::testing::Values(
        FeatureCase{"Avx2WithoutAvx512CdKeepsTheMainBuild", Avx2Processor(), true, false, true, u"Test CPU @ 3.0GHz"},
        FeatureCase{"Avx512CdIsItsOwnBit", MakeProcessor(13, kAvx | kOsxsave, kAvx2 | kAvx512Cd, kExt + 8), true,
                    true, true, u"Test CPU @ 3.0GHz"},
        FeatureCase{"HighestLeafBelow7HasNoAvx2", MakeProcessor(6, kAvx | kOsxsave, kAvx2 | kAvx512Cd, kExt + 8),
                    false, false, false, u"Test CPU @ 3.0GHz"},
        FeatureCase{"BrandEmptyBelowExtendedLeaf4", MakeProcessor(13, kAvx | kOsxsave, kAvx2, kExt + 3), true, false,
                    true, u""},
        FeatureCase{"NoOsxsaveMeansNoAvxState", MakeProcessor(13, kAvx, kAvx2, kExt + 8), true, false, false,
                    u"Test CPU @ 3.0GHz"},
        FeatureCase{"SystemNotSavingAvxRegisters", WithXcr0(Avx2Processor(), 0x3), true, false, false,
                    u"Test CPU @ 3.0GHz"},
        FeatureCase{"NoAvx2Bit", OldProcessor(), false, false, false, u"Test CPU @ 3.0GHz"}),
    [](const ::testing::TestParamInfo<FeatureCase>& info) { return std::string(info.param.rule); });

// Leaf 0 counts too: highest leaf 13 gives 14 entries and kExt + 8 gives 9. An entry's index is
// its leaf number, which basicLeaves[7] relies on.
TEST(ProbeFeatures, KeepsEveryLeafUpToTheHighest)
{
    FakeProcessor cpu = Avx2Processor();
    ProcessorFeatures features;
    ProbeProcessorFeatures(features, cpu.Query());
    EXPECT_EQ(features.highestBasicLeaf, 13);
    EXPECT_EQ(features.basicLeaves.size(), 14u);
    EXPECT_EQ(features.extendedLeaves.size(), 9u);
    EXPECT_EQ(features.basicLeaves[7].ebx, kAvx2);
    EXPECT_EQ(features.highestExtendedLeaf, kExt + 8);
}

TEST(ProbeFeatures, BogusHighestLeavesAreNotWalkedToTheEnd)
{
    FakeProcessor cpu = MakeProcessor(0x7fffffff, 0, 0, 0xffffffff);
    ProcessorFeatures features;
    ProbeProcessorFeatures(features, cpu.Query());
    EXPECT_EQ(features.basicLeaves.size(), kMaxLeavesKept);
    EXPECT_EQ(features.extendedLeaves.size(), kMaxLeavesKept);
    // Two lists of 256 leaves make 512 queries; the rest up to 600 leaves room for single queries
    // outside the lists.
    EXPECT_LT(cpu.calls, 600);

    // A negative highest basic leaf queries no basic leaves at all.
    FakeProcessor negative = MakeProcessor(0x80000001u, kAvx, kAvx2, kExt);
    // The record still holds the 256 leaves of the first probe, so the empty list below also shows
    // that the probe clears it.
    ProbeProcessorFeatures(features, negative.Query());
    EXPECT_LT(features.highestBasicLeaf, 0);
    EXPECT_TRUE(features.basicLeaves.empty());
    EXPECT_FALSE(HasAvx2(features));
}

TEST(ProbeFeatures, TheHostAnswers)
{
    ProcessorFeatures features;
    ASSERT_TRUE(ProbeProcessorFeatures(features));
    EXPECT_EQ(features.vendor.size(), 12u);
    EXPECT_GE(features.highestBasicLeaf, 1);
    EXPECT_TRUE(HasSse3(features)) << "every x86-64 processor this runs on has SSE3";
}

// A program folder in the temporary folder with the files each test names.
class ProgramFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array.
        char pattern[] = "/tmp/tvq-featprobe-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        // One test leaves the folder at 0555, in which an ordinary user could not delete the
        // files.
        chmod(folder.c_str(), 0700);
        fs::remove_all(folder);
    }
    void Write(const std::string& name, const std::string& content)
    {
        // The temporary stream closes at the end of the statement, so the content is in the file
        // before the probe runs.
        std::ofstream(folder / name) << content;
    }
    std::string Read(const std::string& name)
    {
        std::ifstream in(folder / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Exists(const std::string& name) { return fs::exists(folder / name); }

    std::vector<std::string> Run(const FakeProcessor& cpu)
    {
        std::vector<std::string> lines;
        SelectProgramBuilds(Utf8ToUtf16(folder.string()), {{u"tvq", u"tvq_no_avx"}}, cpu.Query(),
                            [&](const std::u16string& line) { lines.push_back(Utf16ToUtf8(line)); });
        return lines;
    }

    fs::path folder;
};

bool AnyLineHas(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

TEST_F(ProgramFolder, Avx2KeepsTheMainBuildAndDeletesTheOther)
{
    Write("tvq", "avx2");
    Write("tvq_no_avx", "plain");
    auto lines = Run(Avx2Processor());
    EXPECT_EQ(Read("tvq"), "avx2");
    EXPECT_FALSE(Exists("tvq_no_avx"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "TVQ FeatProbe: vendor: GenuineIntel, brand: Test CPU @ 3.0GHz, AVX: 1, AVX2: 1, AVX512CD: 0, SSE3: 1");
    EXPECT_TRUE(AnyLineHas(lines, "AVX2 cpu support! Keep tvq, delete tvq_no_avx."));
}

TEST_F(ProgramFolder, WithoutAvx2TheOtherBuildTakesTheName)
{
    Write("tvq", "avx2");
    Write("tvq_no_avx", "plain");
    auto lines = Run(OldProcessor());
    EXPECT_EQ(Read("tvq"), "plain");
    EXPECT_FALSE(Exists("tvq_no_avx"));
    EXPECT_TRUE(AnyLineHas(lines, "No AVX2 cpu support detected! Delete tvq, rename tvq_no_avx to tvq."));
    EXPECT_FALSE(AnyLineHas(lines, "FAILED"));
}

// The first run has already used up tvq_no_avx. Deleting tvq again would leave no program, so the
// probe must keep it and say so.
TEST_F(ProgramFolder, ASecondRunWithoutAvx2KeepsTheOnlyBuild)
{
    Write("tvq", "avx2");
    Write("tvq_no_avx", "plain");
    Run(OldProcessor());
    auto lines = Run(OldProcessor());
    EXPECT_EQ(Read("tvq"), "plain");
    EXPECT_TRUE(AnyLineHas(lines, "tvq_no_avx not found: tvq stays as it is."));
}

TEST_F(ProgramFolder, AMissingFileIsReportedAndNothingElseChanges)
{
    Write("tvq", "avx2");
    auto lines = Run(Avx2Processor());
    EXPECT_EQ(Read("tvq"), "avx2");
    // Error 2 is the Win32 code for a file not found.
    EXPECT_TRUE(AnyLineHas(lines, "FAILED delete tvq_no_avx. Last Error 2"));
}

TEST_F(ProgramFolder, AnUnwritableFolderRenamesNothing)
{
    Write("tvq", "avx2");
    Write("tvq_no_avx", "plain");
    // 0555 blocks renaming and deleting but still lets the child's other user enter and read the
    // folder, which mkdtemp's 0700 would not.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    // Root writes anywhere, so the probe runs as an ordinary user in a child process.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        close(pipeEnds[0]);
        // The group is dropped first, because after setuid the process may no longer change it.
        // Exit code 3 means that this failed, 4 that the output was not fully written.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        std::string all;
        for (const std::string& line : Run(OldProcessor()))
            all += line + "\n";
        ssize_t written = write(pipeEnds[1], all.data(), all.size());
        // _exit ends the child here; a normal return would run TearDown and the remaining tests a
        // second time.
        _exit(written == static_cast<ssize_t>(all.size()) ? 0 : 4);
    }
    // While the parent holds its own write end open, read would never report the end of the
    // output.
    close(pipeEnds[1]);
    std::string output;
    char buffer[512];
    // The pipe is emptied before waitpid, so a child with much output cannot block on a full pipe.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Read("tvq"), "avx2");
    EXPECT_EQ(Read("tvq_no_avx"), "plain");
    // Error 5 is the Win32 code for access denied.
    EXPECT_NE(output.find("FAILED MoveFileEx tvq. Last Error 5"), std::string::npos) << output;
}

// The installed program: the probe acts on its own folder whatever the current folder is, and
// logs beside itself.
TEST_F(ProgramFolder, TheProbeActsOnItsOwnFolder)
{
    fs::copy_file(TVQ_FEATPROBE_PATH, folder / "featprobe");
    Write("tvq", "avx2");
    Write("tvq_no_avx", "plain");
    std::string command = "cd / && '" + (folder / "featprobe").string() + "'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Only the presence is checked: with AVX2 the other build is deleted, without it the other
    // build is renamed to tvq, and both ways one file named tvq remains.
    EXPECT_TRUE(Exists("tvq"));
    EXPECT_FALSE(Exists("tvq_no_avx"));
    EXPECT_NE(Read("_NLogMsg.txt").find("TVQ FeatProbe: vendor: "), std::string::npos);
}
} // namespace
