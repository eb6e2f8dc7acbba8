#pragma once
// The profile functions on initialization files, with the documented Windows behaviour:
// section and key names compare ignoring case; blanks around names and values are dropped; a
// value enclosed in matching single or double quotation marks is read without them; the first of
// several equal sections or keys counts. A file name without a folder is taken from the current
// folder. Every change rewrites the file atomically (platform/SafeSave.h); the file's encoding
// follows platform/IniFile.h.
//
// Unlike Windows, the writer refuses (ERROR_INVALID_PARAMETER) a section name holding ']', a key
// holding '=' or beginning with '[' or ';', and any text holding a line break: written as they
// are, they would change which keys the file holds when it is read again.
#include "platform/kernel/WinTypes.h"

// With a null section name: the names of all sections; with a null key name: the keys of the
// section; each NUL-terminated, the list ended by a second NUL. Otherwise the key's value, or the
// default (a null default is the empty text) without its trailing blanks. The result is the number
// of units copied without the terminator; a value that does not fit is cut and the result is
// size - 1, a list that does not fit is cut, ended by two NULs and the result is size - 2. A
// missing file gives the default with the last error ERROR_FILE_NOT_FOUND.
DWORD GetPrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultText, LPWSTR returnedString,
                               DWORD size, LPCWSTR fileName);
// The key's value read as an integer: blanks, a sign, then decimal digits or "0x" hexadecimal,
// "0o" octal or "0b" binary digits, up to the first character that is none; a value without digits
// gives 0. A missing key or an empty value gives the default.
UINT GetPrivateProfileIntW(LPCWSTR appName, LPCWSTR keyName, INT defaultValue, LPCWSTR fileName);
// A null key removes the section, a null text removes the key; a missing file, section or key is
// created. With all three names null the call only answers FALSE (there is no cache to flush).
BOOL WritePrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR string, LPCWSTR fileName);
// The section's lines "key=value" (and bare keys) as a double-NUL-terminated list, comments and
// blank lines left out; cut as the lists above.
DWORD GetPrivateProfileSectionW(LPCWSTR appName, LPWSTR returnedString, DWORD size, LPCWSTR fileName);
DWORD GetPrivateProfileSectionNamesW(LPWSTR returnBuffer, DWORD size, LPCWSTR fileName);

// Holds one file in memory for this thread's profile calls until the batch ends, and Commit writes
// it once: a settings export writes some four hundred keys, and an atomic rewrite for each took
// seconds (an import, reading them, parsed the file four hundred times). Writes of other threads
// wait until the batch ends, so that none is lost. Without Commit the writes are dropped. Batches
// do not nest: an inner one does nothing and its Commit answers FALSE.
class ProfileBatch
{
public:
    explicit ProfileBatch(LPCWSTR fileName);
    ~ProfileBatch();
    ProfileBatch(const ProfileBatch&) = delete;
    ProfileBatch& operator=(const ProfileBatch&) = delete;

    // Writes the file when a write changed it; FALSE when the file could not be read at the start
    // or cannot be written now (the last error says why).
    BOOL Commit();

private:
    bool m_owner = false; // false for a batch opened inside another
};
