#pragma once
// Replacing a file without ever leaving it half-written: the new contents go to a temporary
// file in the target's folder, which is flushed, closed and renamed over the target only after
// every byte was written. A failure at any point leaves the old file as it was.
#include "platform/kernel/WinTypes.h"

#include <string>

class SafeSaveFile
{
public:
    SafeSaveFile() = default;
    SafeSaveFile(const SafeSaveFile&) = delete;
    SafeSaveFile& operator=(const SafeSaveFile&) = delete;
    // Discards the temporary unless Commit succeeded.
    ~SafeSaveFile();

    // Creates the temporary beside the target, open for reading and writing; others may read and
    // write it, so a library that takes a path may open TemporaryPath() itself. A target that is a
    // symbolic link is replaced where the link points. False with the last error when the target
    // is a folder or read-only, when a handle of this process holds it without FILE_SHARE_WRITE,
    // or when its folder cannot take a new file.
    BOOL Begin(LPCWSTR target);
    bool IsActive() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Handle() const { return m_handle; }
    LPCWSTR TemporaryPath() const { return m_temporary.c_str(); }
    LPCWSTR TargetPath() const { return m_target.c_str(); }

    // The new file gets these permission bits (and the caller's ownership) instead of the old
    // file's.
    void SetPermissions(unsigned mode) { m_mode = static_cast<int>(mode & 07777); }

    // Flushes and closes the temporary, gives it the old file's permissions and renames it over
    // the target; without replaceExisting an existing target is kept and the call fails with
    // ERROR_FILE_EXISTS. On failure the temporary is removed and the target is unchanged.
    BOOL Commit(bool replaceExisting = true);
    // Closes and removes the temporary.
    void Discard();

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::u16string m_target;    // as the caller named it
    std::u16string m_temporary; // beside the file that is replaced
    std::string m_replaced;     // native path of the file that is replaced
    int m_mode = -1;
};

// Writes a whole file through SafeSaveFile.
BOOL SaveFileContents(LPCWSTR target, const void* data, size_t size);
