// The effect catalogue as one table of rows, each turning a strength into its calls on the
// picture, and the dispatcher that runs a row on a picture or on its selection.
#include "effects/EffectDispatcher.h"

#include "base/DisplayHelpers.h"
#include "effects/VisionLibrary.h"
#include "platform/gdi/GdiDrawText.h"
#include "platform/kernel/File.h"
#include "platform/user/SystemInfo.h"
#include "platform/winapi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace effectcatalogue
{
using Steps = std::vector<EffectStep>;
using StepsOf = Steps (*)(int64_t n);

constexpr double kBlack = 0x000000, kWhite = 0xFFFFFF, kMagenta = 0xFF00FF;

Steps One(EffectOp op, std::vector<double> args = {}) { return {EffectStep{op, std::move(args)}}; }

struct CatalogueRow
{
    EffectRow row;
    StepsOf steps;
};

// Identifier i of the colour looks: picture (i - 72) / 2 + 1, odd identifiers soft-blended first.
Steps ColorLook(int id, int64_t n)
{
    static const char16_t* const kLooks[12] = {u"ColorVorni01.png", u"ColorVorni02.png", u"ColorVorni03.png",
                                               u"ColorVorni04.png", u"ColorVorni05.png", u"ColorVorni06.png",
                                               u"ColorVorni07.png", u"ColorVorni08.png", u"ColorVorni09.png",
                                               u"ColorVorni10.png", u"ColorVorni11.png", u"ColorVorni12.png"};
    Steps steps;
    if (id % 2)
        steps.push_back({EffectOp::SoftBlend, {double(n), 0, double(2 * n)}});
    steps.push_back({EffectOp::ColorLookMask, {double(ColorLookOpacity(int(n)))}, kLooks[(id - 72) / 2]});
    return steps;
}

Steps KernelThenGrey(int kernel) { return {{EffectOp::KernelFilter, {double(kernel)}}, {EffectOp::AdjustSaturation, {-100}}}; }
Steps Reduce(int bits) { return {{EffectOp::ConvertBitDepth, {double(bits)}}, {EffectOp::ConvertBitDepth, {24}}}; }
Steps Texture(const char16_t* file) { return Steps{EffectStep{EffectOp::TextureOverlay, {}, file}}; }
Steps Overlay(const char16_t* file) { return Steps{EffectStep{EffectOp::ImageOverlay, {kBlack}, file}}; }

#define LOOK(i, name) {{i, name, true, true, false}, [](int64_t n) { return ColorLook(i, n); }}

const CatalogueRow kCatalogue[] = {
    {{0, "Image_Effects_None", false, false, false}, [](int64_t) { return Steps{}; }},
    {{1, "Image_Effects_Blur", false, true, false}, [](int64_t n) { return One(EffectOp::Blur, {2.0 * n}); }},
    {{2, "Image_Effects_UnsharpMask", false, true, false},
     [](int64_t n) { return One(EffectOp::UnsharpMask, {double(n), double(float(n) * 0.1f), 3}); }},
    {{3, "Image_GrayScale", false, true, false}, [](int64_t n) { return One(EffectOp::AdjustSaturation, {10.0 * n - 110}); }},
    {{4, "Image_Effects_SepiaOld", false, false, false}, [](int64_t) { return One(EffectOp::Sepia, {1}); }},
    {{5, "Image_Effects_SepiaNew", false, false, false}, [](int64_t) { return One(EffectOp::Sepia, {0}); }},
    {{6, "Image_Invert", false, false, false}, [](int64_t) { return One(EffectOp::Invert); }},
    {{7, "Image_Effects_XRay", false, false, false}, [](int64_t) { return One(EffectOp::XRay); }},
    {{8, "Image_Effects_VividColors", false, true, false}, [](int64_t n) { return One(EffectOp::VividColors, {3.0 * n}); }},
    {{9, "Image_Effects_SoftGlow", false, true, false},
     [](int64_t n) { return One(EffectOp::SoftGlow, {double(n), double(n), n + 4.0}); }},
    {{10, "Image_Effects_SoftBlend", false, true, false},
     [](int64_t n) { return One(EffectOp::SoftBlend, {double(n), 0, 2.0 * n}); }},
    {{11, "Image_Effects_Solarize", false, true, false}, [](int64_t n) { return One(EffectOp::Solarize, {270 - 15.0 * n}); }},
    {{12, "Image_Effects_Noise", false, true, false}, [](int64_t n) { return One(EffectOp::AddNoise, {10.0 * n, 0}); }},
    {{13, "Image_Effects_Splash", false, true, false}, [](int64_t n) { return One(EffectOp::Splash, {10.0 * n}); }},
    {{14, "ImageOptimize_Full", false, false, false},
     [](int64_t) { return Steps{{EffectOp::OptimizeFull, {}}, {EffectOp::OptimizeContrastColors, {}}}; }},
    {{15, "ImageOptimize_ContrastColors", false, false, false}, [](int64_t) { return One(EffectOp::OptimizeContrastColors); }},
    {{16, "ImageOptimize_ColorsOnly", false, false, false}, [](int64_t) { return One(EffectOp::OptimizeColors); }},
    {{17, "ImageOptimize_ContrastOnly", false, false, false}, [](int64_t) { return One(EffectOp::OptimizeContrast); }},
    {{18, "ImageOptimize_ReduceArtefacts", false, false, false}, [](int64_t) { return One(EffectOp::DeNoise, {2}); }},
    {{19, "ImageOptimize_StrengthenColors", false, false, true}, [](int64_t) { return One(EffectOp::AdjustSaturation, {10}); }},
    {{20, "Edit_QuickFix_Denoise1", false, false, true}, [](int64_t) { return One(EffectOp::DeNoise, {5}); }},
    {{21, "Edit_QuickFix_Denoise2", false, false, true}, [](int64_t) { return One(EffectOp::DeNoise, {9}); }},
    {{22, "Edit_QuickFix_Denoise3", false, false, true}, [](int64_t) { return One(EffectOp::DeNoise, {17}); }},
    {{23, "RGB2BGR", true, false, false}, [](int64_t) { return One(EffectOp::SwapRedBlue); }},
    {{24, "RGB2GRB", true, false, false}, [](int64_t) { return One(EffectOp::SwapRedGreen); }},
    {{25, "RGB2RBG", true, false, false}, [](int64_t) { return One(EffectOp::SwapGreenBlue); }},
    {{26, "Image_ColorDepth_Convert1bit", false, false, false}, [](int64_t) { return Reduce(1); }},
    {{27, "Image_ColorDepth_Convert4bit", false, false, false}, [](int64_t) { return Reduce(4); }},
    {{28, "Image_ColorDepth_Convert8bit", false, false, false}, [](int64_t) { return Reduce(8); }},
    {{29, "Image_Effects_EdgeDetection", false, false, false}, [](int64_t) { return One(EffectOp::KernelFilter, {6}); }},
    {{30, "Image_Effects_Emboss135", false, false, false}, [](int64_t) { return KernelThenGrey(7); }},
    {{31, "Image_Effects_Emboss90", false, false, false}, [](int64_t) { return KernelThenGrey(8); }},
    {{32, "Image_Effects_Emboss45", false, false, false}, [](int64_t) { return KernelThenGrey(9); }},
    {{33, "Image_Effects_Dilation", false, true, false},
     [](int64_t n) { return Steps{{EffectOp::KernelFilter, {10}, nullptr, n}}; }},
    {{34, "Image_Effects_Erosion", false, true, false},
     [](int64_t n) { return Steps{{EffectOp::KernelFilter, {11}, nullptr, n}}; }},
    {{35, "Image_Effects_Outline", false, false, false}, [](int64_t) { return KernelThenGrey(12); }},
    {{36, "Image_Effects_Buttonize", false, false, false}, [](int64_t) { return One(EffectOp::Buttonize, {50, 1.0}); }},
    {{37, "Image_Effects_Pixelize", false, true, false}, [](int64_t n) { return One(EffectOp::Pixelize, {4.0 * n + 2}); }},
    {{38, "Image_Effects_Dotted", false, true, false}, [](int64_t n) { return One(EffectOp::Dotted, {4.0 * n + 2}); }},
    {{39, "Image_Effects_Seamless", false, false, false}, [](int64_t) { return One(EffectOp::MakeSeamless); }},
    {{40, "Image_Effects_PencilDrawing", false, false, false}, [](int64_t) { return One(EffectOp::PencilDrawing); }},
    {{41, "Image_Effects_Psychodelic", false, true, false}, [](int64_t n) { return One(EffectOp::Psychodelic, {20, 10.0 * n}); }},
    {{42, "Image_Effects_Oilpaint", false, true, false}, [](int64_t n) { return One(EffectOp::OilPaint, {double(n)}); }},
    // The miniature's third number is not read by the operation; the band is the default one.
    {{43, "Image_Effects_Miniature", false, true, false},
     [](int64_t n) { return One(EffectOp::TiltShift, {double(n), n + 8.0, 0, 0, 20, 8, 0.0}); }},
    {{44, "Image_Effects_Ink", false, false, false}, [](int64_t) { return One(EffectOp::Ink); }},
    {{45, "Image_Effects_Wood", false, false, false}, [](int64_t) { return One(EffectOp::Wood); }},
    {{46, "Image_Effects_Glasstile", false, true, false}, [](int64_t n) { return One(EffectOp::GlassTile, {20.0 * n, 5, 45}); }},
    {{47, "Image_Effects_Video", false, false, false}, [](int64_t) { return One(EffectOp::Video); }},
    {{48, "Image_Effects_DropShadow", false, false, false},
     [](int64_t) { return One(EffectOp::DropShadow, {kBlack, kWhite, 315, 10, 100, 4, 1, kMagenta}); }},
    // The frame's width (1/100 of the picture's) is known only when it runs.
    {{49, "Image_Effects_PhotoFrame", false, false, false},
     [](int64_t) { return One(EffectOp::PhotoFrame, {kBlack, kWhite, kWhite}); }},
    {{50, "Image_Effects_DrawExifDate", false, false, false}, [](int64_t) { return One(EffectOp::DateStamp); }},
    {{51, "Image_Effects_Retro1", false, false, false}, [](int64_t) { return One(EffectOp::Retro, {1}); }},
    {{52, "Image_Effects_Retro2", false, false, false}, [](int64_t) { return One(EffectOp::Retro, {2}); }},
    {{53, "Image_Effects_Retro3", false, false, false}, [](int64_t) { return One(EffectOp::Retro, {3}); }},
    {{54, "Image_Effects_Retro4", false, false, false}, [](int64_t) { return One(EffectOp::Retro, {4}); }},
    {{55, "Image_Effects_Retro5", false, false, false}, [](int64_t) { return One(EffectOp::Retro, {5}); }},
    {{56, "Image_Effects_Retro6", false, false, false}, [](int64_t) { return One(EffectOp::Retro, {6}); }},
    {{57, "Image_Effects_RadialBlur", false, true, false}, [](int64_t n) { return One(EffectOp::RadialBlur, {double(n)}); }},
    {{58, "Image_Effects_MotionBlur", false, true, false}, [](int64_t n) { return One(EffectOp::MotionBlur, {10.0 * n, 10}); }},
    {{59, "Image_Effects_ZoomBlur", false, true, false}, [](int64_t n) { return One(EffectOp::ZoomBlur, {10.0 * n, 0.0, 0.0}); }},
    {{60, "Image_Effects_Bulge", false, true, false}, [](int64_t n) { return One(EffectOp::Bulge, {30.0 * n - 200, 0.0, 0.0}); }},
    {{61, "Image_Effects_Twist", false, true, false}, [](int64_t n) { return One(EffectOp::Twist, {-3.0 * n, 200, 0.0, 0.0}); }},
    {{62, "Image_Effects_Wave", false, true, false}, [](int64_t n) { return One(EffectOp::Wave, {5.0 * n, 5, 0.0}); }},
    {{63, "Image_Effects_Binarization", false, true, false}, [](int64_t n) { return One(EffectOp::Binarize, {78 + 10.0 * n}); }},
    {{64, "Image_Effects_Parabola1", false, false, false}, [](int64_t) { return One(EffectOp::Parabola, {0}); }},
    {{65, "Image_Effects_Parabola2", false, false, false}, [](int64_t) { return One(EffectOp::Parabola, {1}); }},
    {{66, "Image_Effects_TextureCotton", false, false, false}, [](int64_t) { return Texture(u"EffCotton1.png"); }},
    {{67, "Image_Effects_TextureCotton", false, false, false}, [](int64_t) { return Texture(u"EffCotton2.png"); }},
    {{68, "Image_Effects_TextureCotton", false, false, false}, [](int64_t) { return Texture(u"EffCotton3.png"); }},
    {{69, "Image_Effects_TextureCotton", false, false, false}, [](int64_t) { return Texture(u"EffCotton4.png"); }},
    {{70, "Edit_QuickFix_Dehaze1", false, false, true}, [](int64_t) { return One(EffectOp::Dehaze, {1, 30}); }},
    {{71, "Edit_QuickFix_Dehaze2", false, false, true}, [](int64_t) { return One(EffectOp::Dehaze, {1, 60}); }},
    LOOK(72, "ColorVorni 1 A"), LOOK(73, "ColorVorni 1 B"), LOOK(74, "ColorVorni 2 A"), LOOK(75, "ColorVorni 2 B"),
    LOOK(76, "ColorVorni 3 A"), LOOK(77, "ColorVorni 3 B"), LOOK(78, "ColorVorni 4 A"), LOOK(79, "ColorVorni 4 B"),
    LOOK(80, "ColorVorni 5 A"), LOOK(81, "ColorVorni 5 B"), LOOK(82, "ColorVorni 6 A"), LOOK(83, "ColorVorni 6 B"),
    LOOK(84, "ColorVorni 7 A"), LOOK(85, "ColorVorni 7 B"), LOOK(86, "ColorVorni 8 A"), LOOK(87, "ColorVorni 8 B"),
    LOOK(88, "ColorVorni 9 A"), LOOK(89, "ColorVorni 9 B"), LOOK(90, "ColorVorni 10 A"), LOOK(91, "ColorVorni 10 B"),
    LOOK(92, "ColorVorni 11 A"), LOOK(93, "ColorVorni 11 B"), LOOK(94, "ColorVorni 12 A"), LOOK(95, "ColorVorni 12 B"),
    {{96, "PopArt 2x2", true, true, false}, [](int64_t n) { return One(EffectOp::PopArt, {double(n), 4}); }},
    {{97, "PopArt 3x3", true, true, false}, [](int64_t n) { return One(EffectOp::PopArt, {double(n), 9}); }},
    {{98, "PopArt 4x4", true, true, false}, [](int64_t n) { return One(EffectOp::PopArt, {double(n), 16}); }},
    {{99, "Image_Effects_Grass", false, false, false}, [](int64_t) { return Overlay(u"EffGras.jpg"); }},
    {{100, "Image_Effects_DarkNight", false, false, false}, [](int64_t) { return Overlay(u"EffDarkNight.jpg"); }},
    {{101, "Image_Effects_Scanlines", false, false, false}, [](int64_t) { return Overlay(u"EffScanlines.jpg"); }},
};
#undef LOOK
static_assert(std::size(kCatalogue) == 102);

// A parameter as the operation's int: strengths far outside 1 to 10 give values beyond what an int
// holds, which go in as the nearest one.
int AsInt(double value)
{
    if (!(value == value))
        return 0;
    // Symmetric, so that an operation may negate what it is given.
    constexpr double kLimit = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

COLORREF AsColor(double value) { return static_cast<COLORREF>(value); }

MediaDateReader g_dateReader = nullptr;

struct RunContext
{
    const WCHAR* path;
    NProgressOverlay* overlay;
};

// The drop shadow: a 32-bit picture casts the shadow of its opaque part (alpha above 230), drawn
// over magenta so that the key leaves the rest without one.
void DropShadow(NImage& working, const EffectStep& s)
{
    const auto& a = s.args;
    if (working.bitCount != 32)
    {
        working.DropShadow(AsColor(a[0]), AsColor(a[1]), AsInt(a[2]), AsInt(a[3]), AsInt(a[4]), AsInt(a[5]), true,
                           AsColor(a[7]));
        return;
    }
    NImage shape;
    if (!working.ExtractChannel(4, shape) || !shape.ThresholdGray8(230) || !working.SetChannelFromGray8(4, shape))
        return;
    NImage keyed;
    if (!keyed.Create(working.width, working.height, 32, AsColor(a[7])) || !keyed.FillChannel(4, 255))
        return;
    keyed.DrawImageAlpha(working, 0, 0, 255);
    if (keyed.DropShadow(AsColor(a[0]), AsColor(a[1]), AsInt(a[2]), AsInt(a[3]), AsInt(a[4]), AsInt(a[5]), false,
                         AsColor(a[7])))
        working.Swap(keyed);
}

void DeNoise(NImage& working, int strength)
{
    HMODULE module = nullptr;
    if (!LoadVisionModule(&module))
        return;
    RunDeNoise(module, working, strength);
    FreeLibrary(module);
}

void RunStep(NImage& w, const EffectStep& s, const RunContext& context)
{
    const auto& a = s.args;
    auto i = [&a](size_t k) { return AsInt(a[k]); };
    switch (s.op)
    {
    case EffectOp::Blur: w.Blur(i(0)); break;
    case EffectOp::UnsharpMask: w.UnsharpMask(i(0), static_cast<float>(a[1]), static_cast<unsigned>(std::max(i(2), 0))); break;
    case EffectOp::AdjustSaturation: w.AdjustSaturation(i(0)); break;
    case EffectOp::Sepia: w.Sepia(a[0] != 0); break;
    case EffectOp::Invert: w.Invert(); break;
    case EffectOp::XRay: w.XRay(); break;
    case EffectOp::VividColors: w.VividColors(i(0)); break;
    case EffectOp::SoftGlow: w.SoftGlow(i(0), i(1), i(2)); break;
    case EffectOp::SoftBlend: w.SoftBlend(i(0), i(1), std::clamp(i(2), 0, 100)); break;
    case EffectOp::Solarize: w.Solarize(i(0)); break;
    case EffectOp::AddNoise: w.AddNoise(std::clamp(i(0), 1, 100), i(1)); break;
    case EffectOp::Splash: w.Splash(std::min(i(0), 100)); break;
    case EffectOp::OptimizeFull: w.OptimizeFull(); break;
    case EffectOp::OptimizeContrastColors: w.OptimizeContrastColors(); break;
    case EffectOp::OptimizeColors: w.OptimizeColors(); break;
    case EffectOp::OptimizeContrast: w.OptimizeContrast(); break;
    case EffectOp::DeNoise: DeNoise(w, i(0)); break;
    case EffectOp::SwapRedBlue: w.SwapRedBlue(); break;
    case EffectOp::SwapRedGreen: w.SwapRedGreen(); break;
    case EffectOp::SwapGreenBlue: w.SwapGreenBlue(); break;
    case EffectOp::ConvertBitDepth: w.ConvertBitDepth(static_cast<BYTE>(i(0)), 0); break;
    case EffectOp::KernelFilter:
    {
        // A 3 x 3 dilation or erosion reaches a fixed point within as many passes as the picture
        // has rows and columns, so further passes change nothing.
        const int64_t passes = std::min<int64_t>(s.repeat, int64_t(w.width) + w.height + 1);
        for (int64_t k = 0; k < passes; ++k)
            w.ApplyKernelFilter(i(0));
        break;
    }
    case EffectOp::Buttonize: w.Buttonize(static_cast<unsigned>(i(0)), static_cast<float>(a[1])); break;
    case EffectOp::Pixelize: w.Pixelize(i(0)); break;
    case EffectOp::Dotted: w.Dotted(i(0)); break;
    case EffectOp::MakeSeamless: w.MakeSeamless(); break;
    case EffectOp::PencilDrawing: w.PencilDrawing(); break;
    case EffectOp::Psychodelic: w.Psychodelic(i(0), i(1)); break;
    case EffectOp::OilPaint: w.OilPaint(std::max(i(0), 1)); break;
    case EffectOp::TiltShift: w.TiltShift(i(0), i(1), i(2), i(3), i(4), i(5), a[6]); break;
    case EffectOp::Ink: w.Ink(); break;
    case EffectOp::Wood: w.Wood(); break;
    case EffectOp::GlassTile: w.GlassTile(i(0), i(1), i(2)); break;
    case EffectOp::Video: w.Video(); break;
    case EffectOp::DropShadow: DropShadow(w, s); break;
    case EffectOp::PhotoFrame: w.PhotoFrame(AsColor(a[0]), AsColor(a[1]), AsColor(a[2]), w.width / 100); break;
    case EffectOp::DateStamp:
        if (context.path && w.valid)
        {
            w.SelectBitmap();
            DrawImageDate(w.dc, 0, 0, w.width, w.height, context.path, DateStampPoints(w.width, w.height));
        }
        break;
    case EffectOp::Retro:
    {
        static constexpr bool (NImage::*kRetro[6])() = {&NImage::Retro1, &NImage::Retro2, &NImage::Retro3,
                                                        &NImage::Retro4, &NImage::Retro5, &NImage::Retro6};
        (w.*kRetro[std::clamp(i(0), 1, 6) - 1])();
        break;
    }
    case EffectOp::RadialBlur: w.RadialBlur(a[0]); break;
    case EffectOp::MotionBlur: w.MotionBlur(std::clamp(i(0), 1, 150), i(1)); break;
    case EffectOp::ZoomBlur: w.ZoomBlur(std::clamp(i(0), 1, 150), a[1], a[2]); break;
    case EffectOp::Bulge: w.Bulge(std::clamp(i(0), -200, 100), a[1], a[2]); break;
    case EffectOp::Twist: w.Twist(i(0), std::clamp(i(1), 1, 300), a[2], a[3]); break;
    case EffectOp::Wave: w.Wave(i(0), i(1), a[2]); break;
    case EffectOp::Binarize: w.Binarize(i(0)); break;
    case EffectOp::Parabola: w.Parabola(a[0] != 0); break;
    case EffectOp::TextureOverlay: w.TextureOverlay(s.file); break;
    case EffectOp::Dehaze: w.Dehaze(a[0] != 0, i(1), context.overlay); break;
    case EffectOp::ColorLookMask: w.ColorLookMask(s.file, std::clamp(i(0), 0, 255)); break;
    case EffectOp::PopArt: w.PopArt(i(0), i(1)); break;
    case EffectOp::ImageOverlay: w.ImageOverlay(s.file, AsColor(a[0])); break;
    }
}

// The selection clipped to the picture; empty when nothing of it lies inside.
RECT ClippedSelection(const NImage& image, const RECT* selection)
{
    RECT r{};
    if (!selection)
        return r;
    r.left = std::max<LONG>(selection->left, 0);
    r.top = std::max<LONG>(selection->top, 0);
    r.right = std::min<LONG>(selection->right, image.width);
    r.bottom = std::min<LONG>(selection->bottom, image.height);
    if (r.right <= r.left || r.bottom <= r.top)
        r = RECT{};
    return r;
}

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Rows are stored bottom-up: the row y pixels from the top is row height - 1 - y.
BYTE* RowFromTop(const NImage& image, int y) { return image.Row(image.height - 1 - y); }

bool CopyOut(const NImage& image, const RECT& r, NImage& working)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (!working.Create(w, h, image.bitCount, 0))
        return false;
    const size_t bytes = static_cast<size_t>(image.bitCount / 8);
    for (int y = 0; y < h; ++y)
        std::memcpy(RowFromTop(working, y), RowFromTop(image, r.top + y) + r.left * bytes, w * bytes);
    return true;
}

// The working picture back at the selection's corner, at its own size and brought to the
// picture's depth; what lies beyond the picture is dropped.
void CopyBack(NImage& image, const RECT& r, const NImage& working)
{
    const int width = std::min(working.width, image.width - int(r.left));
    const int height = std::min(working.height, image.height - int(r.top));
    const size_t bytes = static_cast<size_t>(image.bitCount / 8);
    for (int y = 0; y < height; ++y)
    {
        BYTE* source = working.CopyRowAs(image.bitCount, working.height - 1 - y);
        if (!source)
            return;
        std::memcpy(RowFromTop(image, r.top + y) + r.left * bytes, source, width * bytes);
        delete[] source;
    }
}
} // namespace effectcatalogue

