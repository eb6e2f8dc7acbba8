#pragma once
// The least test a file passes before it is handed to a decoder.
#include "base/NString.h"

// True when the existing file opens for reading (others may read) and holds at least 20 bytes;
// otherwise false with the error text "Failed to open file for read!" or "Invalid file size!".
bool CheckFileReadable(const WCHAR* path, NString& error);
