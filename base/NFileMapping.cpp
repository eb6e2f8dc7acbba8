/*
 * Opens a file, makes a mapping of it and maps a view, then keeps all three results in one record.
 * The two map functions only choose flags and sizes for a shared helper, which closes its earlier
 * handles when a later step fails. UnmapFile releases the three in the opposite order.
 */
#include "base/NFileMapping.h"

#include "platform/kernel/FileMapping.h"

namespace
{
int Map(const WCHAR* path, const WCHAR* name, NFileMapping* record, DWORD access, DWORD share,
        DWORD disposition, DWORD protect, DWORD viewAccess, DWORD size)
{
    if (!record)
        return 0;
    *record = NFileMapping{INVALID_HANDLE_VALUE, nullptr, nullptr};
    HANDLE file = CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    // A size of 0 takes the file's current length, and Windows refuses that for an empty file. A
    // size beyond the end makes a writable file grow to it.
    HANDLE mapping = CreateFileMappingW(file, nullptr, protect, 0, size, name);
    if (!mapping)
    {
        CloseHandle(file);
        return 0;
    }
    void* view = MapViewOfFile(mapping, viewAccess, 0, 0, size);
    if (!view)
    {
        CloseHandle(mapping);
        CloseHandle(file);
        return 0;
    }
    *record = NFileMapping{file, mapping, view};
    return 1;
}
} // namespace

int MapFileReadOnly(const WCHAR* path, const WCHAR* mappingName, NFileMapping* record)
{
    return Map(path, mappingName, record, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, PAGE_READONLY,
               FILE_MAP_READ, 0);
}

int MapFileReadWrite(const WCHAR* path, const WCHAR* mappingName, NFileMapping* record,
                     DWORD creationDisposition, DWORD size)
{
    return Map(path, mappingName, record, GENERIC_READ | GENERIC_WRITE, 0, creationDisposition,
               PAGE_READWRITE, FILE_MAP_ALL_ACCESS, size);
}

int UnmapFile(NFileMapping* record)
{
    if (!record)
        return 1;
    if (record->view)
        UnmapViewOfFile(record->view);
    if (record->mapping)
        CloseHandle(record->mapping);
    // Null and INVALID_HANDLE_VALUE both stand for no file, so a zeroed or already unmapped record
    // closes nothing.
    if (record->file && record->file != INVALID_HANDLE_VALUE)
        CloseHandle(record->file);
    *record = NFileMapping{INVALID_HANDLE_VALUE, nullptr, nullptr};
    return 1;
}
