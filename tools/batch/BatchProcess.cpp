// The catalogue of batch commands and what each does to a picture.
#include "tools/batch/BatchProcess.h"

#include "base/NLanguage.h"
#include "effects/EffectDispatcher.h"
#include "image/NImageAlpha.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Utf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string>

void BatchCommand::Reset()
{
    Desc = u"";
    ID = Option = Value = ValueMin = ValueMax = 0;
    ComplexInt.clear();
    ComplexStr.clear();
}

// Reset comes first, so no range or list of an earlier command survives. The description must not
// point into this command's own Desc, which Reset empties before it is read.
void BatchCommand::Set(int32_t id, const WCHAR* description, int32_t option)
{
    Reset();
    ID = id;
    Desc = description ? description : u"";
    Option = option;
}

namespace
{
// Where a catalogue line takes its text from: the section of the language file, and the character
// at which the text is cut.
enum TextSource : uint8_t
{
    kSeparator,
    kDialogText, // "Dlg_BatchProcess", used whole
    kMenuText,   // "Menu", used whole
    kMenuToParenthesis,
    kMenuToTab,
};

// One line of the catalogue. The option is a BatchOptionKind number, and the value is the preset
// the command starts with.
struct CatalogueEntry
{
    int32_t id;
    TextSource source;
    const WCHAR* key;
    int32_t option;
    int32_t value;
    int32_t valueMin;
    int32_t valueMax;
};

// The commands in display order.
constexpr CatalogueEntry kCatalogue[] = {
    {1, kDialogText, u"Imagesize", 4, 0, 0, 0},
    {2, kDialogText, u"ResizeAspectRatio", 3, 6, 0, 11},
    {71, kDialogText, u"ResizeCanvas", 4, 0, 0, 0},
    {3, kDialogText, u"ApplyWatermark", 4, 0, 0, 0},
    {65, kDialogText, u"Frame", 4, 0, 0, 0},
    {0, kSeparator, nullptr, 0, 0, 0, 0},
    {4, kMenuToParenthesis, u"Image_Mirror", 0, 0, 0, 0},
    {5, kMenuToParenthesis, u"Image_Flip", 0, 0, 0, 0},
    {6, kMenuToParenthesis, u"Image_RotateLeft", 0, 0, 0, 0},
    {7, kMenuToParenthesis, u"Image_RotateRight", 0, 0, 0, 0},
    {8, kMenuToParenthesis, u"Image_Rotate180", 0, 0, 0, 0},
    {0, kSeparator, nullptr, 0, 0, 0, 0},
    {9, kDialogText, u"ChangeBrightness", 1, 0, -255, 255},
    {10, kDialogText, u"ChangeContrast", 1, 0, -100, 100},
    {11, kDialogText, u"ChangeSaturation", 1, 0, -100, 100},
    {12, kDialogText, u"ChangeGamma", 1, 10, 0, 50},
    {13, kDialogText, u"ChangeTemperature", 1, 0, -50, 50},
    {14, kDialogText, u"ChangeHue", 1, 0, -180, 180},
    {15, kDialogText, u"Colordepth", 3, 2, 0, 5},
    {16, kDialogText, u"RGBOrder", 3, 0, 0, 2},
    {0, kSeparator, nullptr, 0, 0, 0, 0},
    {17, kMenuToTab, u"Image_Effects_Blur", 1, 1, 1, 10},
    {18, kMenuToTab, u"Image_Effects_UnsharpMask", 1, 1, 1, 10},
    {19, kDialogText, u"Eff1ClickOptimize", 0, 0, 0, 0},
    {20, kMenuText, u"Edit_QuickFix_Denoise", 0, 0, 0, 0},
    {0, kSeparator, nullptr, 0, 0, 0, 0},
    {21, kMenuText, u"Image_GrayScale", 0, 0, 0, 0},
    {22, kMenuText, u"Image_Effects_SepiaNew", 0, 0, 0, 0},
    {66, kMenuText, u"Image_Effects_SepiaOld", 0, 0, 0, 0},
    {23, kMenuText, u"Image_Invert", 0, 0, 0, 0},
    {68, kMenuText, u"Image_Effects_Parabola1", 0, 0, 0, 0},
    {69, kMenuText, u"Image_Effects_Parabola2", 0, 0, 0, 0},
    {24, kMenuText, u"Image_Effects_XRay", 0, 0, 0, 0},
    {67, kMenuText, u"Image_Effects_Binarization", 1, 1, 1, 10},
    {25, kMenuText, u"Image_Effects_VividColors", 1, 1, 1, 10},
    {26, kMenuText, u"Image_Effects_SoftGlow", 1, 1, 1, 10},
    {27, kMenuText, u"Image_Effects_SoftBlend", 1, 1, 1, 10},
    {28, kMenuText, u"Image_Effects_Solarize", 1, 1, 1, 10},
    {0, kSeparator, nullptr, 0, 0, 0, 0},
    {29, kMenuText, u"Image_Effects_Noise", 1, 1, 1, 10},
    {30, kMenuText, u"Image_Effects_Splash", 1, 1, 1, 10},
    {31, kMenuText, u"Image_Effects_Pixelize", 1, 1, 1, 10},
    {32, kMenuText, u"Image_Effects_Dotted", 1, 1, 1, 10},
    {33, kMenuText, u"Image_Effects_Seamless", 0, 0, 0, 0},
    {34, kMenuText, u"Image_Effects_PencilDrawing", 0, 0, 0, 0},
    {35, kMenuText, u"Image_Effects_Psychodelic", 1, 1, 1, 10},
    {36, kMenuText, u"Image_Effects_Oilpaint", 1, 1, 1, 10},
    {37, kMenuText, u"Image_Effects_Miniature", 1, 1, 1, 10},
    {38, kMenuText, u"Image_Effects_Glasstile", 1, 1, 1, 10},
    {39, kMenuText, u"Image_Effects_Video", 0, 0, 0, 0},
    {70, kMenuText, u"Image_Effects_TextureCotton", 0, 0, 0, 0},
    {40, kMenuText, u"Image_Effects_Ink", 0, 0, 0, 0},
    {41, kMenuText, u"Image_Effects_Wood", 0, 0, 0, 0},
    {42, kMenuText, u"Image_Effects_Buttonize", 0, 0, 0, 0},
    {43, kMenuText, u"Image_Effects_DropShadow", 0, 0, 0, 0},
    {44, kMenuText, u"Image_Effects_PhotoFrame", 0, 0, 0, 0},
    {45, kMenuText, u"Image_Effects_DrawExifDate", 0, 0, 0, 0},
    {0, kSeparator, nullptr, 0, 0, 0, 0},
    {46, kMenuText, u"Image_Effects_Retro1", 0, 0, 0, 0},
    {47, kMenuText, u"Image_Effects_Retro2", 0, 0, 0, 0},
    {48, kMenuText, u"Image_Effects_Retro3", 0, 0, 0, 0},
    {49, kMenuText, u"Image_Effects_Retro4", 0, 0, 0, 0},
    {50, kMenuText, u"Image_Effects_Retro5", 0, 0, 0, 0},
    {51, kMenuText, u"Image_Effects_Retro6", 0, 0, 0, 0},
    {0, kSeparator, nullptr, 0, 0, 0, 0},
    {52, kMenuText, u"Image_Effects_RadialBlur", 1, 1, 1, 10},
    {53, kMenuText, u"Image_Effects_MotionBlur", 1, 1, 1, 10},
    {54, kMenuText, u"Image_Effects_ZoomBlur", 1, 1, 1, 10},
    {55, kMenuText, u"Image_Effects_Bulge", 1, 1, 1, 10},
    {56, kMenuText, u"Image_Effects_Twist", 1, 1, 1, 10},
    {57, kMenuText, u"Image_Effects_Wave", 1, 1, 1, 10},
    {0, kSeparator, nullptr, 0, 0, 0, 0},
    {58, kMenuText, u"Image_Effects_Dilation", 1, 1, 1, 10},
    {59, kMenuText, u"Image_Effects_Erosion", 1, 1, 1, 10},
    {60, kMenuText, u"Image_Effects_EdgeDetection", 0, 0, 0, 0},
    {61, kMenuText, u"Image_Effects_Outline", 0, 0, 0, 0},
    {62, kMenuText, u"Image_Effects_Emboss135", 0, 0, 0, 0},
    {63, kMenuText, u"Image_Effects_Emboss90", 0, 0, 0, 0},
    {64, kMenuText, u"Image_Effects_Emboss45", 0, 0, 0, 0},
};
// Counts the separators too, so a row added or lost stops the build until this number is changed
// on purpose.
static_assert(std::size(kCatalogue) == 79);

// The parameters of the own-dialog commands as the catalogue gives them; an imported list that
// is shorter takes the missing items from here.
struct ComplexDefaults
{
    int32_t id;
    std::initializer_list<int32_t> ints;
    std::initializer_list<const WCHAR*> texts;
};

// The order of the items is the meaning the commands give them. Resize: keep aspect, leading side,
// unit, filter; then width and height as text. Canvas: the placement and colour handed to the
// picture, then width and height. Watermark: opacity in percent and position; then the file.
// Frame: the file.
const ComplexDefaults kComplexDefaults[] = {
    {kBatchResize, {1, 0, 1, 0}, {u"800", u"400"}},
    {kBatchCanvas, {0, 0, 800, 600}, {}},
    {kBatchWatermark, {100, 0}, {u""}},
    {kBatchFrame, {}, {u""}},
};

// Null means that the command has no lists to complete.
const ComplexDefaults* DefaultsOf(int32_t id)
{
    for (const ComplexDefaults& defaults : kComplexDefaults)
        if (defaults.id == id)
            return &defaults;
    return nullptr;
}

// The command's lists, completed from the catalogue's defaults.
void CompleteLists(BatchCommand& command)
{
    const ComplexDefaults* defaults = DefaultsOf(command.ID);
    if (!defaults)
        return;
    // Items already there stay; only the missing tail is added. A resize that comes with {0, 1}
    // becomes {0, 1, 1, 0}. The commands index their lists without a check and rely on this.
    for (size_t i = command.ComplexInt.size(); i < defaults->ints.size(); ++i)
        command.ComplexInt.push_back(defaults->ints.begin()[i]);
    for (size_t i = command.ComplexStr.size(); i < defaults->texts.size(); ++i)
        command.ComplexStr.emplace_back(defaults->texts.begin()[i]);
}

// The largest side a command may give a picture.
constexpr double kLargestSide = 65535;

// Sizes are computed as doubles and tested here before the cast to int, since casting an infinite
// or too large double is undefined.
bool IsPictureSide(double size)
{
    return std::isfinite(size) && size >= 1 && size <= kLargestSide;
}

// A folder passes as well, so the callers still check the result of the load.
bool FileExists(const WCHAR* path)
{
    return path && *path && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// Ties a command to the number of its effect. Without strengthIsValue the effect runs with
// strength 1.
struct EffectOfCommand
{
    int32_t id;
    int effect;
    bool strengthIsValue;
};

// The numbers missing here, 1 to 16, 65 and 71, are the commands ApplyCommand carries out itself.
// A number in both places would change the picture twice in the wizard's list. In this table the
// strength is the value just where the catalogue's kind is a number.
constexpr EffectOfCommand kEffects[] = {
    {17, 1, true},   {18, 2, true},   {19, 15, false}, {20, 21, false}, {21, 3, false},  {22, 5, false},
    {23, 6, false},  {24, 7, false},  {25, 8, true},   {26, 9, true},   {27, 10, true},  {28, 11, true},
    {29, 12, true},  {30, 13, true},  {31, 37, true},  {32, 38, true},  {33, 39, false}, {34, 40, false},
    {35, 41, true},  {36, 42, true},  {37, 43, true},  {38, 46, true},  {39, 47, false}, {40, 44, false},
    {41, 45, false}, {42, 36, false}, {43, 48, false}, {44, 49, false}, {45, 50, false}, {46, 51, false},
    {47, 52, false}, {48, 53, false}, {49, 54, false}, {50, 55, false}, {51, 56, false}, {52, 57, true},
    {53, 58, true},  {54, 59, true},  {55, 60, true},  {56, 61, true},  {57, 62, true},  {58, 33, true},
    {59, 34, true},  {60, 29, false}, {61, 35, false}, {62, 30, false}, {63, 31, false}, {64, 32, false},
    {66, 4, false},  {67, 63, true},  {68, 64, false}, {69, 65, false}, {70, 66, false},
};

// Works out the target in pixels from the typed sizes and the unit, lets one side follow the other
// if the aspect is kept, and then asks the filter whether the picture may be resized at all. The
// lists must have been completed before.
void Resize(NImage& picture, const BatchCommand& command, float scale)
{
    const int keepAspect = command.ComplexInt[0];
    const int fixedSide = command.ComplexInt[1];
    const int unit = command.ComplexInt[2];
    const int filter = command.ComplexInt[3];
    const double a = ParseBatchNumber(command.ComplexStr[0]);
    const double b = ParseBatchNumber(command.ComplexStr[1]);
    const double W = picture.width;
    const double H = picture.height;
    double w = 10;
    double h = 10;
    switch (unit)
    {
    // Percent of the present size, rounded to the nearest pixel: 25 of a width of 999 gives 249.75
    // + 0.5, cut to 250.
    case 0:
        w = std::trunc(W / 100 * a + 0.5);
        h = std::trunc(H / 100 * b + 0.5);
        break;
    case 1:
        w = std::trunc(a);
        h = std::trunc(b);
        break;
    // Centimetres; the factor is the inches in one centimetre. 10 cm at 300 dpi gives 1181.1, cut
    // to 1181. The next case is the same in inches.
    case 2:
        w = std::trunc(picture.dpiX * a * 0.393700787402);
        h = std::trunc(picture.dpiY * b * 0.393700787402);
        break;
    case 3:
        w = std::trunc(picture.dpiX * a);
        h = std::trunc(picture.dpiY * b);
        break;
    default:
        break;
    }
    // The typed size of the other side is ignored here. With the width leading, 1600 x 1200 set to
    // 800 wide gets the height 1200 * (800 / 1600) = 600.
    if (keepAspect != 0)
    {
        if (fixedSide == 0)
            h = std::trunc(H * (w / W));
        else
            w = std::trunc(W * (h / H));
    }
    // A typed size that is no number, or an absurd one, leaves the picture as it is.
    if (!IsPictureSide(w) || !IsPictureSide(h))
        return;
    // Filter 1 lets through only targets that shrink a side, filter 2 only those that enlarge one,
    // 0 all. Both flags can be true at once: 1000 x 500 to 800 x 600 passes either filter.
    const bool smaller = W > w || H > h;
    const bool larger = W < w || H < h;
    if ((filter == 1 && !smaller) || (filter == 2 && !larger) || filter < 0 || filter > 2)
        return;
    // The preview's reduction touches only targets with a side above 1000. The lower bound keeps
    // thin pictures alive: 3000 x 2 at 0.25 gives 750 x 1, not a height of 0.
    if (scale != 1.0f && (w > 1000 || h > 1000))
    {
        w = std::max(1.0, std::trunc(w * scale));
        h = std::max(1.0, std::trunc(h * scale));
    }
    picture.Resize(static_cast<int>(w), static_cast<int>(h), 9, false);
}

// Changes the canvas, not the pixels' scale. The values come in pairs for 2:1, 3:2, 4:3, 16:9,
// 16:10 and 21:9: an even value keeps the width and computes the height, the odd one after it
// keeps the height and computes the width. Value 6 makes a picture 1920 wide 1080 high.
void ChangeAspectRatio(NImage& picture, int value)
{
    const double W = picture.width;
    const double H = picture.height;
    double side = 0;
    switch (value)
    {
    case 0: side = W * 0.5; break;
    case 1: side = H * 2; break;
    case 2: side = W / 3 * 2; break;
    case 3: side = H * 0.5 * 3; break;
    case 4: side = W * 0.25 * 3; break;
    case 5: side = H / 3 * 4; break;
    case 6: side = W * 0.0625 * 9; break;
    case 7: side = H / 9 * 16; break;
    case 8: side = W * 0.0625 * 10; break;
    case 9: side = H / 10 * 16; break;
    case 10: side = W / 21 * 9; break;
    case 11: side = H / 9 * 21; break;
    default: return;
    }
    side = std::trunc(side);
    if (!IsPictureSide(side))
        return;
    const int size = static_cast<int>(side);
    if (value % 2 == 0)
    {
        picture.ResizeCanvas(picture.width, size, 4, 0);
        return;
    }
    // The new width is built by hand on a 24-bit canvas, so the picture leaves with 24 bits. The
    // offset centres it and is negative when the canvas is narrower: 1000 x 400 with value 1 gets
    // a width of 800 and the offset -100, which cuts 100 pixels from either side.
    NImage wide(size, picture.height, 24, 0);
    if (!wide.valid)
        return;
    picture.Blit(wide.dc, (size - picture.width) / 2, 0, SRCCOPY);
    picture.Swap(wide);
}

// Blends the picture of a file over this one. A file that is absent or does not load leaves the
// picture as it is.
void Watermark(NImage& picture, const BatchCommand& command, float scale)
{
    // The limit keeps the later conversion from percent to a byte in range: 100 gives 255, 50
    // gives 127.
    const int opacity = std::clamp(command.ComplexInt[0], 0, 100);
    const int position = command.ComplexInt[1];
    const WCHAR* path = command.ComplexStr[0];
    if (!FileExists(path))
        return;
    NImage mark;
    if (LoadImageFile(&mark, path, false, true, nullptr, 0) != 0 || !mark.valid)
        return;
    // The mark shrinks with the preview. One that falls below a whole pixel, such as 3 pixels at
    // 0.25, is left out.
    const double drawnWidth = std::trunc(mark.width * static_cast<double>(scale));
    const double drawnHeight = std::trunc(mark.height * static_cast<double>(scale));
    if (!IsPictureSide(drawnWidth) || !IsPictureSide(drawnHeight))
        return;
    const int w = static_cast<int>(drawnWidth);
    const int h = static_cast<int>(drawnHeight);
    const int W = picture.width;
    const int H = picture.height;
    int x = 0;
    int y = 0;
    // The positions run row by row from 0 at the top left to 8 at the bottom right; an unknown one
    // stays at the top left. A mark larger than the picture gets negative offsets and hangs over
    // the edge.
    switch (position)
    {
    case 1: x = (W - w) / 2; break;
    case 2: x = W - w; break;
    case 3: y = (H - h) / 2; break;
    case 4: x = (W - w) / 2; y = (H - h) / 2; break;
    case 5: x = W - w; y = (H - h) / 2; break;
    case 6: y = H - h; break;
    case 7: x = (W - w) / 2; y = H - h; break;
    case 8: x = W - w; y = H - h; break;
    default: break;
    }
    // AC_SRC_ALPHA expects colours already multiplied by their alpha, so this must come before the
    // blend.
    mark.PremultiplyAlpha();
    AlphaBlendImageStretched(picture.dc, x, y, w, h, mark, static_cast<BYTE>(opacity * 255 / 100),
                             mark.bitCount == 32 ? AC_SRC_ALPHA : 0);
}

void ResizeCanvas(NImage& picture, const BatchCommand& command, float scale)
{
    // A negative or oversized result fails the side test, and the picture stays as it is.
    const double w = std::trunc(command.ComplexInt[2] * static_cast<double>(scale));
    const double h = std::trunc(command.ComplexInt[3] * static_cast<double>(scale));
    if (!IsPictureSide(w) || !IsPictureSide(h))
        return;
    picture.ResizeCanvas(static_cast<int>(w), static_cast<int>(h), command.ComplexInt[0],
                         static_cast<COLORREF>(command.ComplexInt[1]));
}

// The shadow under a picture of fewer than 32 bits: it becomes 32 bits, its alpha the shadow's.
bool ShadowUnderOpaque(NImage& picture)
{
    // A blank canvas of the picture's size stands in for it, since just the shape of the shadow is
    // needed. A failure up to here leaves the picture untouched.
    NImage shadow(picture.width, picture.height, 24, 0);
    if (!shadow.valid || !shadow.DropShadow(0, 0xFFFFFF, 315, 10, 100, 4, true, 0xFF00FF))
        return false;
    // The canvas was filled with 0, so inversion turns the picture's own area into 255, which is
    // opaque once the grey becomes alpha.
    shadow.Invert();
    shadow.ConvertToGray8();
    // The canvas takes the shadow's size first and 32 bits second: the alpha plane must match
    // pixel for pixel and needs a channel to go into. The premultiplication has to follow the new
    // alpha.
    picture.ResizeCanvas(shadow.width, shadow.height, 4, 0);
    picture.ConvertBitDepth(32, 0);
    picture.SetChannelFromGray8(4, shadow);
    picture.PremultiplyAlpha();
    return true;
}

// The shadow under a 32-bit picture cut out by its alpha.
bool ShadowUnderMasked(NImage& picture)
{
    // Makes two shadowed images: one of the cut-out shape, which becomes the final alpha, and one
    // of the picture itself, which gives the colours. The two are joined at the end.
    NImage alpha;
    if (!picture.ExtractChannel(4, alpha))
        return false;
    alpha.ConvertToGray8();
    alpha.ThresholdGray8(230);
    NImage mask;
    // The mask is worked on as a copy because the thresholded alpha is needed unchanged further
    // down.
    mask.CopyFrom(alpha);
    mask.ConvertBitDepth(24, 0);
    mask.Invert();
    // After the inversion the transparent area is white. It becomes 0xFF00FF, the colour that both
    // shadow calls are given and that fills the canvas below.
    mask.ReplaceExactColor(0xFFFFFF, 0xFF00FF);
    if (!mask.DropShadow(0, 0xFFFFFF, 315, 10, 100, 4, false, 0xFF00FF))
        return false;
    mask.Invert();
    mask.ConvertToGray8();
    // The thresholded alpha replaces the soft one before drawing, so that colours and mask share
    // the same outline.
    picture.SetChannelFromGray8(4, alpha);
    NImage shadowed(picture.width, picture.height, 24, 0xFF00FF);
    if (!shadowed.valid)
        return false;
    shadowed.DrawImageAlpha(picture, 0, 0, 255);
    if (!shadowed.DropShadow(0, 0, 315, 10, 100, 4, false, 0xFF00FF))
        return false;
    picture.Swap(shadowed);
    picture.ConvertBitDepth(32, 0);
    // The two shadows are computed separately, and the mask must have the picture's size before it
    // can be its alpha.
    if (mask.width != picture.width || mask.height != picture.height)
        mask.Resize(picture.width, picture.height, 9, false);
    picture.SetChannelFromGray8(4, mask);
    picture.PremultiplyAlpha();
    return true;
}
} // namespace

// Reads the number at the start of the text with a decimal point whatever the locale, and ignores
// what follows it: "800px" gives 800, "12,5" gives 12.
double ParseBatchNumber(const WCHAR* text)
{
    if (!text)
        return 0;
    std::string bytes = Utf16ToUtf8(text);
    size_t start = bytes.find_first_not_of(" \t");
    if (start == std::string::npos)
        return 0;
    // from_chars takes no leading plus sign, so it is skipped here.
    if (bytes[start] == '+')
        ++start;
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.data() + start, bytes.data() + bytes.size(), value);
    // A number too large comes back as infinity, which IsPictureSide rejects, so the resize leaves
    // the picture alone.
    if (error == std::errc::result_out_of_range)
        return HUGE_VAL;
    return error == std::errc() ? value : 0;
}

