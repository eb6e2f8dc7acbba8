// The navigator bar and its map.
#include "viewer/MiniControl.h"

#include "app/AppState.h"
#include "base/LanguageTexts.h"
#include "base/NLanguage.h"
#include "browser/FileEntry.h"
#include "fileinfo/MediaDates.h"
#include "image/DrawPrimitives.h"
#include "image/NImageAlpha.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace navigator
{
int NextRating(int rating) { return rating < 3 ? 5 : 0; }

float ZoomFromSlider(int x, int left, int width, bool video)
{
    const float half = std::max(1, width / 2);
    if (x - left > half)
    {
        const float d = (static_cast<float>(x - left) - half) / half;
        return std::clamp((video ? 4.0f : 20.0f) * d, 1.0f, 20.0f);
    }
    return std::clamp(static_cast<float>(x - left) / half, 0.01f, 1.0f);
}

int KnobOffset(int half, float zoom, bool video)
{
    double u;
    if (video)
        u = half * (1.0 + zoom / 4.0);
    else if (zoom < 1.0f)
        u = half * static_cast<double>(zoom);
    else
        u = half * (1.0 + zoom / 20.0);
    return static_cast<int>(u);
}

SIZE MapSize(int pictureWidth, int pictureHeight, int maxWidth, int maxHeight)
{
    if (pictureWidth < 1 || pictureHeight < 1)
        return SIZE{1, 1};
    const double s = std::min(static_cast<double>(maxWidth) / pictureWidth, static_cast<double>(maxHeight) / pictureHeight);
    return SIZE{std::max(1, static_cast<int>(pictureWidth * s)), std::max(1, static_cast<int>(pictureHeight * s))};
}

RECT ViewRect(SIZE map, SIZE zoomed, SIZE visible, POINT pan)
{
    const double zw = std::max<LONG>(1, zoomed.cx);
    const double zh = std::max<LONG>(1, zoomed.cy);
    const int o = std::clamp(static_cast<int>(visible.cx / zw * map.cx), 1, static_cast<int>(std::max<LONG>(1, map.cx)));
    const int v = std::clamp(static_cast<int>(visible.cy / zh * map.cy), 1, static_cast<int>(std::max<LONG>(1, map.cy)));
    const int left = static_cast<int>(map.cx / 2.0 - pan.x * (map.cx / zw) - o / 2.0);
    const int top = static_cast<int>(map.cy / 2.0 - pan.y * (map.cy / zh) - v / 2.0);
    return RECT{left, top, left + o, top + v};
}

int PanFromMap(int cursor, int mapLength, int zoomedLength)
{
    if (mapLength < 1)
        return 0;
    // Z / M x (M / 2 - x) in integers, truncated towards zero, so that the map's edges give exactly
    // half the zoomed picture.
    const int64_t offset = static_cast<int64_t>(zoomedLength) * (static_cast<int64_t>(mapLength) - 2 * int64_t{cursor}) /
                           (2 * int64_t{mapLength});
    return static_cast<int>(std::clamp<int64_t>(offset, INT_MIN, INT_MAX));
}

CompareStates ComputeCompareStates(const CompareInputs& in)
{
    CompareStates out;
    const bool possible = (in.canUndo || in.adjustPanelOpen) && !in.editingTab && !in.frameCenterActive &&
                          in.retouchTool <= 0;
    if (possible)
    {
        out.element[1] = in.compareMode == 0 ? kPressed : kNormal;
        out.element[2] = in.compareMode == 1 ? kPressed : kNormal;
        out.element[3] = in.compareMode == 2 ? kPressed : kNormal;
        out.element[4] = kDisabled;
    }
    else
    {
        out.element[1] = kPressed;
        out.element[2] = kDisabled;
        out.element[3] = kDisabled;
        out.element[4] = !in.imageFile ? kDisabled : in.compareMode == 3 ? kPressed : kNormal;
    }
    if (in.controlBarsShown)
    {
        out.mapDecided = true;
        const int t = in.fileTypeByName;
        if (t == 0 || t == kFileTypeSND || t == kFileTypeVID || t == kFileTypeQSLLIST)
        {
            for (int i = 1; i <= 4; ++i)
                out.element[static_cast<size_t>(i)] = kDisabled;
            out.mapVisible = false;
        }
        else
            out.mapVisible = in.canPanWithoutMargin;
    }
    return out;
}
} // namespace navigator

