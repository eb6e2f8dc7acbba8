// The thumbnail cache's files are outside data (another program, a damaged disk): any bytes read as
// a catalogue keep only whole records and write back as the same records, and any bytes read as a
// store entry give a whole thumbnail of the entry's size or a failure.
#include "browser/CBrowserCache.h"
#include "image/NImage.h"

#include <cstdint>
#include <vector>

namespace
{
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<CacheRecord> records;
    NString found;
    if (ParseCacheCatalog(data, size, records, &found))
    {
        // No record is shorter than its fields with empty texts.
        Require(records.size() <= size / 94);
        std::vector<BYTE> again{0x54, 0, 0x56, 0, 0x51, 0, 0x44, 0, 0x42, 0, 0x37, 0};
        const DWORD count = static_cast<DWORD>(records.size());
        for (int i = 0; i < 4; ++i)
            again.push_back(static_cast<BYTE>(count >> (8 * i)));
        for (const CacheRecord& record : records)
            Require(SerializeCacheRecord(record, again));
        std::vector<CacheRecord> reread;
        Require(ParseCacheCatalog(again.data(), again.size(), reread, nullptr));
        Require(reread.size() == records.size());
        for (size_t i = 0; i < records.size(); ++i)
            Require(reread[i].Path.Compare(records[i].Path) == 0 &&
                    reread[i].EntryOffset == records[i].EntryOffset);
    }

    std::vector<BYTE> entry(data, data + size);
    NImage image;
    CacheThumbnailEntry head;
    if (DecodeCacheEntry(entry.data(), entry.size(), image, &head) == kCacheEntryRead)
        Require(image.valid && image.bitCount == 24 && static_cast<DWORD>(image.width) == head.Width &&
                static_cast<DWORD>(image.height) == head.Height);
    return 0;
}
