// The section list and its EXIF walk read files from anywhere: any bytes must parse without a fault,
// and the edits that follow a read must keep working on whatever was kept.
#include "imagefile/JpegSections.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int mode : {JpegSections::kReadMetadata, JpegSections::kReadImage, JpegSections::kReadAll})
    {
        JpegSections sections;
        sections.Reset();
        if (sections.ParseStream(data, size, mode) == 0)
        {
            sections.DiscardAll();
            continue;
        }
        std::string xmp;
        sections.GetXmp(xmp);
        sections.ResetOrientation();
        sections.SetXmp("<x/>");
        sections.SetCommentSection(u"fuzz");
        sections.DeleteCommentSection();
        sections.DiscardAll();
    }
    return 0;
}
