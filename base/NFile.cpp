/*
 * Wraps a Windows file handle that is closed, open on an ordinary or attached file, or open on the
 * temporary of a safe save. Open and OpenForSafeSave lead from closed to open; reads, writes and
 * seeks then share the handle's one file position. The typed reads go through ReadExactly and the
 * typed writes through Write. A failed Write or SetLength sets m_writeFailed, which Commit
 * consults before it lets a safe save replace its target.
 */
#include "base/NFile.h"

#include "platform/kernel/FileSystem.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/SafeSave.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"

#include <cstring>

namespace
{
// The arguments for CreateFileW. The defaults open an existing file, share nothing and let child
// processes inherit the handle, so flags need to name only what differs.
struct CreateArgs
{
    DWORD access = 0;
    DWORD share = 0;
    DWORD disposition = OPEN_EXISTING;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    BOOL inherit = TRUE;
};

CreateArgs TranslateFlags(DWORD flags)
{
    CreateArgs args;
    switch (flags & NFile::kAccessMask)
    {
    case NFile::kRead:
        args.access = GENERIC_READ;
        break;
    case NFile::kWrite:
        args.access = GENERIC_WRITE;
        break;
    case NFile::kReadWrite:
        args.access = GENERIC_READ | GENERIC_WRITE;
        break;
    default:
        // With no access rights the handle can still be asked for the file's attributes, but reads
        // and writes on it fail.
        args.access = 0;
        break;
    }
    switch (flags & NFile::kShareMask)
    {
    case NFile::kShareRead:
        args.share = FILE_SHARE_READ;
        break;
    case NFile::kShareWrite:
        args.share = FILE_SHARE_WRITE;
        break;
    case NFile::kShareReadWrite:
        args.share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        break;
    default:
        args.share = 0;
        break;
    }
    args.inherit = (flags & NFile::kNoInherit) ? FALSE : TRUE;
    // kOpenAlways has an effect only together with kCreate; alone it leaves OPEN_EXISTING in
    // place.
    if (flags & NFile::kCreate)
        args.disposition = (flags & NFile::kOpenAlways) ? OPEN_ALWAYS : CREATE_ALWAYS;
    // Windows then demands sector-aligned positions, sizes and buffers, which the typed reads and
    // writes of one to eight bytes do not meet.
    if (flags & NFile::kNoBuffering)
        args.flags |= FILE_FLAG_NO_BUFFERING;
    if (flags & NFile::kWriteThrough)
        args.flags |= FILE_FLAG_WRITE_THROUGH;
    if (flags & NFile::kRandomAccess)
        args.flags |= FILE_FLAG_RANDOM_ACCESS;
    if (flags & NFile::kSequentialScan)
        args.flags |= FILE_FLAG_SEQUENTIAL_SCAN;
    return args;
}

bool StoreName(WCHAR* name, const WCHAR* path)
{
    std::u16string_view text = U16View(path);
    // One unit is kept for the terminator, so the longest name stored has 1039 units. A longer one
    // is stored as empty rather than cut, because a cut path could name another file.
    if (text.size() >= NFile::kNameUnits)
    {
        name[0] = 0;
        return false;
    }
    text.copy(name, text.size());
    name[text.size()] = 0;
    return true;
}
} // namespace

NFile::NFile() : m_handle(INVALID_HANDLE_VALUE), m_open(0), m_ownsHandle(0)
{
    m_fileName[0] = 0;
}

// The handle is taken as open without a check, and with no name, so Rename and Remove answer false
// on it.
NFile::NFile(HANDLE handle) : m_handle(handle), m_open(1), m_ownsHandle(0)
{
    m_fileName[0] = 0;
}

// The default constructor runs first because Open tests m_open. A failed open shows only through
// IsOpen.
NFile::NFile(const WCHAR* path, DWORD flags) : NFile()
{
    Open(path, flags);
}

NFile::~NFile()
{
    if (m_safeSave)
    {
        m_safeSave.reset(); // discards the temporary: the save was never committed
        // The handle came from the safe save, so it is forgotten here and not closed a second time
        // below.
        m_handle = INVALID_HANDLE_VALUE;
    }
    if (m_handle != INVALID_HANDLE_VALUE && m_ownsHandle)
        CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    m_ownsHandle = 0;
    m_fileName[0] = 0;
}

bool NFile::Open(const WCHAR* path, DWORD flags)
{
    if (m_open)
        return false;
    StoreName(m_fileName, path);
    CreateArgs args = TranslateFlags(flags);
    SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), nullptr, args.inherit};
    HANDLE handle =
        CreateFileW(path, args.access, args.share, &security, args.disposition, args.flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        // The name was stored before the open was tried, so a failure must clear it again.
        ClearName();
        return false;
    }
    m_handle = handle;
    m_open = 1;
    m_ownsHandle = 1;
    m_writeFailed = false;
    return true;
}

