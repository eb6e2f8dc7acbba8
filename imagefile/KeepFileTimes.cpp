#include "imagefile/KeepFileTimes.h"

#include "platform/kernel/File.h"
#include "platform/kernel/Utf.h"

KeepFileTimes::KeepFileTimes(const WCHAR* path)
{
    if (!path || !*path)
        return;
    m_path.assign(U16View(path));
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    m_taken = GetFileTime(file, &m_creation, &m_access, &m_write) != FALSE;
    CloseHandle(file);
}

bool KeepFileTimes::Restore() const
{
    if (!m_taken)
        return false;
    HANDLE file = CreateFileW(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool set = SetFileTime(file, &m_creation, &m_access, &m_write) != FALSE;
    CloseHandle(file);
    return set;
}
