// The viewer's strip of neighbour miniatures: neighbours, miniatures from the cache, painting,
// dragging and clicks.
#include "app/ThumbnailBar.h"

#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "browser/FileEntry.h"
#include "browser/GroupDisplay.h"
#include "fileops/MediaOpening.h"
#include "image/DrawPrimitives.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <mutex>

namespace thumbnail_bar
{
constexpr UINT_PTR kSpringTimer = 14;
constexpr UINT kSpringDelay = 4000;

MyMainWindow* Main() { return TheApplication ? TheApplication->GetMainWindow() : nullptr; }

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The critical section held for a scope.
class Hold
{
public:
    explicit Hold(CRITICAL_SECTION& s) : section(s) { EnterCriticalSection(&section); }
    ~Hold() { LeaveCriticalSection(&section); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    CRITICAL_SECTION& section;
};
} // namespace thumbnail_bar

void ListOrderNeighbours(int index, int count, std::vector<int>& left, std::vector<int>& right)
{
    left.clear();
    right.clear();
    if (count <= 0 || index < 0 || index >= count)
        return;
    for (int i = index - 1; i >= std::max(0, index - 100); --i)
        left.push_back(i);
    for (int i = index + 1; i <= std::min(index + 100, count) - 1; ++i)
        right.push_back(i);
}

void DisplayOrderNeighbours(const std::vector<NString>& before, const std::vector<NString>& after,
                            const std::unordered_map<std::u16string, int>& indexOfPath,
                            const std::function<bool(const WCHAR*)>& isFolder, std::vector<int>& left,
                            std::vector<int>& right)
{
    auto take = [&](const std::vector<NString>& paths, std::vector<int>& indices)
    {
        indices.clear();
        for (const NString& path : paths)
        {
            const WCHAR* text = path;
            if (!text || (isFolder && isFolder(text)))
                continue;
            if (const auto found = indexOfPath.find(text); found != indexOfPath.end())
                indices.push_back(found->second);
        }
    };
    take(before, left);
    take(after, right);
}

SIZE FitMiniature(int width, int height, int cellWidth, int cellHeight)
{
    if (width <= 0 || height <= 0)
        return SIZE{0, 0};
    const double factor = std::min(static_cast<double>(cellWidth) / width, static_cast<double>(cellHeight) / height);
    const int w = std::max(1, std::min(width, static_cast<int>(width * factor)));
    const int h = std::max(1, std::min(height, static_cast<int>(height * factor)));
    return SIZE{w, h};
}

ThumbnailBar::ThumbnailBar() = default;

ThumbnailBar::~ThumbnailBar()
{
    if (font)
        DeleteObject(font);
}

int ThumbnailBar::BarHeight() { return ScaleByDpi(50); }
int ThumbnailBar::CellWidth() { return ScaleByDpi(50 + 10); }
int ThumbnailBar::CellHeight() { return ScaleByDpi(50 - 4); }
int ThumbnailBar::CellGap() { return ScaleByDpi(4); }

void ThumbnailBar::PreCreate(CREATESTRUCTW& cs)
{
    cs.lpszClass = u"TVQThumbnailBar";
    NWindow::PreCreate(cs);
}

void ThumbnailBar::OnCreate() { OnInitialUpdate(); }

void ThumbnailBar::OnInitialUpdate()
{
    scrollOffset = dragStartOffset = lastMouseX = 0;
    dragged = false;
    lastCentreIndex = -1;
    tracking = false;
    NSkin* skin = NGetWinApp() ? NGetWinApp()->GetSkin() : nullptr;
    border.Destroy();
    if (skin)
    {
        if (skin->LoadSkinImage(border, u"ThumbnailBarBorder", true) && border.bitCount == 32)
            border.PremultiplyAlpha();
        backColour1 = skin->GetSkinColor(u"ThumbnailBarBackColor1");
        backColour2 = skin->GetSkinColor(u"ThumbnailBarBackColor2");
        textColour = skin->GetSkinColor(u"ThumbnailBarTextColor");
        textBorderColour = skin->GetSkinColor(u"ThumbnailBarTextBorderColor");
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW logFont = metrics.lfMenuFont;
    logFont.lfHeight = FontHeightFromPoints(7);
    logFont.lfWeight = FW_NORMAL;
    logFont.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    if (font)
        DeleteObject(font);
    font = CreateFontIndirectW(&logFont);
}

void ThumbnailBar::OnDestroy(WPARAM wParam, LPARAM lParam)
{
    backBuffer.Destroy();
    border.Destroy();
    if (font)
        DeleteObject(font);
    font = nullptr;
    NWindow::OnDestroy(wParam, lParam);
}

bool ThumbnailBar::Layout()
{
    if (!hwnd || !MainHwnd)
        return false;
    RECT client{};
    GetClientRect(MainHwnd, &client);
    SetWindowPos(hwnd, nullptr, client.left, client.bottom - BarHeight(), client.right - client.left, BarHeight(),
                 SWP_NOACTIVATE | SWP_NOZORDER);
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

int ThumbnailBar::GetShownHeight() const { return hwnd && IsWindowVisible(hwnd) ? BarHeight() : 0; }

bool ThumbnailBar::SetVisible(bool visible)
{
    if (!hwnd)
        return false;
    const bool shown = IsWindowVisible(hwnd) != FALSE;
    if (visible && shown)
        return true;
    if (shown)
    {
        ShowWindow(hwnd, SW_HIDE);
        ImageAreaMargins.bottom -= BarHeight();
    }
    else if (visible)
    {
        ShowWindow(hwnd, SW_SHOWNORMAL);
        ImageAreaMargins.bottom += BarHeight();
    }
    Forget();
    return true;
}

void ThumbnailBar::Forget()
{
    backBuffer.Destroy();
    leftCells.clear();
    rightCells.clear();
    leftIndices.clear();
    rightIndices.clear();
    lastCentreIndex = -1;
    scrollOffset = 0;
    indexOfPath.clear();
}

void ThumbnailBar::BuildNeighbourLists()
{
    if (FileCount <= 0)
        return;
    if (CurrentFileIndex == lastCentreIndex && FileCount == lastFileCount)
        return;
    if (FileCount != lastFileCount)
        indexOfPath.clear();
    lastCentreIndex = CurrentFileIndex;
    lastFileCount = FileCount;
    leftIndices.clear();
    rightIndices.clear();
    MyMainWindow* main = thumbnail_bar::Main();
    const BrowserFrame* browser = main ? &main->browser : nullptr;
    const bool groupedStyle = browser && browser->IsOpen() &&
                              (browser->ViewStyle == kViewStyleModernMiniatures || browser->ViewStyle == kViewStyleClassicMiniatures);
    BrowserListView::GroupDisplay* display = groupedStyle ? main->browser.contentView.list.GetGroupDisplay() : nullptr;
    if (!display || !FileList || CurrentFileIndex < 0 || CurrentFileIndex >= FileCount)
    {
        ListOrderNeighbours(CurrentFileIndex, FileCount, leftIndices, rightIndices);
        return;
    }
    // The strip follows the groups as the browser shows them.
    std::vector<NString> before, after;
    display->Groups().CollectNeighbours(FileList[CurrentFileIndex].Path, before, after, 100);
    if (indexOfPath.empty())
        for (int n = 0; n < FileCount; ++n)
            indexOfPath.emplace(std::u16string(static_cast<const WCHAR*>(FileList[n].Path)), n);
    DisplayOrderNeighbours(before, after, indexOfPath,
                           [](const WCHAR* path)
                           {
                               const DWORD attributes = GetFileAttributesW(path);
                               return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
                           },
                           leftIndices, rightIndices);
}

bool ThumbnailBar::GetMiniature(int fileIndex, NImage& image)
{
    MyMainWindow* main = thumbnail_bar::Main();
    if (!main || !FileList || fileIndex < 0 || fileIndex >= FileCount)
        return false;
    const FileEntry& entry = FileList[fileIndex];
    CBrowserCache& cache = main->thumbnailCache;
    std::lock_guard hold(cache.Lock());
    int record = 0;
    if (cache.FindRecord(entry.Path, entry.LastWriteTime, entry.Size, record))
    {
        if (cache.LookupMemoryThumbnail(image, record))
            return true;
        if (cache.ReadThumbnail(image, record))
        {
            cache.StoreMemoryThumbnail(image, record);
            return true;
        }
    }
    if (main->browser.IsOpen())
        main->browser.contentView.list.RequestThumbnail(SubfolderCount + fileIndex);
    return false;
}

void ThumbnailBar::DrawCell(int fileIndex, const RECT& cell, POINT cursor)
{
    NImage miniature;
    if (GetMiniature(fileIndex, miniature) && miniature.valid)
    {
        const int cw = cell.right - cell.left, ch = cell.bottom - cell.top;
        const SIZE size = FitMiniature(miniature.width, miniature.height, cw, ch);
        const int x = cell.left + (cw - size.cx) / 2, y = cell.top + (ch - size.cy) / 2;
        if (miniature.bitCount == 32)
        {
            BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            AlphaBlend(backBuffer.dc, x, y, size.cx, size.cy, miniature.dc, 0, 0, miniature.width, miniature.height,
                       blend);
        }
        else
            miniature.BltImageFiltered(backBuffer.dc, x, y, size.cx, size.cy, 0);
    }
    if (thumbnail_bar::Inside(cell, cursor))
        DrawCaption(fileIndex, cell);
}

void ThumbnailBar::DrawCaption(int fileIndex, const RECT& cell)
{
    if (!FileList || fileIndex < 0 || fileIndex >= FileCount)
        return;
    std::u16string name = FileList[fileIndex].Path;
    if (const size_t slash = name.rfind(u'/'); slash != std::u16string::npos)
        name.erase(0, slash + 1);
    name.resize(std::min<size_t>(name.size(), 259));
    std::u16string extension;
    if (const size_t dot = name.rfind(u'.'); dot != std::u16string::npos)
    {
        extension = name.substr(dot + 1, 15);
        for (char16_t& c : extension)
            if (c < 0x80)
                c = static_cast<char16_t>(std::towlower(c));
    }
    HGDIOBJ previous = SelectObject(backBuffer.dc, font);
    SetBkMode(backBuffer.dc, TRANSPARENT);
    for (const bool shadow : {true, false})
    {
        RECT r = cell;
        if (shadow)
            OffsetRect(&r, 1, 1);
        SetTextColor(backBuffer.dc, shadow ? textBorderColour : textColour);
        std::u16string text = name;
        text.resize(text.size() + 4);
        DrawTextW(backBuffer.dc, text.data(), static_cast<int>(name.size()), &r,
                  DT_WORD_ELLIPSIS | DT_MODIFYSTRING | DT_NOPREFIX | DT_WORDBREAK | DT_CENTER);
    }
    for (const bool shadow : {true, false})
    {
        RECT r = cell;
        if (shadow)
            OffsetRect(&r, 1, 1);
        SetTextColor(backBuffer.dc, shadow ? textBorderColour : textColour);
        DrawTextW(backBuffer.dc, extension.c_str(), static_cast<int>(extension.size()), &r,
                  DT_NOPREFIX | DT_SINGLELINE | DT_BOTTOM | DT_CENTER);
    }
    SelectObject(backBuffer.dc, previous);
}

void ThumbnailBar::Paint()
{
    RECT client{};
    GetClientRect(hwnd, &client);
    if (client.right <= 0 || client.bottom <= 0)
        return;
    if (!backBuffer.valid || backBuffer.width != client.right || backBuffer.height != client.bottom)
        backBuffer.Create(client.right, client.bottom, 32, backColour1);
    if (!backBuffer.valid)
        return;
    SetStretchBltMode(backBuffer.dc, COLORONCOLOR);
    DrawGradientRect(backBuffer.dc, 0, 0, client.right, client.bottom, backColour1, backColour2, 1);
    MyMainWindow* main = thumbnail_bar::Main();
    if (main && FileList && FileCount > 0 && !PaintSuspended && !ViewerScanRunning)
    {
        leftCells.clear();
        rightCells.clear();
        BuildNeighbourLists();
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(hwnd, &cursor);
        thumbnail_bar::Hold listLock(main->browser.contentView.list.ListLock);
        const int w = CellWidth(), h = CellHeight(), gap = CellGap(), top = ScaleByDpi(1);
        const int centreLeft = client.right / 2 + scrollOffset - w / 2;
        const RECT centre{centreLeft, top, centreLeft + w, top + h};
        DrawCell(CurrentFileIndex, centre, cursor);
        if (border.valid)
        {
            BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            AlphaBlend(backBuffer.dc, centreLeft, 0, w, h, border.dc, 0, 0, border.width, border.height, blend);
        }
        int left = centreLeft - w - gap;
        for (size_t n = 0; n < leftIndices.size() && left + w > 0; ++n, left -= w + gap)
        {
            const RECT cell{left, top, left + w, top + h};
            DrawCell(leftIndices[n], cell, cursor);
            leftCells.push_back(cell);
        }
        left = centreLeft + w + gap;
        for (size_t n = 0; n < rightIndices.size() && left < client.right; ++n, left += w + gap)
        {
            const RECT cell{left, top, left + w, top + h};
            DrawCell(rightIndices[n], cell, cursor);
            rightCells.push_back(cell);
        }
    }
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    BitBlt(dc, 0, 0, client.right, client.bottom, backBuffer.dc, 0, 0, SRCCOPY);
    EndPaint(hwnd, &ps);
}

bool ThumbnailBar::ClickAt(POINT p)
{
    int index = -1;
    for (size_t n = 0; n < leftCells.size() && index < 0; ++n)
        if (thumbnail_bar::Inside(leftCells[n], p) && n < leftIndices.size())
            index = leftIndices[n];
    for (size_t n = 0; n < rightCells.size() && index < 0; ++n)
        if (thumbnail_bar::Inside(rightCells[n], p) && n < rightIndices.size())
            index = rightIndices[n];
    if (index < 0 || !FileList || index >= FileCount)
        return false;
    PreviousFileIndex = CurrentFileIndex;
    CurrentFileIndex = index;
    scrollOffset = 0;
    const std::u16string path = FileList[index].Path;
    MyMainWindow* main = thumbnail_bar::Main();
    if (main && main->browser.IsOpen())
        main->browser.SelectFile(path.c_str());
    else
        Main_OpenMedia(path.c_str());
    return true;
}

LRESULT ThumbnailBar::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message)
    {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return 0;
    case WM_TIMER:
        if (wParam == thumbnail_bar::kSpringTimer)
        {
            KillTimer(window, thumbnail_bar::kSpringTimer);
            scrollOffset = 0;
            InvalidateRect(window, nullptr, FALSE);
        }
        break;
    case WM_MOUSEMOVE:
        if (!tracking)
        {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE | TME_HOVER, window, 10};
            tracking = TrackMouseEvent(&track) != FALSE;
        }
        if (wParam & MK_LBUTTON)
        {
            scrollOffset += p.x - lastMouseX;
            lastMouseX = p.x;
            dragged = true;
            SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
            InvalidateRect(window, nullptr, FALSE);
        }
        else
        {
            bool overCell = false;
            for (const std::vector<RECT>* cells : {&leftCells, &rightCells})
                for (const RECT& r : *cells)
                    overCell = overCell || thumbnail_bar::Inside(r, p);
            SetCursor(LoadCursorW(nullptr, overCell ? IDC_HAND : IDC_ARROW));
            InvalidateRect(window, nullptr, FALSE);
        }
        break;
    case WM_LBUTTONDOWN:
        lastMouseX = p.x;
        dragStartOffset = scrollOffset;
        dragged = false;
        KillTimer(window, thumbnail_bar::kSpringTimer);
        SetCapture(window);
        break;
    case WM_LBUTTONUP:
        ReleaseCapture();
        if (dragged && std::abs(scrollOffset - dragStartOffset) > 10)
        {
            dragged = false;
            if (springTimer)
                springTimer(thumbnail_bar::kSpringDelay);
            else
                SetTimer(window, thumbnail_bar::kSpringTimer, thumbnail_bar::kSpringDelay, nullptr);
        }
        else
        {
            // Up to 10 pixels of drag count as a click.
            dragged = false;
            ClickAt(p);
            InvalidateRect(window, nullptr, FALSE);
        }
        break;
    case WM_MOUSEHOVER:
        hover = true;
        InvalidateRect(window, nullptr, FALSE);
        break;
    case WM_MOUSELEAVE:
        tracking = false;
        InvalidateRect(window, nullptr, FALSE);
        break;
    default:
        break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}
