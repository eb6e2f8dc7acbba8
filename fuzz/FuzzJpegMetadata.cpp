// The in-place metadata writers' parts on hostile bytes: the JPEG held as its sections, its
// Photoshop block joined and put back with a new IPTC record, a new EXIF section, and the EXIF
// block and XMP packet of the bytes listed as the information panels list them.
#include "fileinfo/XmpListing.h"
#include "imagefile/JpegData.h"
#include "imagefile/NExifBlock.h"

#include <libiptcdata/iptc-jpeg.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JpegData jpeg;
    jpeg.ParseBytes(data, size);
    const std::vector<BYTE> old = jpeg.PhotoshopBlock();
    std::vector<unsigned char> block(65536);
    const unsigned char record[] = {0x1C, 0x02, 0x19, 0x00, 0x03, 'o', 'n', 'e'};
    const int made = iptc_jpeg_ps3_save_iptc(old.empty() ? nullptr : old.data(), static_cast<unsigned>(old.size()),
                                             record, sizeof record, block.data(), static_cast<unsigned>(block.size()));
    if (made > 0)
    {
        block.resize(static_cast<size_t>(made));
        jpeg.SetPhotoshopBlock(block);
    }
    jpeg.SetExifData(std::vector<BYTE>{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0});
    std::vector<BYTE> out;
    jpeg.ToBytes(out);
    jpeg.HasScan();

    NExifBlock exif;
    if (size > 0 && exif.LoadFromBytes(data, static_cast<unsigned int>(size)))
    {
        std::vector<BYTE> saved;
        exif.SaveToBytes(saved);
    }
    ListXmpProperties(std::string(reinterpret_cast<const char*>(data), size), nullptr);
    return 0;
}
