/*
 * Ties a reserved temporary file to an object's lifetime; while m_path is empty, Write fails and
 * the destructor deletes nothing.
 */
#include "formats/TemporaryFile.h"

#include "base/NFile.h"
#include "platform/kernel/FileSystem.h"

TemporaryFile::TemporaryFile(const WCHAR* prefix)
{
    WCHAR folder[MAX_PATH + 1] = {};
    WCHAR name[MAX_PATH + 16] = {};
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    // Passing 0 lets the system pick the name and create the file.
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, prefix, 0, name) == 0)
        return;
    m_path = name;
}

TemporaryFile::~TemporaryFile()
{
    if (IsReserved())
        DeleteFileW(m_path);
}

bool TemporaryFile::Write(const void* data, size_t size)
{
    return IsReserved() && NFile::SaveFileSafely(m_path, data, size);
}
