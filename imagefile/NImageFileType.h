#pragma once
// Format identifiers: one integer per format the program handles (images, audio, video, lists,
// plug-in formats, the layered document), their names and extensions, the read and write tests
// and the filter texts of the open and save dialogs. The identifiers are stored in the settings and
// in batch files, so their values never change.
#include "platform/kernel/WinTypes.h"

#include <cstdint>

typedef int32_t NImageFileType;

constexpr NImageFileType kFileTypeUnknown = 0;
constexpr NImageFileType kFileTypePlugIn = 48;
// Identifiers run from 0 to kFileTypeCount - 1.
constexpr NImageFileType kFileTypeCount = 62;

// Display name; "FileTypeToString: Unknown FileType" outside the identifiers.
const WCHAR* FileTypeToString(NImageFileType type);
// Default extension without a dot; "Unknown" for 0 and outside the identifiers.
const WCHAR* FileTypeToExtension(NImageFileType type);

// The identifier of a name's extension (the text after its last "."), compared without regard
// to case; extensions that a loaded decoding plug-in lists give kFileTypePlugIn; 0 otherwise.
NImageFileType FileNameToFileType(const WCHAR* fileName);

// "Known" rather than "image": audio, video and list files are readable.
bool CanReadImageFile(const WCHAR* fileName);
bool CanWriteImageFile(const WCHAR* fileName);
// The tests above on a name made of the identifier's abbreviation (the display name up to its
// first blank) as extension.
bool CanReadImageFileType(NImageFileType type);
bool CanWriteImageFileType(NImageFileType type);

// Copies the display name (for kFileTypePlugIn that of the current plug-in, when there is one),
// cut to capacity - 1 characters. False for a null buffer, a capacity below 1 or a negative type.
bool GetFileTypeDisplayName(WCHAR* buffer, int capacity, NImageFileType type);

// The filter list of the common file dialogs: label, NUL, pattern, NUL for each entry, then one
// more NUL. The images table (common images, all files, one entry per format) or the media table
// (common media, all files, the media kinds, the same format entries), then one entry per loaded
// decoding plug-in. Never writes beyond capacity: when the list
// does not fit, the buffer holds the whole entries that fit, terminated, and the result is false.
bool BuildImageFileFilter(WCHAR* buffer, int capacity, bool imagesOnly);
