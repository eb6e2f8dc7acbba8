// The grouped thumbnail view: creation, layout, painting from the thumbnail cache, and input.
#include "browser/GroupDisplay.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/DisplayHelpers.h"
#include "base/NLanguage.h"
#include "base/NLogMessage.h"
#include "browser/BrowserHost.h"
#include "browser/CBrowserCache.h"
#include "browser/FontHelpers.h"
#include "browser/ThumbnailProduction.h"
#include "fileinfo/MediaDates.h"
#include "fileops/MediaOpening.h"
#include "image/DrawPrimitives.h"
#include "image/NImageAlpha.h"
#include "image/NPainter.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/user/Clipboard.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"
#include "ui/NWinException.h"
#include "viewer/FileEntryArrays.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <string>
#include <vector>

namespace
{
// Shows a folder's files and subfolders as thumbnail cells under headers that fold and unfold,
// drawn into a back buffer and copied to the window. Each paint refreshes the path index, lets
// Layout turn the scroll offset into header and cell rectangles, then draws what meets the client
// area and last the hover preview. Mouse input is tested against the rectangles of the latest
// layout, changes selection, expansion or offset, and repaints; opening files and folders is
// posted to the main window. Cache records are read and changed under the owner's ListLock, the
// thumbnail queue under its QueueLock, and a cell without a thumbnail requests one.
constexpr const WCHAR* kGroupColourKeys[] = {
    u"BrowserGroupViewBackColorStart",       u"BrowserGroupViewBackColorEnd",
    u"BrowserGroupViewHeaderColorStart",     u"BrowserGroupViewHeaderColorEnd",
    u"BrowserGroupViewHeaderBorderColor",    u"BrowserGroupViewHeaderText1Color",
    u"BrowserGroupViewHeaderText2Color",     u"BrowserGroupViewThumbHoverColor",
    u"BrowserGroupViewThumbSelectedColor",   u"BrowserGroupViewThumbTextColor",
    u"BrowserGroupViewThumbTextShadowColor", u"BrowserGroupViewThumbTextBackColor",
    u"BrowserGroupViewSubDirTextColor",      u"BrowserGroupViewSubDirTextShadowColor",
    u"BrowserGroupViewSubDirTextBackColor",  u"BrowserGroupViewThumbBorderColor1",
    u"BrowserGroupViewThumbBorderColor2",    u"BrowserGroupViewThumbZoomFilenameColor",
    u"BrowserGroupViewThumbZoomInfoColor",   u"BrowserGroupViewThumbZoomExtColor",
    u"BrowserGroupViewThumbZoomBorderColor",
};

// Milliseconds, compared with hoverTime, which grows by 25 with each 25 ms tick. OnHoverTimer
// still returns at exactly 500, so the fade begins with the tick that reaches 525.
constexpr int kGroupHoverDelay = 500;
// Opacity added per tick of the hover timer: 30, 60 and so on to 240, then capped at 255, so the
// preview is fully opaque after nine ticks, about a quarter of a second.
constexpr int kGroupHoverFade = 30;
// Mouse moves with the left button down that still count as a click. The counter is compared
// before it is raised, so eleven moves pass and the twelfth is taken as a drag.
constexpr int kGroupDragMoves = 10;

// The result points into the given path and lives only as long as that string. "C:\a\b.jpg" gives
// "b.jpg"; a path ending in a separator and a null path both give an empty string, so callers need
// no null check.
const WCHAR* GroupNamePart(const WCHAR* path)
{
    const WCHAR* name = path ? path : u"";
    for (const WCHAR* p = name; *p; ++p)
        if (*p == u'\\' || *p == u'/')
            name = p + 1;
    return name;
}

// An outline of the width inside the rectangle.
void GroupOutlineInside(HDC dc, const RECT& r, COLORREF colour, int width)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return;
    // A bar is never thicker than the rectangle, so a width of 5 in a rectangle 3 pixels high
    // fills it and does not spill over its edges.
    width = std::min({width, w, h});
    FillRectOpaqueXYWH(dc, r.left, r.top, w, width, colour);
    FillRectOpaqueXYWH(dc, r.left, r.bottom - width, w, width, colour);
    FillRectOpaqueXYWH(dc, r.left, r.top, width, h, colour);
    FillRectOpaqueXYWH(dc, r.right - width, r.top, width, h, colour);
}

// The shadow goes first so that the text covers it; the callers place it one pixel to the right
// and below. The font and the transparent background mode must be set beforehand, since this sets
// only the text colour and leaves it changed.
void GroupTextWithShadow(HDC dc, const std::u16string& text, RECT shadow, RECT place, UINT flags,
                         COLORREF shadowColour, COLORREF colour)
{
    SetTextColor(dc, shadowColour);
    DrawTextW(dc, text.c_str(), -1, &shadow, flags);
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), -1, &place, flags);
}

// Rectangles that merely share an edge do not meet, and an empty one meets nothing. This is why
// the emptied cells of a folded group are not painted.
bool GroupRectsMeet(const RECT& a, const RECT& b)
{
    RECT out{};
    return IntersectRect(&out, &a, &b) != 0;
}

// Picks between the two times an entry carries: the file's last write time, or entry.Date. Callers
// choose by the sort order, so that the date shown is the one the list is sorted by.
std::u16string GroupShortTime(const FileEntry& entry, bool lastWrite)
{
    WCHAR text[128] = {};
    FormatFileTimeShort(lastWrite ? &entry.LastWriteTime : &entry.Date, text, 128, false, false);
    return text;
}

// The size passes through a float, which holds whole numbers exactly only up to 16777216. Larger
// sizes are slightly rounded, which is good enough for a short text but not for comparing files.
std::u16string GroupSizeText(ULONGLONG size)
{
    WCHAR text[64] = {};
    FormatFileSize(text, 64, static_cast<float>(size));
    return text;
}

// Width, height and bits per pixel, as in "4000x3000x24". The text is plain ASCII, so each char
// can be widened to one UTF-16 unit without a conversion.
std::u16string GroupDimensions(const FileEntry& entry)
{
    char text[64];
    std::snprintf(text, sizeof text, "%dx%dx%d", entry.Width, entry.Height, entry.BitsPerPixel);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// Posting rather than sending lets the current message finish before the main window acts, so the
// groups are not changed under a loop that still walks them. Without a main window the message is
// dropped.
void GroupPostToMain(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (MainHwnd)
        PostMessageW(MainHwnd, message, wParam, lParam);
}
} // namespace

BrowserListView::GroupDisplay::GroupDisplay(BrowserListView* listOwner) : owner(listOwner) {}

// OnDestroy may have run already and released the same objects; it leaves null font handles, so
// the loop deletes none of them twice. The window goes last but while the members still exist,
// because DestroyWindow sends its messages before it returns.
BrowserListView::GroupDisplay::~GroupDisplay()
{
    zoomImage.Destroy();
    groups.InvalidatePathIndex();
    for (HFONT* f : {&font9, &font8, &font40})
    {
        if (*f)
            DeleteObject(*f);
        *f = nullptr;
    }
    groupControls.Destroy();
    groupSelectAll.Destroy();
    backBuffer.Destroy();
    groups.groups.clear();
    if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
}

int BrowserListView::GroupDisplay::HeaderHeight()
{
    return ScaleByDpi(26);
}

void BrowserListView::GroupDisplay::PreCreate(CREATESTRUCTW& cs)
{
    NWindow::PreCreate(cs);
    createParams.style = static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER);
    groups.groups.clear();
    groups.groupingMode = 0;
    displayStyle = 1;
}

// Succeeds without registering when the class is already known to this instance, so further
// windows of the class can be created. Failures are reported or logged here and become false; no
// exception leaves the method.
bool BrowserListView::GroupDisplay::RegisterClassEx(WNDCLASSEXW& wc)
{
    try
    {
        const LPCWSTR name = wc.lpszClassName;
        size_t length = 0;
        // Counts at most 261 characters, enough to tell a name that is too long from one of 260. A
        // class atom in place of a pointer must not be read as a string, hence the IS_INTRESOURCE
        // test before the loop.
        if (name && !IS_INTRESOURCE(name))
            while (name[length] && length <= 260)
                ++length;
        if (!name || IS_INTRESOURCE(name) || length == 0 || length > 260)
            throw NWinException(u"GroupDisplay::RegisterClassEx   Invalid class name");
        NWinApp* app = NGetWinApp();
        HINSTANCE instance = app ? app->GetInstanceHandle() : nullptr;
        WNDCLASSEXW existing{};
        existing.cbSize = sizeof existing;
        if (GetClassInfoExW(instance, name, &existing))
            return true;
        wc.cbSize = sizeof(WNDCLASSEXW);
        wc.hInstance = instance;
        wc.lpfnWndProc = StaticWindowProc;
        // Without this style Windows sends no WM_LBUTTONDBLCLK, and WndProc would never see the
        // double click that opens a file or folder.
        wc.style = CS_DBLCLKS;
        // There is no background brush because every paint covers the client area from the back
        // buffer, and erasing first would flicker. There is no class cursor either, since the
        // system would put it back on each mouse move, against the cursor OnMouseMove sets.
        wc.hbrBackground = nullptr;
        wc.hCursor = nullptr;
        wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
        wc.hIconSm = LoadIconW(nullptr, IDI_APPLICATION);
        if (!RegisterClassExW(&wc))
            throw NWinException(u"Failed to register Window Class");
        return true;
    }
    catch (const NWinException& e)
    {
        ReportNWinException(e);
        return false;
    }
    catch (...)
    {
        WriteNLogMessage(u"Exception in GroupDisplay::RegisterClassEx");
        return false;
    }
}

