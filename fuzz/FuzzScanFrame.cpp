// A scanner's frame is outside data: any description and bytes are either refused or become rows of
// exactly the page's size.
#include "platform/gdi/PictureLimits.h"
#include "scan32/ScanFrame.h"

#include <cstdint>
#include <cstring>

namespace
{
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

int ReadInt(const uint8_t*& data, size_t& size)
{
    int32_t value = 0;
    const size_t n = size < sizeof value ? size : sizeof value;
    if (n)
        std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}
} // namespace

// The first twenty bytes are the description (format, bytes per line, pixels per line, lines,
// depth); the rest is the frame's data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScanFrameLayout layout;
    layout.format = ReadInt(data, size);
    layout.bytesPerLine = ReadInt(data, size);
    layout.pixelsPerLine = ReadInt(data, size);
    layout.lines = ReadInt(data, size);
    layout.depth = ReadInt(data, size);
    ScanPage page;
    if (ScanFrameToPage(layout, data, size, page).empty())
    {
        Require(page.width >= 1 && page.height >= 1);
        Require(page.rows.size() == DibStride(static_cast<uint64_t>(page.width), page.bitCount) *
                                        static_cast<uint64_t>(page.height));
    }
    return 0;
}
