// The verbs of the effect catalogue, the quick sizes, the tonal curve, the canvas and the effect
// browser's tiles: effect, quickresize, curve, canvas, effecttile.
#include "devtools/tvqimg/Common.h"
#include "devtools/tvqimg/Verbs.h"
#include "effects/BrowseForEffectsDlg.h"
#include "effects/CImageAdjust.h"
#include "effects/EffectDispatcher.h"
#include "effects/PictureSizeDialogs.h"
#include "effects/QuickResize.h"
#include "fileinfo/MediaDates.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "platform/gdi/PictureLimits.h"

#include <climits>
#include <cstring>
#include <string_view>
#include <vector>
#include <cstdio>
#include <string>

namespace
{
int SaveAs(NImage& image, const std::u16string& target)
{
    NImageFileSaveOptions options;
    const NImageFileResult saved = SaveImageFile(&image, target.c_str(), FileNameToFileType(target.c_str()), &options);
    return saved == kImageFileNoError ? 0 : Fail(saved, "save");
}
} // namespace

// Runs the catalogue's effect ID at strength N on IN as the program does, and writes OUT in the
// format of its extension.
int EffectVerb(VerbArguments arguments)
{
    long id = 0, strength = 0;
    if (arguments.size() != 4 || !ParseNumber(arguments[2], INT_MIN, INT_MAX, id) ||
        !ParseNumber(arguments[3], INT_MIN, INT_MAX, strength))
        return Usage();
    const std::u16string source = Wide(arguments[0]);
    NImage image;
    const NImageFileResult loaded = LoadImageFile(&image, source.c_str(), false, false, nullptr, 0);
    if (loaded != kImageFileNoError)
        return Fail(loaded, "load");
    SetMediaDateReader([](const WCHAR* path, FILETIME& date) { return ReadMediaDate(path, date, nullptr); });
    ApplyImageEffect(image, static_cast<int>(id), source.c_str(), static_cast<int>(strength), nullptr);
    return SaveAs(image, Wide(arguments[1]));
}

// Brings IN to the quick size ITEM (150 to 188) with Lanczos3, the resize setting's default, and
// writes OUT in the format of its extension.
int QuickResizeVerb(VerbArguments arguments)
{
    long item = 0;
    if (arguments.size() != 3 || !ParseNumber(arguments[2], 150, 188, item))
        return Usage();
    NImage image;
    const NImageFileResult loaded = LoadImageFile(&image, Wide(arguments[0]).c_str(), false, false, nullptr, 0);
    if (loaded != kImageFileNoError)
        return Fail(loaded, "load");
    if (!ApplyQuickResize(image, static_cast<unsigned>(item), ResizeModeOfScaleType(6)))
    {
        std::fprintf(stderr, "tvqimg: quickresize: the picture could not be resized\n");
        return 1;
    }
    return SaveAs(image, Wide(arguments[1]));
}

// The adjustment panel's tonal curve through the points X,Y (view coordinates, as presets hold
// them; held to the plot area 12 to 267 and put in x order) on the channel L, A, R, G or B of IN,
// written as OUT in the format of its extension.
int CurveVerb(VerbArguments arguments)
{
    if (arguments.size() < 4)
        return Usage();
    static constexpr std::string_view kChannels = "LARGB";
    const std::string_view name = arguments[2];
    const size_t channel = name.size() == 1 ? kChannels.find(name[0]) : std::string_view::npos;
    if (channel == std::string_view::npos)
        return Usage();
    std::vector<CImageAdjust::TonalCurve::Point> points;
    for (size_t i = 3; i < arguments.size(); ++i)
    {
        const char* comma = std::strchr(arguments[i], ',');
        long x = 0, y = 0;
        if (!comma || !ParseNumber(std::string(static_cast<const char*>(arguments[i]), comma).c_str(), INT_MIN, INT_MAX, x) ||
            !ParseNumber(comma + 1, INT_MIN, INT_MAX, y))
            return Usage();
        points.push_back({static_cast<int>(x), static_cast<int>(y)});
    }
    NImage image;
    const NImageFileResult loaded = LoadImageFile(&image, Wide(arguments[0]).c_str(), false, false, nullptr, 0);
    if (loaded != kImageFileNoError)
        return Fail(loaded, "load");
    if (image.bitCount < 24)
        image.ConvertBitDepth(24, 0);
    CImageAdjust::TonalCurve curve;
    curve.SetPoints(std::move(points));
    if (!CImageAdjust::TonalCurve::ApplyTable(image, curve.BuildTable(), static_cast<int>(channel)))
    {
        std::fprintf(stderr, "tvqimg: curve: the picture could not take the curve\n");
        return 1;
    }
    return SaveAs(image, Wide(arguments[1]));
}

// Puts IN on a white canvas of W x H at POSITION (0 top left to 8 bottom right) as the canvas
// dialog does, cutting what lies beyond, and writes OUT in the format of its extension.
int CanvasVerb(VerbArguments arguments)
{
    long width = 0, height = 0, position = 0;
    if (arguments.size() != 5 || !ParseNumber(arguments[2], 1, kMaxCanvasSide, width) ||
        !ParseNumber(arguments[3], 1, kMaxCanvasSide, height) || !ParseNumber(arguments[4], 0, 8, position))
        return Usage();
    NImage image;
    const NImageFileResult loaded = LoadImageFile(&image, Wide(arguments[0]).c_str(), false, false, nullptr, 0);
    if (loaded != kImageFileNoError)
        return Fail(loaded, "load");
    NImage canvas;
    if (!FitsDecodeLimits(width, height, 24) ||
        !canvas.Create(static_cast<int>(width), static_cast<int>(height), 24, RGB(255, 255, 255)))
    {
        std::fprintf(stderr, "tvqimg: canvas: a canvas of that size cannot be had\n");
        return 1;
    }
    const POINT at = CanvasOffset(static_cast<int>(position), canvas.width, canvas.height, image.width, image.height);
    BitBlt(canvas.dc, at.x, at.y, image.width, image.height, image.dc, 0, 0, SRCCOPY);
    return SaveAs(canvas, Wide(arguments[1]));
}

// The effect browser's preview of effect ID for IN in tiles of 185 x 185 pixels: the sharpened
// base thumbnail with the effect at strength 3, at the thumbnail's size; written as OUT.
int EffectTileVerb(VerbArguments arguments)
{
    long id = 0;
    if (arguments.size() != 3 || !ParseNumber(arguments[2], 0, 101, id))
        return Usage();
    const std::u16string source = Wide(arguments[0]);
    NImage image;
    const NImageFileResult loaded = LoadImageFile(&image, source.c_str(), false, false, nullptr, 0);
    if (loaded != kImageFileNoError)
        return Fail(loaded, "load");
    NImage thumbnail, preview;
    if (!MakeEffectThumbnail(image, 185, 185, thumbnail) ||
        !MakeEffectPreview(thumbnail, static_cast<int>(id), source.c_str(), preview))
    {
        std::fprintf(stderr, "tvqimg: effecttile: no preview could be made\n");
        return 1;
    }
    return SaveAs(preview, Wide(arguments[1]));
}
