// The frame centre's template groups: collapsible groups of thumbnail cells, the gliding scroll,
// the hover zoom with its reflection, and a click that applies the template.
#include "effects/CFrameCenter.h"

#include "base/AppServices.h"
#include "base/DisplayHelpers.h"
#include "base/NLanguage.h"
#include "base/NLogMessage.h"
#include "image/DrawPrimitives.h"
#include "platform/kernel/WinNls.h"
#include "platform/user/Input.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"
#include "ui/NWinException.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// These values index both kGroupsColourKeys and Look::colours, so the three lists must keep the
// same order. kGroupsColourCount sizes both arrays and has to stay last.
enum GroupsColourKey
{
    kGroupsBackStart,
    kGroupsBackEnd,
    kGroupsHeaderStart,
    kGroupsHeaderEnd,
    kGroupsHeaderBorder,
    kGroupsHeaderText1,
    kGroupsHeaderText2,
    kGroupsThumbHover,
    kGroupsThumbSelected,
    kGroupsThumbText,
    kGroupsThumbTextShadow,
    kGroupsThumbTextBack,
    kGroupsZoomFilename,
    kGroupsZoomInfo,
    kGroupsZoomExt,
    kGroupsZoomBorder,
    kGroupsColourCount
};
// ReadLook passes these names to SkinColour one by one. An entry left out at the end would still
// compile and leave a null pointer there.
const WCHAR* const kGroupsColourKeys[kGroupsColourCount] = {
    u"BrowserGroupViewBackColorStart",        u"BrowserGroupViewBackColorEnd",
    u"BrowserGroupViewHeaderColorStart",      u"BrowserGroupViewHeaderColorEnd",
    u"BrowserGroupViewHeaderBorderColor",     u"BrowserGroupViewHeaderText1Color",
    u"BrowserGroupViewHeaderText2Color",      u"BrowserGroupViewThumbHoverColor",
    u"BrowserGroupViewThumbSelectedColor",    u"BrowserGroupViewThumbTextColor",
    u"BrowserGroupViewThumbTextShadowColor",  u"BrowserGroupViewThumbTextBackColor",
    u"BrowserGroupViewThumbZoomFilenameColor", u"BrowserGroupViewThumbZoomInfoColor",
    u"BrowserGroupViewThumbZoomExtColor",     u"BrowserGroupViewThumbZoomBorderColor"};

// The header height and the zoom's caption band go through ScaleByDpi; the gap is used as plain
// pixels.
constexpr int kGroupsHeaderHeight = 26, kGroupsGap = 4, kGroupsZoomBand = 54;
// The wheel step is the jump per notch. The glide loses 4 before each move, so a start at 32 adds
// 28 + 24 + ... + 4 = 112 pixels after the jump.
constexpr int kGroupsWheelStep = 50, kGroupsGlideSpeed = 32;

// A null character pointer becomes an empty string, because building a std::u16string from null is
// undefined.
std::u16string GroupsChars(const NString& text)
{
    const WCHAR* chars = text;
    return chars ? std::u16string(chars) : std::u16string();
}

// The folder of a path: everything before its last separator.
std::u16string GroupsFolderOf(const std::u16string& path)
{
    // Both separators count, so "a/b\c.png" gives "a/b"; a bare name gives an empty folder.
    const size_t at = path.find_last_of(u"/\\");
    return at == std::u16string::npos ? std::u16string() : path.substr(0, at);
}

// A path without a separator is returned whole, and one that ends in a separator gives an empty
// name.
std::u16string GroupsNameOf(const std::u16string& path)
{
    const size_t at = path.find_last_of(u"/\\");
    return at == std::u16string::npos ? path : path.substr(at + 1);
}

// The strict comparisons mean that rectangles which only share an edge do not meet. The zero
// rectangle of a collapsed item therefore never meets a client area that starts at 0, 0.
bool GroupsMeets(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The four bars lie inside the rectangle, so a wide outline covers the cell's own margin and not
// its neighbours.
void GroupsOutline(HDC dc, const RECT& r, int width, COLORREF colour)
{
    FillRectOpaqueXYWH(dc, r.left, r.top, r.right - r.left, width, colour);
    FillRectOpaqueXYWH(dc, r.left, r.bottom - width, r.right - r.left, width, colour);
    FillRectOpaqueXYWH(dc, r.left, r.top, width, r.bottom - r.top, colour);
    FillRectOpaqueXYWH(dc, r.right - width, r.top, width, r.bottom - r.top, colour);
}

// A text drawn twice, one pixel off in the shadow colour and then in place.
void GroupsShadowedText(HDC dc, HFONT font, const std::u16string& text, RECT r, UINT format, COLORREF shadow,
                  COLORREF colour)
{
    // The previous font is put back at the end, since a font still selected into a device context
    // must not be deleted. The text colour and background mode stay changed.
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    RECT off{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    SetTextColor(dc, shadow);
    DrawTextW(dc, text.c_str(), int(text.size()), &off, format);
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), int(text.size()), &r, format);
    SelectObject(dc, old);
}

