// The cut-out tool: its marker strokes on the screen, the cut of the outlined pieces through the
// vision library's foreground cut or of the picture by erase colours, and its panel's commands.
#include "editor/quickfix/CEditQuickFixHandler.h"

#include "app/AppState.h"
#include "editor/EditObject.h"
#include "editor/NUndoHistory.h"
#include "editor/quickfix/CutOutTool.h"
#include "editor/quickfix/QuickFixHost.h"
#include "editor/quickfix/QuickFixOptionPanels.h"
#include "effects/EffectDispatcher.h"
#include "effects/VisionLibrary.h"
#include "image/DrawPrimitives.h"
#include "image/NImageAlpha.h"
#include "image/NPainter.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/gdi/GdiClip.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiRegion.h"
#include "platform/kernel/Library.h"

#include <algorithm>
#include <memory>

namespace
{
// Indexed by the marker kind: 0 erase colours, 1 protected areas, 2 outlines of pieces, 3
// background inside an outline. A COLORREF holds blue in the high byte and red in the low one, so
// 0x0000FF is red and 0xE60000 is blue.
constexpr COLORREF kMarkerColours[4] = {0xFF00FF, 0x00C800, 0x0000FF, 0xE60000};
// Marks the pixels that do not belong to the result until they are turned into alpha; the
// replacing calls compare it exactly.
constexpr COLORREF kKey = RGB(255, 0, 255);

// The polygons of the strokes filled into the picture, shifted by (-dx, -dy), without smoothing.
void FillStrokes(NImage& image, const std::vector<std::vector<POINT>>& strokes, int dx, int dy,
                 COLORREF colour)
{
    GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(image.dc, &graphics) != Ok)
        return;
    // Smoothed edges would mix colours, and the marker's labels 0, 1 and 3 must stay exact values.
    GdipSetSmoothingMode(graphics, SmoothingModeNone);
    NPainter painter(graphics);
    for (const std::vector<POINT>& stroke : strokes)
    {
        std::vector<POINT> shifted;
        for (const POINT& p : stroke)
            shifted.push_back(POINT{p.x - dx, p.y - dy});
        // Fewer than three points enclose no area.
        if (shifted.size() >= 3)
            painter.FillPolygon(shifted.data(), static_cast<int>(shifted.size()), colour, 255);
    }
    GdipDeleteGraphics(graphics);
}

// The points must not be empty. Right and bottom are the largest coordinates themselves, so points
// from 10 to 20 give a width of 10.
RECT BoxOf(const std::vector<POINT>& points)
{
    RECT box{points.front().x, points.front().y, points.front().x, points.front().y};
    for (const POINT& p : points)
    {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    return box;
}

// A Bitmap object of the picture at the rectangle, in the object list as AddBitmap numbers it.
void AddPiece(EditObjectList* objects, const NImage& piece, const RECT& rect)
{
    if (!objects)
        return;
    EditObject header;
    header.Rect = rect;
    header.Alpha = 255;
    BitmapObjectData data;
    // The premultiplying is done on the object's own copy, so the caller's piece keeps its
    // straight colours.
    if (data.Picture.CopyFrom(piece))
    {
        data.Picture.PremultiplyAlpha();
        objects->AddBitmap(header, &data);
    }
}
} // namespace

