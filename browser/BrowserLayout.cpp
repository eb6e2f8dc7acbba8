// The browser's geometry: the panes side by side in the main window's client area, the five
// splitters between them, their drags, the four toggle buttons that collapse a pane, and the room
// of the file-information panels in ImageAreaMargins.
#include "browser/BrowserFrame.h"

#include "app/AppLog.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "imagefile/NImageFile.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"

#include <algorithm>

namespace
{
// Arranges the browser's panes in the main window's client area and lets the user resize or
// collapse them. The positions live in AppSettings and the room of the information panels in
// ImageAreaMargins; drags and toggle clicks change these values and then call Layout, which places
// the windows from them. CreateSplitters has to run first, as it makes the windows and turns the
// stored hidden flags into collapsed positions. Whatever changes the size or visibility of the
// information panels must change the margin by the same amount, because the room is later taken
// back from the current settings.
struct SplitterClass
{
    const WCHAR* name;
    LPCWSTR cursor;
};

// By the frame's splitter numbers: left, right, tree, file-information, right file-information.
const SplitterClass kSplitterClasses[BrowserFrame::kSplitterCount] = {
    {u"SplitterHorizontalLeftClass", IDC_SIZEWE},
    {u"SplitterHorizontalRightClass", IDC_SIZEWE},
    {u"SplitterTreeViewClass", IDC_SIZENS},
    {u"SplitterFileInfoClass", IDC_SIZENS},
    {u"SplitterFileInfoRightClass", IDC_SIZEWE}};
// The order of their creation.
constexpr int kCreationOrder[BrowserFrame::kSplitterCount] = {
    BrowserFrame::kSplitterRight, BrowserFrame::kSplitterLeft, BrowserFrame::kSplitterFileInfo,
    BrowserFrame::kSplitterFileInfoRight, BrowserFrame::kSplitterTree};

// The template argument builds the splitter number into the procedure, so the window itself needs
// to store only the frame pointer.
template <int Splitter>
LRESULT CALLBACK SplitterWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The pointer is stored after CreateWindowExW has returned, so the messages sent during
    // creation find null here and get the default handling.
    auto* frame = reinterpret_cast<BrowserFrame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!frame)
        return DefWindowProcW(window, message, wParam, lParam);
    return frame->SplitterProc(Splitter, window, message, wParam, lParam);
}

const WNDPROC kSplitterProcs[BrowserFrame::kSplitterCount] = {SplitterWindowProc<0>, SplitterWindowProc<1>,
                                                              SplitterWindowProc<2>, SplitterWindowProc<3>,
                                                              SplitterWindowProc<4>};

// One brush serves all five window classes; it exists from CreateSplitters to DestroySplitters.
HBRUSH splitterBrush = nullptr;

// The two miniature styles. Their list is repainted explicitly after its width has changed.
bool IsGrouped(int style)
{
    return style == 5 || style == 6;
}

void RepaintList(HWND list)
{
    if (!list)
        return;
    InvalidateRect(list, nullptr, FALSE);
    UpdateWindow(list);
}

// Places windows in one batch, each shown, without a change of z-order; negative sizes are 0.
class PlacementBatch
{
public:
    // The 40 is only a starting capacity; the system enlarges the batch when more windows are
    // added.
    PlacementBatch() : batch(BeginDeferWindowPos(40)) {}
    ~PlacementBatch()
    {
        if (batch)
            EndDeferWindowPos(batch);
    }
    PlacementBatch(const PlacementBatch&) = delete;
    PlacementBatch& operator=(const PlacementBatch&) = delete;

    // Every placed window is also shown. A window that should disappear is therefore given an
    // empty rectangle, and one that must stay hidden must not be passed here at all.
    void Place(HWND window, int x, int y, int width, int height)
    {
        if (!window)
            return;
        const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW;
        width = std::max(width, 0);
        height = std::max(height, 0);
        // When deferring fails the handle becomes null. This window and those after it are then
        // placed directly, and the destructor has no batch to end.
        if (batch)
            batch = DeferWindowPos(batch, window, nullptr, x, y, width, height, flags);
        if (!batch)
            SetWindowPos(window, nullptr, x, y, width, height, flags);
    }

private:
    HDWP batch;
};

