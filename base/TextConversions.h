#pragma once
// Text between the program's UTF-16 NString and 8-bit forms: a strict UTF-8 test, UTF-8
// conversions, and Base64 (RFC 4648 alphabet) of byte strings. Byte strings are
// std::string and may hold any byte, NUL included. Nothing here throws or reports errors.
#include "base/NString.h"

#include <cstddef>
#include <string>

// False for two bytes or fewer; a sequence cut off by the end of the data still passes.
bool IsValidUtf8(const char* bytes, size_t length);

// Invalid UTF-8 gives the empty text; the result ends at its first NUL.
void Utf8ToNString(const char* text, NString& result);
void Utf8ToNString(const std::string& bytes, NString& result);
// An unpaired surrogate leaves the byte string as it was.
void NStringToUtf8(const NString& text, std::string& result);

std::string Base64Encode(const void* bytes, size_t length);
// Stops at the first "=" or character outside the alphabet.
std::string Base64Decode(const std::string& text);
// Base64 of an ANSI text; true when the decoded text is not empty.
bool Base64DecodeString(const NString& text, NString& result);
