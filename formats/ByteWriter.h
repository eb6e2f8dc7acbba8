#pragma once
// The buffered output of every writer of the built-in formats: into memory, or through an open
// NFile in blocks. A failed file write is recorded by the NFile itself, so that the safe save it
// belongs to refuses to commit.
#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class NFile;

class ByteWriter
{
public:
    // Keeps everything in memory (Bytes()).
    ByteWriter() = default;
    // Passes the bytes on to the file whenever a block is full and at Flush.
    explicit ByteWriter(NFile& file) : m_file(&file) {}
    ~ByteWriter() { Flush(); }
    ByteWriter(const ByteWriter&) = delete;
    ByteWriter& operator=(const ByteWriter&) = delete;

    void Put8(BYTE value)
    {
        m_bytes.push_back(value);
        if (m_file && m_bytes.size() >= kBlockSize)
            Flush();
    }
    void PutLE16(WORD value)
    {
        Put8(static_cast<BYTE>(value));
        Put8(static_cast<BYTE>(value >> 8));
    }
    void PutLE32(DWORD value)
    {
        PutLE16(static_cast<WORD>(value));
        PutLE16(static_cast<WORD>(value >> 16));
    }
    void PutBE16(WORD value)
    {
        Put8(static_cast<BYTE>(value >> 8));
        Put8(static_cast<BYTE>(value));
    }
    void PutBE32(DWORD value)
    {
        PutBE16(static_cast<WORD>(value >> 16));
        PutBE16(static_cast<WORD>(value));
    }
    void PutBytes(const void* data, size_t count);
    // Hands the buffered bytes to the file; false when that write failed (or an earlier one did).
    bool Flush();
    bool Failed() const { return m_failed; }

    // What a memory writer holds (a file writer's bytes not yet flushed).
    const std::vector<BYTE>& Bytes() const { return m_bytes; }

private:
    static constexpr size_t kBlockSize = 64 * 1024;
    std::vector<BYTE> m_bytes;
    NFile* m_file = nullptr;
    bool m_failed = false;
};

// Two bytes, least significant first.
inline void WriteUInt16LE(WORD value, ByteWriter& stream)
{
    stream.PutLE16(value);
}

// Two or four bytes, most significant first.
inline void WriteUInt16BE(WORD value, ByteWriter& stream)
{
    stream.PutBE16(value);
}
inline void WriteUInt32BE(DWORD value, ByteWriter& stream)
{
    stream.PutBE32(value);
}