// The two file-information panels, their splitters and toggles, below or right of the preview.
void PlaceFileInfo(BrowserFrame& frame, const RECT& c, int x, int v, PlacementBatch& batch)
{
    const AppSettingsRecord& s = AppSettings;
    const RECT& m = ImageAreaMargins;
    const bool hidden = s.BrowserIsFileInfoViewHidden != 0;
    const int w = c.right - x - c.left - kSplitterSize;
    // Centres the toggle: 68 is kToggleLength plus kSplitterSize. With a client 1000 wide and x =
    // 400, l is 266 and the toggle runs from 674 to 734, around the middle of the pane from 408 to
    // 1000.
    const int l = (c.right - x - c.left - 68) / 2;
    const BrowserPhotoView& photoView = frame.photoView;
    HWND fileInfoSplitter = frame.SplitterWindow(BrowserFrame::kSplitterFileInfo);
    HWND fileInfoRightSplitter = frame.SplitterWindow(BrowserFrame::kSplitterFileInfoRight);
    HWND fileInfoToggle = frame.ToggleWindow(BrowserFrame::kToggleFileInfo);
    HWND fileInfoRightToggle = frame.ToggleWindow(BrowserFrame::kToggleFileInfoRight);
    const int detail76 = ScaleByDpi(76);
    const int detail180 = ScaleByDpi(180);
    const int orientation = frame.FileInfoOrientation;
    // While the panels are hidden only the toggle of the current orientation keeps a size, so that
    // the user can bring them back.
    if (hidden)
    {
        for (HWND window :
             {photoView.fileInfoBasic, photoView.fileInfoDetail, fileInfoSplitter, fileInfoRightSplitter})
            batch.Place(window, 0, 0, 0, 0);
        if (orientation == kFileInfoBelow)
        {
            batch.Place(fileInfoRightToggle, 0, 0, 0, 0);
            batch.Place(fileInfoToggle, l + x + kSplitterSize, c.bottom + v - m.bottom, kToggleLength,
                        kSplitterSize);
        }
        else if (orientation == kFileInfoRight)
        {
            batch.Place(fileInfoToggle, 0, 0, 0, 0);
            // At the right the margin holds no strip for the splitter while the panels are hidden,
            // so the button is set kSplitterSize inside the picture's edge.
            batch.Place(fileInfoRightToggle, c.right - m.right - kSplitterSize,
                        m.top + c.top + (c.bottom - m.bottom - m.top - kToggleLength) / 2, kSplitterSize,
                        kToggleLength);
        }
    }
    else if (orientation == kFileInfoBelow)
    {
        // From the top edge of the bottom margin come the splitter, the basic panel and the detail
        // panel. With BrowserFileInfoH = 200 and an unscaled 76, the detail panel gets the
        // remaining 124.
        batch.Place(photoView.fileInfoBasic, x + kSplitterSize, v + c.bottom - m.bottom + kSplitterSize, w,
                    detail76);
        batch.Place(photoView.fileInfoDetail, x + kSplitterSize,
                    v + c.bottom + detail76 - m.bottom + kSplitterSize, w, s.BrowserFileInfoH - detail76);
        batch.Place(fileInfoSplitter, x + kSplitterSize, v + c.bottom - m.bottom, w, kSplitterSize);
        batch.Place(fileInfoToggle, x + l + kSplitterSize, v + c.bottom - m.bottom, kToggleLength,
                    kSplitterSize);
        batch.Place(fileInfoRightSplitter, 0, 0, 0, 0);
        batch.Place(fileInfoRightToggle, 0, 0, 0, 0);
    }
    else if (orientation == kFileInfoRight)
    {
        // Beside the preview the basic panel has a fixed scaled height and the detail panel takes
        // the rest of the column.
        batch.Place(photoView.fileInfoBasic, c.right - m.right + kSplitterSize, m.top + c.top, m.right,
                    detail180);
        batch.Place(photoView.fileInfoDetail, c.right - m.right + kSplitterSize, detail180 + m.top + c.top,
                    m.right, v + c.bottom - detail180 - m.bottom - m.top);
        batch.Place(fileInfoRightSplitter, c.right - m.right, m.top + c.top, kSplitterSize,
                    c.bottom - m.bottom - m.top);
        batch.Place(fileInfoRightToggle, c.right - m.right,
                    c.top + m.top + (c.bottom - m.bottom - m.top - kToggleLength) / 2, kSplitterSize,
                    kToggleLength);
        batch.Place(fileInfoSplitter, 0, 0, 0, 0);
        batch.Place(fileInfoToggle, 0, 0, 0, 0);
    }
}
} // namespace