namespace
{
constexpr int kBarWidth = 303;
constexpr int kBarHeight = 20;
constexpr int kMapWidth = 145;
constexpr int kMapHeight = 150;
// Element columns at 96 DPI: left and right.
constexpr int kElementX[MiniControl::kElements][2] = {{3, 23},   {26, 46},   {49, 69},   {72, 92},
                                                      {95, 115}, {118, 138}, {141, 161}, {164, 300}};
constexpr UINT kElementCommands[MiniControl::kElements] = {0, 40914, 40915, 40916, 41046, 40050, 40139, 0};

NString LanguageText(const WCHAR* section, const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(section, key, true) : NString(key);
}

// A menu text up to its tab.
NString UpToTab(const NString& text)
{
    const WCHAR* chars = text;
    if (!chars)
        return NString(u"");
    const WCHAR* tab = chars;
    while (*tab && *tab != u'\t')
        ++tab;
    return NString(std::u16string(chars, tab).c_str());
}

bool IsVideoShown() { return CurrentImage && CurrentImage->GetFileType() == kFileTypeVID; }

int ShownTypeByName()
{
    return CurrentImage && CurrentImage->GetFileName() ? FileNameToFileType(CurrentImage->GetFileName()) : 0;
}

FileEntry* ShownEntry()
{
    return FileList && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount ? &FileList[CurrentFileIndex] : nullptr;
}
} // namespace

void MiniControl::PreCreate(CREATESTRUCTW& cs)
{
    cs.lpszClass = u"TVQMiniControl";
    cs.cx = ScaleByDpi(kBarWidth);
    cs.cy = ScaleByDpi(kBarHeight);
    NWindow::PreCreate(cs);
}

void MiniControl::BuildElements()
{
    for (int i = 0; i < kElements; ++i)
    {
        Element& e = elements[static_cast<size_t>(i)];
        e.rect = RECT{ScaleByDpi(kElementX[i][0]), ScaleByDpi(2), ScaleByDpi(kElementX[i][1]), ScaleByDpi(17)};
        e.state = navigator::kNormal;
    }
    elements[0].tip = LanguageText(u"Messages", u"5StarRating");
    int count = 0;
    auto list = GetLanguageTextArray(u"Tooltips", u"ZoomToolBar", count, u"");
    const WCHAR* fallback[4] = {u"Display original photo (compare image mode off)",
                                u"Compare photo action (left: photo before action, right: current photo)",
                                u"Compare photo original (left: original photo from disk, right: modified photo)",
                                u"Compare photo with other photo from disk"};
    for (int i = 0; i < 4; ++i)
    {
        const bool fromLanguage = list && count >= 4 && list[static_cast<size_t>(i)].text[0];
        elements[static_cast<size_t>(i + 1)].tip = fromLanguage ? NString(list[static_cast<size_t>(i)].text)
                                                                : NString(fallback[i]);
    }
    elements[5].tip = UpToTab(LanguageText(u"Menu", u"View_Fullscreen"));
    elements[6].tip = UpToTab(LanguageText(u"Menu", u"View_SwitchMode"));
    elements[7].tip = NString(u"Trackbar");
}

