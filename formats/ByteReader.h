#pragma once
// The bounded reader under every decoder of the built-in formats: bytes in memory or an open
// NFile, read in blocks. No read ever touches memory outside the data. A read past the end gives
// what was there (the typed reads give 0), leaves the reader at the end and sets the truncated
// flag, so a decoder can run its loops unguarded and ask once whether the data ran out.
#include "base/NFile.h"
#include "imagefile/NImageFile.h"
#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>


class ByteReader
{
public:
    ByteReader(const BYTE* data, size_t size);
    // The file from its first byte to its length at this moment; the file stays the caller's.
    explicit ByteReader(NFile& file);
    ~ByteReader();
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    uint64_t Size() const { return m_size; }
    uint64_t Position() const { return m_windowStart + static_cast<uint64_t>(m_cursor - m_window); }
    uint64_t Remaining() const { return m_size - Position(); }
    bool AtEnd() const { return m_cursor == m_windowEnd && Position() >= m_size; }
    // True once any read or skip asked for more than there was.
    bool Truncated() const { return m_truncated; }

    // Moves to the absolute position; beyond the end the reader stands at the end and answers false.
    bool Seek(uint64_t position);
    bool Skip(uint64_t count);

    // The next byte, or -1 at the end.
    int NextByte()
    {
        if (m_cursor < m_windowEnd)
            return *m_cursor++;
        return Refill() ? *m_cursor++ : EndOfData();
    }
    BYTE U8() { return static_cast<BYTE>(Fixed(1)); }
    WORD LE16() { return static_cast<WORD>(Fixed(2)); }
    DWORD LE32() { return static_cast<DWORD>(Fixed(4)); }
    WORD BE16();
    DWORD BE32();

    // Copies up to count bytes and answers how many arrived; the rest of out is left alone.
    size_t Read(void* out, size_t count);
    // True only when all count bytes arrived.
    bool ReadExact(void* out, size_t count) { return Read(out, count) == count; }

private:
    bool Refill();
    int EndOfData();
    // A little-endian value of 1 to 4 bytes; 0 when they are not all there.
    uint32_t Fixed(int bytes);

    const BYTE* m_window = nullptr; // the bytes at file offset m_windowStart
    const BYTE* m_cursor = nullptr;
    const BYTE* m_windowEnd = nullptr;
    uint64_t m_windowStart = 0;
    uint64_t m_size = 0;
    bool m_truncated = false;
    NFile* m_file = nullptr;
    std::unique_ptr<BYTE[]> m_buffer;
};

// The open mode of the readers: reading, while others may read and write meanwhile.
constexpr DWORD kOpenReadShared = 0x40;

// Opens path with that mode and hands its reader to load; kImageFileFailedOpenRead when the
// file cannot be opened.
template <class Load> NImageFileResult LoadThroughReader(const WCHAR* path, Load&& load)
{
    NFile file;
    if (!path || !file.Open(path, kOpenReadShared))
        return kImageFileFailedOpenRead;
    ByteReader in(file);
    return load(in);
}