// Draws the stroke in progress and the finished ones from picture pixels, and tells whether there
// was anything to draw.
bool CEditQuickFixHandler::DrawCutOutMarkers(HDC dc)
{
    // The marker is 6 picture pixels wide and at least 1 on the screen: 3 at zoom 0.5, and 1 at
    // zoom 0.1, where the product is cut to 0.
    const int width = static_cast<int>(ZoomLevel * 6.0) > 1 ? static_cast<int>(ZoomLevel * 6.0) : 1;
    const auto draw = [&](const std::vector<POINT>& stroke, COLORREF colour)
    {
        std::vector<POINT> onClient;
        for (const POINT& p : stroke)
            onClient.push_back(POINT{ImagePosition.x + static_cast<int>(p.x * ZoomLevel),
                                     ImagePosition.y + static_cast<int>(p.y * ZoomLevel)});
        DrawStyledPolylineDC(dc, onClient.data(), static_cast<int>(onClient.size()), width, colour,
                             kLineSolid, true);
    };
    bool drawn = false;
    if (cutOutPoints.size() > 2)
    {
        draw(cutOutPoints, kMarkerColours[std::clamp(cutOutMode, 0, 3)]);
        drawn = true;
    }
    for (int kind = 0; kind < 4; ++kind)
        for (const std::vector<POINT>& stroke : cutOutMarkers[kind])
            if (stroke.size() >= 3)
            {
                draw(stroke, kMarkerColours[kind]);
                drawn = true;
            }
    return drawn;
}

