/*
 * Checks the CRC-32 of files and texts in two forms: the standard one, and a fast one whose
 * register starts at 0 and is not inverted at the end. Results are compared with known values for
 * "123456789" and with a slow bitwise calculation that shares no tables with the tested code. An
 * NCrc32 object must have Init called before use, while the free function Crc32Update needs no
 * object.
 */
#include "base/NCrc32.h"

#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Plain bitwise CRC register step, written independently of the tables under test.
uint32_t BitwiseStep(uint32_t reg, const std::vector<uint8_t>& bytes)
{
    for (uint8_t byte : bytes)
    {
        reg ^= byte;
        // The subtraction gives all ones when the low bit is set and 0 otherwise, so the
        // polynomial is applied without a branch. It is the bit-reversed form, which goes with
        // shifting right.
        for (int i = 0; i < 8; ++i)
            reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1u)));
    }
    return reg;
}

class Crc32Files : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process number keeps test programs that run at the same time out of each other's
        // folder.
        dir = fs::temp_directory_path() / ("tvq_crc_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        crc.Init();
    }
    void TearDown() override { fs::remove_all(dir); }

    std::u16string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        fs::path p = dir / name;
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before its path is handed out.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return Utf8ToUtf16(p.string());
    }

    fs::path dir;
    NCrc32 crc;
};

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    // A fixed start value gives the same bytes on each run, so a failure can be repeated. The
    // unsigned multiplication is meant to wrap.
    uint32_t x = 12345;
    for (auto& b : v)
        b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    return v;
}
} // namespace

TEST_F(Crc32Files, StandardAndFastValuesOfTheCheckString)
{
    auto path = Write("check.txt", Bytes("123456789"));
    uint32_t standard = 0, fast = 0;
    EXPECT_EQ(crc.OfFile(path.c_str(), standard), 0u);
    EXPECT_EQ(crc.OfFileFast(path.c_str(), fast), 0u);
    EXPECT_EQ(standard, 0xCBF43926u);
    EXPECT_EQ(fast, 0x2DFD2D88u);
}

TEST_F(Crc32Files, FastValueCarriesAcrossBlocksAndEqualsTheBitwiseRegister)
{
    // The sizes lie on and next to 64 and 4096, where block handling could drop or repeat a byte;
    // the last one spans many blocks.
    for (size_t size : {0u, 1u, 63u, 64u, 65u, 4095u, 4096u, 4097u, 5000u, 70001u})
    {
        auto bytes = Pattern(size);
        auto path = Write("p" + std::to_string(size), bytes);
        // Starting from 1 exposes a result that is not written for the empty file, where both
        // values must be 0.
        uint32_t fast = 1, standard = 1;
        ASSERT_EQ(crc.OfFileFast(path.c_str(), fast), 0u);
        ASSERT_EQ(crc.OfFile(path.c_str(), standard), 0u);
        EXPECT_EQ(fast, BitwiseStep(0, bytes)) << size;
        EXPECT_EQ(standard, ~BitwiseStep(0xFFFFFFFFu, bytes)) << size;
    }
}

TEST_F(Crc32Files, MissingFileAnswersTheOpenError)
{
    auto path = Utf8ToUtf16((dir / "absent").string());
    // The 7 shows that the result is set to 0 on failure too, so callers do not go on with an old
    // value.
    uint32_t value = 7;
    EXPECT_EQ(crc.OfFileFast(path.c_str(), value), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(value, 0u);
    value = 7;
    EXPECT_EQ(crc.OfFile(path.c_str(), value), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(value, 0u);
}

TEST_F(Crc32Files, EveryOperationNeedsInit)
{
    // Init is left out on purpose. The file exists, so the error can come only from the unprepared
    // object.
    NCrc32 fresh;
    auto path = Write("x", Bytes("abc"));
    uint32_t value = 7;
    EXPECT_EQ(fresh.OfFile(path.c_str(), value), static_cast<DWORD>(ERROR_CRC));
    EXPECT_EQ(value, 0u);
    value = 7;
    EXPECT_EQ(fresh.OfFileFast(path.c_str(), value), static_cast<DWORD>(ERROR_CRC));
    EXPECT_EQ(value, 0u);
    value = 7;
    EXPECT_EQ(fresh.OfText(u"abc", value), static_cast<DWORD>(ERROR_CRC));
    EXPECT_EQ(value, 0u);
}

TEST(Crc32, OfTextUsesTheLowByteOfEachUnit)
{
    NCrc32 crc;
    crc.Init();
    uint32_t value = 1;
    EXPECT_EQ(crc.OfText(u"123456789", value), 0u);
    EXPECT_EQ(value, 0xCBF43926u);
    // U+0131 has low byte 0x31 ('1'): the same value as the ASCII text.
    EXPECT_EQ(crc.OfText(u"\u013123456789", value), 0u);
    EXPECT_EQ(value, 0xCBF43926u);
    EXPECT_EQ(crc.OfText(u"", value), 0u);
    EXPECT_EQ(value, 0u);
}

TEST(Crc32, UpdateChainsLikeOneCall)
{
    auto bytes = Pattern(100);
    uint32_t whole = Crc32Update(bytes.data(), 100, 0);
    uint32_t first = Crc32Update(bytes.data(), 64, 0);
    // The result of one call is the start value of the next. Here 64 and 36 bytes must give the
    // same as 100 at once.
    EXPECT_EQ(Crc32Update(bytes.data() + 64, 36, first), whole);
    EXPECT_EQ(Crc32Update("123456789", 9, 0), 0xCBF43926u);
    // Start 0xFFFFFFFF and invert at the end: the fast file value.
    EXPECT_EQ(~Crc32Update("123456789", 9, 0xFFFFFFFFu), 0x2DFD2D88u);
}
