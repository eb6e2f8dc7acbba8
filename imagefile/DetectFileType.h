#pragma once
// Content detection: the format of a file from its first bytes, for files whose extension is
// missing, wrong or unknown. The tests run in a fixed order, in three groups: the common formats,
// the signature formats, and last the weak tests of two to four bytes.
#include "imagefile/NImageFileType.h"
#include "platform/kernel/WinTypes.h"

#include <cstdint>

// Reads the first 4096 bytes of the file; 0 when it cannot be opened, holds fewer than 20 bytes or
// matches no test.
NImageFileType DetectFileType(const WCHAR* path);

// The identifier of the first test of the enabled groups that accepts the bytes from the position
// on (size is that of the whole buffer); 0 when none does.
NImageFileType DetectFileTypeInBuffer(const BYTE* bytes, uint64_t position, uint64_t size, bool group1,
                                      bool group2, bool group3);