// Looks the command up in the table. Command 17 with value 5 gives effect 1 at strength 5; command
// 19 gives effect 15 at strength 1 whatever its value. On false the two outputs are not written.
bool BatchCommandEffect(int32_t id, int32_t value, int& effect, int& strength)
{
    for (const EffectOfCommand& entry : kEffects)
        if (entry.id == id)
        {
            effect = entry.effect;
            strength = entry.strengthIsValue ? value : 1;
            return true;
        }
    return false;
}

void NBatchProcess::BuildCommandCatalogue(const NLanguage& language)
{
    Catalogue.clear();
    Catalogue.reserve(std::size(kCatalogue));
    for (const CatalogueEntry& entry : kCatalogue)
    {
        BatchCommand command;
        if (entry.source == kSeparator)
        {
            // Separators carry the number 0, which neither ApplyCommand nor the effect table acts
            // on.
            command.Set(0, kBatchSeparatorText, 0);
            Catalogue.push_back(std::move(command));
            continue;
        }
        NString text = language.GetText(entry.source == kDialogText ? u"Dlg_BatchProcess" : u"Menu", entry.key, true);
        // Menu texts may carry more than the name: a text with a tab and a shortcut after it keeps
        // only the part before the tab.
        if (entry.source == kMenuToParenthesis)
            text.TruncateAtChar(u'(');
        else if (entry.source == kMenuToTab)
            text.TruncateAtChar(u'\t');
        // Set wipes the range and the lists, so it must come before them; CompleteLists in turn
        // finds its defaults by the number set here.
        command.Set(entry.id, text, entry.option);
        command.Value = entry.value;
        command.ValueMin = entry.valueMin;
        command.ValueMax = entry.valueMax;
        CompleteLists(command);
        Catalogue.push_back(std::move(command));
    }
}

