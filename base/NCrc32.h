#pragma once
// CRC-32 with the reflected polynomial 0xEDB88320. OfFileFast's values are stored by
// the photo-backup list and compared across the program, so they must never change.
#include "platform/kernel/WinTypes.h"

#include <cstddef>
#include <cstdint>

class NCrc32
{
public:
    NCrc32() = default;
    ~NCrc32();
    NCrc32(const NCrc32&) = delete;
    NCrc32& operator=(const NCrc32&) = delete;

    void Init();
    void Free();

    // Results are Windows error codes: 0, the open error, or ERROR_CRC without Init.
    DWORD OfText(const WCHAR* text, uint32_t& value) const;
    DWORD OfFile(const WCHAR* path, uint32_t& value) const;
    // Register from 0 and not inverted: not the standard CRC-32 of the file.
    DWORD OfFileFast(const WCHAR* path, uint32_t& value) const;

private:
    uint32_t* m_table = nullptr;
};

// Continues a standard CRC-32: a first call with previous 0 gives the buffer's CRC-32.
uint32_t Crc32Update(const void* buffer, size_t count, uint32_t previous);
