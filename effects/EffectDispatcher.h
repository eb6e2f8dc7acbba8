#pragma once
// The one entry through which the program applies an effect of the catalogue to a picture, the
// catalogue itself (identifiers 0 to 101, each a chain of image operations with its parameters
// from the strength) and the helpers beside it.
#include "image/NImage.h"
#include "platform/winapi.h"

#include <cstdint>
#include <vector>

class NProgressOverlay;

// Applies effect 1 to 101 at any strength in place; effect or strength 0 changes nothing, other
// identifiers only bring the picture to 24 bits. A picture below 24 bits becomes 24 bits first; a
// 32-bit picture keeps its alpha while its size stays. The path is the picture's file (the date
// stamp reads it), the overlay shows the progress of the long effects; both may be null. With a
// selection (pixels from the top-left, right and bottom exclusive) only that rectangle, clipped
// to the picture, changes; a selection wholly outside changes nothing. Only the shown picture is
// given the viewer's selection: previews, batch files and print pages pass none.
void ApplyImageEffect(NImage& image, int effect, const WCHAR* path, int strength, NProgressOverlay* overlay,
                      const RECT* selection = nullptr);

// The operations the catalogue's rows run.
enum class EffectOp
{
    Blur, UnsharpMask, AdjustSaturation, Sepia, Invert, XRay, VividColors, SoftGlow, SoftBlend, Solarize,
    AddNoise, Splash, OptimizeFull, OptimizeContrastColors, OptimizeColors, OptimizeContrast, DeNoise,
    SwapRedBlue, SwapRedGreen, SwapGreenBlue, ConvertBitDepth, KernelFilter, Buttonize, Pixelize, Dotted,
    MakeSeamless, PencilDrawing, Psychodelic, OilPaint, TiltShift, Ink, Wood, GlassTile, Video, DropShadow,
    PhotoFrame, DateStamp, Retro, RadialBlur, MotionBlur, ZoomBlur, Bulge, Twist, Wave, Binarize, Parabola,
    TextureOverlay, Dehaze, ColorLookMask, PopArt, ImageOverlay
};

// One call of a row: the operation, its numbers in the operation's order (colours as COLORREF
// values, flags as 0 and 1), the look-up picture of "Masks" where it takes one, and how many times
// it runs in a row.
struct EffectStep
{
    EffectOp op;
    std::vector<double> args;
    const char16_t* file = nullptr;
    int64_t repeat = 1;
};

struct EffectRow
{
    int id;
    const char* name;  // the language key of section "Menu", or the label shown as it stands
    bool label;        // name is shown untranslated
    bool usesStrength; // the effect browser's strength slider is enabled
    bool commandOnly;  // reached through the main window's commands only, not the effect browser
};

// The catalogue's row of the identifier, null outside 0 to 101.
const EffectRow* FindEffectRow(int effect);
// The calls of the identifier's row at strength n, in order; empty for 0 and identifiers outside
// 1 to 101. Parameters follow the row's formulas for any n, limited to what an int holds.
std::vector<EffectStep> EffectSteps(int effect, int strength);
// The opacity of the colour looks (72 to 95) at strength n.
int ColorLookOpacity(int strength);
// The date stamp's size in points for a picture of that size.
int DateStampPoints(int width, int height);

// The picture's recording date, as the file information reads it; the application registers the
// reader once (the dispatcher lives below the file information). Without one, and when it finds
// no date, the date stamp takes the file's last-write time.
using MediaDateReader = bool (*)(const WCHAR* path, FILETIME& date);
void SetMediaDateReader(MediaDateReader reader);

// The file's date (the recording date, else its last-write time in local time) in short date and
// time, yellow, in the caption font of that size, ending 20 pixels from the rectangle's right and
// 10 from its bottom. Draws nothing without a path or a date.
void DrawImageDate(HDC dc, int left, int top, int width, int height, const WCHAR* path, int points);