// The order matters towards the end: the fonts come from the system metrics, the line heights are
// measured with font8, and UpdateCellSize needs those heights for the classic footer.
void BrowserListView::GroupDisplay::OnCreate()
{
    groups.groups.clear();
    // View style 6 selects display style 0, every other style and a missing owner select 1. The
    // choice is made once per window, so a change between the two needs the window created anew or
    // this field set.
    displayStyle = owner && owner->viewStyle == 6 ? 0 : 1;
    scrollbar.Create(hwnd, u"Group Scrollbar", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    if (NAppServices* app = NGetApp())
        groups.subfolderGroupName = app->GetLanguage().GetText(u"Messages", u"Subfolders", true);
    if (NSkin* skin = LoadedSkin())
    {
        // Alpha blending with AC_SRC_ALPHA expects colours already multiplied by their alpha.
        // Without this step, half-transparent edges of the buttons would come out too bright.
        if (skin->LoadSkinImage(groupControls, u"GroupControls", true))
            groupControls.PremultiplyAlpha();
        if (skin->LoadSkinImage(groupSelectAll, u"GroupSelectAll", true))
            groupSelectAll.PremultiplyAlpha();
    }
    // The key table and the colour indices must keep the same order and count, since key number c
    // fills colour number c. A colour added in one place only would shift or overrun the others.
    for (int c = 0; c < kColourCount; ++c)
        colours[static_cast<size_t>(c)] = SkinColour(kGroupColourKeys[c]);

    // The structure's size must be set before the call, or the system rejects it. The two LOGFONT
    // bases are kept as members because the GDI+ painter takes a base font with a size in points,
    // while the HFONTs made from them serve plain GDI text.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    folderFont = metrics.lfMenuFont;
    folderFont.lfWeight = FW_NORMAL;
    folderFont.lfItalic = 0;
    folderFont.lfQuality = 6;
    headerFont = metrics.lfStatusFont;
    headerFont.lfWeight = FW_NORMAL;
    headerFont.lfItalic = 0;
    RecreateFont(font9, folderFont, 9, false, false, false);
    RecreateFont(font8, folderFont, 8, false, false, false);
    RecreateFont(font40, folderFont, 40, false, false, false);
    if (HDC dc = GetDC(hwnd))
    {
        HGDIOBJ old = SelectObject(dc, font8);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        // tmHeight already contains the internal leading, so lineHeight exceeds textHeight by both
        // leadings. With a height of 13, internal leading 2 and external 0 they are 15 and 13: the
        // footer reserves 15 per line while the text advances by 13 plus its small gaps.
        lineHeight = tm.tmInternalLeading + tm.tmExternalLeading + tm.tmHeight;
        textHeight = tm.tmHeight;
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
    }
    UpdateCellSize();
    hoverTime = zoomAlpha = 0;
    zoomImage.Destroy();
    // Runs for the whole life of the window. Its interval must stay equal to the step OnHoverTimer
    // adds to hoverTime, which is why that counter reads as milliseconds.
    SetTimer(hwnd, kHoverTimer, 25, nullptr);
    groups.InvalidatePathIndex();
}

// Releases the drawing objects together with the window and nulls the font handles so that the
// destructor skips them. The base class is called last, after everything that still needs hwnd.
void BrowserListView::GroupDisplay::OnDestroy(WPARAM wParam, LPARAM lParam)
{
    KillTimer(hwnd, kHoverTimer);
    for (HFONT* f : {&font9, &font8, &font40})
    {
        if (*f)
            DeleteObject(*f);
        *f = nullptr;
    }
    zoomImage.Destroy();
    groupControls.Destroy();
    groupSelectAll.Destroy();
    groups.groups.clear();
    if (scrollbar.GetHwnd() && IsWindow(scrollbar.GetHwnd()))
        DestroyWindow(scrollbar.GetHwnd());
    groups.InvalidatePathIndex();
    NWindow::OnDestroy(wParam, lParam);
}

// Fails without a window. The scroll position returns to the top because an offset measured in the
// old groups means nothing in the new ones, and the content height stays 0 until the next layout.
bool BrowserListView::GroupDisplay::BuildItemGroups(const FileEntry* files, int fileCount,
                                                    const FileEntry* subfolders, int subfolderCount)
{
    if (!hwnd || !IsWindow(hwnd))
        return false;
    offset = 0;
    contentHeight = 0;
    ItemGroupingSources sources;
    // Hands the grouping a copy of the cache record, taken under ListLock, so the caller can go on
    // using it after the lock is released. Without an owner, a cache or a matching record it
    // returns false and leaves the output alone.
    sources.findRecord = [this](const FileEntry& file, CacheRecord& out)
    {
        CBrowserCache* cache = owner ? owner->ThumbnailCache() : nullptr;
        if (!cache)
            return false;
        SectionLock lock(owner->ListLock);
        int record = -1;
        if (!cache->FindRecord(file.Path, file.LastWriteTime, file.Size, record))
            return false;
        out = cache->Records[static_cast<size_t>(record)];
        return true;
    };
    return groups.Build(files, fileCount, subfolders, subfolderCount, sources);
}

// In the classic style the cell grows by one lineHeight for each text line shown: a thumbnail of
// 160x120 with name and size and a lineHeight of 15 gives a cell 150 high with a footer of 30.
// Below 96 pixels of width only the name gets a line. In the modern style the footer is 0, because
// texts lie over the picture. Must run again whenever these settings or the font change.
void BrowserListView::GroupDisplay::UpdateCellSize()
{
    const AppSettingsRecord& s = AppSettings;
    cellWidth = s.BrowserThumbnailWidth;
    cellHeight = s.BrowserThumbnailHeight;
    if (!Modern())
    {
        if (cellWidth >= 96)
            cellHeight +=
                lineHeight *
                ((s.BrowserThumbnailShowFileName ? 1 : 0) + (s.BrowserThumbnailShowFileSize ? 1 : 0) +
                 (s.BrowserThumbnailShowFileDate ? 1 : 0) + (s.BrowserThumbnailShow5StarRating ? 1 : 0));
        else if (s.BrowserThumbnailShowFileName)
            cellHeight += lineHeight;
    }
    footerHeight = cellHeight - s.BrowserThumbnailHeight;
}

// Assigns every header and cell its rectangle in client coordinates, starting at the offset, which
// is 0 at the top and negative once scrolled down. Painting, hit testing and scrolling read these
// rectangles, so they are only as current as the last call.
void BrowserListView::GroupDisplay::Layout(bool updateScrollbar)
{
    if (offset > 0)
        offset = 0;
    RECT client{};
    GetClientRect(hwnd, &client);
    int y = offset;
    const int H = HeaderHeight();
    for (ItemGroup& group : groups.groups)
    {
        group.header = RECT{0, y, client.right, y + H};
        y += H;
        if (group.expanded)
        {
            y += 4;
            int x = 4;
            for (GroupItem& item : group.items)
            {
                // A cell moves to the next row when it would cross the right edge, except for the
                // first in a row, so a window narrower than one cell still gets one per row. With
                // a client width of 500 and cells of 160 the columns start at 4, 168 and 332; the
                // fourth would end at 656 and wraps.
                if (x > 4 && x + cellWidth > client.right)
                {
                    y += cellHeight + 4;
                    x = 4;
                }
                item.cell = RECT{x, y, x + cellWidth, y + cellHeight};
                x += cellWidth + 4;
            }
            // Adds the height of the last row, which the wrapping did not count. An unfolded group
            // without items therefore still takes up the height of one row.
            y += cellHeight;
        }
        else
            for (GroupItem& item : group.items)
                item.cell = RECT{};
        y += 4;
    }
    contentHeight = y - offset;
    // When the content ends above the window's lower edge, the offset is moved so that it ends
    // there: in a window 600 high, content of 1000 at offset -500 ends at 500, and the offset
    // becomes -400. The rectangles written above keep the old offset until the next call, whose
    // first step also brings a positive value back to 0.
    if (y < client.bottom)
        offset += client.bottom - y;
    // The scroll bar counts from 0 downwards, so its position is the negated offset. It is enabled
    // only when the content is higher than the window, and the mouse wheel handling relies on that
    // state.
    if (updateScrollbar && IsWindowVisible(hwnd) && scrollbar.GetHwnd())
    {
        const int clientHeight = client.bottom - client.top;
        ::EnableWindow(scrollbar.GetHwnd(), clientHeight < contentHeight);
        scrollbar.minimum = 0;
        scrollbar.maximum = std::max(contentHeight, 0);
        scrollbar.page = clientHeight;
        scrollbar.position = -offset;
        scrollbar.CalcLayout();
        InvalidateRect(scrollbar.GetHwnd(), nullptr, FALSE);
    }
}

// The RECT carries left, top, width and height: its right and bottom fields are sizes, not edges.
// Callers must not pass it to functions that expect an ordinary rectangle.
bool BrowserListView::GroupDisplay::ComputeThumbnailRect(const NImage& picture, RECT& rect) const
{
    const ThumbnailRect r = FitThumbnail(picture, AppSettings.BrowserThumbnailWidth,
                                         AppSettings.BrowserThumbnailHeight, Modern());
    rect = RECT{r.left, r.top, r.width, r.height};
    return true;
}

// Looks the item's path up in the index that PaintBuffer refreshes, then checks the result against
// the current list, since the list may have become shorter. Returns -1 for an invalid position or
// a path that is not among the files.
int BrowserListView::GroupDisplay::FileIndexOf(size_t g, size_t i) const
{
    if (g >= groups.groups.size() || i >= groups.groups[g].items.size())
        return -1;
    const int index = groups.PathIndexOf(groups.groups[g].items[i].path);
    return index >= 0 && FileList && index < FileCount ? index : -1;
}

void BrowserListView::GroupDisplay::OnPaint(HDC dc)
{
    PaintBuffer();
    if (backBuffer.valid)
        BitBlt(dc, 0, 0, backBuffer.width, backBuffer.height, backBuffer.dc, 0, 0, SRCCOPY);
}

void BrowserListView::GroupDisplay::PaintBuffer()
{
    RECT client{};
    GetClientRect(hwnd, &client);
    const int w = client.right - client.left, h = client.bottom - client.top;
    if (w <= 0 || h <= 0)
        return;
    // The buffer is kept between paints and made anew only when the client size changes. If it
    // cannot be created, this paint draws nothing and OnPaint copies nothing.
    if (!backBuffer.valid || backBuffer.width != w || backBuffer.height != h)
        backBuffer.Create(w, h, 32, 0xFFFFFF);
    if (!backBuffer.valid)
        return;
    HDC dc = backBuffer.dc;
    DrawGradientRect(dc, 0, 0, w, h, colours[kBackStart], colours[kBackEnd], 0);
    // The index must match FileList before any cell is drawn, because FileIndexOf resolves each
    // cell's path through it. The layout follows, so that all drawing below works with current
    // rectangles.
    groups.RefreshPathIndex(FileList, FileCount);
    Layout(true);
    for (size_t g = 0; g < groups.groups.size(); ++g)
    {
        const ItemGroup& group = groups.groups[g];
        if (GroupRectsMeet(group.header, client))
            DrawHeader(dc, g);
        if (!group.expanded || group.items.empty())
            continue;
        const bool folders = groups.IsSubfolderGroup(group);
        for (size_t i = 0; i < group.items.size(); ++i)
            if (GroupRectsMeet(group.items[i].cell, client))
            {
                if (folders)
                    DrawFolderCell(dc, g, i);
                else
                    DrawFileCell(dc, g, i);
            }
    }
    // Drawn after all cells, since the preview is larger than its cell and must cover the
    // neighbours.
    DrawHoverPreview(dc);
}

// The header carries the group's name or stars, the item count and an optional second text, with
// two buttons at its right end. The lines and the text go through GDI+; only the lines have a
// plain GDI replacement when no graphics object can be made.
void BrowserListView::GroupDisplay::DrawHeader(HDC dc, size_t g)
{
    const ItemGroup& group = groups.groups[g];
    const RECT R = group.header;
    DrawGradientRect(dc, R.left, R.top, R.right - R.left, R.bottom - R.top, colours[kHeaderStart],
                     colours[kHeaderEnd], 1);
    GpGraphics* graphics = nullptr;
    const bool gdiplus = GdipCreateFromHDC(dc, &graphics) == Ok;
    NPainter painter(graphics);
    if (gdiplus)
    {
        GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
        painter.DrawLine(R.left, R.top, R.right, R.top, 1, colours[kHeaderBorder], 255, 0, 0,
                         colours[kHeaderBorder]);
        painter.DrawLine(R.left, R.bottom, R.right, R.bottom, 1, colours[kHeaderBorder], 255, 0, 0,
                         colours[kHeaderBorder]);
    }
    else
    {
        FillRectOpaqueXYWH(dc, R.left, R.top, R.right - R.left, 1, colours[kHeaderBorder]);
        FillRectOpaqueXYWH(dc, R.left, R.bottom - 1, R.right - R.left, 1, colours[kHeaderBorder]);
    }

    char count[32];
    std::snprintf(count, sizeof count, "%d", static_cast<int>(group.items.size()));
    const std::u16string number(count, count + std::char_traits<char>::length(count));
    const NImage& strip = owner->ratingPicture;
    std::u16string text;
    int textLeft = R.left;
    if (groups.groupingMode == kGroupByRating && !groups.IsSubfolderGroup(group) && strip.valid)
    {
        // The strip holds five stars side by side in two rows, so one star is a fifth of its width
        // and half of its height.
        const int v = strip.width / 5, t = strip.height / 2;
        int stars = 0;
        // Reads the number of stars from the digits at the start of the group's name and stops at
        // the first other character. The cap of 1000 keeps a long run of digits from overflowing
        // the int; anything above 4 lights all five stars. A name starting with 3 lights stars 0,
        // 1 and 2.
        for (int k = 0;
             k < group.name.GetLength() && group.name.GetAt(k) >= u'0' && group.name.GetAt(k) <= u'9'; ++k)
            stars = std::min(stars * 10 + (group.name.GetAt(k) - u'0'), 1000);
        const int centre = (R.top + R.bottom) / 2;
        for (int k = 0; k < 5; ++k)
        {
            // The strip's rows, top-down: the top row is a star that is off, the bottom one that is on.
            const int sourceY = stars > k ? t : 0;
            DrawImageRectAlpha(dc, R.left + 4 + k * v, centre - t / 2, v, t, strip, k * v, sourceY, v, t, 255,
                               AC_SRC_ALPHA);
        }
        text = u" (" + number + u")";
        textLeft = R.left + strip.width;
    }
    else
    {
        std::u16string second;
        {
            // The folder loader writes places into the headers while the window paints, so the
            // text is copied under ListLock and drawn after the lock is released. Texts shorter
            // than 4 characters are left out.
            SectionLock lock(owner->ListLock);
            if (group.secondText.GetLength() >= 4)
                second = static_cast<const WCHAR*>(group.secondText);
        }
        // A group named "2024" with 12 items and the second text "Paris" reads " 2024  (12)
        // (Paris)". An empty name is replaced by an empty string.
        text = u" " + std::u16string(group.name.IsEmpty() ? u"" : static_cast<const WCHAR*>(group.name)) +
               u"  (" + number + u")";
        if (!second.empty())
            text += u"  (" + second + u")";
    }
    if (gdiplus)
    {
        painter.DrawText(textLeft + 1, R.top + 1, R.right + 1, R.bottom + 1, text.c_str(), 13, headerFont, 0,
                         1, colours[kHeaderText2], 255);
        painter.DrawText(textLeft, R.top, R.right, R.bottom, text.c_str(), 13, headerFont, 0, 1,
                         colours[kHeaderText1], 255);
        GdipDeleteGraphics(graphics);
    }

    if (groupControls.valid)
    {
        // From the right edge inwards come the width of a system scroll bar, the fold button and
        // the select-all button. OnLeftButtonDown repeats this arithmetic for its hit test, so
        // both places must change together. The fold picture's right half stands for an unfolded
        // group.
        const int bw = groupControls.width / 2, bh = groupControls.height, s = GetSystemMetrics(SM_CXHSCROLL);
        DrawImageRectAlpha(dc, R.right - s - bw - 1, R.top + 1, bw, bh, groupControls,
                           group.expanded ? bw : 0, 0, bw, bh, 255, AC_SRC_ALPHA);
        if (groupSelectAll.valid)
        {
            // The picture's left half is shown when every item is selected. An empty group counts
            // as fully selected, since there is no item that is not.
            const bool all = std::all_of(group.items.begin(), group.items.end(),
                                         [](const GroupItem& item) { return item.selected != 0; });
            const int sw = groupSelectAll.width / 2;
            DrawImageRectAlpha(dc, R.right - s - 2 * bw - 1, R.top + 1, bw, bh, groupSelectAll, all ? 0 : sw,
                               0, sw, groupSelectAll.height, 255,
                               groupSelectAll.bitCount == 32 ? AC_SRC_ALPHA : 0);
        }
    }
}

// Decides both whether the rating strip is drawn and whether a click on it counts, so an undrawn
// strip cannot be clicked. The width must exceed 160, while the classic footer reserves the rating
// line from 96 on.
bool BrowserListView::GroupDisplay::RatingShown() const
{
    return AppSettings.BrowserThumbnailShow5StarRating && cellWidth > 160;
}

// Draws from back to front: picture, video sign, texts, selection and hover outlines, checkbox,
// rating. An item whose path is no longer in the file list draws nothing.
void BrowserListView::GroupDisplay::DrawFileCell(HDC dc, size_t g, size_t i)
{
    const GroupItem& item = groups.groups[g].items[i];
    const RECT C = item.cell;
    const int index = FileIndexOf(g, i);
    if (index < 0)
        return;
    FileEntry& entry = FileList[index];
    NImage thumbnail;
    int infoKind = 0;
    bool have = false;
    if (CBrowserCache* cache = owner->ThumbnailCache())
    {
        // The lock is held from the search to the last use of the record, because another thread
        // may change the records and with them the index. The thumbnail comes from memory if
        // possible, else from the cache's stored data, and is then kept in memory so the next
        // paint need not read it again.
        SectionLock lock(owner->ListLock);
        int record = -1;
        if (cache->FindRecord(entry.Path, entry.LastWriteTime, entry.Size, record))
        {
            have = cache->LookupMemoryThumbnail(thumbnail, record);
            if (!have && cache->ReadThumbnail(thumbnail, record))
            {
                cache->StoreMemoryThumbnail(thumbnail, record);
                have = true;
            }
            const CacheRecord& r = cache->Records[static_cast<size_t>(record)];
            // The entry has 16-bit fields, so larger dimensions are held at 65535 rather than
            // wrapping round to a small number.
            entry.Width = static_cast<WORD>(std::min<DWORD>(r.Width, 0xFFFF));
            entry.Height = static_cast<WORD>(std::min<DWORD>(r.Height, 0xFFFF));
            entry.BitsPerPixel = r.BitsPerPixel;
            infoKind = r.InfoKind;
            // A thumbnail the owner does not accept has its record invalidated and counts as
            // missing, so the request below has it made again.
            if (have && !owner->AcceptCachedThumbnail(thumbnail, index))
            {
                cache->InvalidateRecord(entry.Path, entry.LastWriteTime, entry.Size, record);
                have = false;
            }
        }
    }
    // The request numbers count all subfolders first and the files after them: with 3 subfolders,
    // file 5 is number 8. The request is made after ListLock has been released.
    if (!have)
        owner->RequestThumbnail((SubfolderList ? std::max(SubfolderCount, 0) : 0) + index);
    const NImage& loading = owner->loadingPicture;
    const NImage& shown = have ? thumbnail : loading;

    FillRectOpaque(dc, C, colours[kThumbBorder1]);
    const RECT A{C.left + 4, C.top + 4, C.right - 4, C.bottom - 4};
    const int aw = A.right - A.left, ah = A.bottom - A.top;
    int x0 = A.left, y0 = A.top;
    if (Modern())
    {
        // Only a picture smaller than the cell's inner area leaves something to see behind it. The
        // squares measure a sixteenth of the width, and at least 1 so that a tiny cell does not
        // get squares of size 0.
        if (shown.valid && (shown.width < aw || shown.height < ah))
        {
            NImage board;
            if (board.Create(aw, ah, 24, 0))
            {
                const int side = std::max(aw / 16, 1);
                DrawCheckerboardDC(board.dc, 0, 0, aw, ah, owner->colours[kListBack],
                                   owner->colours[kListBackFocusedStart], side, side);
                board.Blit(dc, A.left, A.top, SRCCOPY);
            }
        }
        if (shown.valid)
        {
            // Half the surplus is cut off at each side, but a portrait picture loses only a
            // quarter of its surplus height at the top, which keeps its upper part in view: 400
            // high in an area of 112 starts at row 72 instead of 144. A negative value means the
            // picture is smaller and is moved inwards by that amount.
            const int sx = (shown.width - aw) / 2;
            const int sy = shown.height > shown.width ? (shown.height - ah) / 4 : (shown.height - ah) / 2;
            // Only the part that lies inside the thumbnail is copied.
            const int cx = std::max(sx, 0), cy = std::max(sy, 0);
            // With a picture 100 wide in an area of 152, sx is -26 and cx is 0: all 100 columns
            // are copied, starting 26 pixels from the left edge of the area.
            const int cw = std::min(aw, shown.width - cx), ch = std::min(ah, shown.height - cy);
            if (cw > 0 && ch > 0)
                shown.StretchBlitRect(dc, A.left + (cx - sx), A.top + (cy - sy), cw, ch, cx, cy, cw, ch,
                                      SRCCOPY);
        }
    }
    else if (have)
    {
        // The 4 pixels of border are added and 8 taken off the free space, which centres the
        // picture: 120 wide in a cell of 160 starts at 4 + 16 = 20 and leaves 20 on the right. The
        // footer is left out of the height.
        x0 = C.left + 4 + (cellWidth - thumbnail.width - 8) / 2;
        y0 = C.top + 4 + (cellHeight - footerHeight - thumbnail.height - 8) / 2;
        thumbnail.Blit(dc, x0, y0, SRCCOPY);
    }
    else if (loading.valid)
        loading.StretchBlit(dc, A.left, A.top, aw, std::max(ah - footerHeight, 1), SRCCOPY);
    GroupOutlineInside(dc, C, colours[kThumbBorder2], 1);

    const NImageFileType type = FileNameToFileType(entry.Path);
    const NImage& video = owner->videoOverlayPicture;
    if (type == kFileTypeVID && video.valid)
    {
        // The sign is centred on the picture alone, so in the classic style the footer's height is
        // taken off first.
        const int vh = ah - (Modern() ? 0 : footerHeight);
        DrawImageRectAlpha(dc, A.left + (aw - video.width) / 2, A.top + (vh - video.height) / 2, video.width,
                           video.height, video, 0, 0, video.width, video.height, 255, AC_SRC_ALPHA);
    }

    const bool hovered = static_cast<int>(g) == hoveredGroup && static_cast<int>(i) == hoveredItem;
    const bool lastWrite = AppSettings.GeneralSortOrder == kSortByFileTime;
    SetBkMode(dc, TRANSPARENT);
    // In the modern style the texts hide the picture, so they appear only while the item is
    // selected or under the mouse. The half-transparent panel keeps them legible on any picture.
    if (Modern() && (item.selected || hovered))
    {
        GpGraphics* graphics = nullptr;
        if (GdipCreateFromHDC(dc, &graphics) == Ok)
        {
            NPainter painter(graphics);
            painter.FillRoundRect(C.left + 2, C.top + 2, C.right - 2, C.bottom - 2, colours[kThumbTextBack],
                                  128, 2);
            GdipDeleteGraphics(graphics);
        }
        HGDIOBJ old = SelectObject(dc, font9);
        // Height of one text line. Date and dimensions are both aligned to the bottom; the date's
        // rectangle ends this much higher, which puts it above the dimensions.
        const int L = ScaleByDpi(14);
        GroupTextWithShadow(dc, GroupNamePart(entry.Path),
                            RECT{C.left + 5, C.top + 3, C.right - 3, C.bottom - 1},
                            RECT{C.left + 4, C.top + 2, C.right - 4, C.bottom - 2},
                            DT_END_ELLIPSIS | DT_NOPREFIX | DT_WORDBREAK | DT_CENTER,
                            colours[kThumbTextShadow], colours[kThumbText]);
        // DT_BOTTOM takes effect only together with DT_SINGLELINE; without it both texts would
        // move to the top of the cell and cover the name.
        const UINT line = DT_NOPREFIX | DT_SINGLELINE | DT_WORDBREAK | DT_BOTTOM | DT_CENTER;
        GroupTextWithShadow(dc, GroupShortTime(entry, lastWrite),
                            RECT{C.left + 1, C.top + 3, C.right + 1, C.bottom - L - 1},
                            RECT{C.left, C.top + 2, C.right, C.bottom - L - 2}, line,
                            colours[kThumbTextShadow], colours[kThumbText]);
        GroupTextWithShadow(dc, GroupDimensions(entry),
                            RECT{C.left + 1, C.top + 3, C.right + 1, C.bottom - 1},
                            RECT{C.left, C.top + 2, C.right, C.bottom - 2}, line, colours[kThumbTextShadow],
                            colours[kThumbText]);
        SelectObject(dc, old);
    }
    if (!Modern())
    {
        if (have)
            GroupOutlineInside(dc, RECT{x0, y0, x0 + thumbnail.width + 1, y0 + thumbnail.height},
                               owner->colours[kGroupThumbShadow], 2);
        const AppSettingsRecord& s = AppSettings;
        const bool wide = s.BrowserThumbnailWidth > 95;
        const bool showSize = s.BrowserThumbnailShowFileSize && wide && cellWidth >= 96;
        const bool showDate = s.BrowserThumbnailShowFileDate && wide && cellWidth >= 96;
        const bool showRating = s.BrowserThumbnailShow5StarRating && cellWidth >= 96;
        if (footerHeight > 0)
        {
            const int b = s.BrowserThumbnailBorder;
            const RECT F{C.left + b, C.top + cellHeight - footerHeight, C.left + cellWidth - b,
                         C.top + cellHeight - b};
            FillRectOpaque(dc, F, owner->colours[kFooterBackStart]);
            int t = F.top - 1;
            if (s.BrowserThumbnailShowFileName)
            {
                // A name that stands alone in the footer gets side margins of 20 instead of 4
                // pixels; with further lines below it, it uses almost the full width.
                const bool only = !showSize && !showDate && !showRating;
                const RECT r{F.left + (only ? 20 : 4), t, F.right - (only ? 20 : 4), F.bottom};
                HGDIOBJ old = SelectObject(dc, wide ? font9 : font8);
                GroupTextWithShadow(dc, GroupNamePart(entry.Path),
                                    RECT{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1}, r,
                                    DT_END_ELLIPSIS | DT_NOPREFIX | DT_CENTER,
                                    owner->colours[kListTextShadow], owner->colours[kListText]);
                SelectObject(dc, old);
                t += textHeight;
            }
            HGDIOBJ old = SelectObject(dc, font8);
            const UINT small = DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS | DT_NOPREFIX | DT_CENTER;
            if (showSize)
            {
                t += 2;
                // A sound file has no pixel dimensions, so its line holds only the size.
                const std::u16string size = type == kFileTypeSND
                                                ? GroupSizeText(entry.Size)
                                                : GroupDimensions(entry) + u" - " + GroupSizeText(entry.Size);
                const RECT r{F.left + 4, t, F.right - 4, F.bottom};
                GroupTextWithShadow(dc, size, RECT{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1}, r,
                                    small, owner->colours[kListTextShadow], owner->colours[kListTextSmall]);
                t += textHeight;
            }
            if (showDate)
            {
                // Only JPEG files show entry.Date here, and only while the list is not sorted by
                // file time; every other type shows its last write time.
                const bool byWrite = lastWrite || type != kFileTypeJPG;
                const RECT r{F.left + 4, t, F.right - 4, F.bottom};
                GroupTextWithShadow(dc, GroupShortTime(entry, byWrite),
                                    RECT{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1}, r, small,
                                    owner->colours[kListTextShadow], owner->colours[kListTextSmall]);
                t += textHeight;
            }
            SelectObject(dc, old);
            const NImage& strip = owner->ratingPicture;
            if (RatingShown() && strip.valid)
            {
                const int I = ScaleByDpi(16), W = strip.width, hh = strip.height / 2;
                const int c = C.left + cellWidth / 2;
                const int sourceY = entry.Rating > 2 ? hh : 0;
                HICON icon = owner->GetTypeIcon(entry.Path);
                // Pictures stand side by side in slots of the strip's width, centred on the cell:
                // three slots for InfoKind 3, otherwise two. With a strip 40 wide and the centre
                // at 80 the three start at 20, 60 and 100, the two at 40 and 80. The icons sit 5
                // pixels inside their slots.
                if (infoKind == 3)
                {
                    if (icon)
                        DrawIconEx(dc, c - W * 3 / 2 + 5, t + 5, icon, I, I, 0, nullptr, DI_NORMAL);
                    if (owner->programIcon)
                        DrawIconEx(dc, c - W / 2 + 5, t + 7, owner->programIcon, I, I, 0, nullptr, DI_NORMAL);
                    DrawImageRectAlpha(dc, c + W / 2, t, W, hh, strip, 0, sourceY, W, hh, 255, AC_SRC_ALPHA);
                }
                else
                {
                    if (icon)
                        DrawIconEx(dc, c - W + 5, t + 5, icon, I, I, 0, nullptr, DI_NORMAL);
                    DrawImageRectAlpha(dc, c, t, W, hh, strip, 0, sourceY, W, hh, 255, AC_SRC_ALPHA);
                }
            }
        }
    }
    // The selection outline is 5 pixels wide and the hover outline drawn after it 2, so on a
    // selected cell under the mouse both remain visible.
    if (item.selected)
        GroupOutlineInside(dc, C, colours[kThumbSelected], 5);
    if (hovered)
        GroupOutlineInside(dc, C, colours[kThumbHover], 2);
    const NImage& box = owner->checkboxPicture;
    if (box.valid)
    {
        // The picture's left half is the ticked box, the right half the empty one. InCheckbox
        // tests the same rectangle at the cell's upper right corner.
        const int w = box.width / 2;
        DrawImageRectAlpha(dc, C.right - w, C.top, w, box.height, box, item.selected ? 0 : w, 0, w,
                           box.height, 255, AC_SRC_ALPHA);
    }
    const NImage& strip = owner->ratingPicture;
    // In the modern style the strip lies in the lower right corner, in the very rectangle
    // RatingArea returns for clicks. A rating above 2 shows the lit row, anything else the unlit
    // one, matching the switch between 0 and 5 that a click makes.
    if (Modern() && RatingShown() && strip.valid)
    {
        const int W = strip.width, hh = strip.height / 2;
        DrawImageRectAlpha(dc, C.right - W, C.bottom - hh, W, hh, strip, 0, entry.Rating > 2 ? hh : 0, W, hh,
                           255, AC_SRC_ALPHA);
    }
}

// Works like DrawFileCell with the list of subfolders: the preview lies behind a folder picture
// with transparent parts, and the name stands on a panel at the bottom. A path that is no longer
// among the subfolders draws nothing.
void BrowserListView::GroupDisplay::DrawFolderCell(HDC dc, size_t g, size_t i)
{
    const GroupItem& item = groups.groups[g].items[i];
    const RECT C = item.cell;
    const int index = SubfolderList ? FindFileEntryIndex(SubfolderList, SubfolderCount, item.path) : -1;
    if (index < 0)
        return;
    FileEntry& entry = SubfolderList[index];
    NImage preview;
    bool have = false;
    if (CBrowserCache* cache = owner->ThumbnailCache())
    {
        SectionLock lock(owner->ListLock);
        int record = -1;
        if (cache->FindRecord(entry.Path, entry.LastWriteTime, entry.Size, record))
        {
            have = cache->LookupMemoryThumbnail(preview, record);
            if (!have && cache->ReadThumbnail(preview, record))
            {
                cache->StoreMemoryThumbnail(preview, record);
                have = true;
            }
        }
    }
    // Subfolders come first in the request numbering, so the plain index is right here, unlike for
    // files.
    if (!have)
        owner->RequestThumbnail(index);
    const NImage& shown = have ? preview : owner->loadingPicture;
    const int w = C.right - C.left, h = C.bottom - C.top;
    if (shown.valid)
    {
        // The cell is filled with the colour of the first pixel in the row numbered height - 1,
        // whose bytes are in the order blue, green, red. The margins around a preview smaller than
        // the cell thus blend in with it.
        const BYTE* topLeft = shown.Row(shown.height - 1);
        FillRectOpaque(dc, C, topLeft ? RGB(topLeft[2], topLeft[1], topLeft[0]) : colours[kThumbBorder1]);
        // The preview is centred and then moved 4 pixels down: 100 high in a cell of 120 gives -10
        // - 4 = -14, so it begins 14 pixels below the cell's top.
        const int sx = (shown.width - w) / 2, sy = (shown.height - h) / 2 - 4;
        const int cx = std::max(sx, 0), cy = std::max(sy, 0);
        const int cw = std::min(w, shown.width - cx), ch = std::min(h, shown.height - cy);
        if (cw > 0 && ch > 0)
            shown.StretchBlitRect(dc, C.left + (cx - sx), C.top + (cy - sy), cw, ch, cx, cy, cw, ch, SRCCOPY);
    }
    const NImage& frame = owner->folderPicture;
    if (frame.valid)
        DrawImageRectAlpha(dc, C.left, C.top, w, h, frame, 0, 0, frame.width, frame.height, 255,
                           AC_SRC_ALPHA);
    GroupOutlineInside(dc, C, colours[kThumbBorder2], 1);
    if (item.selected)
        GroupOutlineInside(dc, C, colours[kThumbSelected], 3);
    if (static_cast<int>(g) == hoveredGroup && static_cast<int>(i) == hoveredItem)
        GroupOutlineInside(dc, C, colours[kThumbHover], 2);

    const WCHAR* name = GroupNamePart(entry.Path);
    GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(dc, &graphics) == Ok)
    {
        NPainter painter(graphics);
        int tw = 0, th = 0;
        painter.MeasureText(name, 9, folderFont, &tw, &th);
        // A name wider than the cell gets a panel two lines high, any other a panel of one line; a
        // name that would need a third line gets no more room.
        const int p = tw > w ? th * 2 : th;
        painter.FillRoundRect(C.left + 5, C.bottom - p - 5, C.right - 5, C.bottom - 5,
                              colours[kSubDirTextBack], 128, 5);
        painter.DrawText(C.left + 6, C.bottom - p - 4, C.right - 4, C.bottom - 4, name, 9, folderFont, 1, 1,
                         colours[kSubDirTextShadow], 255);
        painter.DrawText(C.left + 5, C.bottom - p - 5, C.right - 5, C.bottom - 5, name, 9, folderFont, 1, 1,
                         colours[kSubDirText], 255);
        GdipDeleteGraphics(graphics);
    }
    const NImage& box = owner->checkboxPicture;
    if (box.valid)
    {
        const int bw = box.width / 2;
        DrawImageRectAlpha(dc, C.right - bw, C.top, bw, box.height, box, item.selected ? 0 : bw, 0, bw,
                           box.height, 255, AC_SRC_ALPHA);
    }
}