// With usable outlines each one is cut out as a piece of its own, and the erase colours are left
// unused; without them the picture is cut by the erase colours. Preview shows the pieces over a
// checkerboard, finish makes the result the picture or drawing objects, and a background sends the
// result to the objects only.
bool CEditQuickFixHandler::ApplyCutOut(bool preview, bool finish, const NImage* background)
{
    NImage* picture = Picture();
    if (!picture)
        return false;
    // Each run starts from the start picture again, so that repeated previews do not cut into an
    // earlier result.
    cutOutStart.LoadInto(*picture);
    if (picture->bitCount != 24)
        picture->ConvertBitDepth(24, 0);
    // Both lists grow together: rects[i] is the place of pieces[i] in the picture.
    std::vector<std::unique_ptr<NImage>> pieces;
    std::vector<RECT> rects;
    for (const std::vector<POINT>& outline : cutOutMarkers[2])
    {
        if (outline.size() < 3)
            continue;
        std::vector<POINT> closed = outline;
        closed.push_back(closed.front());
        const RECT box = BoxOf(closed);
        const int w = box.right - box.left, h = box.bottom - box.top;
        NImage crop, marker;
        // An outline without width or height, such as a straight vertical line, is skipped.
        if (w < 1 || h < 1 || !crop.Create(w, h, 24, kKey) || !marker.CopyFrom(crop))
            continue;
        {
            // This picture has the full size so that the region can be used in picture pixels
            // without a shift. After the copy it shows the picture inside the outline and the key
            // colour elsewhere.
            NImage clipped(picture->width, picture->height, 24, kKey);
            HRGN region = CreatePolygonRgn(closed.data(), static_cast<int>(closed.size()), WINDING);
            SelectClipRgn(clipped.dc, region);
            BitBlt(clipped.dc, 0, 0, picture->width, picture->height, picture->dc, 0, 0, SRCCOPY);
            SelectClipRgn(clipped.dc, nullptr);
            // SelectClipRgn works with a copy of the region, so the region still belongs to this
            // code.
            if (region)
                DeleteObject(region);
            BitBlt(marker.dc, 0, 0, w, h, clipped.dc, box.left, box.top, SRCCOPY);
        }
        // Probable foreground inside the outline, background outside; the inside and protect strokes
        // mark sure background and sure foreground.
        marker.ReplaceColorsExcept(kKey, RGB(3, 3, 3));
        marker.ReplaceExactColor(kKey, 0);
        FillStrokes(marker, cutOutMarkers[3], box.left, box.top, 0);
        // Drawn after the background strokes, so where both overlap the protection wins.
        FillStrokes(marker, cutOutMarkers[1], box.left, box.top, RGB(1, 1, 1));
        marker.ConvertToGray8();
        BitBlt(crop.dc, 0, 0, w, h, picture->dc, box.left, box.top, SRCCOPY);
        // Crop and marker are flipped together and flipped back together after the cut, so that
        // their rows keep matching.
        crop.FlipVertical();
        marker.FlipVertical();
        {
            HMODULE module = nullptr;
            // If the library cannot be loaded, the marker keeps its labels, and the piece becomes
            // the outlined area without its background strokes.
            if (LoadVisionDll(&module) && module)
            {
                RunGrabCut(module, crop, marker);
                FreeLibrary(module);
            }
        }
        crop.FlipVertical();
        marker.FlipVertical();
        marker.ConvertBitDepth(24, 0);
        // Sure foreground (1) and probable foreground (3) become white, that is opaque; the
        // background stays at 0.
        marker.ReplaceExactColor(RGB(1, 1, 1), RGB(255, 255, 255));
        marker.ReplaceExactColor(RGB(3, 3, 3), RGB(255, 255, 255));
        ApplyImageEffect(marker, 34, nullptr, 1, nullptr);
        ApplyImageEffect(marker, 1, nullptr, 3, nullptr);
        marker.ConvertToGray8();
        // The alpha channel needs the 32-bit format, so the conversion comes before the marker is
        // put in.
        crop.ConvertBitDepth(32, 0);
        crop.SetChannelFromGray8(4, marker);
        rects.push_back(RECT{box.left, box.top, box.left + crop.width, box.top + crop.height});
        pieces.push_back(std::make_unique<NImage>());
        pieces.back()->Swap(crop);
    }
    EditObjectList* objects = host ? host->DrawingObjects() : nullptr;
    if ((preview || finish) && !pieces.empty())
    {
        if (finish && background)
        {
            for (size_t i = 0; i < pieces.size(); ++i)
                AddPiece(objects, *pieces[i], rects[i]);
        }
        else if (finish)
        {
            // The picture is made fully transparent first. A single piece then replaces it and
            // shrinks it to the outline's box; several pieces become objects above the transparent
            // picture, each at its old place.
            picture->ConvertBitDepth(32, 0);
            picture->FillChannel(4, 0);
            if (pieces.size() == 1)
                picture->CopyFrom(*pieces.front());
            else
                for (size_t i = 0; i < pieces.size(); ++i)
                    AddPiece(objects, *pieces[i], rects[i]);
        }
        else
        {
            DrawCheckerboardDC(picture->dc, 0, 0, picture->width, picture->height, 0x808080, 0x606060, 8, 8);
            for (size_t i = 0; i < pieces.size(); ++i)
            {
                // The blend with AC_SRC_ALPHA expects premultiplied colours. The pieces are
                // dropped after the preview, so they can be changed here.
                pieces[i]->PremultiplyAlpha();
                AlphaBlendImage(picture->dc, rects[i].left, rects[i].top, *pieces[i], 255, AC_SRC_ALPHA);
            }
        }
        return true;
    }
    // The colour cut-out: the pixels of the erase colours become transparent outside the protected areas.
    NImage keep(picture->width, picture->height, 24, 0);
    FillStrokes(keep, cutOutMarkers[1], 0, 0, RGB(255, 255, 255));
    // All colours are read before the first one is erased, so that erased pixels are not sampled
    // as erase colours. Points outside the picture are skipped and duplicates are kept once.
    std::vector<COLORREF> colours;
    for (const std::vector<POINT>& stroke : cutOutMarkers[0])
        for (const POINT& p : stroke)
            if (p.x >= 0 && p.y >= 0 && p.x < picture->width && p.y < picture->height)
            {
                const COLORREF c = GetPixel(picture->dc, p.x, p.y);
                if (std::find(colours.begin(), colours.end(), c) == colours.end())
                    colours.push_back(c);
            }
    for (COLORREF c : colours)
        EraseSimilarColorRows(*picture, keep, CutOutHslOf(GetRValue(c), GetGValue(c), GetBValue(c)));
    NImage alpha;
    if (alpha.CopyFrom(*picture))
    {
        // As with the marker, the kept pixels turn white before the key turns black. The blur then
        // gives the cut a soft border.
        alpha.ReplaceColorsExcept(kKey, RGB(255, 255, 255));
        alpha.ReplaceExactColor(kKey, 0);
        ApplyImageEffect(alpha, 34, nullptr, 1, nullptr);
        alpha.Blur(2);
        alpha.ConvertToGray8();
    }
    // The blurred alpha leaves pixels at the border partly visible; white there keeps the key
    // colour from shining through.
    picture->ReplaceExactColor(kKey, RGB(255, 255, 255));
    picture->ConvertBitDepth(32, 0);
    if (alpha.valid)
        picture->SetChannelFromGray8(4, alpha);
    if (finish && background)
        AddPiece(objects, *picture, RECT{0, 0, picture->width, picture->height});
    return true;
}

