// The frame centre's verb: frame-thumb, a template put onto a photo as the centre's thumbnails show it.
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "effects/CFrameCenter.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace
{
// A category by its number (0 to 4) or by its folder's name under "Frames".
int ParseCategory(const char* text)
{
    long number = 0;
    if (ParseNumber(text, 0, CFrameCenter::kCategoryCount - 1, number))
        return static_cast<int>(number);
    const std::u16string name = Wide(text);
    for (int c = 0; c < CFrameCenter::kCategoryCount; ++c)
        if (name == CFrameCenter::CategoryFolder(c))
            return c;
    return -1;
}
} // namespace

// Puts TEMPLATE of CATEGORY onto PHOTO as the frame centre's thumbnails do and writes OUT in the
// format of its extension; exit 1 when the template leaves the photo as it was.
int FrameThumbVerb(VerbArguments arguments)
{
    if (arguments.size() != 4)
        return Usage();
    const int category = ParseCategory(arguments[2]);
    if (category < 0)
        return Usage();
    NImage photo, templ;
    NImageFileResult loaded = LoadImageFile(&photo, Wide(arguments[0]).c_str(), false, true, nullptr, 0);
    if (loaded != kImageFileNoError)
        return Fail(loaded, "load");
    // Documents give their preview, as the thumbnail loader reads them.
    loaded = LoadImageFile(&templ, Wide(arguments[1]).c_str(), true, true, nullptr, 0);
    if (loaded != kImageFileNoError)
        return Fail(loaded, "load");
    const bool changed = CFrameCenter::ApplyTemplateToImage(photo, templ, category);
    const std::u16string target = Wide(arguments[3]);
    NImageFileSaveOptions options;
    const NImageFileResult saved = SaveImageFile(&photo, target.c_str(), FileNameToFileType(target.c_str()), &options);
    if (saved != kImageFileNoError)
        return Fail(saved, "save");
    if (!changed)
    {
        std::fprintf(stderr, "tvqimg: frame-thumb: the template left the photo as it was\n");
        return 1;
    }
    return 0;
}
