// The position text after a video's "\xA9xyz" or "*data" atom comes from any file: the scan must
// stay inside its bytes and give a result.
#include "imagefile/FileGpsPosition.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    double latitude = 0, longitude = 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    ParseIso6709Position(bytes, bytes + size, latitude, longitude);
    return 0;
}
