/*
 * Reads bytes through a window that is either the whole memory buffer or one block of a file. The
 * position is always the window's start plus the cursor's distance into it, so each change of
 * window has to update the start and the pointers together. When the cursor reaches the window's
 * end, Refill fetches the next block of a file, and in memory it simply fails. The known size can
 * shrink when a file delivers less than its length promised.
 */
#include "formats/ByteReader.h"

#include "base/NFile.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr size_t kBlockSize = 64 * 1024;
} // namespace

// Null data gives an empty reader whatever the size says.
ByteReader::ByteReader(const BYTE* data, size_t size)
    : m_window(data), m_cursor(data), m_windowEnd(data ? data + size : data), m_size(data ? size : 0)
{
}

// Starts with an empty window at offset 0, so the first read goes through Refill. The file must
// outlive the reader.
ByteReader::ByteReader(NFile& file) : m_size(file.GetLength()), m_file(&file), m_buffer(new BYTE[kBlockSize])
{
    m_window = m_cursor = m_windowEnd = m_buffer.get();
}

ByteReader::~ByteReader() = default;

bool ByteReader::Refill()
{
    if (!m_file)
        return false;
    const uint64_t position = Position();
    if (position >= m_size)
        return false;
    // A file of 70000 bytes comes as blocks of 65536 and 4464.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlockSize, m_size - position));
    DWORD got = 0;
    // Seeks before each block, because a direct read in Read or another user of the file may have
    // moved its pointer. A failed seek counts as no data.
    if (m_file->Seek(static_cast<LONGLONG>(position), 0) == position)
        got = m_file->Read(m_buffer.get(), static_cast<DWORD>(want));
    m_window = m_cursor = m_buffer.get();
    m_windowEnd = m_window + got;
    m_windowStart = position;
    // A file that shrank while we read ends where its data stopped.
    if (got == 0)
        m_size = position;
    return got != 0;
}

int ByteReader::EndOfData()
{
    m_truncated = true;
    return -1;
}

bool ByteReader::Seek(uint64_t position)
{
    const bool inside = position <= m_size;
    if (!inside)
    {
        position = m_size;
        m_truncated = true;
    }
    // The window's end is included: the cursor may stand there, and the next read refills. In
    // memory the window spans all the data, so the code below it runs for files alone.
    if (position >= m_windowStart &&
        position <= m_windowStart + static_cast<uint64_t>(m_windowEnd - m_window))
    {
        m_cursor = m_window + (position - m_windowStart);
        return inside;
    }
    // Outside the block in hand: the next read fetches a new one from there.
    m_windowStart = position;
    m_window = m_cursor = m_windowEnd = m_buffer.get();
    return inside;
}

bool ByteReader::Skip(uint64_t count)
{
    const uint64_t position = Position();
    // Compared with what is left, since position + count could overflow.
    if (count > m_size - position)
    {
        Seek(m_size);
        // Seek to m_size succeeds and would not set the flag itself.
        m_truncated = true;
        return false;
    }
    return Seek(position + count);
}

uint32_t ByteReader::Fixed(int bytes)
{
    if (m_windowEnd - m_cursor >= bytes)
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<uint32_t>(m_cursor[i]) << (8 * i);
        m_cursor += bytes;
        return value;
    }
    // The value straddles two blocks or the data ends within it; a partial value is consumed and
    // answered as 0.
    BYTE raw[4] = {};
    if (!ReadExact(raw, static_cast<size_t>(bytes)))
        return 0;
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint32_t>(raw[i]) << (8 * i);
    return value;
}

WORD ByteReader::BE16()
{
    const WORD v = LE16();
    return static_cast<WORD>((v >> 8) | (v << 8));
}

DWORD ByteReader::BE32()
{
    // Bytes 12 34 56 78 arrive as 0x78563412 and leave as 0x12345678.
    const DWORD v = LE32();
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

size_t ByteReader::Read(void* out, size_t count)
{
    BYTE* to = static_cast<BYTE*>(out);
    size_t done = 0;
    while (done < count)
    {
        size_t inWindow = static_cast<size_t>(m_windowEnd - m_cursor);
        if (inWindow == 0)
        {
            // Large reads of a file go straight into the caller's memory.
            const uint64_t position = Position();
            if (m_file && count - done >= kBlockSize && position < m_size)
            {
                const size_t want = static_cast<size_t>(std::min<uint64_t>(count - done, m_size - position));
                size_t got = 0;
                if (m_file->Seek(static_cast<LONGLONG>(position), 0) == position)
                {
                    while (got < want)
                    {
                        const DWORD part = static_cast<DWORD>(std::min<size_t>(want - got, 1u << 30));
                        const DWORD n = m_file->Read(to + done + got, part);
                        if (n == 0)
                            break;
                        got += n;
                    }
                }
                done += got;
                // An empty window just behind the bytes read keeps Position() right.
                m_windowStart = position + got;
                m_window = m_cursor = m_windowEnd = m_buffer.get();
                if (got < want)
                    m_size = m_windowStart;
                if (got == 0)
                    break;
                continue;
            }
            if (!Refill())
                break;
            inWindow = static_cast<size_t>(m_windowEnd - m_cursor);
        }
        const size_t n = std::min(inWindow, count - done);
        std::memcpy(to + done, m_cursor, n);
        m_cursor += n;
        done += n;
    }
    if (done < count)
        m_truncated = true;
    return done;
}
