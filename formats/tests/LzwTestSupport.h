#pragma once
// Hand-made LZW code streams for the decoder tests: codes packed least significant bit first at
// the widths a GIF decoder reads them, cut into data sub-blocks.
#include <cstdint>
#include <string>
#include <vector>

namespace formattest
{
// The codes at the widths of the standard schedule: the width starts at minimum + 1 after a clear
// code and grows when the table's next free slot reaches the top of the current width, up to 12
// bits; the first code after a clear code adds no entry.
inline std::string PackCodes(int minimum, const std::vector<int>& codes)
{
    const int clear = 1 << minimum;
    int width = minimum + 1;
    int slot = clear + 2;
    bool afterClear = true;
    std::string bytes;
    uint32_t accumulator = 0;
    int pending = 0;
    for (int code : codes)
    {
        accumulator |= uint32_t(code) << pending;
        pending += width;
        while (pending >= 8)
        {
            bytes.push_back(char(accumulator & 0xFF));
            accumulator >>= 8;
            pending -= 8;
        }
        if (code == clear)
        {
            width = minimum + 1;
            slot = clear + 2;
            afterClear = true;
            continue;
        }
        if (code == clear + 1)
            continue;
        if (afterClear)
        {
            afterClear = false;
            continue;
        }
        if (slot < 4096)
        {
            ++slot;
            if (slot >= (1 << width) && width < 12)
                ++width;
        }
    }
    if (pending > 0)
        bytes.push_back(char(accumulator & 0xFF));
    return bytes;
}

// Length-prefixed sub-blocks of at most blockSize bytes, and the block terminator.
inline std::string SubBlocks(const std::string& data, size_t blockSize = 255)
{
    std::string out;
    for (size_t at = 0; at < data.size(); at += blockSize)
    {
        const std::string part = data.substr(at, blockSize);
        out.push_back(char(part.size()));
        out += part;
    }
    out.push_back(0);
    return out;
}

// A frame's image data: the minimum code size byte and the sub-blocks of the codes.
inline std::string FrameData(int minimum, const std::vector<int>& codes)
{
    return std::string(1, char(minimum)) + SubBlocks(PackCodes(minimum, codes));
}

// The textbook decoder (a table of strings), for streams without codes beyond the next free one.
inline std::string ReferenceDecode(int minimum, const std::vector<int>& codes)
{
    const int clear = 1 << minimum;
    std::vector<std::string> table;
    auto reset = [&]
    {
        table.clear();
        for (int i = 0; i < clear + 2; ++i)
            table.push_back(std::string(1, char(i)));
    };
    reset();
    std::string out;
    std::string previous;
    for (int code : codes)
    {
        if (code == clear)
        {
            reset();
            previous.clear();
            continue;
        }
        if (code == clear + 1)
            break;
        std::string entry = code < int(table.size()) ? table[size_t(code)] : previous + previous[0];
        if (!previous.empty() && table.size() < 4096)
            table.push_back(previous + entry[0]);
        out += entry;
        previous = entry;
    }
    return out;
}
} // namespace formattest