// Runs no effects: effect commands pass through ApplyCommand without a change.
void NBatchProcess::ApplyCommandList(NImage& picture, const WCHAR* sourcePath, const std::vector<BatchCommand>& list,
                                     float scale) const
{
    for (const BatchCommand& command : list)
        ApplyCommand(picture, sourcePath, command, scale);
}

// Goes through the same list but runs an effect right after its command's own step, so effects and
// geometry keep the order the user gave them. For a given command just one of the two steps does
// something.
void BatchProcessHandler::ApplyCommandList(NImage& picture, const WCHAR* sourcePath,
                                           const std::vector<BatchCommand>& list, float scale) const
{
    for (const BatchCommand& command : list)
    {
        ApplyCommand(picture, sourcePath, command, scale);
        int effect = 0;
        int strength = 0;
        if (BatchCommandEffect(command.ID, command.Value, effect, strength))
            ApplyImageEffect(picture, effect, sourcePath, strength, nullptr);
    }
}

// Takes the command by value, so that its lists can be completed without altering the caller's.
void NBatchProcess::ApplyCommand(NImage& picture, const WCHAR*, BatchCommand command, float scale) const
{
    if (!picture.valid)
        return;
    CompleteLists(command);
    const int value = command.Value;
    switch (command.ID)
    {
    case kBatchResize:
        Resize(picture, command, scale);
        break;
    case kBatchAspectRatio:
        ChangeAspectRatio(picture, value);
        break;
    case kBatchWatermark:
        Watermark(picture, command, scale);
        break;
    case kBatchMirror:
        picture.MirrorHorizontal();
        break;
    case kBatchFlip:
        picture.FlipVertical();
        break;
    case kBatchRotateLeft:
        picture.RotateLeft90();
        break;
    case kBatchRotateRight:
        picture.RotateRight90();
        break;
    case kBatchRotate180:
        picture.Rotate180();
        break;
    case kBatchBrightness:
        picture.AdjustBrightness(value);
        break;
    case kBatchContrast:
        picture.AdjustContrast(value);
        break;
    case kBatchSaturation:
        picture.AdjustSaturation(value);
        break;
    case kBatchGamma:
        // The value counts tenths: the preset 10 is a gamma of 1.0, and the catalogue's upper end
        // 50 is 5.0.
        picture.AdjustGamma(value / 10.0);
        break;
    case kBatchTemperature:
        // Red moves by the value, blue by its opposite.
        if (value != 0)
            picture.AdjustRGB(value, 0, -value);
        break;
    case kBatchHue:
        picture.AdjustHue(value);
        break;
    case kBatchColorDepth:
    {
        // The value is an index, not a depth: the preset 2 means 8 bits. The range test keeps a
        // value from a list file inside the array.
        constexpr BYTE kDepths[] = {1, 4, 8, 16, 24, 32};
        if (value >= 0 && value < 6)
            picture.ConvertBitDepth(kDepths[value], 0);
        break;
    }
    case kBatchRgbOrder:
        if (value == 0)
            picture.SwapRedBlue();
        else if (value == 1)
            picture.SwapRedGreen();
        else if (value == 2)
            picture.SwapGreenBlue();
        break;
    case kBatchFrame:
        // Any scale other than 1 is taken as the preview.
        ApplyFramePicture(picture, scale != 1.0f, command.ComplexStr[0]);
        break;
    case kBatchCanvas:
        ResizeCanvas(picture, command, scale);
        break;
    default:
        break;
    }
}

