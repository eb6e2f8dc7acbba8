#pragma once
// libtiff handles for the TIFF class, its tests, tools and benchmarks: over a file, over bytes in
// memory and over an NFile (the temporary of a safe save). Every handle sends libtiff's errors and
// warnings to the library log instead of standard error.
#include "base/NFile.h"
#include "platform/kernel/WinTypes.h"

#include <cstddef>

typedef struct tiff TIFF;

// The file for reading, memory-mapped; null when libtiff cannot open it.
TIFF* OpenTiffForReading(const WCHAR* path);

// Bytes in memory for reading; they must outlive the handle. Null when libtiff cannot read them.
TIFF* OpenTiffInMemory(const BYTE* data, size_t size);

// Writing into an open NFile, which must outlive the handle and is not closed by it. mode is
// libtiff's ("w", "w8" for BigTIFF ...). writeFailed, when given, turns true when a write or seek
// of libtiff's fails.
TIFF* OpenTiffOnFile(NFile& file, const char* mode, bool* writeFailed = nullptr);

// Closes a handle made by the functions above (null does nothing).
void CloseTiff(TIFF* tiff);

// Sends the messages libtiff gives without a handle to the library log as well; called by the
// openers, and harmless to call again.
void RouteTiffMessagesToLog();
