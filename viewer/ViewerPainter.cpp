// The viewer's painting.
#include "viewer/ViewerPainter.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "editor/objects/CEditObjectsHandler.h"
#include "editor/quickfix/CEditQuickFixHandler.h"
#include "effects/CFrameCenter.h"
#include "effects/CImageAdjust.h"
#include "image/NImageAlpha.h"
#include "image/NPainter.h"
#include "image/ScreenTransition.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "ui/DpiHelpers.h"
#include "ui/MyDescriptionWindow.h"
#include "ui/NSkin.h"
#include "ui/NWindowLayered.h"
#include "viewer/AnimationBar.h"
#include "viewer/MiniControl.h"
#include "viewer/TransitionRenderer.h"
#include "viewer/ViewerTransitionHost.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

namespace
{
// Pictures this large skip the zoomed copy and are stretched directly; this wide or high they go
// through the resampler instead of the filtered blit.
constexpr long long kDirectStretchPixels = 50'000'000;
constexpr int kResamplerEdge = 8000;
// The shadow picture's corners and the strips its edges are stretched from.
constexpr int kShadowCorner = 16;
constexpr int kShadowStrip = 3;
// The main window's timers the slideshow step restarts: the next slide and the pan-and-zoom step.
constexpr UINT_PTR kSlideShowTimer = 1;
constexpr UINT_PTR kPanZoomTimer = 12;

// Null both when no file is loaded and when the loaded picture is not valid. The paint helpers for
// tiles, comparison, darkening, bands and transitions dereference the result untested, so they may
// run only after a caller such as OnPaint has found a picture.
NImage* ShownPicture()
{
    return CurrentImage && CurrentImage->image.valid ? &CurrentImage->image : nullptr;
}

// Looks at the loaded file alone, not at whether its picture is valid. Without a file the format
// is unknown, so IsVideo and IsSound are both false.
int ShownFormat() { return CurrentImage ? CurrentImage->GetFileType() : kFileTypeUnknown; }

bool IsVideo() { return ShownFormat() == kFileTypeVID; }
bool IsSound() { return ShownFormat() == kFileTypeSND; }
bool IsVideoOrSound() { return IsVideo() || IsSound(); }

// The product is cut to whole pixels: 1001 pixels at zoom 0.5 give 500. Drawing, shadow, darkening
// and the remembered rectangle use the same cut, so their edges meet. A small picture at a low
// zoom can give 0, which callers that step or allocate by it must raise to 1.
int ZoomedWidth(const NImage& picture) { return static_cast<int>(picture.width * ZoomLevel); }
int ZoomedHeight(const NImage& picture) { return static_cast<int>(picture.height * ZoomLevel); }

void FillSolid(HDC dc, const RECT& rect, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// A gradient over the rectangle from one colour to the other, top to bottom or left to right.
void FillGradient(HDC dc, const RECT& rect, COLORREF from, COLORREF to, bool vertical)
{
    TRIVERTEX vertices[2] = {};
    vertices[0].x = rect.left;
    vertices[0].y = rect.top;
    // GDI gradient colours have 16 bits per channel, so the 8-bit value goes into the high byte:
    // 255 becomes 0xFF00.
    vertices[0].Red = static_cast<COLOR16>(GetRValue(from) << 8);
    vertices[0].Green = static_cast<COLOR16>(GetGValue(from) << 8);
    vertices[0].Blue = static_cast<COLOR16>(GetBValue(from) << 8);
    vertices[1].x = rect.right;
    vertices[1].y = rect.bottom;
    vertices[1].Red = static_cast<COLOR16>(GetRValue(to) << 8);
    vertices[1].Green = static_cast<COLOR16>(GetGValue(to) << 8);
    vertices[1].Blue = static_cast<COLOR16>(GetBValue(to) << 8);
    GRADIENT_RECT mesh{0, 1};
    GradientFill(dc, vertices, 2, &mesh, 1, vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
}

// GDI's per-pixel alpha blending expects colours already multiplied by their alpha, which is why
// MakeViewCache premultiplies a 32-bit cache before it is drawn with this format.
BYTE AlphaFormatOf(const NImage& picture) { return picture.bitCount == 32 ? AC_SRC_ALPHA : 0; }

bool IsMultiPageOrAnimated()
{
    return CurrentImage && (CurrentImage->IsMultiPage() || CurrentImage->IsAnimation());
}
} // namespace

// Picks the zoom for a picture of w by h in an area of aw by ah. A 4000 x 3000 picture in 1000 x
// 600 has the ratios 0.25 and 0.2: styles 2 and 3 take 0.2 so that all of it fits, style 4 takes
// 0.25 to fill the width and style 5 takes 0.2 to fill the height. An empty picture or another
// style keeps the previous zoom.
float FitZoomForStyle(int style, int w, int h, int aw, int ah, bool video, float previous)
{
    if (w <= 0 || h <= 0)
        return previous;
    const float zx = static_cast<float>(aw) / static_cast<float>(w);
    const float zy = static_cast<float>(ah) / static_cast<float>(h);
    switch (style)
    {
    case 1:
        return 1.0f;
    case 2:
    {
        float z = std::min(zx, zy);
        // This style shrinks but does not enlarge. The test is made in whole pixels, so a ratio
        // such as 1.0005 on 1000 pixels, which still gives 1000, is kept as it is.
        if (static_cast<int>(w * z) > w)
            z = 1.0f;
        if (static_cast<int>(h * z) > h)
            z = 1.0f;
        // A video that would end at exactly original size, which includes one that would have had
        // to be enlarged, keeps the zoom it had.
        return video && z == 1.0f ? previous : z;
    }
    case 3:
    {
        const float z = std::min(zx, zy);
        // Enlarging stops at three times the size: a 100 x 100 picture in 1000 x 800 gets 3 and
        // not 8. A video has no such limit and gets 8.
        return video ? z : std::min(z, 3.0f);
    }
    case 4:
        return zx;
    case 5:
        return zy;
    default:
        return previous;
    }
}

// Decides from the given values alone whether the renderer may draw the picture; otherwise
// DrawCurrentImage does it with GDI. It reads no shared state, so CanDrawWithDirect2D must fill in
// every field first.
bool Direct2DAllowed(const Direct2DConditions& c)
{
    // The renderer is given a target rectangle and an opacity but no source position, so it could
    // not pick an animation frame as DrawCurrentImage does. Quick-fix tools, placed objects and
    // the open frame or adjustment panels also keep the picture on the GDI path.
    bool allowed = c.rendererReady && c.rendererHasBitmap && c.quickFixTool == 0 && c.objectsEmpty &&
                   !c.frameCenterOpen && !c.imageAdjustOpen && c.mainTab != 2 &&
                   !(c.displayMode == kDisplayBrowser && c.fitPending) && c.loadState != kMediaLoadFailed &&
                   !c.videoOrSound && !c.multiPageOrAnimated;
    // A full-screen slide show skips these zoom tests. Elsewhere a picture shown under 256 pixels
    // both ways goes to GDI, and so does one below zoom 0.6 with fewer than 15 million pixels:
    // 4000 x 3000 at 0.5 is refused, 6000 x 4000 at 0.5 is accepted.
    if (!c.slideShowInFullScreen)
    {
        const int zw = static_cast<int>(c.width * c.zoom);
        const int zh = static_cast<int>(c.height * c.zoom);
        if (zw < 256 && zh < 256)
            allowed = false;
        else if (c.zoom < 0.6f && static_cast<double>(c.width) * c.height / 1'000'000.0 < 15.0)
            allowed = false;
    }
    // One short side is enough to refuse the picture, and this holds in the slide show too.
    if (c.width < 128 || c.height < 128)
        allowed = false;
    return allowed;
}

// Writes position and size of the selection: left 10, top 20, right 110, bottom 70 become "(x: 10
// y: 20) (100 x 50 px)". With tool 1 and aspect ratio 3, " - (4:3)" follows. The result always
// ends with a zero once the buffer and capacity are accepted; with a null buffer or no capacity
// nothing is written.
void FormatSelectionLabel(WCHAR* buffer, int capacity, const RECT& s, int tool, int aspectRatio)
{
    static const WCHAR* const kRatios[] = {u"", u" - (1:1)", u" - (3:2)", u" - (4:3)", u" - (5:4)", u" - (16:9)",
                                           u" - (16:10)"};
    if (!buffer || capacity <= 0)
        return;
    char text[160];
    // The text is formatted as narrow characters and widened one by one, which is exact because it
    // holds ASCII characters alone.
    std::snprintf(text, sizeof text, "(x: %ld y: %ld) (%ld x %ld px)", static_cast<long>(s.left),
                  static_cast<long>(s.top), static_cast<long>(s.right - s.left), static_cast<long>(s.bottom - s.top));
    // The limit counts the closing zero, so at most 127 characters are written even into a larger
    // buffer.
    const int limit = std::min(capacity, 128);
    int n = 0;
    for (const char* p = text; *p && n < limit - 1; ++p)
        buffer[n++] = static_cast<WCHAR>(*p);
    // The range test also guards the index into kRatios, which has seven entries, 0 to 6.
    if (tool == 1 && aspectRatio >= 1 && aspectRatio <= 6)
        for (const WCHAR* p = kRatios[aspectRatio]; *p && n < limit - 1; ++p)
            buffer[n++] = *p;
    buffer[n] = 0;
}

// The transition host starts as the system's and SetTransitionHost replaces null by it again, so
// the transition methods use the pointer without a test.
ViewerPainter::ViewerPainter(ViewerPaintHost& h, const ViewerPaintParts& p)
    : host(h), parts(p), transitionHost(&SystemViewerTransitionHost())
{
}

// Gathers the current state for Direct2DAllowed. OnPaint asks once per paint and before the zoom
// is fitted, so the zoom and the pending flag seen here are those the paint began with.
bool ViewerPainter::CanDrawWithDirect2D()
{
    const NImage* picture = ShownPicture();
    if (!picture)
        return false;
    Direct2DConditions c;
    c.rendererReady = parts.renderer.IsReady();
    c.rendererHasBitmap = parts.renderer.HasBitmap();
    c.quickFixTool = parts.quickFix.CurrentTool();
    c.objectsEmpty = parts.objects.objects.Count() == 0;
    c.frameCenterOpen = parts.frameCenter.IsOpen();
    c.imageAdjustOpen = parts.imageAdjust.IsOpen();
    c.mainTab = host.MainTab();
    c.displayMode = DisplayMode;
    c.fitPending = ImageAreaChanged != 0;
    c.loadState = MediaLoadState;
    c.videoOrSound = IsVideoOrSound();
    c.multiPageOrAnimated = IsMultiPageOrAnimated();
    c.slideShowInFullScreen = SlideShowRunning && DisplayMode == kDisplayFullScreen;
    c.width = picture->width;
    c.height = picture->height;
    c.zoom = ZoomLevel;
    return Direct2DAllowed(c);
}

// Looser than CanDrawWithDirect2D: zoom, size, tools and panels do not count here. A picture that
// GDI draws can therefore still arrive with a renderer transition, in full screen or in a
// maximised viewer.
bool ViewerPainter::CanPlayDirect2DTransitions()
{
    return parts.renderer.IsReady() && parts.renderer.HasBitmap() && DisplayMode != kDisplayBrowser &&
           !IsVideoOrSound() && (IsZoomed(host.PaintWindow()) || DisplayMode == kDisplayFullScreen);
}

// The next OnPaint that has a picture finds the buffer invalid and creates it again, so this may
// be called between any two paints.
void ViewerPainter::ReleaseBackBuffer() { parts.backBuffer.Destroy(); }

// The cache is recognised by its zoom alone, not by the picture it was made from. Whoever changes
// the shown pixels at an unchanged zoom has to drop it, or DrawCurrentImage goes on drawing the
// old ones.
void ViewerPainter::DropViewCache()
{
    parts.viewCache.Destroy();
    viewCacheZoom = -10.0f;
}

// Answers true when a new zoom was computed, which tells OnPaint to refresh the panel previews
// after drawing. ImageAreaChanged is the request: it is cleared once handled, but stays set while
// no picture is shown, so the fit is made up for later.
bool ViewerPainter::FitZoom(const RECT& client, int style)
{
    if (!ImageAreaChanged)
        return false;
    const NImage* picture = ShownPicture();
    if (!picture)
        return false;
    // Sound, and video in styles 0 and 1, keep their zoom. The request is cleared all the same, or
    // it would be looked at again on each paint.
    if ((IsVideo() && (style == 0 || style == 1)) || IsSound())
    {
        ImageAreaChanged = 0;
        return false;
    }
    const RECT& m = ImageAreaMargins;
    // The area is what the margins leave, less a border of 10 pixels: a client 1200 wide with
    // margins of 100 and 90 leaves 1000.
    const int width = client.right - client.left - m.left - m.right - 10;
    int height;
    if (DisplayMode == kDisplayViewer)
        height = client.bottom - client.top - GetSystemMetrics(SM_CYCAPTION) - m.top - m.bottom - 10;
    else
        height = client.bottom - client.top - m.top - m.bottom - 25;
    // The zoom must be set before the calls below, so that the pan state and the reset previews
    // are worked out with the new value.
    ZoomLevel = FitZoomForStyle(style, picture->width, picture->height, width, height, IsVideo(), ZoomLevel);
    host.UpdatePanState();
    if (parts.imageAdjust.IsOpen())
        parts.imageAdjust.ResetPreview();
    if (parts.frameCenter.IsOpen())
        parts.frameCenter.ResetPreview();
    ImageAreaChanged = 0;
    return true;
}

// Centres the picture in the area between the margins and adds the pan. The zoom and pan are
// passed in so that a view with values of its own can use it; with a null pointer or no picture
// the origin is left as it was.
void ViewerPainter::ComputeImageOrigin(const RECT& client, POINT* origin, const POINT* pan, const float* zoom)
{
    const NImage* picture = ShownPicture();
    if (!picture || !origin || !pan || !zoom)
        return;
    const int zw = static_cast<int>(picture->width * *zoom);
    const int zh = static_cast<int>(picture->height * *zoom);
    const RECT& m = ImageAreaMargins;
    if (DisplayMode == kDisplayFullScreen)
    {
        // Full screen centres on the whole monitor and ignores the margins. The slide show then
        // returns early, because its pan-and-zoom movement must not be held back by the edge
        // limits below.
        origin->x = (host.MonitorWidth() - zw) / 2 + pan->x;
        origin->y = (host.MonitorHeight() - zh) / 2 + pan->y;
        if (SlideShowRunning)
            return;
    }
    else
    {
        // Adding the left margin and taking off the right one moves the centre between them:
        // client width 1000, left margin 200, right margin 0 and a picture 400 wide give 400, so
        // the picture covers 400 to 800 in the area 200 to 1000.
        origin->x = (client.right - client.left + m.left - m.right - zw) / 2 + pan->x;
        origin->y = (client.bottom - client.top + m.top - m.bottom - zh) / 2 + pan->y;
    }
    // A panned picture keeps its edges within 40 pixels of the area's; where both rules apply the
    // second (the left or top edge) wins.
    if (pan->x != 0)
    {
        // With a client width of 1000, no margins and a picture 1500 wide, an origin of -600 would
        // end the picture at 900. The limit is 960, so the origin becomes -540. The pan value
        // itself is not corrected, just the origin derived from it.
        if (origin->x + zw < client.right - m.right - 40)
            origin->x = client.right - m.right - 40 - zw;
        if (origin->x > client.left + m.left + 40)
            origin->x = client.left + m.left + 40;
    }
    if (pan->y != 0)
    {
        if (origin->y + zh < client.bottom - m.bottom - 40)
            origin->y = client.bottom - m.bottom - 40 - zh;
        if (origin->y > client.top + m.top + 40)
            origin->y = client.top + m.top + 40;
    }
}

// Clearing the two flags matters as much as freeing the pictures: without it a load that was tried
// under the old skin would not be tried again.
void ViewerPainter::ForgetSkinPictures()
{
    parts.shadowImage.Destroy();
    parts.backgroundImage.Destroy();
    shadowTried = backgroundTried = false;
}

// The first case that applies wins: black in full screen, then the user's own colour for browser
// or viewer, then the skin's tiled picture, and last the gradient.
void ViewerPainter::DrawViewBackground(HDC dc, const RECT& rect)
{
    if (DisplayMode == kDisplayFullScreen)
    {
        FillSolid(dc, RECT{0, 0, rect.right, rect.bottom}, RGB(0, 0, 0));
        return;
    }
    if (DisplayMode == kDisplayBrowser && AppSettings.BrowserUseBackgroundColorInsteadOfSkinColor)
    {
        FillSolid(dc, rect, static_cast<COLORREF>(AppSettings.BrowserClrBackground));
        return;
    }
    if (DisplayMode == kDisplayViewer && AppSettings.ViewerUseBackgroundColorInsteadOfSkinColor)
    {
        FillSolid(dc, rect, static_cast<COLORREF>(AppSettings.ViewerClrBackground));
        return;
    }
    if (parts.useBackgroundImage)
    {
        if (!parts.backgroundImage.valid && !backgroundTried)
        {
            // Set before the load, so that a skin without this picture is asked once and not on
            // each paint. ForgetSkinPictures allows another try.
            backgroundTried = true;
            if (NSkin* skin = CurrentSkin())
                skin->LoadSkinJpegImage(parts.backgroundImage, u"Background", false);
        }
        const NImage& tile = parts.backgroundImage;
        // A tile without width or height would leave the loops below standing still. The
        // background then stays as the caller left it.
        if (!tile.valid || tile.width <= 0 || tile.height <= 0)
            return;
        const int width = rect.right - rect.left, height = rect.bottom - rect.top;
        for (int y = 0; y <= height; y += tile.height)
            for (int x = 0; x <= width; x += tile.width)
                tile.Blit(dc, x, y, SRCCOPY);
        return;
    }
    FillGradient(dc, rect, parts.gradientStart, parts.gradientEnd, true);
}

// The four values are the edges of the picture, and the shadow lies outside them. Pictures with an
// alpha channel get none, as their visible outline need not be the rectangle; full screen and
// sound get none either.
void ViewerPainter::DrawImageShadow(HDC dc, int left, int top, int right, int bottom)
{
    const NImage* picture = ShownPicture();
    if (!picture || DisplayMode == kDisplayFullScreen || picture->bitCount >= 32 || IsSound())
        return;
    if (right - left >= 48 && bottom - top >= 48)
    {
        if (!parts.shadowImage.valid && !shadowTried)
        {
            shadowTried = true;
            // The pieces are blended with per-pixel alpha, so the freshly loaded picture is
            // premultiplied once, here, and not again at later paints.
            if (NSkin* skin = CurrentSkin(); skin && skin->LoadSkinImage(parts.shadowImage, u"ImageShadow", false))
                parts.shadowImage.PremultiplyAlpha();
        }
        const NImage& s = parts.shadowImage;
        // The four corners must not overlap in the source, so it needs at least 32 pixels each
        // way.
        if (!s.valid || s.width < 2 * kShadowCorner || s.height < 2 * kShadowCorner)
            return;
        const int c = kShadowCorner;
        // The outer rectangle is 16 pixels larger on each side. A picture from 100 to 300 gets a
        // shadow from 84 to 316, with corners at 84 and 300 and an edge 200 long between them.
        const int l = left - c, t = top - c, r = right + c, b = bottom + c;
        auto piece = [&](int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
            if (w > 0 && h > 0)
                AlphaBlendDC(dc, x, y, w, h, s.dc, sx, sy, sw, sh, 255, AC_SRC_ALPHA);
        };
        piece(l, t, c, c, 0, 0, c, c);
        piece(r - c, t, c, c, s.width - c, 0, c, c);
        piece(l, b - c, c, c, 0, s.height - c, c, c);
        piece(r - c, b - c, c, c, s.width - c, s.height - c, c, c);
        // Corners are copied at their own size, while each edge is stretched from the three pixels
        // that follow the corner. The shadow thus fits any picture size without distorting its
        // corners.
        piece(l + c, t, r - l - 2 * c, c, c, 0, kShadowStrip, c);
        piece(l + c, b - c, r - l - 2 * c, c, c, s.height - c, kShadowStrip, c);
        piece(l, t + c, c, b - t - 2 * c, 0, c, c, kShadowStrip);
        piece(r - c, t + c, c, b - t - 2 * c, s.width - c, c, c, kShadowStrip);
        return;
    }
    // Too small for the shadow: a black line one pixel outside the picture.
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    const RECT frame{left - 1, top - 1, right + 1, bottom + 1};
    FrameRect(dc, &frame, black);
    DeleteObject(black);
}

// Draws a part of the picture straight from its source, bypassing the view cache. The alpha value
// applies to the whole picture, 255 being opaque; a 32-bit picture has its own alpha channel taken
// into account as well.
void ViewerPainter::DrawPictureStretched(HDC dc, const NImage& picture, int x, int y, int width, int height,
                                         int sourceX, int sourceY, int sourceWidth, int sourceHeight, BYTE alpha)
{
    if (picture.bitCount == 32)
        DrawImageRectAlpha(dc, x, y, width, height, picture, sourceX, sourceY, sourceWidth, sourceHeight, alpha,
                           AC_SRC_ALPHA);
    else
        AlphaBlendDC(dc, x, y, width, height, picture.dc, sourceX, sourceY, sourceWidth, sourceHeight, alpha, 0);
}

// Fills the view cache with the picture at the given size. The stored zoom is left at -10, and the
// caller sets it after success, so that a cache whose making failed halfway is not taken for a
// finished one.
bool ViewerPainter::MakeViewCache(const NImage& source, int width, int height)
{
    NImage& cache = parts.viewCache;
    cache.Destroy();
    viewCacheZoom = -10.0f;
    if (source.bitCount >= 24 && (source.width >= kResamplerEdge || source.height >= kResamplerEdge))
    {
        if (!const_cast<NImage&>(source).ResizeInto(cache, width, height, 5, false))
            return false;
        if (cache.bitCount == 32)
            cache.PremultiplyAlpha();
        return cache.valid;
    }
    // Pictures of lower colour depth are widened to 24 bits, so the cache is drawn either as plain
    // colour or with an alpha channel.
    if (!cache.Create(width, height, source.bitCount == 32 ? 32 : 24, RGB(255, 255, 255)))
        return false;
    source.BltImageFiltered(cache.dc, 0, 0, width, height, 0);
    if (source.bitCount == 32)
    {
        // The filtered blit carries the colours only: the alpha channel is scaled on its own, as grey.
        NImage alpha, stretched, grey;
        // The alpha channel is stretched inside a 24-bit picture. Its grey has the same value in
        // each colour channel, so reading one of them back gives the scaled alpha.
        if (source.ExtractChannel(4, alpha) && stretched.Create(width, height, 24, RGB(255, 255, 255)))
        {
            SetStretchBltMode(stretched.dc, COLORONCOLOR);
            alpha.StretchBlit(stretched.dc, 0, 0, width, height, SRCCOPY);
            if (stretched.ExtractChannel(1, grey))
                cache.SetChannelFromGray8(4, grey);
        }
        // Has to come after the alpha channel is in place, because the colours are multiplied by
        // it.
        cache.PremultiplyAlpha();
    }
    return true;
}

// The GDI way of drawing, used whenever the renderer is not allowed or fails. Cases are tried in a
// fixed order: media, transparent GIF, channel view, live tools and animation, then the ordinary
// picture from the view cache. Every case but the last draws without the cache.
void ViewerPainter::DrawCurrentImage(HDC dc, int x, int y, int width, int height)
{
    const NImage* shown = ShownPicture();
    if (!shown || !dc)
        return;
    const NImage& picture = *shown;
    // A playing video or sound is not drawn here; at most a note that it runs in the presentation
    // window. After a failed load the code goes on and draws the file's picture like any other.
    if (IsVideoOrSound() && MediaLoadState != kMediaLoadFailed)
    {
        if (PresentationVisible())
        {
            RECT box{x, y, x + width, y + height};
            FillSolid(dc, box, RGB(0, 0, 0));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(255, 255, 255));
            DrawTextW(dc, u"Video Presentation Active", -1, &box,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        }
        return;
    }
    // At a very low zoom a side can come out as 0, and the cache bitmap could not be created with
    // that size.
    width = std::max(width, 1);
    height = std::max(height, 1);
    int sourceY = 0;
    const AnimationBar* bar = host.ShownAnimation();
    const bool animated = CurrentImage->IsAnimation();
    // The frames lie stacked in one bitmap with the first at the bottom, and the picture's height
    // is that of one frame. With 5 frames of 100 pixels, frame 0 is read from 400 and frame 4 from
    // 0.
    if (bar && bar->IsActive() && animated && bar->FrameCount() > 0)
        sourceY = (bar->FrameCount() - bar->CurrentFrame() - 1) * picture.height;
    SetStretchBltMode(dc, COLORONCOLOR);
    const int tool = parts.quickFix.CurrentTool();

    if (ShownFormat() == kFileTypeGIF && picture.hasTransparency)
    {
        // Magenta stands for the transparent pixels and is left out, so the background already in
        // the buffer shows through.
        TransparentBlt(dc, x, y, width, height, picture.dc, 0, sourceY, picture.width, picture.height,
                       RGB(255, 0, 255));
        return;
    }
    // Shows the alpha channel as a grey picture in place of the colours. If the channel cannot be
    // extracted, nothing is drawn.
    if (ChannelViewMode != 0)
    {
        NImage alpha;
        if (picture.ExtractChannel(4, alpha))
            alpha.StretchBlit(dc, x, y, width, height, SRCCOPY);
        return;
    }
    // These tools and running animations read the source at each paint, so changed pixels or
    // another frame appear at once, which a cache known by its zoom alone would miss. Tool 20
    // draws the picture faintly, at 30 of 255.
    if (tool == 5 || tool == 6 || tool == 10 || tool == 13 || tool == 14 || tool == 17 || tool == 20 ||
        (animated && bar && bar->IsActive()))
    {
        DrawPictureStretched(dc, picture, x, y, width, height, 0, sourceY, picture.width, picture.height,
                             tool == 20 ? 30 : 255);
        return;
    }
    NImage& cache = parts.viewCache;
    if (!(cache.valid && viewCacheZoom == ZoomLevel))
    {
        // Multiplied in 64 bits because the product can exceed an int: 50000 x 50000 is 2.5
        // billion. A picture of 10000 x 5000 reaches the limit exactly and is already stretched
        // directly, which saves the memory of a scaled copy.
        if (static_cast<long long>(picture.width) * picture.height >= kDirectStretchPixels)
        {
            DropViewCache();
            DrawPictureStretched(dc, picture, x, y, width, height, 0, 0, picture.width, picture.height, 255);
            return;
        }
        // On failure nothing is drawn in this paint, and as the stored zoom no longer matches, the
        // next paint tries again.
        if (!MakeViewCache(picture, width, height))
            return;
        viewCacheZoom = ZoomLevel;
    }
    AlphaBlendImage(dc, x, y, cache, 255, AlphaFormatOf(cache));
}

// Draws the backdrop behind the full-screen bar while the cursor is in the strip above the bottom
// margin, and beyond that while it is fading out.
void ViewerPainter::DrawFullScreenBarBackdrop(HDC dc)
{
    if (DisplayMode != kDisplayFullScreen || !parts.barBackdrop.valid)
        return;
    RECT client{};
    GetClientRect(host.PaintWindow(), &client);
    const int strip = ScaleByDpi(170);
    RECT area{0, client.bottom - ImageAreaMargins.bottom - strip, client.right, client.bottom - ImageAreaMargins.bottom};
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(host.PaintWindow(), &cursor);
    const bool inside = PtInRect(&area, cursor) != 0;
    // Outside the strip the backdrop is still drawn if it is fading out and has some opacity left.
    // Without this it would vanish abruptly as soon as the cursor leaves.
    if (!inside && !(!barBackdropFadingIn && barBackdropAlpha > 0))
        return;
    const NImage& image = parts.barBackdrop;
    // Limited before the cast, since a byte would wrap: 260 would turn into an almost invisible 4.
    const BYTE alpha = static_cast<BYTE>(std::clamp(barBackdropAlpha, 0, 255));
    AlphaBlendDC(dc, 0, client.bottom - image.height - ImageAreaMargins.bottom, client.right, image.height, image.dc, 0,
                 0, image.width, image.height, alpha, AC_SRC_ALPHA);
}

// Writes the description across the bottom of the slide, if the setting asks for it and there is a
// description marked visible. Text of fewer than two characters counts as none, and what lies
// beyond 1023 is not drawn.
void ViewerPainter::DrawSlideDescription(HDC dc, int width, int height)
{
    const MyDescriptionWindow& window = parts.description;
    if (!AppSettings.PresentationModeShowDescriptionAlways || window.descriptionKind == 0 || !window.markedVisible)
        return;
    const NString& text = window.description;
    const int length = std::min(text.GetLength(), 1023);
    if (length < 2)
        return;
    const int base = ScaleByDpi(80);
    // The box grows upwards with the text. With a base of 80 it is 80 high up to 150 characters,
    // 120 up to 400, 240 up to 650 and 320 beyond.
    const int extra = length <= 150 ? 0 : length <= 400 ? base / 2 : length <= 650 ? 2 * base : 3 * base;
    const RECT box{0, height - extra - base, width, height};
    HGDIOBJ previous = SelectObject(dc, host.DescriptionFont());
    SetBkMode(dc, TRANSPARENT);
    const UINT format = DT_CENTER | DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX;
    SetTextColor(dc, RGB(0, 0, 0));
    static const POINT kOutline[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    // The text is drawn in black one pixel to each of the four sides and then in pale yellow on
    // top, so it stays readable over light and dark pictures.
    for (const POINT& offset : kOutline)
    {
        RECT r = box;
        OffsetRect(&r, offset.x, offset.y);
        DrawTextW(dc, text, length, &r, format);
    }
    SetTextColor(dc, 0xC8FFFF);
    RECT r = box;
    DrawTextW(dc, text, length, &r, format);
    // The font belongs to the host, which must be able to delete it, so it may not stay selected
    // in the buffer.
    SelectObject(dc, previous);
}

// Painted straight onto the window when the back buffer cannot be used, with the values that
// explain why: whether the buffer is valid and the monitor size.
void ViewerPainter::DrawDiagnosticScreen(HDC dc, const RECT& client)
{
    // Colour values have blue in the high byte, so this runs from red on the left to blue on the
    // right.
    FillGradient(dc, client, 0x0000FF, 0xFF0000, false);
    char text[128];
    std::snprintf(text, sizeof text, "BackBuffer valid: %s, monitor %d x %d", parts.backBuffer.valid ? "TRUE" : "FALSE",
                  host.MonitorWidth(), host.MonitorHeight());
    WCHAR wide[128];
    int n = 0;
    for (; text[n] && n < 127; ++n)
        wide[n] = static_cast<WCHAR>(text[n]);
    wide[n] = 0;
    RECT box = client;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, wide, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void ViewerPainter::PaintTileView(HDC dc, const RECT& client)
{
    const NImage& picture = *ShownPicture();
    // DrawViewBackground draws nothing when the skin's tile picture could not be loaded; the black
    // laid down first then remains instead of the previous paint.
    FillSolid(dc, RECT{0, 0, client.right - client.left, client.bottom - client.top}, RGB(0, 0, 0));
    DrawViewBackground(dc, client);
    // A step of 0 would keep the loops below from ever ending.
    const int stepX = std::max(ZoomedWidth(picture), 1), stepY = std::max(ZoomedHeight(picture), 1);
    const int monitorWidth = host.MonitorWidth(), monitorHeight = host.MonitorHeight();
    // Covers the whole monitor and not just the client area. All copies have the same zoom and
    // size, so an ordinary picture is scaled for the first one and the rest come from the view
    // cache.
    for (int y = ImageAreaMargins.top; y <= monitorHeight; y += stepY)
        for (int x = ImageAreaMargins.left; x <= monitorWidth; x += stepX)
            DrawCurrentImage(dc, x, y, stepX, stepY);
}

// Shows the current picture in the right half and the comparison picture in the left, both with
// the same zoom and pan so that equal places can be compared. Everything is laid out from the
// buffer's corner and moved to the area within the margins at the end.
void ViewerPainter::PaintCompareView(HDC dc, const RECT& client)
{
    const NImage& picture = *ShownPicture();
    const RECT& m = ImageAreaMargins;
    const RECT area{client.left + m.left, client.top + m.top, client.right - m.right, client.bottom - m.bottom};
    const int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    const int half = areaWidth / 2;
    SetStretchBltMode(dc, COLORONCOLOR);
    if (DisplayMode == kDisplayFullScreen)
        FillSolid(dc, RECT{0, 0, client.right, client.bottom}, RGB(0, 0, 0));
    else
        DrawViewBackground(dc, client);
    ComputeImageOrigin(client, &ImagePosition, &PanOffset, &ZoomLevel);

    const int zw = ZoomedWidth(picture), zh = ZoomedHeight(picture);
    const int y = (areaHeight - zh) / 2 + PanOffset.y;
    if (parts.imageAdjust.IsOpen())
    {
        // DrawCurrentImage cannot cut the picture at the middle, so it may reach into the left
        // half. That half is painted over afterwards, which has to happen before the comparison
        // picture is drawn there.
        DrawCurrentImage(dc, half + (half - zw) / 2 + PanOffset.x, y, zw, zh);
        if (DisplayMode == kDisplayFullScreen)
            FillSolid(dc, RECT{0, 0, half, client.bottom}, RGB(0, 0, 0));
        else if (parts.backgroundImage.valid)
            parts.backgroundImage.StretchBlit(dc, 0, 0, half, parts.backgroundImage.height, SRCCOPY);
    }
    else
    {
        // The part left of the middle is cut off, never drawn over the other picture.
        const int xr = (half - zw) / 2 + PanOffset.x;
        int x = half + xr, width = zw, sourceX = 0, sourceWidth = picture.width;
        // The overhang is cut from the source as well. With halves of 500 and a 1200 pixel wide
        // picture at zoom 0.5, xr is -50: drawing starts at 500 with a width of 550, taken from
        // source column 100 with 1100 columns.
        if (xr < 0 && ZoomLevel > 0)
        {
            x = half;
            width = zw + xr;
            sourceX = static_cast<int>(-xr / ZoomLevel);
            sourceWidth = static_cast<int>((zw + xr) / ZoomLevel);
        }
        if (width > 0)
        {
            NImage copy;
            const NImage* drawn = &picture;
            // The objects are drawn into a copy, so the picture itself stays unchanged. If the
            // copy cannot be made, the picture is drawn without them.
            if (parts.objects.objects.Count() != 0 && copy.CopyFrom(picture))
            {
                if (copy.bitCount != 32)
                    copy.ConvertBitDepth(24, 0);
                parts.objects.DrawObjects(copy.dc, true, copy.width, copy.height, ZoomLevel);
                drawn = &copy;
            }
            AlphaBlendDC(dc, x, y, width, zh, drawn->dc, sourceX, 0, sourceWidth, drawn->height, 255,
                         AlphaFormatOf(*drawn));
        }
    }
    const NImage& other = parts.compareImage;
    if (other.valid)
    {
        const int cw = static_cast<int>(other.width * ZoomLevel), ch = static_cast<int>(other.height * ZoomLevel);
        const int x = (half - cw) / 2 + PanOffset.x, cy = (areaHeight - ch) / 2 + PanOffset.y;
        int width = cw, sourceWidth = other.width;
        // The same cut on the other side of the middle. At 600 pixels drawn width and halves of
        // 500, x is -50, so 550 pixels are drawn from 1100 source columns; the 50 left of the
        // buffer fall away by themselves.
        if (x + cw > half && ZoomLevel > 0)
        {
            width = half - x;
            sourceWidth = static_cast<int>((half - x) / ZoomLevel);
        }
        if (width > 0)
            AlphaBlendDC(dc, x, cy, width, ch, other.dc, 0, 0, sourceWidth, other.height, 255, AlphaFormatOf(other));
    }
    GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(dc, &graphics) == Ok)
    {
        NPainter painter(graphics);
        painter.DrawLine(areaWidth / 2, 0, areaWidth / 2, areaHeight, 1, RGB(255, 255, 255), 200, 1, 2,
                         RGB(255, 255, 255));
        GdipDeleteGraphics(graphics);
    }
    // Moves the finished comparison to its place. Without a left or top margin it is there
    // already.
    if (area.left != 0 || area.top != 0)
        BitBlt(dc, area.left, area.top, areaWidth, areaHeight, dc, 0, 0, SRCCOPY);
}

// Uses the position and zoom of the current paint, so it has to come after the origin is computed.
// The four rectangles around the picture do not overlap: left and right take the full height, top
// and bottom just the width of the picture. An overlap would be darkened twice.
void ViewerPainter::DarkenAroundPicture(HDC dc, const RECT& client)
{
    const NImage& picture = *ShownPicture();
    const int ox = ImagePosition.x, oy = ImagePosition.y;
    const int ex = ox + ZoomedWidth(picture), ey = oy + ZoomedHeight(picture);
    const int width = client.right - client.left, height = client.bottom - client.top;
    const COLORREF colour = SkinColour(u"AppBackEditAreaDarkenColor");
    const BYTE alpha = static_cast<BYTE>(std::clamp(SkinInt(u"AppBackEditAreaDarkenAlpha"), 0, 255));
    GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(dc, &graphics) != Ok)
        return;
    NPainter painter(graphics);
    painter.FillRectangle(0, 0, ox, height, colour, alpha);
    painter.FillRectangle(ox, 0, ex, oy, colour, alpha);
    painter.FillRectangle(ex, 0, width, height, colour, alpha);
    painter.FillRectangle(ox, ey, ex, height, colour, alpha);
    GdipDeleteGraphics(graphics);
}

// Writes the size of the selection just above its top edge. Nothing is drawn for an empty
// selection or with tools 4, 11 and 12.
void ViewerPainter::DrawSelectionLabel(HDC dc)
{
    const int tool = parts.quickFix.CurrentTool();
    const RECT& s = SelectionRect;
    if (IsRectEmpty(&s) || tool == 4 || tool == 11 || tool == 12)
        return;
    WCHAR text[130];
    FormatSelectionLabel(text, 128, s, tool, AppSettings.EditQuickFixToolsSelectAspectRatio);
    const int ox = ImagePosition.x, oy = ImagePosition.y;
    RECT label{};
    // The selection is kept in picture pixels, so it is scaled and moved to the picture's place:
    // column 100 at zoom 0.5 with the picture at 40 lies at 90.
    label.left = static_cast<int>(s.left * ZoomLevel) + ox;
    label.bottom = oy + static_cast<int>(s.top * ZoomLevel);
    label.top = label.bottom - ScaleByDpi(30);
    // A narrow selection still gets a label wide enough for its text.
    label.right = std::max(ox + static_cast<int>(s.right * ZoomLevel), label.left + ScaleByDpi(200));
    HGDIOBJ previous = SelectObject(dc, host.TabFont());
    SetBkMode(dc, TRANSPARENT);
    const UINT format = DT_CENTER | DT_SINGLELINE;
    SetTextColor(dc, RGB(255, 255, 255));
    static const POINT kWhite[] = {{0, 0}, {-2, 0}, {-2, -2}, {0, -2}};
    // White goes to the four corners of a two-pixel square and black to its centre at (-1, -1),
    // which gives black text with a white rim.
    for (const POINT& offset : kWhite)
    {
        RECT r = label;
        OffsetRect(&r, offset.x, offset.y);
        DrawTextW(dc, text, -1, &r, format);
    }
    SetTextColor(dc, RGB(0, 0, 0));
    RECT r = label;
    OffsetRect(&r, -1, -1);
    DrawTextW(dc, text, -1, &r, format);
    SelectObject(dc, previous);
}

// Turns the setting and the direction of travel into one transition. Settings 2 and 3 go to the
// renderer if it can play them, without drawing a random number; otherwise they become the GDI
// cross-fade (22) and slide (23). Setting 1 picks among the screen effects 0 to 21, and other
// values among all 25 kinds.
ViewerTransitionChoice ChooseViewerTransition(int used, bool rendererTransitions, int previousIndex,
                                              int currentIndex, ViewerTransitionHost& host)
{
    ViewerTransitionChoice choice;
    if (rendererTransitions && (used == 2 || used == 3))
    {
        choice.play = ViewerTransitionKind::Renderer;
        choice.kind = used == 3 ? 4 : 1;
        // A step back, or the wrap from the last file to the first.
        choice.direction = previousIndex >= currentIndex;
        return choice;
    }
    int r = host.Random();
    // Setting 1 draws a second number and discards the first, so the count of numbers taken from
    // the host depends on the setting. That matters to a host with a fixed sequence.
    r = used == 1 ? host.Random() % 22 : r % 25;
    const int kind = used == 3 ? 23 : used == 2 ? 22 : r;
    choice.kind = kind;
    // Kinds 23 and 24 are treated alike: going from file 5 to 6 slides left, while going back, or
    // staying on the same index, slides right.
    if (kind == 23 || kind == 24)
        choice.play = previousIndex < currentIndex ? ViewerTransitionKind::SlideLeft : ViewerTransitionKind::SlideRight;
    else if (kind == 22)
        choice.play = ViewerTransitionKind::CrossFade;
    else
        choice.play = ViewerTransitionKind::Screen;
    return choice;
}

// The zoom at which the pan-and-zoom movement of a slide begins. It is normally not the plain fit,
// so that there is something to move over. The screen height is tested because it is divided by
// below.
float PanAndZoomStartZoom(int w, int h, int aw, int ah, int screenWidth, int screenHeight, int fileIndex)
{
    if (w <= 0 || h <= 0 || screenHeight <= 0)
        return 1.0f;
    const float zx = static_cast<float>(aw) / static_cast<float>(w);
    const float zy = static_cast<float>(ah) / static_cast<float>(h);
    const long long pixels = static_cast<long long>(w) * h;
    const bool landscape = w > h;
    float z;
    if (landscape)
    {
        // A 1920 x 1080 screen has 1.78 and fills the width. A 4:3 screen, about 1.333, falls
        // between the two limits and takes the larger of the ratios. A 5:4 screen, 1.25, fills the
        // height.
        const double ratio = static_cast<double>(screenWidth) / screenHeight;
        if (ratio > 1.34)
            z = zx;
        else
        {
            z = zy;
            if (ratio > 1.33 && zx > z)
                z = zx;
        }
        if (screenWidth <= 1024)
            z *= 1.5f;
        else if (screenWidth <= 1280)
            z *= 1.2f;
    }
    else
        z = zx * (pixels > 6'000'000 ? 0.4f : 0.5f);
    // Odd files start closer than even ones, so neighbouring slides differ. For 6000 x 4000 on
    // 1920 x 1080 the base is 0.32: an odd index gives about 0.42, an even one about 0.35.
    if (fileIndex % 2 != 0)
    {
        if (landscape)
            z *= pixels > 6'000'000 ? 1.3f : pixels > 3'000'000 ? 1.2f : 1.1f;
        else
            z *= pixels > 6'000'000 ? 1.6f : pixels > 3'000'000 ? 1.5f : 1.4f;
    }
    else
        z *= 1.1f;
    return z;
}

// Null brings the painter back to the system's host, while the renderer is handed the pointer as
// given, null included.
void ViewerPainter::SetTransitionHost(ViewerTransitionHost* h)
{
    transitionHost = h ? h : &SystemViewerTransitionHost();
    parts.renderer.SetHost(h);
}

// A relative view is centred in its own client area, without margins or edge limits; any other
// goes through ComputeImageOrigin. Has to run again after each change of zoom or pan, since
// drawing relies on the stored origin.
void ViewerPainter::ComputeViewOrigin(const FullScreenView& view)
{
    const NImage* picture = ShownPicture();
    if (!picture)
        return;
    if (!view.relative)
    {
        ComputeImageOrigin(view.client, view.origin, view.pan, view.zoom);
        return;
    }
    const int zw = static_cast<int>(picture->width * *view.zoom);
    const int zh = static_cast<int>(picture->height * *view.zoom);
    view.origin->x = (view.client.right - zw) / 2 + view.pan->x;
    view.origin->y = (view.client.bottom - zh) / 2 + view.pan->y;
}

// Draws the coming picture with its objects onto a black canvas of the client's size, as the end
// state of a transition. The view's origin must be computed before. False means there is no
// canvas, and the callers then skip the transition.
bool ViewerPainter::RenderNewPicture(const FullScreenView& view, NImage& target, int bitCount, bool withPreviews)
{
    const NImage& picture = *ShownPicture();
    if (view.client.right < 1 || view.client.bottom < 1 ||
        !target.Create(view.client.right, view.client.bottom, bitCount, RGB(0, 0, 0)))
        return false;
    DrawCurrentImage(target.dc, view.origin->x, view.origin->y, static_cast<int>(picture.width * *view.zoom),
                     static_cast<int>(picture.height * *view.zoom));
    parts.objects.DrawObjects(target.dc, false, 0, 0, *view.zoom);
    if (withPreviews)
        PaintPreviewStrip(target.dc);
    // GDI drawing does not maintain the alpha channel, so it is set to opaque for the renderer,
    // which gets the 32-bit canvases.
    if (bitCount == 32)
        target.FillChannel(4, 255);
    return true;
}

// Plays directly on the window, before the normal paint reaches it, and returns when the
// transition is over. The zoom and pan must already be those of the new picture. If a canvas
// cannot be made, nothing is played and the picture appears with the normal paint.
void ViewerPainter::PlayFullScreenTransition(const FullScreenView& view)
{
    ComputeViewOrigin(view);
    const ViewerTransitionChoice choice =
        ChooseViewerTransition(AppSettings.TransitionEffectsUsed, view.direct2DTransition, PreviousFileIndex,
                               CurrentFileIndex, *transitionHost);
    if (choice.play == ViewerTransitionKind::Renderer)
    {
        NImage newPicture, oldPicture;
        if (!RenderNewPicture(view, newPicture, 32, true) ||
            !oldPicture.Create(view.client.right, view.client.bottom, 32, RGB(0, 0, 0)))
            return;
        // The old picture is what the screen shows under the client area, the window's own
        // picture included: its exclusion from capture is lifted for the copy.
        POINT corner{0, 0};
        // The copy is taken from the screen's device context, which counts from the screen's
        // corner and not from the window's.
        ClientToScreen(view.window, &corner);
        const bool excluded = AppSettings.PrivacyDisableScreenCapture != 0;
        if (excluded)
            SetWindowDisplayAffinity(view.window, WDA_NONE);
        HDC screen = GetDC(nullptr);
        BitBlt(oldPicture.dc, 0, 0, oldPicture.width, oldPicture.height, screen, corner.x, corner.y, SRCCOPY);
        ReleaseDC(nullptr, screen);
        if (excluded)
            SetWindowDisplayAffinity(view.window, WDA_EXCLUDEFROMCAPTURE);
        // A screen copy carries no usable alpha, so the old picture is made opaque like the new
        // one.
        oldPicture.FillChannel(4, 255);
        parts.renderer.PlayTransition(view.paintDc, choice.kind, newPicture, oldPicture, choice.direction);
        return;
    }
    NImage newPicture;
    if (!RenderNewPicture(view, newPicture, 24, false))
        return;
    SetStretchBltMode(view.paintDc, COLORONCOLOR);
    switch (choice.play)
    {
    case ViewerTransitionKind::SlideLeft:
        newPicture.PlaySlideFadeLeft(view.paintDc, 5, 30, *transitionHost);
        break;
    case ViewerTransitionKind::SlideRight:
        newPicture.PlaySlideFadeRight(view.paintDc, 5, 30, *transitionHost);
        break;
    case ViewerTransitionKind::CrossFade:
        newPicture.PlayCrossFade(view.paintDc, 5, 30, *transitionHost);
        break;
    default:
        PlayScreenTransition(newPicture.dc, 0, 0, view.paintDc, 0, 0, newPicture.width, newPicture.height, 5, 30,
                             choice.kind, *transitionHost);
        break;
    }
}

// Fits a new picture once, plays its transition and then draws it into the back buffer, which
// OnPaint copies to the window. The picture drawn last is thus the one the transition ended with.
bool ViewerPainter::PaintFullScreenImage(const FullScreenView& view)
{
    const NImage* shown = ShownPicture();
    if (!shown)
        return true;
    // Such media keep their zoom, pan and place; clearing the request also skips the transition.
    if (*view.fit && ((IsVideo() && (AppSettings.ViewStylePresentation == 0 || AppSettings.ViewStylePresentation == 1)) ||
                      IsSound()))
        *view.fit = 0;
    if (*view.fit)
    {
        *view.pan = POINT{};
        *view.zoom = FitZoomForStyle(AppSettings.ViewStylePresentation, shown->width, shown->height, view.width,
                                     view.height, IsVideo(), *view.zoom);
        host.UpdatePanState();
        *view.fit = 0;
        // Comes after the fit, so that the transition ends at the final size and place.
        // NoTransitionOnce suppresses it for one paint, and OnPaint resets the flag at its end.
        if (AppSettings.TransitionEffectsInPresentationMode == 1 && !NoTransitionOnce && !IsVideoOrSound())
            PlayFullScreenTransition(view);
    }
    ComputeViewOrigin(view);
    PaintPreviewStrip(view.bufferDc);
    const int zw = static_cast<int>(shown->width * *view.zoom), zh = static_cast<int>(shown->height * *view.zoom);
    // The renderer can still fail although it was allowed, and GDI then draws the picture into the
    // same buffer.
    if (!(view.direct2D &&
          parts.renderer.DrawImage(view.window, view.bufferDc, view.origin->x, view.origin->y, zw, zh, 1.0f)))
        DrawCurrentImage(view.bufferDc, view.origin->x, view.origin->y, zw, zh);
    DrawSlideDescription(view.bufferDc, view.width, view.height);
    return true;
}

// Fills the borders beside the moving slide with two large, faint copies of the picture. The
// caller must have begun a renderer frame, and draws the slide itself afterwards, on top of them.
void ViewerPainter::DrawPanAndZoomBands(const FullScreenView& view)
{
    const NImage& picture = *ShownPicture();
    const int W = view.width, H = view.height, w = picture.width, h = picture.height;
    if (w < 1 || h < 1)
        return;
    const bool landscape = w > h;
    const int wideW = landscape ? static_cast<int>(W * 1.5) : W;
    // The larger ratio makes a copy cover the whole size. For 6000 x 4000 on 1920 x 1080 the
    // landscape width is 2880, so k is 0.48 and a copy measures about 2880 x 1920.
    const float k = std::max(static_cast<float>(wideW) / w, static_cast<float>(H) / h);
    const int bw = std::max(1, static_cast<int>(w * k)), bh = std::max(1, static_cast<int>(h * k));
    // The copies move one and a half times as far as the slide, which makes them seem to lie at
    // another depth.
    const int m = static_cast<int>(view.pan->x * 1.5), n = static_cast<int>(view.pan->y * 1.5);
    if (landscape)
    {
        // One copy is centred on the top edge of the screen and the other on the bottom edge, so
        // their halves meet behind the slide.
        const float x = static_cast<float>((W - bw) / 2 + m);
        parts.renderer.DrawImageAt(x, static_cast<float>(n - bh / 2), float(bw), float(bh), 0.4f);
        parts.renderer.DrawImageAt(x, static_cast<float>(n - bh / 2 + H), float(bw), float(bh), 0.4f);
        return;
    }
    const int zw = std::max(1, static_cast<int>(w * *view.zoom)), zh = std::max(1, static_cast<int>(h * *view.zoom));
    // The less of the screen a tall slide covers, the stronger its copies are. At 960 x 1440 on
    // 1920 x 1080 the smaller ratio is 0.75, which gives 0.55; the result stays between 0.4 and 1.
    float opacity = std::min(static_cast<float>(W) / zw, static_cast<float>(H) / zh) - 0.2f;
    opacity = std::min(1.0f, std::max(0.4f, opacity));
    const float y = static_cast<float>((H - bh) / 2 + n);
    parts.renderer.DrawImageAt(static_cast<float>(m - bw / 2), y, float(bw), float(bh), opacity);
    parts.renderer.DrawImageAt(static_cast<float>(m - bw / 2 + W), y, float(bw), float(bh), opacity);
}

// The slide show's counterpart of PaintFullScreenImage: it fits the zoom once per slide, handles
// the timers around the transition and draws slide and side copies in one renderer frame, or the
// slide alone with GDI.
bool ViewerPainter::PaintSlideShowImage(const FullScreenView& view)
{
    const NImage* shown = ShownPicture();
    if (!shown)
        return true;
    if (*view.fit && IsSound())
        *view.fit = 0;
    if (*view.fit)
    {
        *view.pan = POINT{};
        const int w = std::max(1, static_cast<int>(shown->width)), h = std::max(1, static_cast<int>(shown->height));
        float z = std::min(static_cast<float>(view.width) / w, static_cast<float>(view.height) / h);
        if (!IsVideo())
            z = std::min(z, 3.0f);
        // With the pan-and-zoom effect the fitted zoom is replaced altogether, so the limit of
        // three times does not apply to it.
        if (AppSettings.SlideShowTransitionEffect == 1)
            z = PanAndZoomStartZoom(w, h, view.width, view.height, view.width, view.height, CurrentFileIndex);
        *view.zoom = z;
        if (!view.relative)
            host.UpdatePanState();
        *view.fit = 0;
        if (AppSettings.TransitionEffectsInPresentationMode == 1 && !NoTransitionOnce && !IsVideoOrSound())
        {
            // Both timers stand still while the transition plays, so its length is not taken from
            // the slide's time. They are restarted below even if no transition was played.
            KillTimer(MainHwnd, kSlideShowTimer);
            KillTimer(MainHwnd, kPanZoomTimer);
            ComputeViewOrigin(view);
            NImage newPicture;
            if (AppSettings.SlideShowTransitionEffect == 3 && RenderNewPicture(view, newPicture, 24, false))
            {
                SetStretchBltMode(view.paintDc, COLORONCOLOR);
                PlayScreenTransition(newPicture.dc, 0, 0, view.paintDc, 0, 0, newPicture.width, newPicture.height, 20,
                                     50, transitionHost->Random() % 25, *transitionHost);
            }
            // Each slide's time counts from the end of its transition.
            SetTimer(MainHwnd, kSlideShowTimer, static_cast<UINT>(std::max(1, AppSettings.SlideShowDelay)), nullptr);
            if (AppSettings.SlideShowTransitionEffect == 1)
                SetTimer(MainHwnd, kPanZoomTimer, 35, nullptr);
        }
    }
    ComputeViewOrigin(view);
    const int zw = static_cast<int>(shown->width * *view.zoom), zh = static_cast<int>(shown->height * *view.zoom);
    // Nothing may return between BeginFrame and EndFrame. If the frame cannot be begun, the slide
    // is drawn by GDI without the side copies.
    if (view.direct2D && parts.renderer.BeginFrame(view.window, view.bufferDc))
    {
        if (SlideShowRunning && AppSettings.SlideShowTransitionEffect == 1 && !IsVideoOrSound())
            DrawPanAndZoomBands(view);
        parts.renderer.DrawImageAt(static_cast<float>(view.origin->x), static_cast<float>(view.origin->y),
                                   static_cast<float>(zw), static_cast<float>(zh), 1.0f);
        parts.renderer.EndFrame();
    }
    else
        DrawCurrentImage(view.bufferDc, view.origin->x, view.origin->y, zw, zh);
    DrawSlideDescription(view.bufferDc, view.width, view.height);
    return true;
}


// Composes the whole view in the back buffer and copies it to the window in one step, so that
// half-drawn states are not seen. Without a picture, or without a usable buffer, it paints the
// window directly. Tile and compare view return early; they neither remember the picture's place
// nor reset NoTransitionOnce.
void ViewerPainter::OnPaint(HDC paintDc)
{
    if (PaintSuspended)
        return;
    HWND window = host.PaintWindow();
    RECT client{};
    GetClientRect(window, &client);
    const NImage* shown = ShownPicture();
    if (!shown)
    {
        if (paintDc)
            DrawViewBackground(paintDc, client);
        host.UpdateStatusText();
        return;
    }
    const int monitorWidth = host.MonitorWidth(), monitorHeight = host.MonitorHeight();
    NImage& buffer = parts.backBuffer;
    // The buffer has the monitor's size, so resizing the window does not call for a new one.
    if ((!buffer.valid || buffer.width != monitorWidth) && monitorWidth >= 20 && monitorHeight >= 20)
        buffer.Create(monitorWidth, monitorHeight, 32, host.ViewBackColor());
    if (!buffer.valid || !buffer.dc || !paintDc || monitorWidth < 20 || monitorHeight < 20)
    {
        if (paintDc)
            DrawDiagnosticScreen(paintDc, client);
        return;
    }
    HDC dc = buffer.dc;
    const NImage& picture = *shown;
    const int width = client.right - client.left, height = client.bottom - client.top;

    if (TileMapView && !IsVideoOrSound())
    {
        PaintTileView(dc, client);
        // In this view the backdrop goes onto the window after the copy; in the others it is drawn
        // into the buffer before it.
        BitBlt(paintDc, client.left, client.top, width, height, dc, 0, 0, SRCCOPY);
        DrawFullScreenBarBackdrop(paintDc);
        host.UpdateStatusText();
        return;
    }
    if (CompareMode != 0 && !IsVideoOrSound())
    {
        PaintCompareView(dc, client);
        DrawFullScreenBarBackdrop(dc);
        BitBlt(paintDc, 0, 0, width, height, dc, 0, 0, SRCCOPY);
        if (parts.navigator.IsMiniMapVisible())
        {
            InvalidateRect(parts.navigator.GetHwnd(), nullptr, FALSE);
            UpdateWindow(parts.navigator.GetHwnd());
        }
        host.UpdateStatusText();
        return;
    }

    // Asked before the fit, because FitZoom clears ImageAreaChanged, and in the browser a pending
    // fit rules out the renderer.
    const bool direct2D = CanDrawWithDirect2D();
    DrawViewBackground(dc, client);
    bool fitted = false;
    if (DisplayMode == kDisplayFullScreen)
    {
        FullScreenView view;
        view.window = window;
        view.bufferDc = dc;
        view.paintDc = paintDc;
        view.client = client;
        view.width = monitorWidth;
        view.height = monitorHeight;
        view.direct2D = direct2D;
        view.direct2DTransition = CanPlayDirect2DTransitions();
        // The view points at the shared position, pan, zoom and request flag, so the full-screen
        // methods change them in place. The overlays, the selection label and the remembered
        // rectangle below rely on these results.
        view.origin = &ImagePosition;
        view.pan = &PanOffset;
        view.zoom = &ZoomLevel;
        view.fit = &ImageAreaChanged;
        if (SlideShowRunning)
            PaintSlideShowImage(view);
        else
            PaintFullScreenImage(view);
    }
    else
    {
        // The order matters: the fit sets the zoom, the origin follows from it, and shadow and
        // picture are drawn at that origin.
        fitted = FitZoom(client, DisplayMode == kDisplayBrowser ? AppSettings.ViewStyleBrowser
                                                                : AppSettings.ViewStyleViewer);
        ComputeImageOrigin(client, &ImagePosition, &PanOffset, &ZoomLevel);
        if (DisplayMode == kDisplayViewer)
            PaintPreviewStrip(dc);
        const int zw = ZoomedWidth(picture), zh = ZoomedHeight(picture);
        DrawImageShadow(dc, ImagePosition.x, ImagePosition.y, ImagePosition.x + zw, ImagePosition.y + zh);
        if (!(direct2D && parts.renderer.DrawImage(window, dc, ImagePosition.x, ImagePosition.y, zw, zh, 1.0f)))
            DrawCurrentImage(dc, ImagePosition.x, ImagePosition.y, zw, zh);
    }
    if (fitted)
    {
        // FitZoom has reset the previews for the new zoom; they are rebuilt here, once the
        // picture's position is known too.
        if (parts.imageAdjust.IsOpen())
            parts.imageAdjust.UpdatePreview(true, true);
        if (parts.frameCenter.IsOpen())
            parts.frameCenter.UpdateShapePreview(true, true);
    }
    // The overlay and the objects are drawn with GDI on top of the picture, whichever way that was
    // drawn.
    parts.quickFix.DrawOverlay(dc);
    parts.objects.DrawObjects(dc, false, 0, 0, ZoomLevel);
    if (parts.frameCenter.IsOpen() || host.MainTab() == 2)
        DarkenAroundPicture(dc, client);
    else
        DrawFullScreenBarBackdrop(dc);
    DrawSelectionLabel(dc);
    BitBlt(paintDc, client.left, client.top, width, height, dc, 0, 0, SRCCOPY);

    // The text is refreshed when the zoom or the load time has changed, or at the first paint, and
    // not at each repaint.
    if (!remembered || ZoomLevel != lastZoom || LastLoadTime != lastLoadTime)
    {
        host.UpdateStatusText();
        lastZoom = ZoomLevel;
        lastLoadTime = LastLoadTime;
    }
    if (parts.navigator.IsMiniMapVisible())
    {
        // UpdateWindow repaints the small map at once, so it keeps up with the picture while the
        // user drags it.
        InvalidateRect(parts.navigator.GetHwnd(), nullptr, FALSE);
        UpdateWindow(parts.navigator.GetHwnd());
    }
    // A video over the presentation window follows that window, not this one.
    if (PresentationVisible() && host.HasVideoWindow())
    {
        RenderPresentationWindow();
        NoTransitionOnce = 0;
        remembered = true;
        return;
    }
    // Taken after the fit and the origin, so it is the place where the picture was really drawn.
    const RECT pictureRect{ImagePosition.x, ImagePosition.y, ImagePosition.x + ZoomedWidth(picture),
                           ImagePosition.y + ZoomedHeight(picture)};
    const WCHAR* name = CurrentImage->GetFileName();
    const bool sameName = lastFileName.CompareNoCase(name ? name : u"") == 0;
    // Another place or another file is announced to the window, and so is the first paint. The
    // message is posted and therefore handled after this paint has returned. Names are compared
    // without regard to case, and a missing one counts as empty.
    if (!remembered || !EqualRect(&pictureRect, &lastPictureRect) || !sameName)
        PostMessageW(window, WM_APP_AFTERMODESWITCH, 0, 0);
    lastPictureRect = pictureRect;
    lastFileName = NString(name ? name : u"");
    remembered = true;
    NoTransitionOnce = 0;
}
