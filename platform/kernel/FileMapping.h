#pragma once
// File mappings: a mapping object over a file handle (or over fresh memory) and views of it.
// A view stays valid after the mapping and the file handles are closed, until it is unmapped.
#include "platform/kernel/File.h"

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_WRITECOPY 0x08u

#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu


// A mapping of size 0 covers the whole file, which must not be empty (ERROR_FILE_INVALID); a
// read-write mapping larger than the file grows the file. With INVALID_HANDLE_VALUE as the file
// the mapping is zeroed memory of the given size. Names are accepted and not shared between
// processes.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name);
// The offset must be a multiple of 65536; 0 bytes maps from the offset to the mapping's end.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID baseAddress);
BOOL FlushViewOfFile(LPCVOID baseAddress, SIZE_T bytes);