using namespace effectcatalogue;

const EffectRow* FindEffectRow(int effect)
{
    return effect >= 0 && effect <= 101 ? &kCatalogue[effect].row : nullptr;
}

std::vector<EffectStep> EffectSteps(int effect, int strength)
{
    if (effect < 1 || effect > 101)
        return {};
    return kCatalogue[effect].steps(strength);
}

int ColorLookOpacity(int strength)
{
    const float opacity = (static_cast<float>(strength) / 10.0f * 0.3f + 0.35f) * 255.0f;
    return AsInt(std::trunc(double(opacity)));
}

int DateStampPoints(int width, int height)
{
    const double m = double(width) * double(height) / 1000000.0;
    const int t = AsInt(std::trunc(m * 30));
    if (m < 0.1)
        return 6;
    return m <= 1 ? 30 + (t - 30) / 2 : 30 + (t - 30) / 5;
}

void SetMediaDateReader(MediaDateReader reader) { g_dateReader = reader; }

void DrawImageDate(HDC dc, int left, int top, int width, int height, const WCHAR* path, int points)
{
    if (!dc || !path || !*path)
        return;
    FILETIME date{};
    bool local = false;
    if (!g_dateReader || !g_dateReader(path, date))
    {
        HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return;
        const BOOL read = GetFileTime(file, nullptr, nullptr, &date);
        CloseHandle(file);
        if (!read)
            return;
        local = true;
    }
    WCHAR text[64] = {};
    if (!FormatFileTimeShort(&date, text, 64, false, local))
        return;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfCaptionFont;
    font.lfWeight = FW_NORMAL;
    font.lfItalic = FALSE;
    font.lfUnderline = FALSE;
    font.lfQuality = ANTIALIASED_QUALITY;
    font.lfHeight = -(points * GetDeviceCaps(dc, LOGPIXELSY) / 72);
    HFONT created = CreateFontIndirectW(&font);
    HGDIOBJ previous = SelectObject(dc, created);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 0));
    RECT box{left, top, left + width - 20, top + height - 10};
    DrawTextW(dc, text, -1, &box, DT_SINGLELINE | DT_NOPREFIX | DT_RIGHT | DT_BOTTOM);
    SelectObject(dc, previous);
    DeleteObject(created);
}

