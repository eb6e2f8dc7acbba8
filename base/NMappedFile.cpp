/*
 * Wraps one file handle that is used either through Read, Write and Seek or, after Map, through a
 * read-only view. m_file is null while closed, and m_mapped blocks the handle operations until
 * Unmap. Open refuses another file until the current one is closed, and the destructor closes
 * whatever is still open.
 */
#include "base/NMappedFile.h"

#include "platform/kernel/FileMapping.h"

bool NMappedFile::Open(const WCHAR* path, DWORD access, DWORD creationDisposition, DWORD flags)
{
    if (m_file)
        return false;
    HANDLE file = CreateFileW(path, access, FILE_SHARE_READ, nullptr, creationDisposition,
                              flags ? flags : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    m_file = file;
    return true;
}

bool NMappedFile::OpenRead(const WCHAR* path)
{
    return Open(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
}

bool NMappedFile::OpenWrite(const WCHAR* path)
{
    // OPEN_ALWAYS keeps existing content and writing starts at offset 0, so old bytes beyond the
    // last one written remain.
    return Open(path, GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
}

void NMappedFile::Close()
{
    CloseChecked();
}

bool NMappedFile::CloseChecked()
{
    Unmap();
    if (!m_file)
        return false;
    bool closed = CloseHandle(m_file) != FALSE;
    // Forgotten even when closing failed, so that the destructor does not close the handle again.
    m_file = nullptr;
    return closed;
}

// A 0 can mean the end of the file, a failed read, a closed file or a mapped one.
DWORD NMappedFile::Read(void* buffer, DWORD count)
{
    DWORD got = 0;
    if (!m_file || m_mapped || !ReadFile(m_file, buffer, count, &got, nullptr))
        return 0;
    return got;
}

DWORD NMappedFile::Write(const void* buffer, DWORD count)
{
    DWORD written = 0;
    if (!m_file || m_mapped || !WriteFile(m_file, buffer, count, &written, nullptr))
        return 0;
    return written;
}

DWORD NMappedFile::Seek(LONG distance, DWORD origin)
{
    if (!m_file || m_mapped)
        return 0;
    DWORD position = SetFilePointer(m_file, distance, nullptr, origin);
    return position == INVALID_SET_FILE_POINTER ? 0 : position;
}

DWORD NMappedFile::GetSize()
{
    if (!m_file || m_mapped)
        return 0;
    DWORD size = GetFileSize(m_file, nullptr);
    return size == INVALID_FILE_SIZE ? 0 : size;
}

bool NMappedFile::Map()
{
    if (!m_file || m_mapped)
        return false;
    HANDLE mapping = CreateFileMappingW(m_file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping)
        return false; // an empty file cannot be mapped
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    // The view keeps the mapping alive by itself; closing before the check also covers a failed
    // view.
    CloseHandle(mapping);
    if (!view)
        return false;
    m_view = view;
    m_mapped = 1;
    return true;
}

bool NMappedFile::Unmap()
{
    if (!m_mapped)
        return false;
    UnmapViewOfFile(m_view);
    m_view = nullptr;
    m_mapped = 0;
    return true;
}