// Returns true also when the dialog is dismissed or the file does not load; the picture and the
// tool then stay as they are.
bool CEditQuickFixHandler::FinishCutOutOnBackground(HWND owner)
{
    NImage* picture = Picture();
    if (!picture)
        return false;
    RecordFirstStep();
    constexpr int kFilterUnits = 40000;
    std::vector<WCHAR> filter(kFilterUnits, 0);
    BuildImageFileFilter(filter.data(), kFilterUnits, true);
    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.data();
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_ENABLESIZING | OFN_EXPLORER | OFN_HIDEREADONLY;
    NImage background;
    // A set openDialog takes the place of the system's dialog. The checks run in order, so loading
    // is tried only with a chosen file name.
    if (!(openDialog ? openDialog : GetOpenFileNameW)(&dialog) || !file[0] ||
        LoadImageFile(&background, file, false, true, nullptr, 0) != kImageFileNoError || !background.valid)
        return true;
    // A smaller background is brought up to the picture, keeping its shape.
    if (background.width < picture->width && background.height < picture->height)
        background.Resize(picture->width, picture->height, 9, true);
    // The cut reads the picture, so the background may replace it only afterwards. One step is
    // recorded after both changes.
    ApplyCutOut(false, true, &background);
    picture->CopyFrom(background);
    RecordStep();
    Refresh(false);
    if (host)
        host->UpdateCommandStates();
    SelectTool(0, true);
    if (host)
        host->SelectMainTab(2);
    return true;
}

// Returns false for a control it does not handle, and for every control while another tool is
// active.
bool CEditQuickFixHandler::CutOutCommand(int control)
{
    if (tool != kQuickFixCutOut)
        return false;
    struct Marker
    {
        int choose, remove, kind;
    };
    // Each row holds the button that chooses a marker, the button that removes its last stroke,
    // and the marker kind: 1064 starts drawing outlines (kind 2), 1049 takes the latest outline
    // away.
    static constexpr Marker kMarkers[4] = {
        {1065, 1050, 3}, {1064, 1049, 2}, {1047, 1051, 0}, {1063, 1048, 1}};
    for (const Marker& m : kMarkers)
    {
        if (control == m.choose)
        {
            cutOutMode = m.kind;
            MakeBrushCursor(kQuickFixCutOut);
            SetBrushCursor();
            return true;
        }
        if (control == m.remove)
        {
            if (!cutOutMarkers[m.kind].empty())
                cutOutMarkers[m.kind].pop_back();
            RepaintNow(false);
            return true;
        }
    }
    NImage* picture = Picture();
    switch (control)
    {
    case 1057: // preview
    case 1052: // finish
        // A preview changes the picture itself and so gets its undo step like the finish; only the
        // finish ends the tool.
        RecordFirstStep();
        ApplyCutOut(control == 1057, control == 1052, nullptr);
        RecordStep();
        Refresh(false);
        if (host)
            host->UpdateCommandStates();
        if (control == 1052)
            SelectTool(0, true);
        else
            RepaintNow(true);
        return true;
    case 1054: // exchange the background and finish
        return FinishCutOutOnBackground(optionsPanel ? optionsPanel->GetHwnd() : MainHwnd);
    case 9:
        if (host)
            host->OpenHelpTopic(u"TOC_21");
        return true;
    case 1055: // the start picture again
        // Only the picture goes back; the marker strokes stay and can be used for another preview.
        if (picture)
        {
            cutOutStart.LoadInto(*picture);
            if (picture->bitCount != 24)
                picture->ConvertBitDepth(24, 0);
        }
        RepaintNow(true);
        return true;
    default:
        return false;
    }
}