// The depth of the frame file decides the way. An 8-bit file is a mask laid over the picture,
// whose size stays the same until the shadow is added; a 32-bit file is a border with a
// transparent hole, and the result grows around the picture. Both ways end with a drop shadow.
bool NBatchProcess::ApplyFramePicture(NImage& picture, bool preview, const WCHAR* framePath)
{
    if (!picture.valid || !FileExists(framePath))
        return false;
    NImage frame;
    if (LoadImageFile(&frame, framePath, false, true, nullptr, 0) != 0 || !frame.valid)
        return false;
    const int W = picture.width;
    const int H = picture.height;
    if (frame.bitCount == 8)
    {
        // A mask: the frame picture's grey is the picture's alpha.
        if (!frame.Resize(W, H, 9, false) || !frame.ConvertToGray8())
            return false;
        picture.ConvertBitDepth(32, 0);
        picture.SetChannelFromGray8(4, frame);
        picture.PremultiplyAlpha();
        return ShadowUnderMasked(picture);
    }
    if (frame.bitCount != 32)
        return false; // a frame without alpha has no hole to put the picture in
    if (preview)
    {
        // Fits the frame into 150 x 150 with its proportions kept: 600 x 300 has the factor 0.25
        // and becomes 150 x 75. A smaller frame is enlarged by the same rule.
        const float r = std::min(150.0f / static_cast<float>(frame.width), 150.0f / static_cast<float>(frame.height));
        frame.Resize(std::max(1, static_cast<int>(frame.width * r)), std::max(1, static_cast<int>(frame.height * r)), 9,
                     false);
    }
    NImage alpha;
    // The alpha becomes a picture of its own, in which the colour 0 marks the fully transparent
    // pixels; their bounds are the hole.
    if (!frame.ExtractChannel(4, alpha) || !alpha.ConvertBitDepth(24, 0))
        return false;
    RECT hole{};
    if (!alpha.FindColorBounds(0, &hole, false) || hole.left > hole.right || hole.top > hole.bottom)
        return false; // no fully transparent pixel: no hole
    const int Fw = frame.width;
    const int Fh = frame.height;
    const int l = hole.left;
    const int t = hole.top;
    // The hole's right and bottom edges belong to it, hence the + 1. A frame 400 wide with a hole
    // from 50 to 349 loses 300 and gains the picture's width: 1000 gives 1100.
    const double framedWidth = static_cast<double>(W) + Fw - (hole.right - l + 1);
    const double framedHeight = static_cast<double>(H) + Fh - (hole.bottom - t + 1);
    if (!IsPictureSide(framedWidth) || !IsPictureSide(framedHeight))
        return false;
    NImage framed(static_cast<int>(framedWidth), static_cast<int>(framedHeight), 24, 0xFF0000);
    if (!framed.valid)
        return false;
    // One corner size serves both sides: the mean of the two borders, rounded up. In the same
    // example (400 - 349 + 50) / 2 = 50. R and B are where the right and bottom borders begin,
    // here 50 + 1000 = 1050.
    const int cw = (Fw - hole.right + l) / 2;
    const int ch = (Fh - hole.bottom + t) / 2;
    const int R = l + W;
    const int B = t + H;
    HDC dc = framed.dc;
    // The corners are copied at their own size, and the four edges after them are stretched along
    // one direction only, so the ornament keeps its thickness: the 300 pixels between the corners
    // fill 1000.
    frame.StretchBlitRect(dc, 0, 0, cw, ch, 0, 0, cw, ch, SRCCOPY);
    frame.StretchBlitRect(dc, R, 0, cw, ch, Fw - cw, 0, cw, ch, SRCCOPY);
    frame.StretchBlitRect(dc, 0, B, cw, ch, 0, Fh - ch, cw, ch, SRCCOPY);
    frame.StretchBlitRect(dc, R, B, cw, ch, Fw - cw, Fh - ch, cw, ch, SRCCOPY);
    frame.StretchBlitRect(dc, l, 0, W, ch, cw, 0, Fw - 2 * cw, ch, SRCCOPY);
    frame.StretchBlitRect(dc, l, B, W, ch, cw, Fh - ch, Fw - 2 * cw, ch, SRCCOPY);
    frame.StretchBlitRect(dc, 0, t, cw, H, 0, ch, cw, Fh - 2 * ch, SRCCOPY);
    frame.StretchBlitRect(dc, R, t, cw, H, Fw - cw, ch, cw, Fh - 2 * ch, SRCCOPY);
    // The picture goes in last and unscaled, at the hole's top left corner. The swap then hands
    // over a 24-bit result, which is why the shadow for opaque pictures follows.
    picture.Blit(dc, l, t, SRCCOPY);
    picture.Swap(framed);
    return ShadowUnderOpaque(picture);
}