bool NFile::OpenForSafeSave(const WCHAR* target)
{
    if (m_open)
        return false;
    auto save = std::make_unique<SafeSaveFile>();
    // When Begin fails, the local object goes away and this one stays closed and unchanged.
    if (!save->Begin(target))
        return false;
    StoreName(m_fileName, target);
    m_handle = save->Handle();
    m_safeSave = std::move(save);
    m_open = 1;
    m_ownsHandle = 1;
    m_writeFailed = false;
    return true;
}

bool NFile::Commit()
{
    if (!m_safeSave)
        return false;
    // After one failed write the safe save's own Commit is not even called, so an incomplete
    // temporary cannot replace the target.
    bool ok = !m_writeFailed && m_safeSave->Commit();
    if (!ok)
    {
        // The error is read before Discard, whose own system calls could overwrite it. An earlier
        // failed write is reported as ERROR_WRITE_FAULT instead, since the last error may by now
        // belong to something else.
        DWORD error = GetLastError();
        m_safeSave->Discard();
        SetLastError(m_writeFailed ? ERROR_WRITE_FAULT : error);
    }
    m_safeSave.reset();
    m_handle = INVALID_HANDLE_VALUE;
    m_open = 0;
    m_ownsHandle = 0;
    ClearName();
    return ok;
}

bool NFile::SaveFileSafely(const WCHAR* target, const void* data, size_t size)
{
    return SaveFileContents(target, data, size) != FALSE;
}

// The answer 0 stands alike for a closed object, a zero count, the end of the file and a failed
// read.
DWORD NFile::Read(void* buffer, DWORD count)
{
    if (!m_open || count == 0)
        return 0;
    DWORD got = 0;
    if (!ReadFile(m_handle, buffer, count, &got, nullptr))
        return 0;
    return got;
}

bool NFile::Write(const void* buffer, DWORD count)
{
    // These refusals leave m_writeFailed alone, so an empty write answers false but does not block
    // a later Commit.
    if (!m_open || count == 0)
        return false;
    DWORD written = 0;
    // A short write is a failure: the caller's file would lack the rest.
    if (!WriteFile(m_handle, buffer, count, &written, nullptr) || written != count)
    {
        // The mark stays until the next successful open; later writes that succeed do not clear
        // it.
        m_writeFailed = true;
        return false;
    }
    return true;
}

bool NFile::ReadExactly(void* buffer, DWORD count)
{
    // Clearing first gives the bytes a short read does not reach the value 0. The typed reads
    // ignore the result, so with a single byte 0x41 left, ReadWord answers 0x0041 and ReadWordBE
    // 0x4100.
    std::memset(buffer, 0, count);
    return Read(buffer, count) == count;
}

BYTE NFile::ReadByte()
{
    BYTE b[1];
    ReadExactly(b, 1);
    return b[0];
}

WORD NFile::ReadWord()
{
    BYTE b[2];
    ReadExactly(b, 2);
    return static_cast<WORD>(b[0] | (b[1] << 8));
}

DWORD NFile::ReadDword()
{
    BYTE b[4];
    ReadExactly(b, 4);
    // The top byte is widened before the shift, because as a signed int a value of 0x80 or more
    // would reach the sign bit.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<DWORD>(b[3]) << 24);
}

ULONGLONG NFile::ReadQword()
{
    BYTE b[8];
    ReadExactly(b, 8);
    ULONGLONG v = 0;
    // Starts with the last byte, the most significant one, and shifts it up as the lower ones
    // follow.
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | b[i];
    return v;
}

WORD NFile::ReadWordBE()
{
    BYTE b[2];
    ReadExactly(b, 2);
    return static_cast<WORD>((b[0] << 8) | b[1]);
}

DWORD NFile::ReadDwordBE()
{
    BYTE b[4];
    ReadExactly(b, 4);
    return (static_cast<DWORD>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}

bool NFile::WriteByte(BYTE value)
{
    return Write(&value, 1);
}

bool NFile::WriteWord(WORD value)
{
    // Low byte first whatever the machine's own order: 0x1234 is written as 34 12, and by
    // WriteWordBE as 12 34.
    BYTE b[2] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)};
    return Write(b, 2);
}

bool NFile::WriteDword(DWORD value)
{
    BYTE b[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                 static_cast<BYTE>(value >> 24)};
    return Write(b, 4);
}

bool NFile::WriteQword(ULONGLONG value)
{
    BYTE b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<BYTE>(value >> (8 * i));
    return Write(b, 8);
}

bool NFile::WriteWordBE(WORD value)
{
    BYTE b[2] = {static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)};
    return Write(b, 2);
}

bool NFile::WriteDwordBE(DWORD value)
{
    BYTE b[4] = {static_cast<BYTE>(value >> 24), static_cast<BYTE>(value >> 16),
                 static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)};
    return Write(b, 4);
}

