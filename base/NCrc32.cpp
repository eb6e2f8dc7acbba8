/*
 * Computes CRC-32 values of texts, files and memory by table lookup. OfText and OfFile step byte
 * by byte through the heap table that Init fills, while OfFileFast and Crc32Update go through
 * UpdateSliced and the compile-time tables. Both file methods read through ReadFileBlocks, whose
 * step function carries the register from one block to the next.
 */
#include "base/NCrc32.h"

#include "platform/kernel/File.h"
#include "platform/kernel/WinError.h"

#include <array>
#include <cstdlib>

namespace
{
constexpr uint32_t kPolynomial = 0xEDB88320u;
constexpr size_t kBlock = 4096;

using SliceTables = std::array<std::array<uint32_t, 256>, 16>;

// t[0][i] is the effect of byte i on the register, and t[k][i] the effect of the same byte
// followed by k zero bytes. That lets UpdateSliced look up 16 bytes independently and combine them
// by XOR. For i = 128, seven shifts leave 1 and the eighth step gives t[0][128] = 0xEDB88320.
constexpr SliceTables MakeSliceTables()
{
    SliceTables t{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) ? (r >> 1) ^ kPolynomial : r >> 1;
        t[0][i] = r;
    }
    for (size_t k = 1; k < 16; ++k)
        for (size_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr SliceTables kSlice = MakeSliceTables();

inline uint32_t ByteStep(const uint32_t* table, uint32_t reg, uint8_t byte)
{
    return (reg >> 8) ^ table[(reg ^ byte) & 0xFF];
}

// Assembling the value by shifts needs no alignment of p and gives the same result on any byte
// order.
inline uint32_t Load32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Runs of 64 bytes as four 16-byte slices, the rest byte by byte; equal to the byte step alone.
uint32_t UpdateSliced(uint32_t reg, const uint8_t* p, size_t n)
{
    // A count of 150 takes two rounds here, 128 bytes, and leaves 22 for the byte loop.
    while (n >= 64)
    {
        for (int slice = 0; slice < 4; ++slice, p += 16)
        {
            // The register affects only the first four bytes of a slice. The first byte has 15
            // more behind it and so uses table 15; the last has none and uses table 0.
            uint32_t a = Load32(p) ^ reg;
            uint32_t b = Load32(p + 4);
            uint32_t c = Load32(p + 8);
            uint32_t d = Load32(p + 12);
            reg = kSlice[15][a & 0xFF] ^ kSlice[14][(a >> 8) & 0xFF] ^ kSlice[13][(a >> 16) & 0xFF] ^
                  kSlice[12][a >> 24] ^ kSlice[11][b & 0xFF] ^ kSlice[10][(b >> 8) & 0xFF] ^
                  kSlice[9][(b >> 16) & 0xFF] ^ kSlice[8][b >> 24] ^ kSlice[7][c & 0xFF] ^
                  kSlice[6][(c >> 8) & 0xFF] ^ kSlice[5][(c >> 16) & 0xFF] ^ kSlice[4][c >> 24] ^
                  kSlice[3][d & 0xFF] ^ kSlice[2][(d >> 8) & 0xFF] ^ kSlice[1][(d >> 16) & 0xFF] ^
                  kSlice[0][d >> 24];
        }
        n -= 64;
    }
    while (n--)
        reg = ByteStep(kSlice[0].data(), reg, *p++);
    return reg;
}

// Feeds the file's bytes to step in 4096-byte blocks; answers the Windows open error or 0.
template <class Step>
DWORD ReadFileBlocks(const WCHAR* path, Step step)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    uint8_t buffer[kBlock];
    for (;;)
    {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr) || got == 0)
            break; // a failed read ends the value with the bytes read so far
        step(buffer, static_cast<size_t>(got));
    }
    CloseHandle(file);
    return ERROR_SUCCESS;
}
} // namespace

NCrc32::~NCrc32() { Free(); }

void NCrc32::Init()
{
    if (m_table)
        return;
    // If the allocation fails, m_table stays null and the calculations answer ERROR_CRC; a later
    // Init tries again.
    m_table = static_cast<uint32_t*>(std::malloc(256 * sizeof(uint32_t)));
    if (!m_table)
        return;
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) ? (r >> 1) ^ kPolynomial : r >> 1;
        m_table[i] = r;
    }
}

void NCrc32::Free()
{
    std::free(m_table);
    m_table = nullptr;
}

DWORD NCrc32::OfText(const WCHAR* text, uint32_t& value) const
{
    value = 0xFFFFFFFFu;
    if (!m_table)
    {
        value = 0;
        return ERROR_CRC;
    }
    if (!text || !*text)
    {
        value = 0;
        return ERROR_SUCCESS;
    }
    uint32_t reg = 0xFFFFFFFFu;
    // Only the low byte of each unit counts, so U+0141 gives the same value as the letter A
    // (0x41).
    for (; *text; ++text)
        reg = ByteStep(m_table, reg, static_cast<uint8_t>(*text & 0xFF));
    value = ~reg;
    return ERROR_SUCCESS;
}

DWORD NCrc32::OfFile(const WCHAR* path, uint32_t& value) const
{
    value = 0xFFFFFFFFu;
    if (!m_table)
    {
        value = 0;
        return ERROR_CRC;
    }
    uint32_t reg = 0xFFFFFFFFu;
    DWORD result = ReadFileBlocks(path, [&](const uint8_t* p, size_t n) {
        while (n--)
            reg = ByteStep(m_table, reg, *p++);
    });
    // An empty file also gives 0, the inverse of the untouched register, so only the returned code
    // tells it from a failed open.
    value = result == ERROR_SUCCESS ? ~reg : 0;
    return result;
}

DWORD NCrc32::OfFileFast(const WCHAR* path, uint32_t& value) const
{
    value = 0xFFFFFFFFu;
    // The table serves here only as the sign that Init has run; UpdateSliced reads kSlice instead.
    if (!m_table)
    {
        value = 0;
        return ERROR_CRC;
    }
    uint32_t reg = 0;
    DWORD result = ReadFileBlocks(path, [&](const uint8_t* p, size_t n) { reg = UpdateSliced(reg, p, n); });
    value = result == ERROR_SUCCESS ? reg : 0;
    return result;
}

uint32_t Crc32Update(const void* buffer, size_t count, uint32_t previous)
{
    // Inverting the previous value restores the register it came from, so a buffer fed in pieces
    // gives the same result as in one call. A count of 0 returns previous unchanged.
    return ~UpdateSliced(~previous, static_cast<const uint8_t*>(buffer), count);
}
