#pragma once
// Whole files mapped into memory, for the readers that parse a file in place.
#include "platform/kernel/WinTypes.h"

struct NFileMapping
{
    HANDLE file;
    HANDLE mapping;
    void* view; // the file's first byte
};

// Opens an existing file for reading (others may read) and maps all of it read-only, the mapping
// under the optional name. 1 on success; 0 with everything closed on failure, an empty file
// included (the record is then not to be unmapped).
int MapFileReadOnly(const WCHAR* path, const WCHAR* mappingName, NFileMapping* record);
// Opens or creates the file for reading and writing, exclusively, with the Windows creation
// disposition, and maps size bytes (up to 4 GiB - 1) with full access; 1 or 0 as above.
int MapFileReadWrite(const WCHAR* path, const WCHAR* mappingName, NFileMapping* record,
                     DWORD creationDisposition, DWORD size);
// Unmaps the view, closes the mapping, then the file; answers 1.
int UnmapFile(NFileMapping* record);