void MiniControl::OnCreate()
{
    tracking = hover = false;
    if (NSkin* skin = CurrentSkin())
    {
        for (auto [image, name] : {std::pair{&buttons, u"MiniControlButtons"}, std::pair{&bar, u"MiniControlBar"},
                                   std::pair{&gripper, u"MiniControlGripper"}, std::pair{&rating, u"Rating"}})
            if (skin->LoadSkinImage(*image, name, true))
                image->PremultiplyAlpha();
        backColor = skin->GetSkinColor(u"MiniMapBackColor");
        frontColor = skin->GetSkinColor(u"MiniMapFrontColor");
    }
    BuildElements();
    mapWindow.owner = this;
    mapWindow.Create(parentHwnd ? parentHwnd : GetParent(hwnd), nullptr, WS_CHILD);
    toolTip.Create(hwnd, u"", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
}

void MiniControl::OnDestroy(WPARAM wParam, LPARAM lParam)
{
    tracking = hover = false;
    buttons.Destroy();
    bar.Destroy();
    gripper.Destroy();
    rating.Destroy();
    toolTip.Destroy();
    mapWindow.Destroy();
    NWindow::OnDestroy(wParam, lParam);
}

void MiniControl::OnPaint(HDC dc)
{
    if (!CurrentImage || !dc)
        return;
    RECT client{};
    GetClientRect(hwnd, &client);
    NImage buffer;
    if (!buffer.Create(std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom), 32, RGB(0, 0, 0)))
        return;
    buffer.SelectBitmap();
    DrawGradientRect(buffer.dc, 0, 0, client.right, client.bottom, backColor, frontColor, kGradientTopToBottom);
    const COLORREF shadow = GetSysColor(COLOR_3DDKSHADOW);
    DrawLineDC(buffer.dc, 0, 0, client.right, 0, 1, shadow);
    DrawLineDC(buffer.dc, 0, 0, 0, client.bottom, 1, shadow);
    const FileEntry* entry = ShownEntry();
    if (rating.valid)
    {
        const int half = rating.height / 2;
        const int row = entry && entry->Rating > 2 ? 1 : 0;
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        // Rows are bottom-up in memory, but the DC shows them top-down.
        AlphaBlend(buffer.dc, elements[0].rect.left - 2, elements[0].rect.top, rating.width, half, rating.dc, 0,
                   row * half, rating.width, half, blend);
    }
    const int cell = ScaleByDpi(11);
    if (buttons.valid)
        for (int i = 1; i <= 6; ++i)
        {
            const Element& e = elements[static_cast<size_t>(i)];
            const int x = e.rect.left + (e.rect.right - e.rect.left - cell) / 2;
            const int y = (client.bottom - cell) / 2;
            BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            AlphaBlend(buffer.dc, x, y, cell, cell, buttons.dc, (i - 1) * cell, e.state * cell, cell, cell, blend);
        }
    const Element& slider = elements[7];
    if (bar.valid)
    {
        const int rowHeight = bar.height / 3;
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(buffer.dc, slider.rect.left, slider.rect.top, slider.rect.right - slider.rect.left,
                   slider.rect.bottom - slider.rect.top, bar.dc, 0, std::min(slider.state, 1) * rowHeight, bar.width,
                   rowHeight, blend);
    }
    if (gripper.valid)
    {
        const int half = (slider.rect.right - slider.rect.left) / 2;
        const int x = slider.rect.left + navigator::KnobOffset(half, ZoomLevel, IsVideoShown()) - gripper.width / 4;
        const int y = (client.bottom - gripper.height / 2) / 2;
        AlphaBlendImageStretched(buffer.dc, x, y, gripper.width / 2, gripper.height / 2, gripper, 255, AC_SRC_ALPHA);
    }
    BitBlt(dc, 0, 0, client.right, client.bottom, buffer.dc, 0, 0, SRCCOPY);
}

int MiniControl::ElementAtPoint(POINT p) const
{
    for (int i = 0; i < kElements; ++i)
        if (PtInRect(&elements[static_cast<size_t>(i)].rect, p))
            return i;
    return -1;
}