// The face comes by value, so the caller's copy keeps its height. The caller owns the returned
// font and has to delete it.
HFONT GroupsSizedFont(LOGFONTW face, int points)
{
    face.lfHeight = FontHeightFromPoints(points);
    return CreateFontIndirectW(&face);
}

// Blends a picture over the buffer at the opacity, clipped to the buffer; a 32-bit picture's own
// alpha weighs in.
void GroupsBlendPicture(NImage& buffer, const NImage& picture, int x, int y, int row0, int rows, int opacity)
{
    // The target has to be 32-bit because the loop below steps through it four bytes at a time.
    if (opacity <= 0 || (picture.bitCount != 24 && picture.bitCount != 32) || buffer.bitCount != 32)
        return;
    const int bytes = picture.bitCount / 8;
    for (int i = 0; i < rows; ++i)
    {
        // Both row numbers count from the top here. Rows outside the picture or the buffer are
        // skipped one by one, so x and y may be negative.
        const int sy = row0 + i, ty = y + i;
        if (sy < 0 || sy >= picture.height || ty < 0 || ty >= buffer.height)
            continue;
        // Row 0 is treated as the bottom line, hence the flip from top-based numbers on both
        // sides.
        const BYTE* s = picture.Row(picture.height - 1 - sy);
        BYTE* t = buffer.Row(buffer.height - 1 - ty);
        for (int sx = 0; sx < picture.width; ++sx)
        {
            const int tx = x + sx;
            if (tx < 0 || tx >= buffer.width)
                continue;
            const BYTE* p = s + sx * bytes;
            // The picture's colours are weighted here, so they must not be premultiplied. With
            // opacity 128 and full alpha, 200 over 100 gives (200 * 128 + 100 * 127 + 127) / 255 =
            // 150. The buffer's own alpha byte is left alone.
            const int a = bytes == 4 ? opacity * p[3] / 255 : opacity;
            for (int k = 0; k < 3; ++k)
                t[tx * 4 + k] = BYTE((p[k] * a + t[tx * 4 + k] * (255 - a) + 127) / 255);
        }
    }
}
} // namespace

// The colours and font faces that the painting methods share. The initial colours stay in force
// when no skin is loaded, because ReadLook replaces them only from a skin.
struct CFrameCenter::GroupDisplay::Look
{
    COLORREF colours[kGroupsColourCount] = {RGB(245, 245, 245), RGB(225, 225, 225), RGB(250, 250, 250), RGB(220, 220, 220),
                                      RGB(180, 180, 180), RGB(40, 40, 40),    RGB(255, 255, 255), RGB(120, 160, 230),
                                      RGB(60, 110, 220),  RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
                                      RGB(255, 255, 255), RGB(200, 200, 200), RGB(90, 90, 90),    RGB(40, 40, 40)};
    LOGFONTW itemFace{}, headerFace{};
};

// Look is defined only in this file, so the object that holds it is made here, below the
// definition.
CFrameCenter::GroupDisplay::GroupDisplay() : look(std::make_unique<Look>()) {}

// The fonts made in OnCreate are freed here and not in OnDestroy, so they last as long as this
// object.
CFrameCenter::GroupDisplay::~GroupDisplay()
{
    if (itemFont)
        DeleteObject(itemFont);
    if (headerFont)
        DeleteObject(headerFont);
}

// Rebuilds the groups from the owner's group names and its flat template list, then lays them out.
// The old groups, the scroll and the zoom go first, so a false return leaves an empty view. The
// owner's templates must be loaded before the call.
bool CFrameCenter::GroupDisplay::BuildGroups()
{
    groups.clear();
    scrollOffset = 0;
    DropZoom();
    if (!hwnd || !owner || owner->Templates().empty())
    {
        if (hwnd)
            InvalidateRect(hwnd, nullptr, FALSE);
        return false;
    }
    const std::u16string categoryFolder = GroupsChars(owner->CategoryFolderPath());
    NAppServices* app = NGetApp();
    for (const NString& name : owner->GroupNames())
    {
        Group g;
        g.folder = name;
        // The folder name is the key of the translated title; without a translation the folder
        // name itself is shown.
        NString title = app ? app->GetLanguage().GetText(u"GroupName", name, false) : NString();
        g.title = title.IsEmpty() ? name : title;
        // The comparison below is exact, including case and the forward slash, and it takes only
        // files directly in the group's folder. A group without any match is still added and shows
        // a count of 0.
        const std::u16string folder = categoryFolder + u"/" + GroupsChars(name);
        for (const FileEntry& entry : owner->Templates())
            if (GroupsFolderOf(entry.Path) == folder)
            {
                Item item;
                item.path = entry.Path;
                g.items.push_back(std::move(item));
            }
        // All items of a group share one folder, so ordering by path without regard to case orders
        // them by file name.
        std::sort(g.items.begin(), g.items.end(),
                  [](const Item& a, const Item& b) { return lstrcmpiW(a.path, b.path) < 0; });
        groups.push_back(std::move(g));
    }
    // The sort is stable, so groups with equal titles keep the order of the owner's names.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return lstrcmpiW(a.title, b.title) < 0; });
    Layout(true);
    InvalidateRect(hwnd, nullptr, FALSE);
    return true;
}

