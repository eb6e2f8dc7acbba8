// The clipboard block of one drawing object, written and checked.
#include "editor/objects/ObjectClipboardBlock.h"

#include "editor/TvqDocument.h"

#include <cstring>
#include <new>

namespace
{
constexpr char kMagic[8] = {'T', 'V', 'Q', 'E', 'D', 'O', 'B', 'J'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeadSize = sizeof kMagic + 8;

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
} // namespace

std::vector<uint8_t> BuildObjectClipboardBlock(const EditObject& object)
{
    try
    {
        std::vector<uint8_t> block(kHeadSize);
        std::memcpy(block.data(), kMagic, sizeof kMagic);
        PutU32(block, sizeof kMagic, kVersion);
        if (WriteTvqObjectRecord(block, object) != kImageFileNoError || block.size() == kHeadSize ||
            block.size() - kHeadSize > UINT32_MAX)
            return {};
        PutU32(block, sizeof kMagic + 4, static_cast<uint32_t>(block.size() - kHeadSize));
        return block;
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

bool ReadObjectClipboardBlock(const uint8_t* data, size_t size, EditObjectList& objects)
{
    if (!data || size < kHeadSize || std::memcmp(data, kMagic, sizeof kMagic) != 0 ||
        GetU32(data + sizeof kMagic) != kVersion)
        return false;
    // The clipboard may hand over a block larger than what was put in it (allocation rounding):
    // the record size names the bytes that count.
    const uint64_t recordSize = GetU32(data + sizeof kMagic + 4);
    if (recordSize == 0 || recordSize > size - kHeadSize)
        return false;
    // Read apart first, so that a record that fails half way leaves the list as it was.
    EditObjectList parsed;
    if (!ReadTvqObjectRecord(data + kHeadSize, static_cast<size_t>(recordSize), parsed) || parsed.Count() != 1)
        return false;
    return objects.AddCopy(parsed.At(0));
}
