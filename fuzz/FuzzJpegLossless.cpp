// The lossless cleaner and transforms take JPEG files from anywhere: any bytes must give a result,
// never a fault or a hang. The first byte picks the options, the rest is the file.
#include "imagefile/JpegLossless.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t pick = data[0];
    JpegCleanOptions options;
    options.optimize = (pick & 1) != 0;
    options.progressive = (pick & 2) != 0;
    options.trim = (pick & 4) != 0;
    options.grayscale = (pick & 8) != 0;
    options.copyOption = (pick >> 4) % 5;
    std::vector<BYTE> out;
    NString error;
    CleanJpegBytes(data + 1, size - 1, options, out, error);
    TransformJpegBytes(data + 1, size - 1, (pick >> 4) % 8, out, error);
    return 0;
}