// Builds the hover preview in zoomImage from the cached thumbnail, never from the file itself. On
// false zoomImage may be left half made, and the caller must destroy it. The width and height
// given are those of the cell's picture part and set the preview's size.
bool BrowserListView::GroupDisplay::BuildZoomImage(int fileIndex, int w, int h)
{
    FileEntry& entry = FileList[fileIndex];
    CBrowserCache* cache = owner->ThumbnailCache();
    if (!cache)
        return false;
    {
        SectionLock lock(owner->ListLock);
        int record = -1;
        if (!cache->FindRecord(entry.Path, entry.LastWriteTime, entry.Size, record))
            return false;
        if (!cache->LookupMemoryThumbnail(zoomImage, record) && !cache->ReadThumbnail(zoomImage, record))
            return false;
        const CacheRecord& r = cache->Records[static_cast<size_t>(record)];
        entry.Width = static_cast<WORD>(std::min<DWORD>(r.Width, 0xFFFF));
        entry.Height = static_cast<WORD>(std::min<DWORD>(r.Height, 0xFFFF));
        entry.BitsPerPixel = r.BitsPerPixel;
    }
    if (!zoomImage.valid)
        return false;
    const double iw = zoomImage.width, ih = zoomImage.height;
    // A thumbnail over three times the cell in either direction is reduced by one factor for both,
    // which keeps its proportions: 640x480 for a cell of 160x120 becomes 480x360.
    if (iw > 3.0 * w || ih > 3.0 * h)
    {
        const double f = std::min(3.0 * w / iw, 3.0 * h / ih);
        zoomImage.Resize(std::max(static_cast<int>(iw * f), 1), std::max(static_cast<int>(ih * f), 1), 9,
                         false);
    }
    else if (!(iw > w && ih > h))
    {
        const double f = Modern() ? 0.4 : (ih > iw ? 0.8 : 0.5);
        zoomImage.Resize(std::max(static_cast<int>(iw * (1 + f)), 1),
                         std::max(static_cast<int>(ih * (1 + f)), 1), 9, false);
    }
    const int S = ScaleByDpi(54), L = ScaleByDpi(14);
    // The picture's height before the canvas grows is the top of the strip added for the texts, so
    // it must be read before the next line.
    const int y0 = zoomImage.height;
    zoomImage.ResizeCanvas(zoomImage.width, zoomImage.height + S, 1, colours[kZoomBorder]);
    HDC dc = zoomImage.dc;
    SetBkMode(dc, TRANSPARENT);
    const std::u16string name = GroupNamePart(entry.Path);
    // Splits at the last dot: "a.b.jpg" gives the stem "a.b" and the extension "JPG". A name
    // without a dot is all stem.
    const size_t dot = name.rfind(u'.');
    std::u16string extension = dot == std::u16string::npos ? u"" : name.substr(dot + 1);
    for (char16_t& c : extension)
        c = static_cast<char16_t>(std::towupper(c));
    const std::u16string stem = dot == std::u16string::npos ? name : name.substr(0, dot);
    const UINT common = DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX;
    const int iwNow = zoomImage.width;
    // Each call puts the previous font back, so none of the fonts stays selected in the picture's
    // device context, where it could not be deleted.
    auto draw = [&](HFONT font, COLORREF colour, const std::u16string& text, RECT r, UINT flags)
    {
        HGDIOBJ old = SelectObject(dc, font);
        SetTextColor(dc, colour);
        DrawTextW(dc, text.c_str(), -1, &r, flags | common);
        SelectObject(dc, old);
    };
    // The extension is drawn first because of its size of 40 points; the smaller texts that follow
    // stay legible where they overlap it.
    draw(font40, colours[kZoomExt], extension, RECT{3, y0, iwNow, y0 + S}, DT_RIGHT | DT_VCENTER);
    draw(font9, colours[kZoomFilename], stem, RECT{3, y0 + 3, iwNow, y0 + S}, DT_LEFT | DT_TOP);
    draw(font8, colours[kZoomInfo], GroupDimensions(entry), RECT{3, y0 + 3, iwNow - 3, y0 + S},
         DT_RIGHT | DT_BOTTOM);
    draw(font8, colours[kZoomInfo], GroupShortTime(entry, AppSettings.GeneralSortOrder == kSortByFileTime),
         RECT{3, y0 + 3, iwNow - 3, y0 + S - L}, DT_LEFT | DT_BOTTOM);
    draw(font8, colours[kZoomInfo], GroupSizeText(entry.Size), RECT{3, y0 + 3, iwNow - 3, y0 + S},
         DT_LEFT | DT_BOTTOM);
    // A plain frame of 4 pixels in the preview's colour.
    zoomImage.ResizeCanvas(zoomImage.width + 8, zoomImage.height + 8, 4, colours[kZoomBorder]);
    // GDI text output does not maintain an alpha channel, so the picture becomes 32-bit only after
    // the last text, then gets full alpha everywhere and is premultiplied for the blending in
    // DrawHoverPreview. Text drawn later would leave holes.
    zoomImage.ConvertBitDepth(32, 0);
    zoomImage.FillChannel(4, 255);
    zoomImage.PremultiplyAlpha();
    return zoomImage.valid;
}

