#pragma once
// Animated cursors (RIFF "ACON"): frames that are icon or cursor files, read through the icon class,
// one page each. The rate and sequence chunks are not read: the frames carry no delays.
#include "imagefile/NPagedImageFile.h"

class ByteReader;

class NImageFileANI : public NPagedImageFile
{
public:
    // The first load counts the frames of the "anih" header as pages; every load decodes the
    // frame of the page index. Result as LoadFrame.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileType GetFileType() const override;

    // Frame by frame: the frames are the "icon" chunks of the "fram" list in chunk order (for files
    // whose chunk structure is broken, the occurrences of the tag "icon" in file order); each is
    // loaded as an icon file. Result 103, 200 (no "RIFF"), 205 (no such frame), 206 (no "anih",
    // or frames that are not icon files), 300, or the icon load's result.
    NImageFileResult LoadFrame(NImage* target, const WCHAR* path, uint32_t frame);
};

// Reads on from the reader's position to just after the first place where the four characters
// of the tag follow each other; false at the end of the data.
bool FindTagInStream(const char* tag, ByteReader& in);
