#pragma once
// A file handle with an optional read-only view of the whole file. While the view exists the
// handle's reads, writes, seeks and size do nothing and answer 0.
#include "platform/kernel/WinTypes.h"

class NMappedFile
{
public:
    NMappedFile() = default;
    NMappedFile(const NMappedFile&) = delete;
    NMappedFile& operator=(const NMappedFile&) = delete;
    ~NMappedFile() { Close(); }

    // Opens with the access, the Windows creation disposition and flags; others may read.
    bool Open(const WCHAR* path, DWORD access, DWORD creationDisposition, DWORD flags);
    bool OpenRead(const WCHAR* path);
    // Opens or creates the file for writing; others may read.
    bool OpenWrite(const WCHAR* path);
    // Unmaps first when mapped.
    void Close();
    // The same, answering whether closing the handle succeeded.
    bool CloseChecked();

    DWORD Read(void* buffer, DWORD count);
    DWORD Write(const void* buffer, DWORD count);
    // Answers the new 32-bit position.
    DWORD Seek(LONG distance, DWORD origin);
    DWORD GetSize();

    // A read-only view of the whole file; false for an empty file, when not open or already
    // mapped. The mapping handle is closed at once, the view stays until Unmap.
    bool Map();
    bool Unmap();
    bool IsMapped() const { return m_mapped != 0; }
    const void* GetView() const { return m_view; }

private:
    HANDLE m_file = nullptr; // null while closed
    BYTE m_mapped = 0;
    void* m_view = nullptr;
};
