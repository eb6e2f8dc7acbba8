/*
 * Finds the first occurrence of a byte pattern in a block of memory; FindBytes is FindBytesAt with
 * the offset thrown away.
 */
#include "base/FindBytes.h"

#include <algorithm>
#include <functional>

const uint8_t* FindBytes(const void* data, size_t length, const void* pattern, size_t patternLength)
{
    // Left unset when nothing matches, which does no harm because it is never read here.
    size_t offset;
    return FindBytesAt(data, length, pattern, patternLength, offset);
}

const uint8_t* FindBytesAt(const void* data, size_t length, const void* pattern, size_t patternLength,
                           size_t& offset)
{
    // The offset is written only on a match, so callers must test the pointer first.
    if (!data || !pattern || length == 0 || patternLength == 0 || patternLength > length)
        return nullptr;
    const auto* begin = static_cast<const uint8_t*>(data);
    const auto* needle = static_cast<const uint8_t*>(pattern);
    // Boyer-Moore keeps the search linear in the data, also for patterns that overlap themselves.
    const uint8_t* found =
        std::search(begin, begin + length, std::boyer_moore_searcher(needle, needle + patternLength));
    // The search reports "not found" as the end of the data, which must not reach the caller as a
    // match.
    if (found == begin + length)
        return nullptr;
    offset = static_cast<size_t>(found - begin);
    return found;
}
