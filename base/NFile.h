#pragma once
// NFile, the system's file handle, with typed little- and big-endian reads and writes; and the
// safe save through which every writer of a file that may already exist replaces it.
#include "platform/kernel/File.h"

#include <cstddef>
#include <memory>

class SafeSaveFile;

class NFile
{
public:
    static constexpr DWORD kNameUnits = 1040;

    NFile();
    // Attaches an existing handle, which the object never closes.
    explicit NFile(HANDLE handle);
    NFile(const WCHAR* path, DWORD flags);
    NFile(const NFile&) = delete;
    NFile& operator=(const NFile&) = delete;
    // Closes an owned handle; a safe save that was not committed is discarded.
    ~NFile();

    // Open flags: one access, one sharing, and any of the options. The values are those callers
    // and plug-ins pass as numbers.
    static constexpr DWORD kAccessMask = 0x3;
    static constexpr DWORD kRead = 0;
    static constexpr DWORD kWrite = 1;
    static constexpr DWORD kReadWrite = 2;
    static constexpr DWORD kNoAccess = 3;
    // Any value of these bits other than the three below opens exclusively.
    static constexpr DWORD kShareMask = 0x70;
    static constexpr DWORD kShareNone = 0;
    static constexpr DWORD kShareRead = 0x20;  // others may read (deny write)
    static constexpr DWORD kShareWrite = 0x30; // others may write (deny read)
    static constexpr DWORD kShareReadWrite = 0x40;
    static constexpr DWORD kNoInherit = 0x80;
    // Without kCreate the file must exist; kCreate alone truncates an existing file, with
    // kOpenAlways it is opened unchanged.
    static constexpr DWORD kCreate = 0x1000;
    static constexpr DWORD kOpenAlways = 0x2000;
    static constexpr DWORD kNoBuffering = 0x10000;
    static constexpr DWORD kWriteThrough = 0x20000;
    static constexpr DWORD kRandomAccess = 0x40000;
    static constexpr DWORD kSequentialScan = 0x80000;

    // Opens by the flags above; false at once when already open. A path of kNameUnits units or
    // more opens, but is not kept as the name (Rename and Remove then answer false).
    bool Open(const WCHAR* path, DWORD flags);

    // Safe save: the writes go to a new temporary file beside the target, which replaces the
    // target only when the save is committed after every write succeeded; until then, and after
    // any failure, the target keeps its old contents. Close commits; Abort and the destructor
    // discard. The temporary is open for reading and writing, so writers may seek back.
    bool OpenForSafeSave(const WCHAR* target);
    // True when the target now holds exactly what was written; the object is closed either way.
    bool Commit();
    bool IsSafeSave() const { return m_safeSave != nullptr; }
    // The whole file at once through a safe save.
    static bool SaveFileSafely(const WCHAR* target, const void* data, size_t size);

    DWORD Read(void* buffer, DWORD count);
    // True only when all count bytes were written.
    bool Write(const void* buffer, DWORD count);

    BYTE ReadByte();
    WORD ReadWord();
    DWORD ReadDword();
    ULONGLONG ReadQword();
    WORD ReadWordBE();
    DWORD ReadDwordBE();
    bool WriteByte(BYTE value);
    bool WriteWord(WORD value);
    bool WriteDword(DWORD value);
    bool WriteQword(ULONGLONG value);
    bool WriteWordBE(WORD value);
    bool WriteDwordBE(DWORD value);

    // Origin 0 the start, 1 the current position, 2 the end; answers the new position, 0 on failure.
    ULONGLONG Seek(LONGLONG distance, DWORD origin);
    ULONGLONG GetPosition();
    void SeekToBegin();
    void SeekToEnd();
    ULONGLONG GetLength();
    bool SetLength(ULONGLONG length);
    bool LockRange(ULONGLONG offset, ULONGLONG length);
    bool UnlockRange(ULONGLONG offset, ULONGLONG length);
    bool Flush();

    // Closes a valid handle whether or not owned; the object may be opened again afterwards.
    bool Close();
    bool Abort();
    bool Rename(const WCHAR* newPath);
    bool Remove();
    // A new object on a duplicate of the handle, sharing its file pointer; null when not open
    // (or for a safe save, whose temporary must have one owner).
    NFile* Duplicate();

    HANDLE GetHandle() const { return m_handle; }
    const WCHAR* GetFileName() const { return m_fileName; }
    bool IsOpen() const { return m_open != 0; }

private:
    bool ReadExactly(void* buffer, DWORD count);
    void ClearName() { m_fileName[0] = 0; }

    HANDLE m_handle;
    BYTE m_open;
    BYTE m_ownsHandle;
    WCHAR m_fileName[kNameUnits];
    std::unique_ptr<SafeSaveFile> m_safeSave;
    bool m_writeFailed = false;
};