// Shows nothing before the delay has passed, for subfolders, for sounds, or when the item under
// the mouse no longer exists because the groups were rebuilt; the stored hover position is
// therefore checked against the groups each time.
void BrowserListView::GroupDisplay::DrawHoverPreview(HDC dc)
{
    if (hoverTime < kGroupHoverDelay || hoveredGroup < 0 || hoveredItem < 0)
        return;
    const size_t g = static_cast<size_t>(hoveredGroup), i = static_cast<size_t>(hoveredItem);
    if (g >= groups.groups.size() || i >= groups.groups[g].items.size() ||
        groups.IsSubfolderGroup(groups.groups[g]))
        return;
    const int index = FileIndexOf(g, i);
    if (index < 0 || FileNameToFileType(FileList[index].Path) == kFileTypeSND)
        return;
    const RECT cell = groups.groups[g].items[i].cell;
    const int w = cell.right - cell.left, h = cell.bottom - cell.top - (Modern() ? 0 : footerHeight);
    const int S = ScaleByDpi(54);
    // The preview is built on the first paint that needs it and reused while it fades in. After a
    // failure it is destroyed, so the next paint tries again, perhaps with a thumbnail that has
    // arrived by then.
    if (!zoomImage.valid && !BuildZoomImage(index, w, h))
    {
        zoomImage.Destroy();
        return;
    }
    RECT client{};
    GetClientRect(hwnd, &client);
    int x = cell.left + w / 2 - zoomImage.width / 2;
    // The text strip makes the preview S pixels higher at the bottom. Moving it down by half of
    // that puts its picture part, not the whole, over the middle of the cell's picture.
    int y = cell.top + h / 2 + S / 2 - zoomImage.height / 2;
    if (x < client.left + 4)
        x = client.left + 4;
    if (y < client.top + 4)
        y = client.top + 4;
    // The right and bottom edges are corrected last and so take precedence: a preview larger than
    // the window loses its left or upper part, and the texts at its foot stay visible.
    if (x + zoomImage.width > client.right - 4)
        x = client.right - zoomImage.width - 4;
    if (y + zoomImage.height > client.bottom - 4)
        y = client.bottom - zoomImage.height - 4;
    const BYTE alpha = static_cast<BYTE>(std::clamp(zoomAlpha, 0, 255));
    AlphaBlendDC(dc, x, y, zoomImage.width, zoomImage.height, zoomImage.dc, 0, 0, zoomImage.width,
                 zoomImage.height, alpha, AC_SRC_ALPHA);
    const int H = zoomImage.height;
    // Lays a mirrored, fading copy of the lowest rows over the preview, starting 64 pixels above
    // its lower edge: row j shows source row H - 1 - j. The strength starts at 0.4 of 255, about
    // 102, and falls evenly; with a height of 400 it reaches zero after row 205. It is scaled by
    // zoomAlpha so that it fades in with the preview.
    for (int j = 0; H > 1; ++j)
    {
        const double d = (0.4 - j * 0.39 / (H / 2.0)) * 255.0;
        if (d <= 0 || j >= H)
            break;
        const int a = static_cast<int>(zoomAlpha * 100.0 / 255.0 * d / 100.0);
        // The source row counts from the image's top in device coordinates.
        AlphaBlendDC(dc, x, y + H - 64 + j, zoomImage.width, 1, zoomImage.dc, 0, H - 1 - j, zoomImage.width,
                     1, static_cast<BYTE>(std::clamp(a, 0, 255)), AC_SRC_ALPHA);
    }
}