// Appends to the vector without clearing it, in the order shown.
void CFrameCenter::GroupDisplay::GetSelectedPaths(std::vector<NString>& paths) const
{
    for (const Group& g : groups)
        for (const Item& item : g.items)
            if (item.selected)
                paths.push_back(item.path);
}

// Items are sorted within groups while the owner keeps one flat list, so the index is found again
// by path, ignoring case. Group and item numbers out of range give -1, which lets callers pass a
// stale hover position.
int CFrameCenter::GroupDisplay::TemplateIndexOf(int group, int item) const
{
    if (!owner || group < 0 || size_t(group) >= groups.size() || item < 0 ||
        size_t(item) >= groups[size_t(group)].items.size())
        return -1;
    const NString& path = groups[size_t(group)].items[size_t(item)].path;
    const auto& list = owner->Templates();
    for (size_t i = 0; i < list.size(); ++i)
        if (lstrcmpiW(list[i].Path, path) == 0)
            return int(i);
    return -1;
}

// Takes client coordinates and tests the rectangles of the last Layout. Both outputs are -1 on a
// miss, and the gaps between cells are a miss.
bool CFrameCenter::GroupDisplay::ItemAt(POINT p, int& group, int& item) const
{
    group = item = -1;
    for (size_t g = 0; g < groups.size(); ++g)
    {
        if (!groups[g].expanded)
            continue;
        for (size_t i = 0; i < groups[g].items.size(); ++i)
        {
            const RECT& r = groups[g].items[i].rect;
            // The comma expression sets both outputs before it returns true.
            if (r.right > r.left && PtInRect(&r, p))
                return group = int(g), item = int(i), true;
        }
    }
    return false;
}

// A header spans the whole client width and can be hit whether its group is open or collapsed,
// which is how a collapsed group gets opened again.
bool CFrameCenter::GroupDisplay::HeaderAt(POINT p, int& group) const
{
    group = -1;
    for (size_t g = 0; g < groups.size(); ++g)
        if (PtInRect(&groups[g].header, p))
            return group = int(g), true;
    return false;
}

// Uses the cursor's position at the moment of the call, for callers that have no mouse message
// with a point at hand.
bool CFrameCenter::GroupDisplay::HitTestItem(int& group, int& item) const
{
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(hwnd, &p);
    return ItemAt(p, group, item);
}

bool CFrameCenter::GroupDisplay::HitTestHeader(int& group) const
{
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(hwnd, &p);
    return HeaderAt(p, group);
}

// Only clears the marks; the caller repaints.
void CFrameCenter::GroupDisplay::ClearSelection()
{
    for (Group& g : groups)
        for (Item& item : g.items)
            item.selected = 0;
}

// Gives every header and cell its client rectangle, starting at scrollOffset, which is 0 at the
// top and negative once scrolled down. Hit tests and painting rely on these rectangles. With
// update set, the scroll bar follows too.
void CFrameCenter::GroupDisplay::Layout(bool update)
{
    RECT client{};
    if (hwnd)
        GetClientRect(hwnd, &client);
    const int cell = owner ? owner->CellSize() : ScaleByDpi(112);
    const int headerHeight = ScaleByDpi(kGroupsHeaderHeight);
    if (scrollOffset > 0)
        scrollOffset = 0;
    int y = scrollOffset;
    for (Group& g : groups)
    {
        g.header = RECT{0, y, client.right, y + headerHeight};
        y += headerHeight;
        if (g.expanded)
        {
            y += kGroupsGap;
            int x = kGroupsGap;
            for (size_t i = 0; i < g.items.size(); ++i)
            {
                // With a cell of 112 in a width of 500, cells start at 4, 120, 236 and 352; the
                // next would end at 580 and wraps. The first cell of a row never wraps, so a
                // window narrower than one cell gets no empty row.
                if (x != kGroupsGap && x + cell > client.right)
                    x = kGroupsGap, y += cell + kGroupsGap;
                g.items[i].rect = RECT{x, y, x + cell, y + cell};
                x += cell + kGroupsGap;
            }
            // Wrapping has added only the finished rows, so the height of the last one is added
            // here.
            if (!g.items.empty())
                y += cell;
        }
        else
            for (Item& item : g.items)
                item.rect = RECT{};
        y += kGroupsGap;
    }
    // Subtracting the offset makes the height independent of the scroll position; ClampScroll
    // depends on that.
    contentHeight = y - scrollOffset;
    // Closes a space below the last group. Content of 1000 at offset -700 ends at 300 in a window
    // of 500, so the offset becomes -500 and counts from the next Layout on.
    if (y < client.bottom)
        scrollOffset += client.bottom - y;
    // The bar may be touched only once OnCreate has made it. Its position is the offset with the
    // sign turned, and it is disabled when everything fits.
    if (update && hwnd && IsWindowVisible(hwnd) && scrollBarMade)
    {
        scrollBar.minimum = 0;
        scrollBar.maximum = std::max(0, contentHeight);
        scrollBar.page = client.bottom;
        scrollBar.position = -scrollOffset;
        scrollBar.CalcLayout();
        ::EnableWindow(scrollBar.GetHwnd(), client.bottom < contentHeight);
        InvalidateRect(scrollBar.GetHwnd(), nullptr, FALSE);
    }
}

