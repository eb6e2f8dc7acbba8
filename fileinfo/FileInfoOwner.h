#pragma once
// What the information panels ask of the window that owns them (the browser frame, which lies
// above this folder and implements this): its photo-view layout, the current file's record and
// the location the thumbnail cache keeps for it.
#include "base/NString.h"

struct FileEntry;

class FileInfoOwner
{
public:
    // 1 the band below the thumbnail list, 2 the column at its right; any other value counts as 1.
    virtual int PhotoViewLayout() const = 0;
    // The record of the current file; null when there is none.
    virtual const FileEntry* CurrentFileEntry() const = 0;
    // The location text of the entry's thumbnail-cache record; false when the cache has no record.
    virtual bool CachedLocationText(const FileEntry& entry, NString& location) const = 0;
    // Places the panels anew after the detail panel opened or closed.
    virtual bool Layout() = 0;
    // The frames of the animation bar while it is set up for the shown file, else 0.
    virtual int AnimationFrameCount() const { return 0; }

protected:
    ~FileInfoOwner() = default;
};
