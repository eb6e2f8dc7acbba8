// The verbs of the quick-fix tools' picture operations: redeye and floodfill.
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Pam.h"
#include "devtools/tvqimg/Verbs.h"
#include "editor/quickfix/FloodFillTool.h"
#include "editor/quickfix/RedEyeCorrect.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"

#include <climits>
#include <cstdlib>
#include <string>

namespace
{
int Load(const char* path, NImage& image)
{
    const std::u16string source = Wide(path);
    const NImageFileResult loaded = LoadImageFile(&image, source.c_str(), false, true, nullptr, 0);
    if (loaded != kImageFileNoError)
        return Fail(loaded, "load");
    if (image.bitCount < 24 && !image.ConvertBitDepth(24, 0))
        return Fail(kImageFileError, "depth");
    return 0;
}

// OUT.pam as PAM, else the format of the extension.
int Save(NImage& image, const char* path)
{
    const std::u16string target = Wide(path);
    if (target.size() > 4 && target.compare(target.size() - 4, 4, u".pam") == 0)
        return WritePam(WholeImage(image), target) ? 0 : Fail(kImageFileFailedOpenWrite, "write");
    NImageFileSaveOptions options;
    const NImageFileResult saved =
        SaveImageFile(&image, target.c_str(), FileNameToFileType(target.c_str()), &options);
    return saved == kImageFileNoError ? 0 : Fail(saved, "save");
}

// A colour as 0xBBGGRR (COLORREF) or decimal.
bool ParseColour(const char* text, COLORREF& colour)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    if (!end || *end || end == text || value > 0xFFFFFF)
        return false;
    colour = static_cast<COLORREF>(value);
    return true;
}
} // namespace

// Runs the red-eye correction on the whole of IN (the ellipse of its size) and writes OUT.
int RedEyeVerb(VerbArguments arguments)
{
    if (arguments.size() != 2)
        return Usage();
    NImage image;
    if (const int failed = Load(arguments[0], image))
        return failed;
    if (!RedEyeCorrect(image))
        return Fail(kImageFileError, "redeye");
    return Save(image, arguments[1]);
}

// Fills the region of IN around the seed (X, Y) as the flood-fill tool does and writes OUT.
int FloodFillVerb(VerbArguments arguments)
{
    if (arguments.size() != 7 && arguments.size() != 9)
        return Usage();
    long x = 0, y = 0, style = 0, tolerance = 0, gradient = 1;
    FloodFillSettings settings;
    if (!ParseNumber(arguments[2], 0, INT_MAX, x) || !ParseNumber(arguments[3], 0, INT_MAX, y) ||
        !ParseNumber(arguments[4], 0, 2, style) || !ParseNumber(arguments[5], 0, 30, tolerance) ||
        !ParseColour(arguments[6], settings.colour1))
        return Usage();
    if (arguments.size() == 9 &&
        (!ParseColour(arguments[7], settings.colour2) || !ParseNumber(arguments[8], 0, 3, gradient)))
        return Usage();
    settings.style = static_cast<int>(style);
    settings.tolerance = static_cast<int>(tolerance);
    settings.gradientStyle = static_cast<int>(gradient);
    NImage image;
    if (const int failed = Load(arguments[0], image))
        return failed;
    if (!FloodFillPicture(image, POINT{static_cast<int>(x), static_cast<int>(y)}, settings))
        return Fail(kImageFileError, "floodfill");
    return Save(image, arguments[1]);
}