// Keeps the offset between the end of the content and 0. Content of 1000 in a window of 400 allows
// -600 to 0, and shorter content allows only 0. The height is that of the last Layout.
void CFrameCenter::GroupDisplay::ClampScroll()
{
    RECT client{};
    if (hwnd)
        GetClientRect(hwnd, &client);
    scrollOffset = std::max(scrollOffset, std::min(0, int(client.bottom) - contentHeight));
    scrollOffset = std::min(scrollOffset, 0);
}

// UpdateWindow paints before it returns, and OnPaint runs Layout, so the rectangles are current
// again after this call.
void CFrameCenter::GroupDisplay::Repaint()
{
    if (hwnd)
    {
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
    }
}

// With the hover time back at 0 the zoom has to wait its full delay again; PaintZoom makes a new
// picture when it is due.
void CFrameCenter::GroupDisplay::DropZoom()
{
    hoverTime = zoomOpacity = 0;
    zoomPicture.Destroy();
}

void CFrameCenter::GroupDisplay::PreCreate(CREATESTRUCTW& cs)
{
    NWindow::PreCreate(cs);
    grouping = 0;
    groups.clear();
    // Keeps WM_SIZE and Layout away from the scroll bar until OnCreate has made it.
    scrollBarMade = false;
}

// Registers the window class once and returns true if it already exists. Failures are reported or
// logged here and come back as false, so no exception leaves the method.
bool CFrameCenter::GroupDisplay::RegisterClassEx(WNDCLASSEXW& wc)
{
    try
    {
        const LPCWSTR name = wc.lpszClassName;
        // A class name may also be an atom, which is a number and not a pointer that can be read.
        // The count stops at 261, enough to see that a name is over the limit of 260.
        size_t length = 0;
        if (name && !IS_INTRESOURCE(name))
            while (name[length] && length <= 260)
                ++length;
        if (!name || IS_INTRESOURCE(name) || length == 0 || length > 260)
            throw NWinException(u"GroupDisplay::RegisterClassEx   Invalid class name");
        NWinApp* app = NGetWinApp();
        HINSTANCE module = app ? app->GetInstanceHandle() : nullptr;
        WNDCLASSEXW existing{};
        existing.cbSize = sizeof existing;
        // A further window of this kind reuses the class, as registering the same name twice
        // fails.
        if (GetClassInfoExW(module, name, &existing))
            return true;
        wc.cbSize = sizeof(WNDCLASSEXW);
        wc.hInstance = module;
        wc.lpfnWndProc = StaticWindowProc;
        // The second press of a double click arrives as WM_LBUTTONDBLCLK, which WndProc swallows,
        // so a double click applies a template once and toggles a header once.
        wc.style = CS_DBLCLKS;
        // OnPaint covers the whole client area, so no background brush is needed.
        wc.hbrBackground = nullptr;
        // With a class cursor Windows would set that one again on mouse moves, over the hand or
        // arrow chosen in OnMouseMove.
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

// Fills Look from the skin, if one is loaded, and from the system's status font. It has to run
// before the fonts are made from the faces.
void CFrameCenter::GroupDisplay::ReadLook()
{
    if (LoadedSkin())
        for (int c = 0; c < kGroupsColourCount; ++c)
            look->colours[c] = SkinColour(kGroupsColourKeys[c]);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    look->itemFace = metrics.lfStatusFont;
    look->headerFace = metrics.lfStatusFont;
    look->headerFace.lfWeight = 400;
    look->headerFace.lfItalic = 0;
}

void CFrameCenter::GroupDisplay::OnCreate()
{
    scrollBar.Create(hwnd, u"Frame Scrollbar", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    scrollBarMade = scrollBar.GetHwnd() != nullptr;
    // PaintHeader blends this image with AC_SRC_ALPHA, which expects colours already multiplied by
    // their alpha.
    if (NSkin* skin = LoadedSkin(); skin && skin->LoadSkinImage(groupControls, u"GroupControls", true))
        groupControls.PremultiplyAlpha();
    ReadLook();
    itemFont = GroupsSizedFont(look->itemFace, 9);
    headerFont = GroupsSizedFont(look->headerFace, 13);
    DropZoom();
    // This timer runs as long as the window does; OnHoverTick counts the hover time with it.
    SetTimer(hwnd, kHoverTimer, 25, nullptr);
}

// Stops both timers before the data they work on is released, then removes the scroll bar.
void CFrameCenter::GroupDisplay::OnDestroy(WPARAM wParam, LPARAM lParam)
{
    KillTimer(hwnd, kHoverTimer);
    KillTimer(hwnd, kGlideTimer);
    DropZoom();
    groupControls.Destroy();
    groups.clear();
    if (scrollBar.GetHwnd() && IsWindow(scrollBar.GetHwnd()))
        DestroyWindow(scrollBar.GetHwnd());
    scrollBarMade = false;
    // OnMouseMove uses -1 for nothing under the cursor, so -2 makes the first move in a new window
    // count as a change.
    lastGroup = lastItem = -2;
    NWindow::OnDestroy(wParam, lParam);
}

void CFrameCenter::GroupDisplay::PaintHeader(NImage& buffer, const Group& g) const
{
    const RECT& r = g.header;
    const COLORREF* c = look->colours;
    DrawGradientRect(buffer.dc, r.left, r.top, r.right - r.left, r.bottom - r.top, c[kGroupsHeaderStart], c[kGroupsHeaderEnd], 1);
    FillRectOpaqueXYWH(buffer.dc, r.left, r.top, r.right - r.left, 1, c[kGroupsHeaderBorder]);
    FillRectOpaqueXYWH(buffer.dc, r.left, r.bottom - 1, r.right - r.left, 1, c[kGroupsHeaderBorder]);
    // The digits are plain ASCII, so copying them character by character widens them correctly. A
    // title reads like " Name (12)".
    const std::string count = std::to_string(g.items.size());
    const std::u16string title = u" " + GroupsChars(g.title) + u" (" + std::u16string(count.begin(), count.end()) + u")";
    HGDIOBJ old = SelectObject(buffer.dc, headerFont);
    SetBkMode(buffer.dc, TRANSPARENT);
    RECT shadow{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1}, place = r;
    SetTextColor(buffer.dc, c[kGroupsHeaderText2]);
    DrawTextW(buffer.dc, title.c_str(), int(title.size()), &shadow, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    SetTextColor(buffer.dc, c[kGroupsHeaderText1]);
    DrawTextW(buffer.dc, title.c_str(), int(title.size()), &place, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    SelectObject(buffer.dc, old);
    if (groupControls.valid)
    {
        // The image holds two states side by side, the left half for a collapsed group and the
        // right half for an open one.
        const int half = groupControls.width / 2;
        NImage part(half, groupControls.height, 32, 0);
        BitBlt(part.dc, 0, 0, half, groupControls.height, groupControls.dc, g.expanded ? half : 0, 0, SRCCOPY);
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        // The scroll bar lies over the right edge of this same window, so the control is moved
        // left by the bar's width.
        AlphaBlend(buffer.dc, r.right - half - 1 - GetSystemMetrics(SM_CXHSCROLL), r.top + 1, half,
                   groupControls.height, part.dc, 0, 0, half, groupControls.height, blend);
    }
}

// Paints one cell from the bottom up: white ground, checkerboard, thumbnail, outlines and, when
// selected or hovered, the texts. The owner must exist, which OnPaint checks.
void CFrameCenter::GroupDisplay::PaintItem(NImage& buffer, int group, int item)
{
    const Item& it = groups[size_t(group)].items[size_t(item)];
    const RECT& r = it.rect;
    const int index = TemplateIndexOf(group, item);
    NImage thumb;
    owner->GetThumbnail(thumb, index, false);
    const int cellW = r.right - r.left, cellH = r.bottom - r.top;
    FillRectOpaque(buffer.dc, r, RGB(255, 255, 255));
    const int innerW = cellW - 8, innerH = cellH - 8;
    // The checkerboard is needed only where the thumbnail leaves part of the cell open. Its
    // squares are a sixteenth of the inner width, 6 pixels for a cell of 112, and at least 1.
    if (thumb.width < innerW || thumb.height < innerH)
    {
        const int square = std::max(1, (cellW - 8) / 16);
        DrawCheckerboardDC(buffer.dc, r.left + 4, r.top + 4, cellW - 12, cellH - 12, RGB(196, 196, 196),
                           RGB(255, 255, 255), square, square);
    }
    GroupsOutline(buffer.dc, r, 1, RGB(196, 196, 196));
    if (thumb.valid)
    {
        // A larger thumbnail is cropped and not scaled. Upright ones start a quarter into the
        // surplus, which keeps more of the top: a height of 200 in 104 starts at row 24 where
        // centring would give 48.
        const int w = std::min(innerW, int(thumb.width)), h = std::min(innerH, int(thumb.height));
        const int sx = (thumb.width - w) / 2;
        const int sy = thumb.width >= thumb.height ? (thumb.height - h) / 2 : (thumb.height - h) / 4;
        BitBlt(buffer.dc, r.left + 4 + (innerW - w) / 2, r.top + 4 + (innerH - h) / 2, w, h, thumb.dc, sx, sy,
               SRCCOPY);
    }
    const bool hovered = group == lastGroup && item == lastItem;
    if (it.selected)
        GroupsOutline(buffer.dc, r, 5, look->colours[kGroupsThumbSelected]);
    // Drawn after the wider selection outline, so a cell that is both selected and hovered shows 2
    // pixels of hover colour outside 3 of selection colour.
    if (hovered)
        GroupsOutline(buffer.dc, r, 2, look->colours[kGroupsThumbHover]);
    if ((it.selected || hovered) && itemFont)
    {
        RECT nameBox{r.left + 4, r.top + 6, r.right - 4, r.top + cellH / 2};
        GroupsShadowedText(buffer.dc, itemFont, GroupsNameOf(GroupsChars(it.path)), nameBox, DT_CENTER | DT_TOP | DT_END_ELLIPSIS,
                     look->colours[kGroupsThumbTextShadow], look->colours[kGroupsThumbText]);        // The template's date and size from the middle of the cell down.
        if (index >= 0 && size_t(index) < owner->Templates().size())
        {
            const FileEntry& entry = owner->Templates()[size_t(index)];
            WCHAR date[64] = {}, size[64] = {};
            FormatFileTimeShort(&entry.LastWriteTime, date, 64, false, true);
            FormatFileSize(size, 64, double(entry.Size));
            const std::u16string facts = std::u16string(date) + u"\r\n" + size;
            RECT factsBox{r.left + 4, r.top + cellH / 2, r.right - 4, r.bottom - 4};
            GroupsShadowedText(buffer.dc, itemFont, facts, factsBox, DT_CENTER | DT_TOP,
                               look->colours[kGroupsThumbTextShadow], look->colours[kGroupsThumbText]);
        }
    }
}

// Builds the hover picture from the thumbnail: scaled, widened by a caption band below and then
// framed. The index must not be negative; PaintZoom has checked that.
bool CFrameCenter::GroupDisplay::MakeZoomPicture(int index)
{
    NImage thumb;
    // A thumbnail not made yet zooms as its placeholder.
    owner->GetThumbnail(thumb, index, false);
    if (!thumb.valid)
        return false;
    const int cell = owner->CellSize();
    int w = thumb.width, h = thumb.height;
    // Neither side may exceed three cells: with a cell of 112, a thumbnail of 672 x 336 shrinks by
    // half to 336 x 168. Within that limit it keeps its size if both sides exceed one cell and
    // otherwise grows by 1.4, so 100 x 80 becomes 140 x 112.
    if (w > 3 * cell || h > 3 * cell)
    {
        const double f = std::min(3.0 * cell / w, 3.0 * cell / h);
        w = std::max(1, int(w * f)), h = std::max(1, int(h * f));
    }
    else if (!(w > cell && h > cell))
        w = int(w * 1.4), h = int(h * 1.4);
    if (!thumb.ResizeInto(zoomPicture, w, h, 9, false))
        return false;
    if (zoomPicture.bitCount != 24)
        zoomPicture.ConvertBitDepth(24, 1);
    zoomPicture.ResizeCanvas(zoomPicture.width, zoomPicture.height + ScaleByDpi(kGroupsZoomBand), 1,
                             look->colours[kGroupsZoomBorder]);
    if (itemFont && size_t(index) < owner->Templates().size())
    {
        const FileEntry& entry = owner->Templates()[size_t(index)];
        const std::u16string name = GroupsNameOf(entry.Path);
        // Only the last dot splits the name, so "a.b.png" shows "a.b" on the left and "PNG" on the
        // right. Without a dot, substr(0, npos) yields the whole name and the extension stays
        // empty.
        const size_t dot = name.rfind(u'.');
        std::u16string ext = dot == std::u16string::npos ? u"" : name.substr(dot + 1);
        for (char16_t& ch : ext)
            if (ch >= u'a' && ch <= u'z')
                ch = char16_t(ch - u'a' + u'A');
        const int bandTop = zoomPicture.height - ScaleByDpi(kGroupsZoomBand);
        RECT band{4, bandTop + 2, zoomPicture.width - 4, zoomPicture.height - 2};
        GroupsShadowedText(zoomPicture.dc, itemFont, name.substr(0, dot), band, DT_LEFT | DT_TOP | DT_SINGLELINE,
                     look->colours[kGroupsZoomBorder], look->colours[kGroupsZoomFilename]);
        GroupsShadowedText(zoomPicture.dc, itemFont, ext, band, DT_RIGHT | DT_TOP | DT_SINGLELINE, look->colours[kGroupsZoomBorder],
                     look->colours[kGroupsZoomExt]);
        WCHAR date[64] = {}, size[64] = {};
        FormatFileTimeShort(&entry.LastWriteTime, date, 64, false, true);
        FormatFileSize(size, 64, double(entry.Size));
        const std::u16string facts = std::u16string(date) + u"  " + size;
        GroupsShadowedText(zoomPicture.dc, itemFont, facts, band, DT_LEFT | DT_BOTTOM | DT_SINGLELINE,
                     look->colours[kGroupsZoomBorder], look->colours[kGroupsZoomInfo]);
    }
    // The photo frame with its shadow around the zoom, transparent beyond.
    zoomPicture.PhotoFrame(RGB(0, 0, 0), look->colours[kGroupsZoomBorder], look->colours[kGroupsZoomBorder],
                           ScaleByDpi(3));
    return zoomPicture.valid != 0;
}

// Draws the zoom over the finished cells once the hover delay has passed. The picture is made on
// first need and kept until the hovered item changes or the zoom is dropped.
void CFrameCenter::GroupDisplay::PaintZoom(NImage& buffer)
{
    if (hoverTime <= 499 || lastGroup < 0 || lastItem < 0)
        return;
    // The hover position may be older than the last BuildGroups. TemplateIndexOf checks its range,
    // which is what allows the direct indexing further down.
    const int index = TemplateIndexOf(lastGroup, lastItem);
    if (index < 0)
        return;
    if (!zoomPicture.valid && !MakeZoomPicture(index))
        return;
    const RECT& r = groups[size_t(lastGroup)].items[size_t(lastItem)].rect;
    const int w = zoomPicture.width, h = zoomPicture.height;
    int x = (r.left + r.right) / 2 - w / 2;
    // Moving down by half the caption band centres the picture itself, not picture and caption
    // together, on the cell.
    int y = (r.top + r.bottom) / 2 + ScaleByDpi(kGroupsZoomBand) / 2 - h / 2;
    // The inner max keeps the upper limit from falling below 4, as std::clamp requires. A picture
    // too large for the window then starts at 4.
    x = std::clamp(x, 4, std::max(4, buffer.width - 4 - w));
    y = std::clamp(y, 4, std::max(4, buffer.height - 4 - h));
    GroupsBlendPicture(buffer, zoomPicture, x, y, 0, h, zoomOpacity);
    // The mirrored reflection below, fading out over half the picture's height.
    for (int i = 0;; ++i)
    {
        // Starts at 0.4 * 255 = 102 and falls in a straight line; for a height of 200 it passes
        // zero at i = 103, which ends the loop.
        const double factor = (0.4 - i * 0.39 / (h / 2.0)) * 255.0;
        if (factor <= 0)
            break;
        // One source row is blended at a time, from the bottom row upwards, which mirrors the
        // picture. The reflection begins 64 pixels above the picture's lower edge.
        GroupsBlendPicture(buffer, zoomPicture, x, y + h + i - 64, h - 1 - i, 1, int(zoomOpacity * factor / 255.0));
    }
}

// Composes everything in the back buffer and copies it once, which avoids flicker.
void CFrameCenter::GroupDisplay::OnPaint(HDC dc)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    if (!backBuffer.valid || backBuffer.width != client.right || backBuffer.height != client.bottom)
        backBuffer.Create(std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom), 32, RGB(255, 255, 255));
    DrawGradientRect(backBuffer.dc, 0, 0, client.right, client.bottom, look->colours[kGroupsBackStart],
                     look->colours[kGroupsBackEnd], 0);
    // Each paint lays out afresh, so code that changes the offset or opens a group only has to
    // call Repaint.
    Layout(true);
    for (size_t g = 0; g < groups.size(); ++g)
    {
        if (GroupsMeets(groups[g].header, client))
            PaintHeader(backBuffer, groups[g]);
        if (groups[g].expanded && owner)
            for (size_t i = 0; i < groups[g].items.size(); ++i)
                if (GroupsMeets(groups[g].items[i].rect, client))
                    PaintItem(backBuffer, int(g), int(i));
    }
    // The zoom comes last because it overlaps neighbouring cells and headers.
    if (owner)
        PaintZoom(backBuffer);
    BitBlt(dc, 0, 0, client.right, client.bottom, backBuffer.dc, 0, 0, SRCCOPY);
}

void CFrameCenter::GroupDisplay::OnMouseMove(POINT p)
{
    int g = -1, i = -1;
    ItemAt(p, g, i);
    if (g != lastGroup || i != lastItem)
    {
        // A neighbour in the same group keeps the zoom shown; anything else waits again.
        const bool neighbour = g >= 0 && g == lastGroup && lastItem >= 0 && std::abs(i - lastItem) == 1;
        // The picture shows the item just left, so it goes in either case. For a neighbour the
        // hover time and opacity stay, and the repaint below shows the new zoom at once.
        zoomPicture.Destroy();
        if (!neighbour)
            hoverTime = zoomOpacity = 0;
        lastGroup = g, lastItem = i;
        Repaint();
    }
    int header = -1;
    const bool hand = g >= 0 || HeaderAt(p, header);
    SetCursor(LoadCursorW(nullptr, hand ? IDC_HAND : IDC_ARROW));
}

// A press on a header opens or closes its group; a press on an item selects it alone and applies
// its template.
void CFrameCenter::GroupDisplay::OnLeftDown(POINT p)
{
    int g = -1, i = -1;
    if (HeaderAt(p, g))
    {
        groups[size_t(g)].expanded = !groups[size_t(g)].expanded;
        Repaint();
        return;
    }
    if (!ItemAt(p, g, i))
        return;
    if (!groups[size_t(g)].items[size_t(i)].selected)
        ClearSelection();
    groups[size_t(g)].items[size_t(i)].selected = 1;
    // Painting first shows the new selection before the template is applied, which may take a
    // while.
    Repaint();
    const int index = TemplateIndexOf(g, i);
    if (index >= 0 && owner)
        owner->ApplyTemplate(index);
}

void CFrameCenter::GroupDisplay::OnWheel(int delta, POINT screen)
{
    const HWND parentWindow = GetParent(hwnd);
    HWND under = WindowFromPoint(screen);
    // When the cursor is over the parent itself, the wheel is meant for the parent and is passed
    // on.
    if (parentWindow && under == parentWindow)
    {
        PostMessageW(parentWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(screen.x, screen.y));
        return;
    }
    DropZoom();
    // A notch of -120 moves 50 pixels down at once and the glide adds 112 more. A delta below a
    // full notch gives 0 here and only glides.
    const int notches = delta / 120;
    scrollOffset += notches * kGroupsWheelStep;
    ClampScroll();
    Repaint();
    scrollSpeed = delta < 0 ? kGroupsGlideSpeed : -kGroupsGlideSpeed;
    SetTimer(hwnd, kGlideTimer, 25, nullptr);
}

void CFrameCenter::GroupDisplay::OnVScroll(int code, int position)
{
    switch (code)
    {
    // A line step moves 30 pixels and then glides 20 + 16 + 12 + 8 + 4 = 60 more. Page steps and
    // dragging set the speed to 0, which ends a running glide.
    case SB_LINEUP: scrollOffset += 30, scrollSpeed = -24; break;
    case SB_LINEDOWN: scrollOffset -= 30, scrollSpeed = 24; break;
    case SB_PAGEUP: scrollOffset += 130, scrollSpeed = 0; break;
    case SB_PAGEDOWN: scrollOffset -= 130, scrollSpeed = 0; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: scrollOffset = -position, scrollSpeed = 0; break;
    default: break;
    }
    ClampScroll();
    Repaint();
    // Started even at speed 0, as OnGlideTick then stops the timer on its first tick.
    SetTimer(hwnd, kGlideTimer, 25, nullptr);
}

void CFrameCenter::GroupDisplay::OnHoverTick()
{
    hoverTime += 25;
    // At 25 ms a tick the count passes 500 on the 21st tick. No zoom appears while the view glides
    // or the window is disabled.
    if (hoverTime <= 500 || scrollSpeed != 0 || !IsWindowEnabled(hwnd))
        return;
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(hwnd, &p);
    RECT client{};
    GetClientRect(hwnd, &client);
    if (!PtInRect(&client, p))
        return;
    // Holds the count at a fixed value above the threshold while the cursor rests.
    hoverTime = 1000;
    if (zoomOpacity < 255)
    {
        // The zoom fades in by 30 a tick and is opaque after nine; after that the ticks no longer
        // repaint.
        zoomOpacity = std::min(255, zoomOpacity + 30);
        Repaint();
    }
}

// Brings the speed 4 closer to 0 and then moves by what is left. The max and min keep it from
// crossing 0 and turning back.
void CFrameCenter::GroupDisplay::OnGlideTick()
{
    if (scrollSpeed > 0)
        scrollSpeed = std::max(0, scrollSpeed - 4);
    else if (scrollSpeed < 0)
        scrollSpeed = std::min(0, scrollSpeed + 4);
    scrollOffset -= scrollSpeed;
    ClampScroll();
    Repaint();
    if (scrollSpeed == 0)
        KillTimer(hwnd, kGlideTimer);
}

LRESULT CFrameCenter::GroupDisplay::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_SIZE:
        if (scrollBarMade)
        {
            RECT client{};
            GetClientRect(window, &client);
            const int w = GetSystemMetrics(SM_CXHSCROLL);
            MoveWindow(scrollBar.GetHwnd(), client.right - w, 0, w, client.bottom, TRUE);
        }
        break;
    // The casts to short keep the sign, since coordinates can be negative on the far side of an
    // edge or on another monitor.
    case WM_MOUSEMOVE: OnMouseMove(POINT{short(LOWORD(lParam)), short(HIWORD(lParam))}); return 0;
    case WM_LBUTTONDOWN: OnLeftDown(POINT{short(LOWORD(lParam)), short(HIWORD(lParam))}); return 0;
    case WM_LBUTTONDBLCLK:
    case WM_ERASEBKGND: return 0;
    case WM_KEYDOWN:
        if (wParam == VK_TAB)
        {
            SetFocus(GetParent(window));
            return 0;
        }
        if (wParam == VK_RETURN)
        {
            std::vector<NString> selected;
            GetSelectedPaths(selected);
            if (!selected.empty())
                return 0;
        }
        break;
    case WM_TIMER:
        if (wParam == kHoverTimer)
            OnHoverTick();
        else if (wParam == kGlideTimer)
            OnGlideTick();
        return 0;
    case WM_MOUSEWHEEL:
        OnWheel(short(HIWORD(wParam)), POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
        return 0;
    case WM_VSCROLL:
        // The bar's own position is used because the message carries only 16 bits of it.
        OnVScroll(LOWORD(wParam), scrollBar.position);
        return 0;
    // Only invalidates, so several finished thumbnails can share one paint.
    case kThumbnailReady: InvalidateRect(window, nullptr, FALSE); return 0;
    default: break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}