void ApplyImageEffect(NImage& image, int effect, const WCHAR* path, int strength, NProgressOverlay* overlay,
                      const RECT* selection)
{
    if (effect == 0 || strength == 0 || !image.valid)
        return;
    if (image.bitCount < 24 && !image.ConvertBitDepth(24, 0))
        return;
    NImage keptAlpha;
    if (image.bitCount == 32 && !image.ExtractChannel(4, keptAlpha))
        keptAlpha.Destroy();
    // An empty selection is none; one that lies wholly outside the picture selects nothing.
    if (selection && IsEmpty(*selection))
        selection = nullptr;
    const RECT area = ClippedSelection(image, selection);
    if (selection && IsEmpty(area))
        return;
    NImage part;
    const bool partial = !IsEmpty(area);
    if (partial && !CopyOut(image, area, part))
        return;
    NImage& working = partial ? part : image;
    const RunContext context{path, overlay};
    for (const EffectStep& step : EffectSteps(effect, strength))
        RunStep(working, step, context);
    if (partial && working.valid)
        CopyBack(image, area, working);
    if (keptAlpha.valid && image.valid && image.width == keptAlpha.width && image.height == keptAlpha.height)
    {
        if (image.bitCount != 32)
            image.ConvertBitDepth(32, 0);
        image.SetChannelFromGray8(4, keptAlpha);
    }
}