ULONGLONG NFile::Seek(LONGLONG distance, DWORD origin)
{
    // A 0 is ambiguous, since a successful move to the start gives it too.
    if (!m_open)
        return 0;
    LARGE_INTEGER move, now;
    move.QuadPart = distance;
    if (!SetFilePointerEx(m_handle, move, &now, origin))
        return 0;
    return static_cast<ULONGLONG>(now.QuadPart);
}

ULONGLONG NFile::GetPosition()
{
    return Seek(0, FILE_CURRENT);
}

void NFile::SeekToBegin()
{
    Seek(0, FILE_BEGIN);
}

void NFile::SeekToEnd()
{
    Seek(0, FILE_END);
}

ULONGLONG NFile::GetLength()
{
    if (!m_open)
        return 0;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_handle, &size))
        return 0;
    return static_cast<ULONGLONG>(size.QuadPart);
}

bool NFile::SetLength(ULONGLONG length)
{
    if (!m_open)
        return false;
    LARGE_INTEGER move;
    move.QuadPart = static_cast<LONGLONG>(length);
    // SetEndOfFile cuts or extends at the file pointer, so the pointer moves first and is left at
    // the new end; a caller that goes on elsewhere must seek. A length of 2^63 or more turns
    // negative and the move fails.
    if (!SetFilePointerEx(m_handle, move, nullptr, FILE_BEGIN) || !SetEndOfFile(m_handle))
    {
        m_writeFailed = true;
        return false;
    }
    return true;
}

bool NFile::LockRange(ULONGLONG offset, ULONGLONG length)
{
    if (!m_open)
        return false;
    // Windows takes each 64-bit number as two halves: offset 0x100000002 is passed as low 2 and
    // high 1.
    return LockFile(m_handle, static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32),
                    static_cast<DWORD>(length), static_cast<DWORD>(length >> 32)) != FALSE;
}

bool NFile::UnlockRange(ULONGLONG offset, ULONGLONG length)
{
    if (!m_open)
        return false;
    // The range must be the same as one locked before; Windows does not unlock part of a range.
    return UnlockFile(m_handle, static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32),
                      static_cast<DWORD>(length), static_cast<DWORD>(length >> 32)) != FALSE;
}

bool NFile::Flush()
{
    if (!m_open)
        return false;
    return FlushFileBuffers(m_handle) != FALSE;
}

bool NFile::Close()
{
    // For a safe save the answer is therefore whether the target was replaced, not just whether a
    // handle closed.
    if (m_safeSave)
        return Commit();
    bool closed = false;
    if (m_handle != INVALID_HANDLE_VALUE)
        closed = CloseHandle(m_handle) != FALSE;
    m_handle = INVALID_HANDLE_VALUE;
    m_open = 0;
    m_ownsHandle = 0;
    ClearName();
    return closed;
}

// Only a safe save is undone. What was written to an ordinary file stays there, and a failure to
// close is not reported.
bool NFile::Abort()
{
    if (m_safeSave)
    {
        m_safeSave.reset();
        m_handle = INVALID_HANDLE_VALUE;
    }
    if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    m_open = 0;
    m_ownsHandle = 0;
    ClearName();
    return true;
}

bool NFile::Rename(const WCHAR* newPath)
{
    if (!m_open || m_safeSave || !m_fileName[0])
        return false;
    WCHAR oldName[kNameUnits];
    std::memcpy(oldName, m_fileName, sizeof oldName);
    // TranslateFlags never grants delete sharing, so the file cannot be moved while this handle is
    // open. The object ends up closed whether or not the move succeeds, and needs a new Open
    // before further use.
    if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    m_ownsHandle = 0;
    m_open = 0;
    // MoveFileW fails when newPath already exists; the old name is then still stored.
    if (!MoveFileW(oldName, newPath))
        return false;
    StoreName(m_fileName, newPath);
    return true;
}

bool NFile::Remove()
{
    if (!m_open || m_safeSave || !m_fileName[0])
        return false;
    // As in Rename, the open handle would block the deletion, so it is closed first and stays
    // closed even if the deletion fails.
    if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    m_ownsHandle = 0;
    m_open = 0;
    bool removed = DeleteFileW(m_fileName) != FALSE;
    // Cleared only now, because DeleteFileW needs the name.
    ClearName();
    return removed;
}

NFile* NFile::Duplicate()
{
    if (!m_open || m_safeSave)
        return nullptr;
    HANDLE copy = DuplicateKernelHandle(m_handle);
    if (!copy)
        return nullptr;
    // The caller owns the new object and must delete it. The name is not passed on, so Rename and
    // Remove answer false on the duplicate.
    auto* file = new NFile(copy);
    file->m_open = m_open;
    file->m_ownsHandle = m_ownsHandle;
    if (!m_ownsHandle)
    {
        // A duplicate nobody owns would never be closed; the new object keeps it and closes it.
        file->m_ownsHandle = 1;
    }
    return file;
}