// Input ------------------------------------------------------------------------------------------

void BrowserListView::GroupDisplay::HitTestItem(POINT p, int& group, int& item) const
{
    // Both results stay -1 when the point lies on no item, so callers may test either of them.
    group = item = -1;
    for (size_t g = 0; g < groups.groups.size(); ++g)
    {
        if (!groups.groups[g].expanded)
            continue;
        for (size_t i = 0; i < groups.groups[g].items.size(); ++i)
        {
            const RECT& c = groups.groups[g].items[i].cell;
            // Cells that lie wholly above the window are passed over quickly. PtInRect leaves out
            // the right and bottom edges, so a point belongs to one cell at most.
            if (c.bottom > 0 && PtInRect(&c, p))
            {
                group = static_cast<int>(g);
                item = static_cast<int>(i);
                return;
            }
        }
    }
}

// Unlike items, headers are tested in folded groups too, since a click on the header is what
// unfolds them.
int BrowserListView::GroupDisplay::HitTestHeader(POINT p) const
{
    for (size_t g = 0; g < groups.groups.size(); ++g)
        if (PtInRect(&groups.groups[g].header, p))
            return static_cast<int>(g);
    return -1;
}

// Keeps the offset between client height minus content height and 0. With a window of 600 and
// content of 1000, -700 becomes -400. With content of only 300 the second step yields 300 and the
// third returns it to 0, so the order must stay. It uses the content height of the last layout.
void BrowserListView::GroupDisplay::ApplyScrollRule()
{
    RECT client{};
    GetClientRect(hwnd, &client);
    if (offset > 0)
        offset = 0;
    if (offset + contentHeight < client.bottom)
        offset = client.bottom - contentHeight;
    if (offset > 0)
        offset = 0;
}

