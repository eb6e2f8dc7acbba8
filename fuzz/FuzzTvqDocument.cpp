// Layered document reading of hostile bytes, from memory: every version, object type and picture
// block, then a write of whatever was read. The seeds are small documents of ours.
#include "editor/TvqDocument.h"

#include <cstdint>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int mode = 0; mode < 2; ++mode)
    {
        EditObjectList objects;
        NImage picture;
        uint64_t position = 0;
        uint32_t width = 0, height = 0;
        std::string xmp, exif;
        if (ReadTvqDocumentBytes(objects, picture, data, size, &position, &width, &height, mode, &xmp,
                                 &exif) != 0 ||
            mode != 0)
            continue;
        // Everything read must be whole enough to be written again.
        const std::string path = "/tmp/tvq_fuzz_tvqdoc_" + std::to_string(::getpid()) + ".tvqdoc";
        std::u16string wide(path.begin(), path.end());
        WriteTvqDocument(objects, picture, wide.c_str(), false, nullptr, false, xmp, exif);
        ::unlink(path.c_str());
    }
    return 0;
}
