#pragma once
// The creation, last-access and last-write times of a file whose metadata is changed in place:
// read when the object is made, before the change, and put back by Restore after it, so that a
// new caption or date does not make the picture look newly taken or edited.
#include "platform/kernel/WinTypes.h"

#include <string>

class KeepFileTimes
{
public:
    explicit KeepFileTimes(const WCHAR* path);

    // Whether the times could be read.
    bool Taken() const { return m_taken; }
    // Writes the times read at the start back to the file (the creation time where the file
    // system keeps one); false when they were not read or cannot be set.
    bool Restore() const;

private:
    std::u16string m_path;
    bool m_taken = false;
    FILETIME m_creation{}, m_access{}, m_write{};
};