// Starts the waiting time anew and drops the preview, which belongs to one item and would
// otherwise be shown over another.
void BrowserListView::GroupDisplay::ResetHover()
{
    hoverTime = zoomAlpha = 0;
    zoomImage.Destroy();
}

// Searches in display order, folded groups included. When nothing is selected, g equals the number
// of groups, so neither index may be used after a false result.
bool BrowserListView::GroupDisplay::FirstSelected(size_t& g, size_t& i) const
{
    for (g = 0; g < groups.groups.size(); ++g)
        for (i = 0; i < groups.groups[g].items.size(); ++i)
            if (groups.groups[g].items[i].selected)
                return true;
    return false;
}

// Asks the main window to show the file and remembers its index, so that a later click on the same
// item does not load the file again. An index of -1 does neither.
void BrowserListView::GroupDisplay::Announce(int fileIndex)
{
    if (fileIndex != -1)
    {
        GroupPostToMain(WM_APP_SHOWFILE, static_cast<WPARAM>(fileIndex), 0);
        owner->GroupCurrentIndex = fileIndex;
    }
}

// The old selection is cleared even when no item matches. Paths are compared without regard to
// case, and only the first match is selected, scrolled into view and announced; an item that has
// no file index is selected but not announced.
void BrowserListView::GroupDisplay::SelectItemByPath(const WCHAR* path)
{
    groups.ClearSelection();
    for (size_t g = 0; g < groups.groups.size(); ++g)
        for (size_t i = 0; i < groups.groups[g].items.size(); ++i)
            if (lstrcmpiW(groups.groups[g].items[i].path, path ? path : u"") == 0)
            {
                groups.groups[g].items[i].selected = 1;
                ScrollItemIntoView(static_cast<int>(g), static_cast<int>(i));
                if (IsWindowVisible(hwnd))
                {
                    InvalidateRect(hwnd, nullptr, TRUE);
                    UpdateWindow(hwnd);
                }
                Announce(groups.FindFileIndex(static_cast<int>(g), static_cast<int>(i)));
                return;
            }
}

void BrowserListView::GroupDisplay::ScrollItemIntoView(int g, int i)
{
    if (g < 0 || static_cast<size_t>(g) >= groups.groups.size() || i < 0 ||
        static_cast<size_t>(i) >= groups.groups[static_cast<size_t>(g)].items.size())
        return;
    // A folded group has only empty cells, so it must be unfolded before there is any place to
    // scroll to.
    groups.groups[static_cast<size_t>(g)].expanded = 1;
    RECT client{};
    GetClientRect(hwnd, &client);
    // The layout's clamping ends the walk: each step moves the offset, or the item is in view.
    for (int guard = 0; guard < 100000; ++guard)
    {
        Layout(false);
        const RECT c = groups.groups[static_cast<size_t>(g)].items[static_cast<size_t>(i)].cell;
        // A cell that is larger than the window could never lie fully inside it, so the walk gives
        // up at once. Otherwise steps of 200 are enough: in a window of 600, a cell from 1000 to
        // 1150 moves in three steps to 400 to 550.
        if (IsRectEmpty(&c) || (c.top > client.top && c.bottom < client.bottom) ||
            c.right - c.left > client.right - client.left || c.bottom - c.top > client.bottom - client.top)
            break;
        const int before = offset;
        if (c.bottom >= client.bottom)
            offset -= 200;
        else if (c.top <= client.top)
            offset += 200;
        else
            break;
        // This second layout applies its limits to the new offset. If the limit undoes the whole
        // step, the end of the content has been reached and the loop stops instead of repeating
        // the same step.
        Layout(false);
        if (offset == before)
            break;
    }
    Layout(true);
}

// Puts the selected paths, or only their names, on the clipboard, one per line and each with a
// line break, the last included. With nothing selected the clipboard keeps what it held.
void BrowserListView::GroupDisplay::CopySelectedNamesToClipboard(bool fullPaths)
{
    std::vector<NString> paths;
    groups.GetSelectedPaths(paths);
    if (paths.empty())
        return;
    std::u16string text;
    for (const NString& p : paths)
    {
        std::u16string one = fullPaths ? static_cast<const WCHAR*>(p) : GroupNamePart(p);
        // Longer entries are cut to 259 characters, the classic Windows path limit without its
        // terminator.
        if (one.size() > 259)
            one.resize(259);
        text += one + u"\r\n";
    }
    if (!OpenClipboard(MainHwnd))
        return;
    EmptyClipboard();
    const SIZE_T bytes = (text.size() + 1) * sizeof(char16_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes))
    {
        if (void* target = GlobalLock(memory))
        {
            std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<char16_t*>(target));
            GlobalUnlock(memory);
            // After a successful call the system owns the memory and it must not be freed here. On
            // failure it still belongs to this method, as it does when it cannot be locked.
            if (!SetClipboardData(CF_UNICODETEXT, memory))
                GlobalFree(memory);
        }
        else
            GlobalFree(memory);
    }
    CloseClipboard();
}

// Must match the place where the cell drawing puts the box. Without a checkbox picture no box is
// drawn, so no point can be inside it.
bool BrowserListView::GroupDisplay::InCheckbox(const RECT& cell, POINT p) const
{
    const NImage& box = owner->checkboxPicture;
    if (!box.valid)
        return false;
    return p.x >= cell.right - box.width / 2 && p.x < cell.right && p.y >= cell.top &&
           p.y < cell.top + box.height;
}

// The modern style has no footer, and with a footer height of 0 the test holds for no point at
// all. OnMouseMove uses it to keep the preview away while the mouse is on the texts.
bool BrowserListView::GroupDisplay::InClassicFooter(const RECT& cell, POINT p) const
{
    return !Modern() && p.x >= cell.left && p.x < cell.right && p.y >= cell.bottom - footerHeight &&
           p.y < cell.bottom;
}

// The caller must have checked that the rating picture is valid. In the classic style the strip
// starts at the cell's centre or half its own width further right, so the area is one and a half
// strips wide: with a centre of 100, a border of 2 and a strip of 60 it runs from 98 to 188.
RECT BrowserListView::GroupDisplay::RatingArea(const RECT& cell) const
{
    const NImage& strip = owner->ratingPicture;
    const int W = strip.width, h = strip.height / 2;
    if (Modern())
        return RECT{cell.right - W, cell.bottom - h, cell.right, cell.bottom};
    const int c = cell.left + cellWidth / 2, b = AppSettings.BrowserThumbnailBorder;
    return RECT{c - b, cell.bottom - h, c - b + static_cast<int>(1.5 * W), cell.bottom};
}

// Shared by the clicks that change a selection or a rating without opening a file: repaints at
// once, posts WM_SIZE to the main window and has the commands follow the new selection if there is
// a browser host.
void BrowserListView::GroupDisplay::CommonClickEnding()
{
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    GroupPostToMain(WM_SIZE, 0, 0);
    if (BrowserHost* host = GetBrowserHost())
        host->UpdateCommandStates();
}