LRESULT SplitterToggle::OnCommandReflect(WPARAM wParam, LPARAM lParam)
{
    // The notification is accepted only for a click of this button's own window; the frame then
    // finds out by the handle which toggle it was.
    if (frame && HIWORD(wParam) == BN_CLICKED && reinterpret_cast<HWND>(lParam) == hwnd)
        frame->OnSplitterButton(hwnd);
    return 0;
}

void BrowserFrame::CreateSplitters()
{
    // A font left from an earlier call is freed before the handle is overwritten.
    if (PaneFont)
        DeleteObject(PaneFont);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    metrics.lfMenuFont.lfQuality = CLEARTYPE_QUALITY;
    PaneFont = CreateFontIndirectW(&metrics.lfMenuFont);

    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!splitterBrush)
        splitterBrush = CreateSolidBrush(SkinColour(u"AppWindowBackColor"));
    for (int splitter : kCreationOrder)
    {
        const SplitterClass& kind = kSplitterClasses[splitter];
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = kSplitterProcs[splitter];
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, kind.cursor);
        wc.hbrBackground = splitterBrush;
        wc.lpszClassName = kind.name;
        // A failed registration is reported but does not stop the loop. The splitter's handle then
        // stays null, which PlacementBatch::Place skips.
        if (!RegisterClassExW(&wc))
            ShowInfoMessage(u"%s RegisterClass failed!", kind.name);
        // The windows start without WS_VISIBLE and without a size; the first Layout places and
        // shows them.
        splitters[splitter] = CreateWindowExW(0, kind.name, u"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                              0, 0, 0, 0, Parent, nullptr, instance, nullptr);
        if (splitters[splitter])
            SetWindowLongPtrW(splitters[splitter], GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    if (NSkin* skin = LoadedSkin())
        skin->LoadSkinImage(toggleImage, u"SplitterButton", true);
    for (SplitterToggle& toggle : toggles)
    {
        toggle.frame = this;
        toggle.Create(Parent, u"", BS_OWNERDRAW);
    }
    RECT client{};
    GetClientRect(Parent, &client);
    AppSettingsRecord& s = AppSettings;
    // A pane stored as hidden starts collapsed. Its position from the settings is put aside for
    // the toggle to give back, then replaced by the collapsed one, which is 1192 for a client 1200
    // wide.
    if (s.BrowserIsSplitterHorizontalRightHidden)
    {
        SavedContentViewX = s.BrowserContentViewX;
        s.BrowserContentViewX = client.right - client.left - kSplitterSize;
        SetToggleCell(kToggleRight, 3);
    }
    else
        SetToggleCell(kToggleRight, 1);
    if (s.BrowserIsSplitterHorizontalLeftHidden)
    {
        // The left pane collapses to kSplitterSize and not to 0, because its width includes the
        // splitter that carries the toggle.
        SavedFolderPaneWidth = s.BrowserFolderViewW;
        s.BrowserFolderViewW = kSplitterSize;
        SetToggleCell(kToggleLeft, 1);
    }
    else
        SetToggleCell(kToggleLeft, 3);
    // These cell numbers must agree with those in OnSplitterButton: 2 and 1 while the panels show,
    // 0 and 3 while they are hidden.
    SetToggleCell(kToggleFileInfo, s.BrowserIsFileInfoViewHidden ? 0 : 2);
    SetToggleCell(kToggleFileInfoRight, s.BrowserIsFileInfoViewHidden ? 3 : 1);
}

void BrowserFrame::DestroySplitters()
{
    dragging = -1;
    for (SplitterToggle& toggle : toggles)
        if (toggle.GetHwnd())
            toggle.Destroy();
    if (PaneFont)
        DeleteObject(PaneFont);
    PaneFont = nullptr;
    bool any = false;
    for (HWND& splitter : splitters)
        if (splitter)
        {
            DestroyWindow(splitter);
            splitter = nullptr;
            any = true;
        }
    // Without any splitter window there is nothing more to undo, so a second call ends here.
    if (!any)
        return;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // A class can be unregistered only once its windows are gone, hence after the loop above.
    for (const SplitterClass& kind : kSplitterClasses)
        UnregisterClassW(kind.name, instance);
    if (splitterBrush)
        DeleteObject(splitterBrush);
    // Null makes the next CreateSplitters build a new brush, with the skin colour of that time.
    splitterBrush = nullptr;
}

void BrowserFrame::SetToggleCell(int toggle, int cell)
{
    // The cell is recorded even when the button has no window, so ToggleCell reports the state in
    // either case.
    toggleCells[toggle] = cell;
    toggles[toggle].SetToggleImage(toggleImage, cell);
    if (HWND window = toggles[toggle].GetHwnd())
        InvalidateRect(window, nullptr, TRUE);
}

void BrowserFrame::FileInfoOrientationTo(int orientation)
{
    // Moves the reserved room from one edge to the other. With visible panels of height 200 and
    // width 300, going from below to right takes 208 from the bottom margin and adds 300 at the
    // right. The two flags keep room from being added or taken twice. Changing to kFileInfoNone
    // leaves margins and flags alone, so a later return to the same side adds nothing.
    if (orientation == FileInfoOrientation)
        return;
    const AppSettingsRecord& s = AppSettings;
    const bool hidden = s.BrowserIsFileInfoViewHidden != 0;
    RECT& m = ImageAreaMargins;
    if (orientation == kFileInfoBelow)
    {
        if (!FileInfoBottomReserved)
        {
            m.bottom += kSplitterSize + (hidden ? 0 : s.BrowserFileInfoH);
            FileInfoBottomReserved = true;
        }
        if (FileInfoRightReserved)
        {
            if (!hidden)
                m.right -= s.BrowserFileInfoW;
            FileInfoRightReserved = false;
        }
    }
    else if (orientation == kFileInfoRight)
    {
        if (!FileInfoRightReserved)
        {
            if (!hidden)
                m.right += s.BrowserFileInfoW;
            FileInfoRightReserved = true;
        }
        if (FileInfoBottomReserved)
        {
            m.bottom -= kSplitterSize + (hidden ? 0 : s.BrowserFileInfoH);
            FileInfoBottomReserved = false;
        }
    }
    FileInfoOrientation = orientation;
}

void BrowserFrame::ReleaseFileInfoRoom()
{
    // The amounts are worked out from the current settings, not remembered from the time of
    // reserving. This is right only because a drag or a toggle click changes the margin together
    // with the setting.
    const AppSettingsRecord& s = AppSettings;
    const bool hidden = s.BrowserIsFileInfoViewHidden != 0;
    if (FileInfoRightReserved && !hidden)
        ImageAreaMargins.right -= s.BrowserFileInfoW;
    if (FileInfoBottomReserved)
        ImageAreaMargins.bottom -= kSplitterSize + (hidden ? 0 : s.BrowserFileInfoH);
    FileInfoRightReserved = false;
    FileInfoBottomReserved = false;
    FileInfoOrientation = kFileInfoNone;
}

bool BrowserFrame::Layout()
{
    if (!open || inactive || !Parent)
        return false;
    BrowserHost* host = GetBrowserHost();
    AppSettingsRecord& s = AppSettings;
    RECT c{};
    GetClientRect(Parent, &c);
    RECT& m = ImageAreaMargins;
    const int t = host ? host->MenuButtonHeight() : 0;
    const int width = c.right - c.left;
    const int height = c.bottom - c.top;

    // A change of the window's size is shared out between the panes.
    if (previousWidth < 0)
    {
        // The first layout only records the size; there is no earlier one to compare with.
        previousWidth = width;
        previousHeight = height;
    }
    else if (IsWindowVisible(Parent) && !IsIconic(Parent))
    {
        // Half of the change goes to the folder pane's height and half to the content pane's right
        // edge, with the picture's left margin following. Growing from 1000 to 1200 wide moves
        // both by 100. While the window is hidden or minimised nothing is shared out and the
        // recorded size stays, so the change is measured against it later.
        const int dH = height - previousHeight;
        s.BrowserFolderViewH = std::max(s.BrowserFolderViewH + dH / 2, ScaleByDpi(100));
        const int dW = (width - previousWidth) / 2;
        s.BrowserContentViewX += dW;
        m.left += dW;
        previousWidth = width;
        previousHeight = height;
    }

    int orientation = kFileInfoNone;
    // Styles 1 and 2 fix the side. Otherwise the picture decides: a portrait one puts the panels
    // at the right, a landscape or square one below.
    if (s.BrowserPhotoViewStyle == 1)
        orientation = kFileInfoBelow;
    else if (s.BrowserPhotoViewStyle == 2)
        orientation = kFileInfoRight;
    else if (CurrentImage)
        orientation =
            CurrentImage->image.height > CurrentImage->image.width ? kFileInfoRight : kFileInfoBelow;
    // This has to come before any placing, since it changes the margins that PlaceFileInfo reads.
    FileInfoOrientationTo(orientation);

    const int x = s.BrowserContentViewX;
    const bool onLeft = FolderPaneOnLeft != 0;
    // The room the video's control bar keeps below the picture, once the players report it.
    const int v = 0;
    {
        // The block ends the batch, and so moves the windows, before the calls below it work on
        // the new sizes.
        PlacementBatch batch;
        if (onLeft)
            batch.Place(splitters[kSplitterTree], 0, 0, 0, 0);
        else
            batch.Place(splitters[kSplitterTree], c.left, s.BrowserFolderViewH + t, x, kSplitterSize);

        batch.Place(photoView.photoCommands, x + kSplitterSize, t + c.top,
                    c.right - x - c.left - kSplitterSize, photoView.commandsHeight);

        PlaceFileInfo(*this, c, x, v, batch);

        const int fullHeight = c.bottom - t - c.top;
        batch.Place(splitters[kSplitterRight], x, t, kSplitterSize, fullHeight);
        batch.Place(toggles[kToggleRight].GetHwnd(), x, fullHeight / 2 + t - kToggleLength / 2, kSplitterSize,
                    kToggleLength);
        if (onLeft)
        {
            // The splitter occupies the last kSplitterSize pixels of the folder pane's width, so
            // the content pane can start right at BrowserFolderViewW.
            batch.Place(splitters[kSplitterLeft], s.BrowserFolderViewW - kSplitterSize, t, kSplitterSize,
                        fullHeight);
            batch.Place(toggles[kToggleLeft].GetHwnd(), s.BrowserFolderViewW - kSplitterSize,
                        fullHeight / 2 + t - kToggleLength / 2, kSplitterSize, kToggleLength);
        }
        else
        {
            // With the folder pane on top there is nothing to split at the left.
            batch.Place(splitters[kSplitterLeft], 0, 0, 0, 0);
            batch.Place(toggles[kToggleLeft].GetHwnd(), 0, 0, 0, 0);
        }

        // The width left for the tree: 292 for a pane of 300, and 0 for a collapsed pane of 8.
        // With the folder pane on top it reaches to the right splitter.
        const int p = onLeft ? s.BrowserFolderViewW - kSplitterSize : x;
        const int barHeight = ScaleByDpi(100);
        batch.Place(folderView.CommandsBarWindow(), 0, t, p, barHeight);
        const int y = barHeight + t;
        const int tab = s.BrowserFavouritesActiveTab;
        // Placing shows a window, so only the active tab's tree is passed; a tab number outside 0
        // to 3 places none.
        if (tab >= 0 && tab < 4)
            batch.Place(folderView.TreeWindow(tab), 0, y, p,
                        (onLeft ? c.bottom - c.top : s.BrowserFolderViewH) - y);

        const int q = onLeft ? s.BrowserFolderViewW : 0;
        const int contentWidth = x - q;
        const int searchHeight = contentView.searchFilterHeight;
        const int statusHeight = contentView.statusHeight;
        const int reBarHeight = contentView.reBarHeight;
        batch.Place(contentView.searchFilter, q, onLeft ? t : t + s.BrowserFolderViewH + kSplitterSize,
                    contentWidth, searchHeight);
        if (onLeft)
            batch.Place(ListWindow(), q, t + searchHeight, contentWidth,
                        c.bottom - statusHeight - searchHeight - reBarHeight - t - c.top);
        else
            batch.Place(ListWindow(), q, s.BrowserFolderViewH + t + searchHeight + 6, contentWidth,
                        c.bottom - statusHeight - searchHeight - reBarHeight - t - s.BrowserFolderViewH -
                            c.top - 6);
        batch.Place(contentView.StatusWindowHandle(), q, c.bottom - reBarHeight - statusHeight, contentWidth,
                    statusHeight);
        batch.Place(contentView.ReBarWindow(), q, c.bottom - reBarHeight, contentWidth, reBarHeight);
    }
    contentView.UpdateSearchBar(false);
    // The slider sits on the tool bar's right end, above it in the z-order.
    if (HWND slider = contentView.SliderWindow(); slider && contentView.sizeSlider.bar.valid)
    {
        const int w = contentView.sizeSlider.bar.width, h = contentView.sizeSlider.bar.height;
        SetWindowPos(slider, HWND_TOP, AppSettings.BrowserContentViewX - w - 10, c.bottom - h / 2 - 3, w, h / 2,
                     SWP_NOACTIVATE);
    }
    // Only these two styles have their column widths fitted to the list's new width.
    if (ViewStyle == kViewStyleReport || ViewStyle == kViewStyleAudioFolder)
        contentView.list.UpdateColumnWidths();
    for (int tree = 1; tree < 4; ++tree)
        if (HWND window = folderView.TreeWindow(tree))
            InvalidateRect(window, nullptr, TRUE);

    if (host)
    {
        // The main window's own parts follow the panes, so they are laid out after the settings
        // and margins have their final values.
        host->LayoutOtherParts();
        host->PositionBorderLines();
    }
    photoView.LayoutButtons();
    InvalidateRect(Parent, nullptr, FALSE);
    UpdateWindow(Parent);
    RefreshFileInfo();
    return true;
}

void BrowserFrame::DragSplitter(int splitter, int d, int screenY)
{
    BrowserHost* host = GetBrowserHost();
    AppSettingsRecord& s = AppSettings;
    RECT c{};
    GetClientRect(Parent, &c);
    RECT& m = ImageAreaMargins;
    // For the four splitters that move by d, a step beyond a limit is refused, not shortened. With
    // a folder width of 300 and a content edge at 400 the limit is 340, so a step of 50 leaves the
    // width at 300.
    switch (splitter)
    {
    case kSplitterLeft:
        if (s.BrowserFolderViewW + d < kSplitterSize)
            d = 0;
        if (s.BrowserFolderViewW + d > s.BrowserContentViewX - 60)
            d = 0;
        s.BrowserFolderViewW += d;
        break;
    case kSplitterRight:
        if (s.BrowserContentViewX + d < s.BrowserFolderViewW)
            d = 0;
        if (s.BrowserContentViewX + d > c.right - m.right - c.left - 48)
            d = 0;
        s.BrowserContentViewX += d;
        // The picture's left margin moves with the content pane's right edge, so the preview keeps
        // its distance from the splitter.
        m.left += d;
        break;
    case kSplitterTree:
    {
        POINT origin{0, 0};
        ClientToScreen(Parent, &origin);
        const int t = host ? host->MenuButtonHeight() : 0;
        // The tree splitter works from the cursor's screen position instead of d, so its height is
        // clamped to the limits and does not depend on earlier steps.
        int h = std::max(screenY - origin.y - t - static_cast<int>(m.top) - 12, ScaleByDpi(100));
        if (m.top + h > c.bottom - m.bottom)
            h = std::max(static_cast<int>(c.bottom - m.bottom - m.top + 8), ScaleByDpi(100));
        s.BrowserFolderViewH = h;
        break;
    }
    case kSplitterFileInfo:
        // The sum is the panels' new top edge, which must stay at least 150 below the top margin.
        if (c.bottom + d - s.BrowserFileInfoH < c.top + m.top + 150)
            d = 0;
        if (s.BrowserFileInfoH - d < 100)
            d = 0;
        // Dragging down gives a positive d and makes the panels lower. Height and margin change by
        // the same amount, as ReleaseFileInfoRoom requires: a step of -60 turns a height of 200
        // into 260 and adds 60 to the bottom margin.
        s.BrowserFileInfoH -= d;
        m.bottom -= d;
        break;
    case kSplitterFileInfoRight:
        // The same scheme sideways: the panels stay at least 250 wide and leave at least 350
        // beside the left margin.
        if (c.right + d - s.BrowserFileInfoW < c.left + m.left + 350)
            d = 0;
        if (s.BrowserFileInfoW - d < 250)
            d = 0;
        s.BrowserFileInfoW -= d;
        m.right -= d;
        break;
    default:
        return;
    }
    // The pan state is brought up to date with the changed margins before the layout repaints the
    // main window.
    if (host)
        host->UpdatePanState();
    Layout();
    if ((splitter == kSplitterLeft || splitter == kSplitterRight) && IsGrouped(ViewStyle))
        RepaintList(ListWindow());
}

LRESULT BrowserFrame::SplitterProc(int splitter, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!open)
        return DefWindowProcW(window, message, wParam, lParam);
    const AppSettingsRecord& s = AppSettings;
    // Screen coordinates are needed because the splitter moves under the cursor with every step,
    // which would falsify a difference in its own coordinates. The casts to short keep positions
    // left of or above the window negative while the mouse is captured.
    const auto cursorAt = [&]
    {
        POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ClientToScreen(window, &p);
        return p;
    };
    switch (message)
    {
    case WM_LBUTTONDOWN:
        // A collapsed pane cannot be dragged; the press is swallowed, and only the toggle opens
        // the pane again.
        if ((splitter == kSplitterLeft && s.BrowserIsSplitterHorizontalLeftHidden) ||
            (splitter == kSplitterRight && s.BrowserIsSplitterHorizontalRightHidden) ||
            ((splitter == kSplitterFileInfo || splitter == kSplitterFileInfoRight) &&
             s.BrowserIsFileInfoViewHidden))
            return 0;
        // The capture keeps the moves coming to this window when the cursor leaves the narrow
        // strip.
        SetCapture(window);
        dragging = splitter;
        dragFrom = cursorAt();
        return 0;
    case WM_MOUSEMOVE:
    {
        if (dragging != splitter || !(wParam & MK_LBUTTON))
            return 0;
        const POINT p = cursorAt();
        // Windows can send a mouse move without any movement, for instance after windows have been
        // rearranged, and such a message must not cause another layout.
        if (p.x == dragFrom.x && p.y == dragFrom.y)
            return 0;
        const bool vertical = splitter == kSplitterTree || splitter == kSplitterFileInfo;
        const int d = vertical ? p.y - dragFrom.y : p.x - dragFrom.x;
        // The start point moves on even if DragSplitter refuses the step, so each d covers only
        // the distance since the last move.
        dragFrom = p;
        DragSplitter(splitter, d, p.y);
        return 0;
    }
    case WM_LBUTTONUP:
    {
        if (dragging != splitter)
            return 0;
        // Cleared before ReleaseCapture, which itself sends WM_CAPTURECHANGED; that handler then
        // finds no drag to end.
        dragging = -1;
        ReleaseCapture();
        if (ViewStyle == kViewStyleReport || ViewStyle == kViewStyleAudioFolder)
            contentView.list.UpdateColumnWidths();
        Layout();
        if (splitter == kSplitterRight && IsGrouped(ViewStyle))
            RepaintList(ListWindow());
        if (splitter == kSplitterFileInfoRight)
            if (BrowserHost* host = GetBrowserHost())
                host->UpdatePanState();
        return 0;
    }
    case WM_CAPTURECHANGED:
        // When another window takes the capture no button release will arrive here, so the drag
        // ends at once, keeping the position reached so far.
        if (dragging == splitter && reinterpret_cast<HWND>(lParam) != window)
            dragging = -1;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void BrowserFrame::AfterPaneToggle()
{
    // The pan state and border lines are renewed first, then Layout places the panes from the
    // positions that the toggle has just set.
    BrowserHost* host = GetBrowserHost();
    if (host)
    {
        host->PositionBorderLines();
        host->UpdatePanState();
        host->PositionBorderLines();
    }
    Layout();
    if (IsGrouped(ViewStyle))
        RepaintList(ListWindow());
}

bool BrowserFrame::OnSplitterButton(HWND control)
{
    // A toggle without a window has a null handle, so a null control would otherwise match it in
    // the loop.
    if (!control)
        return false;
    int toggle = -1;
    for (int i = 0; i < kToggleCount; ++i)
        if (toggles[i].GetHwnd() == control)
            toggle = i;
    if (toggle < 0)
        return false;
    // The click belongs to a toggle and is reported as handled, although nothing is changed while
    // the panes are not shown.
    if (!open || inactive)
        return true;
    AppSettingsRecord& s = AppSettings;
    RECT client{};
    GetClientRect(Parent, &client);
    if (toggle == kToggleFileInfo || toggle == kToggleFileInfoRight)
    {
        const bool show = s.BrowserIsFileInfoViewHidden != 0;
        s.BrowserIsFileInfoViewHidden = show ? 0 : 1;
        // Both toggles get their new cell, because the hidden state is shared and a change of
        // orientation may bring up the other button.
        SetToggleCell(kToggleFileInfo, show ? 2 : 0);
        SetToggleCell(kToggleFileInfoRight, show ? 1 : 3);
        for (HWND panel : {photoView.fileInfoBasic, photoView.fileInfoDetail})
            if (panel)
                ShowWindow(panel, show ? SW_SHOW : SW_HIDE);
        // Only the panels' own size is added or taken; the splitter's strip in the bottom margin
        // stays. Hiding panels 200 high takes the bottom margin from 208 to 8, which is what
        // FileInfoOrientationTo reserves for hidden panels.
        const int sign = show ? 1 : -1;
        if (toggle == kToggleFileInfo)
            ImageAreaMargins.bottom += sign * s.BrowserFileInfoH;
        else
            ImageAreaMargins.right += sign * s.BrowserFileInfoW;
        ImageAreaChanged = 1;
        Layout();
        if (BrowserHost* host = GetBrowserHost())
        {
            host->UpdatePanState();
            host->PositionBorderLines();
        }
        return true;
    }
    if (toggle == kToggleRight)
    {
        if (s.BrowserIsSplitterHorizontalRightHidden)
        {
            s.BrowserIsSplitterHorizontalRightHidden = 0;
            SetToggleCell(kToggleRight, 1);
            // Gives back the edge saved when the pane was collapsed, either by a click or by
            // CreateSplitters.
            s.BrowserContentViewX = SavedContentViewX;
        }
        else
        {
            s.BrowserIsSplitterHorizontalRightHidden = 1;
            SetToggleCell(kToggleRight, 3);
            // The open position has to be saved before the next line overwrites it with the
            // client's right end.
            SavedContentViewX = s.BrowserContentViewX;
            s.BrowserContentViewX = client.right - client.left - kSplitterSize;
        }
    }
    else
    {
        if (s.BrowserIsSplitterHorizontalLeftHidden)
        {
            s.BrowserIsSplitterHorizontalLeftHidden = 0;
            SetToggleCell(kToggleLeft, 3);
            s.BrowserFolderViewW = SavedFolderPaneWidth;
        }
        else
        {
            s.BrowserIsSplitterHorizontalLeftHidden = 1;
            SetToggleCell(kToggleLeft, 1);
            // As on the right side, the open width is saved first; the remaining kSplitterSize
            // leaves just the splitter with its toggle.
            SavedFolderPaneWidth = s.BrowserFolderViewW;
            s.BrowserFolderViewW = kSplitterSize;
        }
    }
    AfterPaneToggle();
    return true;
}