void MiniControl::SetZoomFromSlider(int x)
{
    if (!CurrentImage)
        return;
    const RECT& r = elements[7].rect;
    ZoomLevel = navigator::ZoomFromSlider(x, r.left, r.right - r.left, IsVideoShown());
    if (host)
    {
        host->RepaintViewer();
        host->RecomputePanState(true);
    }
    UpdateState();
}

void MiniControl::ToggleRating()
{
    FileEntry* entry = ShownEntry();
    if (!entry)
        return;
    const int stars = navigator::NextRating(entry->Rating);
    if (host && host->BrowserShown())
    {
        host->RateBrowserSelection(stars);
        return;
    }
    entry->Rating = static_cast<BYTE>(stars);
    WriteXmpRating(entry->Path, stars);
    if (host)
        host->RatingChanged(entry->Path, stars);
}

void MiniControl::UpdatePosition()
{
    if (!hwnd || !IsWindowVisible(hwnd))
    {
        if (mapWindow.GetHwnd() && IsWindowVisible(mapWindow.GetHwnd()))
            ShowMap(false);
        return;
    }
    HWND main = GetParent(hwnd);
    RECT client{};
    GetClientRect(main, &client);
    const int width = ScaleByDpi(kBarWidth);
    const int height = ScaleByDpi(kBarHeight);
    int y = client.bottom - height - ImageAreaMargins.bottom;
    if (DisplayMode == kDisplayFullScreen && IsVideoShown())
        y = client.bottom - height;
    if (host && host->DescriptionShown())
        y -= height;
    const int x = client.right - ImageAreaMargins.right - width;
    MoveWindow(hwnd, x, y, width, height, FALSE);
    InvalidateRect(hwnd, nullptr, FALSE);
    if (IsMiniMapVisible())
        MoveWindow(mapWindow.GetHwnd(), x + width - mapWindow.map.width, y - mapWindow.map.height,
                   mapWindow.map.width, mapWindow.map.height, TRUE);
}

void MiniControl::UpdateState()
{
    if (!CurrentImage)
        return;
    navigator::CompareInputs in;
    in.compareMode = CompareMode;
    in.controlBarsShown = CursorShown != 0;
    in.fileTypeByName = ShownTypeByName();
    in.imageFile = in.fileTypeByName != 0 && in.fileTypeByName != kFileTypeSND && in.fileTypeByName != kFileTypeVID &&
                   in.fileTypeByName != kFileTypeQSLLIST;
    if (host)
    {
        if (in.controlBarsShown)
            host->RecomputePanState(false);
        in.canPanWithoutMargin = CanPanHorizontally || CanPanVertically;
        host->FillCompareInputs(in);
        if (in.controlBarsShown)
            host->RecomputePanState(true);
    }
    const navigator::CompareStates states = navigator::ComputeCompareStates(in);
    for (int i = 1; i <= 4; ++i)
        elements[static_cast<size_t>(i)].state = states.element[static_cast<size_t>(i)];
    if (states.mapDecided)
        ShowMap(states.mapVisible && wanted && mapWindow.map.valid);
    UpdatePosition();
}

bool MiniControl::UpdateMiniMap(bool repaint)
{
    const int type = ShownTypeByName();
    if (!CurrentImage || !CurrentImage->image.valid || type == 0 || type == kFileTypeSND || type == kFileTypeVID ||
        type == kFileTypeQSLLIST)
    {
        HideMiniMap();
        return false;
    }
    const NImage& picture = CurrentImage->image;
    const SIZE size = navigator::MapSize(picture.width, picture.height, ScaleByDpi(kMapWidth), ScaleByDpi(kMapHeight));
    if (!mapWindow.map.Create(size.cx, size.cy, 24, RGB(255, 255, 255)))
        return false;
    mapWindow.map.SelectBitmap();
    picture.BltImageFiltered(mapWindow.map.dc, 0, 0, size.cx, size.cy, 0);
    if (repaint && mapWindow.GetHwnd())
    {
        InvalidateRect(mapWindow.GetHwnd(), nullptr, FALSE);
        UpdateWindow(mapWindow.GetHwnd());
    }
    return true;
}

