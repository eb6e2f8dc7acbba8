// The eXIf and comment chunks are read from and spliced into PNG files from anywhere: any bytes must give a
// result, never a fault.
#include "imagefile/PngExifChunk.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<BYTE> tiff;
    ReadPngExifChunk(data, size, tiff);
    static const BYTE kBlock[8] = {'M', 'M', 0, 0x2A, 0, 0, 0, 8};
    std::vector<BYTE> out;
    ReplacePngExifChunk(data, size, kBlock, sizeof kBlock, out);
    if (!tiff.empty())
        ReplacePngExifChunk(data, size, tiff.data(), tiff.size(), out);
    ReplacePngCommentChunk(data, size, "a caption", out);
    ReplacePngCommentChunk(data, size, "Stra\xc3\x9f" "e", out);
    ReplacePngCommentChunk(data, size, nullptr, out);
    return 0;
}
