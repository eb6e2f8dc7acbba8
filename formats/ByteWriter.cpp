/*
 * Collects small writes in a vector and passes them to the file in blocks, while large ones bypass
 * the vector.
 */
#include "formats/ByteWriter.h"

#include "base/NFile.h"

#include <algorithm>

void ByteWriter::PutBytes(const void* data, size_t count)
{
    const BYTE* from = static_cast<const BYTE*>(data);
    if (m_file && count >= kBlockSize)
    {
        // Pixel blocks go to the file as they are, without a copy.
        Flush();
        // The Flush above comes first so that earlier bytes precede these in the file.
        while (count > 0 && !m_failed)
        {
            const DWORD part = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
            if (!m_file->Write(from, part))
                m_failed = true;
            from += part;
            count -= part;
        }
        return;
    }
    m_bytes.insert(m_bytes.end(), from, from + count);
    if (m_file && m_bytes.size() >= kBlockSize)
        Flush();
}

bool ByteWriter::Flush()
{
    if (!m_file)
        return !m_failed;
    if (!m_bytes.empty() && !m_failed && !m_file->Write(m_bytes.data(), static_cast<DWORD>(m_bytes.size())))
        m_failed = true;
    // Emptied even after a failure, so the buffer cannot grow without end; m_failed stays set.
    m_bytes.clear();
    return !m_failed;
}
