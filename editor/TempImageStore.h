#pragma once
// One picture kept in a temporary file, so that a tool can return to the state before it began.
#include "image/NImage.h"

#include <string>

class TempImageStore
{
public:
    TempImageStore() = default;
    ~TempImageStore() { Delete(); }
    TempImageStore(const TempImageStore&) = delete;
    TempImageStore& operator=(const TempImageStore&) = delete;

    // Forgets what is stored without touching the file.
    void Reset();
    void Delete();
    void Save(const NImage& picture);
    // Nothing happens when nothing is stored or the file cannot be read.
    void Load(NImage& picture) const;
    bool Stored() const { return m_stored != 0; }
    const std::u16string& Path() const { return m_path; }

private:
    BYTE m_stored = 0;
    std::u16string m_path;
};
