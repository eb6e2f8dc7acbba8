#pragma once
// The search in a file's metadata texts for the browser's search filter: EXIF values, IPTC
// datasets (JPEG files only) and a few XMP properties, compared case-insensitively for the letters
// A to Z. The metadata is read afresh for every call; any thread may call.
#include "browser/FileEntry.h"
#include "platform/winapi.h"

// True at the first value that contains the word (at most 259 characters of it are used).
bool MetadataContainsText(const WCHAR* path, const WCHAR* word);
// True when one of the XMP properties xmp:CreatorTool, xmp:title, xmp:Keywords, xmp:Description,
// dc:title, dc:description or dc:subject contains the already lower-cased word; false for a null
// path or word, a format without XMP handler, a file that cannot be opened, and no match.
bool XmpContainsText(const WCHAR* path, const WCHAR* loweredWord);
// The search of the browser's entries.
bool FileMetadataContains(const FileEntry& entry, const WCHAR* term);