bool MiniControl::IsMiniMapVisible() const
{
    HWND map = const_cast<MiniMap&>(mapWindow).GetHwnd();
    return map && IsWindowVisible(map);
}

void MiniControl::HideMiniMap() { ShowMap(false); }

void MiniControl::ShowMap(bool show)
{
    HWND map = mapWindow.GetHwnd();
    if (!map)
        return;
    if (show && !IsWindowVisible(map))
    {
        ShowWindow(map, SW_SHOWNA);
        UpdatePosition();
    }
    else if (!show && IsWindowVisible(map))
        ShowWindow(map, SW_HIDE);
}

void MiniControl::SetShown(bool shown)
{
    wanted = shown;
    if (!hwnd)
        return;
    ShowWindow(hwnd, shown ? SW_SHOWNA : SW_HIDE);
    if (!shown)
        ShowMap(false);
    else
        UpdatePosition();
}

LRESULT MiniControl::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message)
    {
    case WM_MOUSEMOVE:
    {
        const int index = ElementAtPoint(p);
        if (index == 7 && CurrentImage)
        {
            WCHAR text[64];
            std::u16string t;
            char narrow[64];
            std::snprintf(narrow, sizeof narrow, "%.0f %% Zoom", static_cast<double>(ZoomLevel) * 100.0);
            for (const char* c = narrow; *c; ++c)
                t.push_back(static_cast<char16_t>(*c));
            std::copy(t.begin(), t.end(), text);
            text[t.size()] = 0;
            elements[7].tip = NString(text);
        }
        if (!tracking)
        {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_HOVER, window, 10};
            TrackMouseEvent(&track);
            tracking = true;
        }
        if (index >= 0)
        {
            toolTip.SetText(elements[static_cast<size_t>(index)].tip);
            for (int i = 0; i < kElements; ++i)
            {
                Element& e = elements[static_cast<size_t>(i)];
                if (e.state != navigator::kDisabled && e.state != navigator::kPressed)
                    e.state = i == index ? navigator::kHot : navigator::kNormal;
            }
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            if (index == 7 && (wParam & MK_LBUTTON))
                SetZoomFromSlider(p.x);
            if (toolTip.GetHwnd())
            {
                POINT screen = p;
                ClientToScreen(window, &screen);
                RECT barRect{};
                GetWindowRect(window, &barRect);
                const int w = toolTip.TextWidth() + 8;
                const int h = toolTip.TextHeight() + 4;
                SetWindowPos(toolTip.GetHwnd(), HWND_TOPMOST, screen.x - w / 2, barRect.top - h, w, h,
                             SWP_NOACTIVATE | SWP_SHOWWINDOW);
                InvalidateRect(toolTip.GetHwnd(), nullptr, TRUE);
            }
        }
        else if (toolTip.GetHwnd())
            SetWindowPos(toolTip.GetHwnd(), nullptr, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    }
    case WM_LBUTTONDOWN:
    {
        SetCapture(window);
        const int index = ElementAtPoint(p);
        if (index == 0)
            ToggleRating();
        else if (index >= 1 && index <= 6)
            PostMessageW(GetParent(window), WM_COMMAND, kElementCommands[index], 0);
        else if (index == 7)
            SetZoomFromSlider(p.x);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    }
    case WM_LBUTTONUP:
        ReleaseCapture();
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        if (ElementAtPoint(p) == 7)
            SetZoomFromSlider(p.x);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_MOUSEHOVER:
        hover = true;
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_MOUSELEAVE:
        tracking = hover = false;
        toolTip.SetText(u"");
        if (toolTip.GetHwnd())
            ShowWindow(toolTip.GetHwnd(), SW_HIDE);
        for (Element& e : elements)
            if (e.state == navigator::kHot)
                e.state = navigator::kNormal;
        InvalidateRect(window, nullptr, FALSE);
        InvalidateRect(GetParent(window), nullptr, FALSE);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_MOUSEWHEEL:
        PostMessageW(GetParent(window), message, wParam, lParam);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}

