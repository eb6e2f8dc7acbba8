// The replay program's table of libFuzzer entry points, one per decoder or parser, by name.
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzEntry
{
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

extern const FuzzEntry kFuzzEntries[];
extern const size_t kFuzzEntryCount;