// The order of the tests decides what a click means: header, empty space, Ctrl, Shift, checkbox,
// rating, then the plain click that opens the file. True means the click was used; false, returned
// for empty space, lets the base class see it too.
bool BrowserListView::GroupDisplay::OnLeftButtonDown(WPARAM keys, POINT p)
{
    const int header = HitTestHeader(p);
    if (header >= 0)
    {
        ItemGroup& group = groups.groups[static_cast<size_t>(header)];
        const RECT R = group.header;
        const int bw = groupControls.valid ? groupControls.width / 2 : 0;
        const int bh = groupControls.valid ? groupControls.height : 0;
        const int s = GetSystemMetrics(SM_CXHSCROLL);
        // The select-all button, at the place where DrawHeader puts it. Everywhere else on the
        // header, the fold button included, a click folds or unfolds the group.
        if (bw > 0 && p.x > R.right - 2 * bw - 1 - s && p.x < R.right - bw - 1 - s && p.y > R.top + 1 &&
            p.y < R.top + bh + 1)
        {
            // One unselected item is enough for the button to select the whole group; only a fully
            // selected group is cleared. The item of the file now on display keeps its state
            // either way.
            const bool some = std::any_of(group.items.begin(), group.items.end(),
                                          [](const GroupItem& item) { return !item.selected; });
            const WCHAR* shown = CurrentImage ? CurrentImage->GetFileName() : nullptr;
            for (GroupItem& item : group.items)
                if (!shown || item.path.Compare(shown) != 0)
                    item.selected = some ? 1 : 0;
            CommonClickEnding();
            return true;
        }
        group.expanded = group.expanded ? 0 : 1;
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
        return true;
    }
    int g = -1, i = -1;
    HitTestItem(p, g, i);
    // A click beside all items clears the selection and closes the shown media. Resetting the
    // remembered index lets the next click on the same file open it again.
    if (g < 0)
    {
        groups.ClearSelection();
        owner->GroupCurrentIndex = -1;
        Main_CloseMedia();
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
        return false;
    }
    GroupItem& clicked = groups.groups[static_cast<size_t>(g)].items[static_cast<size_t>(i)];
    if (keys & MK_CONTROL)
    {
        clicked.selected = clicked.selected ? 0 : 1;
        CommonClickEnding();
        return true;
    }
    if (keys & MK_SHIFT)
    {
        // The anchor: the shown file's selected item, the last in display order; else the clicked one.
        int ag = g, ai = i;
        const WCHAR* current = FileList && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount
                                   ? FileList[CurrentFileIndex].Path
                                   : nullptr;
        for (size_t a = 0; current && a < groups.groups.size(); ++a)
            for (size_t b = 0; b < groups.groups[a].items.size(); ++b)
                if (groups.groups[a].items[b].selected &&
                    lstrcmpiW(groups.groups[a].items[b].path, current) == 0)
                {
                    ag = static_cast<int>(a);
                    ai = static_cast<int>(b);
                }
        // Pairs compare by group first and by item second, which is the display order. With the
        // anchor at (2,1) and a click on (0,3) they are swapped, and the range covers group 0 from
        // item 3, all of group 1 and items 0 and 1 of group 2. Items of folded groups in between
        // are selected as well.
        std::pair<int, int> from{ag, ai}, to{g, i};
        if (to < from)
            std::swap(from, to);
        groups.ClearSelection();
        for (int a = from.first; a <= to.first; ++a)
        {
            auto& items = groups.groups[static_cast<size_t>(a)].items;
            const int first = a == from.first ? from.second : 0;
            // For an empty group in the middle of the range this gives -1, so the loop below does
            // not run.
            const int last = a == to.first ? to.second : static_cast<int>(items.size()) - 1;
            for (int b = first; b <= last; ++b)
                items[static_cast<size_t>(b)].selected = 1;
        }
        CommonClickEnding();
        return true;
    }
    if (InCheckbox(clicked.cell, p))
    {
        clicked.selected = clicked.selected ? 0 : 1;
        CommonClickEnding();
        return true;
    }
    const int fileIndex = groups.FindFileIndex(g, i);
    // A subfolder has no file index and so no rating to click, and an undrawn strip is not tested.
    if (owner->ratingPicture.valid && RatingShown() && fileIndex >= 0)
    {
        const RECT area = RatingArea(clicked.cell);
        if (PtInRect(&area, p))
        {
            FileEntry& entry = FileList[fileIndex];
            // A click switches between no stars and five: 3 becomes 0, while 2 becomes 5. The
            // limit matches the one that picks the lit or unlit strip when drawing. The new value
            // goes to the cache record under the lock, to the list entry and to the file through
            // WriteXmpRating.
            const BYTE rating = entry.Rating > 2 ? 0 : 5;
            if (CBrowserCache* cache = owner->ThumbnailCache())
            {
                SectionLock lock(owner->ListLock);
                int record = -1;
                if (cache->FindRecord(entry.Path, entry.LastWriteTime, entry.Size, record))
                    cache->Records[static_cast<size_t>(record)].Rating = rating;
            }
            entry.Rating = rating;
            WriteXmpRating(entry.Path, rating);
            CommonClickEnding();
            return true;
        }
    }
    // A click on an item that is already selected keeps the whole selection; a click on any other
    // item replaces it.
    if (groups.CountSelected() > 0 && !clicked.selected)
        groups.ClearSelection();
    clicked.selected = 1;
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    // Posts only when the file differs from the last one opened from here, so repeated clicks do
    // not load it again. For a subfolder the remembered index becomes -1.
    if (fileIndex != -1 && fileIndex != owner->GroupCurrentIndex)
        GroupPostToMain(WM_APP_SHOWFILE, static_cast<WPARAM>(fileIndex), 0);
    owner->GroupCurrentIndex = fileIndex;
    return true;
}

// Typing an ASCII letter or digit selects the next item whose name starts with it. Other
// characters return false and go on to the base class.
bool BrowserListView::GroupDisplay::OnChar(WCHAR c)
{
    if (!std::iswalnum(static_cast<wint_t>(c)) || c > 0x7F)
        return false;
    // A flat list of all items in display order lets the search cross group borders with a single
    // index. Items of folded groups take part, and SelectItemByPath unfolds the group of the one
    // found.
    std::vector<std::pair<size_t, size_t>> order;
    for (size_t g = 0; g < groups.groups.size(); ++g)
        for (size_t i = 0; i < groups.groups[g].items.size(); ++i)
            order.emplace_back(g, i);
    if (order.empty())
        return false;
    // The start: right after the first selected item of the last group that holds selected items.
    size_t start = 0;
    for (size_t k = 0; k < order.size(); ++k)
        if (groups.groups[order[k].first].items[order[k].second].selected)
        {
            const size_t g = order[k].first;
            // The remainder wraps from the last item to the first. The inner loop then skips the
            // rest of the group, so its further selected items do not move the start.
            start = (k + 1) % order.size();
            while (k + 1 < order.size() && order[k + 1].first == g)
                ++k;
        }
    const auto lower = [](WCHAR ch) { return static_cast<WCHAR>(std::towlower(static_cast<wint_t>(ch))); };
    const WCHAR wanted = lower(c);
    const auto matches = [&](size_t k)
    {
        const WCHAR* name = GroupNamePart(groups.groups[order[k].first].items[order[k].second].path);
        return name[0] && lower(name[0]) == wanted;
    };
    // Searches from the start to the end and then once more from the beginning. Pressing the same
    // key repeatedly thus steps through all matches and returns to the first; a single match is
    // found again even if it is the selected one.
    size_t found = order.size();
    for (size_t k = start; k < order.size() && found == order.size(); ++k)
        if (matches(k))
            found = k;
    for (size_t k = 0; k < order.size() && found == order.size(); ++k)
        if (matches(k))
            found = k;
    if (found == order.size())
        return false;
    const NString path = groups.groups[order[found].first].items[order[found].second].path;
    SelectItemByPath(path);
    return true;
}

void BrowserListView::GroupDisplay::OnMouseMove(WPARAM keys, POINT p)
{
    if (keys & MK_LBUTTON)
    {
        // Small movements during a click are ignored and handled as ordinary moves. Releasing the
        // button sets the counter back with the next move.
        if (dragMoves++ > kGroupDragMoves)
        {
            // Dragging files out of the list comes with the drag-and-drop machinery.
            dragMoves = 0;
            return;
        }
    }
    else
        dragMoves = 0;
    int g = -1, i = -1;
    HitTestItem(p, g, i);
    if (g >= 0)
    {
        const RECT& cell = groups.groups[static_cast<size_t>(g)].items[static_cast<size_t>(i)].cell;
        // Over the checkbox or the footer the preview would hide what the user is about to click,
        // so it is dropped and its delay starts again.
        if (InCheckbox(cell, p) || InClassicFooter(cell, p))
        {
            ResetHover();
            InvalidateRect(hwnd, nullptr, TRUE);
            UpdateWindow(hwnd);
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return;
        }
    }
    if (g != hoveredGroup || i != hoveredItem)
    {
        // Going to the next or previous item of the same group drops only the picture: time and
        // opacity stay, so the neighbour's preview appears without another wait. Any other change
        // of item starts the delay and fade from the beginning.
        if (g >= 0 && g == hoveredGroup && (i == hoveredItem + 1 || i == hoveredItem - 1))
            zoomImage.Destroy();
        else
            ResetHover();
        hoveredGroup = g;
        hoveredItem = i;
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateWindow(hwnd);
    }
    SetCursor(LoadCursorW(nullptr, g >= 0 || HitTestHeader(p) >= 0 ? IDC_HAND : IDC_ARROW));
}

// Lets the list coast after a wheel turn or line step. A positive velocity moves the content up,
// and each tick brings it one decay step nearer to 0, where the timer ends. The start value must
// be a multiple of the decay: from 10 in steps of 3 it would go 7, 4, 1, -2, 1 and never stop.
void BrowserListView::GroupDisplay::OnKineticTimer()
{
    if (velocity < 0)
        velocity += kKineticDecay;
    else if (velocity > 0)
        velocity -= kKineticDecay;
    offset -= velocity;
    ApplyScrollRule();
    InvalidateRect(hwnd, nullptr, TRUE);
    if (velocity != 0)
        SetTimer(hwnd, kKineticTimer, 25, nullptr);
    else
        KillTimer(hwnd, kKineticTimer);
}