void MiniControl::MiniMap::PreCreate(CREATESTRUCTW& cs)
{
    cs.lpszClass = u"TVQMiniMap";
    NWindow::PreCreate(cs);
}

void MiniControl::MiniMap::OnPaint(HDC dc)
{
    if (!CurrentImage || !map.valid || !dc)
        return;
    if (!buffer.Create(map.width, map.height, 32, RGB(0, 0, 0)))
        return;
    buffer.SelectBitmap();
    map.SelectBitmap();
    BitBlt(buffer.dc, 0, 0, map.width, map.height, map.dc, 0, 0, SRCCOPY);
    const SIZE visible = owner && owner->host ? owner->host->VisibleArea() : SIZE{1, 1};
    const SIZE zoomed{static_cast<LONG>(CurrentImage->image.width * ZoomLevel),
                      static_cast<LONG>(CurrentImage->image.height * ZoomLevel)};
    const RECT view = navigator::ViewRect(SIZE{map.width, map.height}, zoomed, visible, PanOffset);
    NImage shade(1, 1, 32, RGB(0, 0, 0));
    shade.SelectBitmap();
    auto darken = [&](int l, int t, int r, int b)
    {
        l = std::max(l, 0);
        t = std::max(t, 0);
        r = std::min(r, map.width);
        b = std::min(b, map.height);
        if (r > l && b > t)
        {
            BLENDFUNCTION blend{AC_SRC_OVER, 0, 80, 0};
            AlphaBlend(buffer.dc, l, t, r - l, b - t, shade.dc, 0, 0, 1, 1, blend);
        }
    };
    darken(0, 0, view.left, map.height);
    darken(view.right, 0, map.width, map.height);
    darken(view.left, 0, view.right, view.top);
    darken(view.left, view.bottom, view.right, map.height);
    DrawStyledLineDC(buffer.dc, view.left, view.top, view.right - 1, view.top, 1, RGB(255, 255, 255), kLineDash);
    DrawStyledLineDC(buffer.dc, view.right - 1, view.top, view.right - 1, view.bottom - 1, 1, RGB(255, 255, 255),
                     kLineDash);
    DrawStyledLineDC(buffer.dc, view.left, view.bottom - 1, view.right - 1, view.bottom - 1, 1, RGB(255, 255, 255),
                     kLineDash);
    DrawStyledLineDC(buffer.dc, view.left, view.top, view.left, view.bottom - 1, 1, RGB(255, 255, 255), kLineDash);
    DrawRectOutlineDC(buffer.dc, 0, 0, map.width, map.height, 1, GetSysColor(COLOR_3DDKSHADOW));
    BitBlt(dc, 0, 0, map.width, map.height, buffer.dc, 0, 0, SRCCOPY);
}

LRESULT MiniControl::MiniMap::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_LBUTTONDOWN:
        SetCapture(window);
        [[fallthrough]];
    case WM_MOUSEMOVE:
        if ((message == WM_LBUTTONDOWN || (wParam & MK_LBUTTON)) && CurrentImage && map.valid)
        {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            const int x = static_cast<short>(LOWORD(lParam));
            const int y = static_cast<short>(HIWORD(lParam));
            const int zw = static_cast<int>(CurrentImage->image.width * ZoomLevel);
            const int zh = static_cast<int>(CurrentImage->image.height * ZoomLevel);
            if (CanPanHorizontally)
                PanOffset.x = navigator::PanFromMap(x, map.width, zw);
            if (CanPanVertically)
                PanOffset.y = navigator::PanFromMap(y, map.height, zh);
            if (owner && owner->host)
                owner->host->RepaintViewer();
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case WM_LBUTTONUP:
        ReleaseCapture();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}
