#pragma once
// Searching bytes for a byte pattern.
#include <cstddef>
#include <cstdint>

// The first place where the pattern occurs in the data; null for null or empty arguments and for
// a pattern longer than the data.
const uint8_t* FindBytes(const void* data, size_t length, const void* pattern, size_t patternLength);
// The same, storing the offset of the match.
const uint8_t* FindBytesAt(const void* data, size_t length, const void* pattern, size_t patternLength,
                           size_t& offset);
