#pragma once
// A file of a unique system-made name in the user's temporary folder, for the codecs that pass
// data through another format class (icon PNG entries, cursor frames, PDF pages): the name is
// reserved when the object is made and the file is deleted when it goes.
#include "base/NString.h"
#include "platform/kernel/WinTypes.h"

#include <cstddef>

class TemporaryFile
{
public:
    // The prefix's first three characters begin the name.
    explicit TemporaryFile(const WCHAR* prefix);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // False when no name could be had.
    bool IsReserved() const { return !m_path.IsEmpty(); }
    const WCHAR* Path() const { return m_path; }

    // Replaces the file's contents with the bytes; false when it cannot be written.
    bool Write(const void* data, size_t size);

private:
    NString m_path;
};