void BrowserListView::GroupDisplay::OnHoverTimer()
{
    if (!AppSettings.BrowserGroupViewShowHoverZoom)
        return;
    hoverTime += 25;
    // No fade while the delay lasts, while the list still coasts or while the window is disabled;
    // at full opacity there is nothing left to change, which spares a repaint every 25 ms.
    if (hoverTime <= kGroupHoverDelay || velocity != 0 || zoomAlpha == 255 || !IsWindowEnabled(hwnd))
        return;
    POINT cursor{};
    // The hover position changes only with mouse moves inside the window, so the cursor is asked
    // for here. If it has left the client area, the fade does not go on.
    GetCursorPos(&cursor);
    ScreenToClient(hwnd, &cursor);
    RECT client{};
    GetClientRect(hwnd, &client);
    if (!PtInRect(&client, cursor))
        return;
    hoverTime = 1000;
    zoomAlpha = std::min(255, zoomAlpha + kGroupHoverFade);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Draws the next frame of the loading animation into the shared loading picture, which all cells
// without a thumbnail show, so one repaint moves them all. QueueLock is held because other threads
// work on the queue; with an empty queue nothing is waiting and the frame stays as it is.
void BrowserListView::GroupDisplay::OnAnimationTimer()
{
    SectionLock lock(owner->QueueLock);
    if (owner->ThumbnailQueue.empty())
        return;
    NImageFile* animation = owner->loadAnimation.get();
    NImage& loading = owner->loadingPicture;
    if (!loading.valid)
        return;
    loading.Fill(owner->colours[kListBack]);
    const int frames = animation ? static_cast<int>(animation->GetPageCount()) : 0;
    // A picture of several frames wraps at its last one; a single picture counts on.
    owner->loadAnimationFrame = frames > 1 ? (owner->loadAnimationFrame + 1) % frames
                                           : std::min(owner->loadAnimationFrame + 1, 1 << 30);
    if (animation && animation->image.valid)
    {
        if (frames > 1)
            animation->SetPage(static_cast<uint32_t>(owner->loadAnimationFrame));
        const NImage& frame = animation->image;
        if (frame.bitCount == 32)
            DrawImageRectAlpha(loading.dc, (loading.width - frame.width) / 2,
                               (loading.height - frame.height) / 2, frame.width, frame.height, frame, 0, 0,
                               frame.width, frame.height, 255, AC_SRC_ALPHA);
        else
            frame.Blit(loading.dc, (loading.width - frame.width) / 2, (loading.height - frame.height) / 2,
                       SRCCOPY);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Messages that are fully handled return here; those that leave the switch by break go on to the
// base class.
LRESULT BrowserListView::GroupDisplay::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_SIZE:
        if (scrollbar.GetHwnd())
        {
            RECT client{};
            GetClientRect(window, &client);
            // The scroll bar takes three quarters of the system's width, rounded down: 17 pixels
            // become 12. It stands at the right edge over the full height.
            const int width = static_cast<int>(GetSystemMetrics(SM_CXHSCROLL) * 0.75);
            MoveWindow(scrollbar.GetHwnd(), client.right - width, 0, width, client.bottom, TRUE);
        }
        break;
    case WM_ERASEBKGND:
        return 0;
    case WM_VSCROLL:
        // Only messages from the window's own scroll bar count. The test of lParam itself matters
        // when no scroll bar exists, since two null handles would compare as equal.
        if (reinterpret_cast<HWND>(lParam) == scrollbar.GetHwnd() && lParam)
        {
            switch (LOWORD(wParam))
            {
            case SB_LINEUP:
                // A line step moves at once and then coasts on in the same direction, up being a
                // negative velocity. Page steps and dragging the thumb set the velocity to 0, so
                // that the list stays where it was put.
                offset += kLineStep, velocity = -kKineticStart;
                break;
            case SB_LINEDOWN:
                offset -= kLineStep, velocity = kKineticStart;
                break;
            case SB_PAGEUP:
                offset += kPageStep, velocity = 0;
                break;
            case SB_PAGEDOWN:
                offset -= kPageStep, velocity = 0;
                break;
            case SB_THUMBPOSITION:
            case SB_THUMBTRACK:
                // Reads the position from the scroll bar object, because the message itself has
                // only 16 bits for it and a long list can exceed them.
                offset = -scrollbar.position, velocity = 0;
                break;
            default:
                break;
            }
            ApplyScrollRule();
            InvalidateRect(window, nullptr, FALSE);
            UpdateWindow(window);
            // Started even when the velocity is 0; the first tick then ends the timer again.
            SetTimer(window, kKineticTimer, 25, nullptr);
            return 0;
        }
        break;
    case WM_MOUSEWHEEL:
    {
        if (owner)
            owner->WheelPause = 1;
        // The coordinates are signed: on a monitor to the left of or above the main one they are
        // negative, and without the cast to short they would become large positive numbers.
        POINT screen{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (MainHwnd && IsWindow(MainHwnd))
        {
            POINT inMain = screen;
            ScreenToClient(MainHwnd, &inMain);
            HWND under = ChildWindowFromPoint(MainHwnd, inMain);
            WCHAR cls[64] = {};
            if (under)
                GetClassNameW(under, cls, 64);
            // Wheel messages go to the window with the focus, not the one under the mouse. Over
            // the folder tree or the main window's own area the turn is passed on to that window
            // instead of scrolling this list.
            if (under == MainHwnd || (under && std::u16string(cls) == u"SysTreeView32"))
            {
                PostMessageW(under, WM_MOUSEWHEEL, wParam, lParam);
                return 1;
            }
        }
        if (scrollbar.GetHwnd() && IsWindowEnabled(scrollbar.GetHwnd()))
        {
            ResetHover();
            const int d = static_cast<short>(HIWORD(wParam));
            // One notch is 120, so -240 scrolls two steps down. A turn of less than 120 gives no
            // step, but the velocity set below still moves the list a little.
            const int steps = std::abs(d) / 120;
            offset += (d < 0 ? -1 : 1) * steps * kWheelStep;
            ApplyScrollRule();
            InvalidateRect(window, nullptr, FALSE);
            UpdateWindow(window);
            velocity = d < 0 ? kKineticStart : -kKineticStart;
            SetTimer(window, kKineticTimer, 25, nullptr);
            return 0;
        }
        break;
    }
    case WM_TIMER:
        switch (wParam)
        {
        case kRepaintTimer:
        {
            // The pending flag is shared with the code that fills the queue, so it is cleared
            // under QueueLock, together with the timer it stands for.
            SectionLock lock(owner->QueueLock);
            KillTimer(window, kRepaintTimer);
            owner->RepaintPending = 0;
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        case kHoverTimer:
            OnHoverTimer();
            return 0;
        case kKineticTimer:
            OnKineticTimer();
            return 0;
        case kAnimationTimer:
            OnAnimationTimer();
            return 0;
        default:
            break;
        }
        break;
    case kListMessageLoadAnimation:
        if (wParam)
            SetTimer(window, kAnimationTimer, 100, nullptr);
        else
            KillTimer(window, kAnimationTimer);
        return 0;
    case kListMessageRepaintSoon:
        // Setting a timer that is already running restarts it, so requests that come less than 500
        // ms apart are gathered into one repaint.
        SetTimer(window, kRepaintTimer, 500, nullptr);
        return 0;
    case kListMessageRedrawItem:
        return 0;
    case WM_KEYDOWN:
        switch (wParam)
        {
        case VK_BACK:
            GroupPostToMain(WM_APP_GOPARENTFOLDER, 0, 0);
            break;
        case VK_TAB:
            if (MainHwnd)
                SetFocus(MainHwnd);
            break;
        case VK_RETURN:
            // Enter acts on the first selected item in display order that is still in one of the
            // two lists: a file sends the same command as a double click, a subfolder is opened.
            for (size_t g = 0; g < groups.groups.size(); ++g)
                for (size_t i = 0; i < groups.groups[g].items.size(); ++i)
                {
                    if (!groups.groups[g].items[i].selected)
                        continue;
                    if (groups.FindFileIndex(static_cast<int>(g), static_cast<int>(i)) >= 0)
                    {
                        GroupPostToMain(WM_COMMAND,
                                        AppSettings.GeneralAlwaysStartInPresentationMode ? 40050 : 40139, 0);
                        return 0;
                    }
                    const int folder = groups.FindSubfolderIndex(static_cast<int>(g), static_cast<int>(i));
                    if (folder >= 0)
                    {
                        GroupPostToMain(WM_APP_OPENSUBFOLDER, static_cast<WPARAM>(folder), 0);
                        return 0;
                    }
                }
            break;
        case VK_ESCAPE:
            if (SlideShowRunning)
                GroupPostToMain(WM_COMMAND, 40319, 0);
            break;
        case VK_LEFT:
            GroupPostToMain(WM_COMMAND, 40003, 0);
            break;
        case VK_RIGHT:
            GroupPostToMain(WM_COMMAND, 40002, 0);
            break;
        default:
            break;
        }
        return 0;
    case WM_CHAR:
        if (OnChar(static_cast<WCHAR>(wParam)))
            return 0;
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(wParam, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    case WM_SETCURSOR:
        // Returning TRUE keeps the cursor that OnMouseMove has set; the default handling would
        // choose one of its own.
        if (LOWORD(lParam) == HTCLIENT)
            return TRUE;
        break;
    case WM_LBUTTONDOWN:
        // Takes the focus first, so that the keys and wheel turns that follow a click reach this
        // window.
        SetFocus(window);
        if (OnLeftButtonDown(wParam,
                             POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}))
            return 0;
        break;
    case WM_LBUTTONDBLCLK:
    {
        const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        int g = -1, i = -1;
        HitTestItem(p, g, i);
        // The first press of a double click has already run through OnLeftButtonDown and selected
        // the item. On a subfolder the second press opens it; elsewhere it sends the command for
        // the shown file.
        const int folder = g >= 0 ? groups.FindSubfolderIndex(g, i) : -1;
        if (folder >= 0)
        {
            GroupPostToMain(WM_APP_OPENSUBFOLDER, static_cast<WPARAM>(folder), 0);
            return 0;
        }
        // The second press on a header arrives here and is ignored, so a double click folds or
        // unfolds the group once. In display mode 1 without a current image there is nothing to
        // open.
        if (HitTestHeader(p) >= 0 || (DisplayMode == 1 && !CurrentImage))
            return 0;
        GroupPostToMain(WM_COMMAND, AppSettings.GeneralAlwaysStartInPresentationMode ? 40050 : 40139, 0);
        return 0;
    }
    default:
        break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}
