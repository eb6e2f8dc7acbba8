// The content view's bars: the browser tool bar in its rebar, the status line, the thumbnail-size
// slider, and the folders' back and forward history.
#include "browser/BrowserContentView.h"
#include "browser/BrowserFrame.h"
#include "browser/GroupDisplay.h"
#include "browser/SearchFilterDlg.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/DisplayHelpers.h"
#include "base/NLanguage.h"
#include "image/DrawPrimitives.h"
#include "platform/gdi/GdiBlt.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WFormat.h"
#include "platform/kernel/WStr.h"
#include "platform/shell/KnownFolders.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace contentview
{
// Gives an empty text, not an error, when there is no application object yet.
NString ViewText(const WCHAR* section, const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(section, key, true) : NString();
}

std::vector<NString> ViewTextList(const WCHAR* section, const WCHAR* key)
{
    // A missing list gives none; the language's own lookup would stop at a message.
    std::vector<NString> list;
    NWinApp* app = NGetWinApp();
    // The single text is probed first, and the list is read just when that probe finds something,
    // so an absent key leaves the list empty.
    if (app && !app->GetLanguage().GetText(section, key, true).IsEmpty())
        app->GetLanguage().GetTextList(section, key, list);
    return list;
}

// Builds a new font from the system's message-box font at each call. The caller owns the handle
// and has to free it with DeleteObject.
HFONT MessageFont()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW logFont = metrics.lfMessageFont;
    logFont.lfItalic = 0;
    logFont.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    return CreateFontIndirectW(&logFont);
}

// Right and bottom edges are outside, so rectangles that share an edge never both claim a point.
// On the slider, x equal to the right edge of the minus button belongs to the track.
bool Inside(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// For code such as OnPaint that gets no mouse position with its call: asks for the cursor's
// present place and turns it into the window's client coordinates.
POINT CursorIn(HWND window)
{
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(window, &p);
    return p;
}

// A file's size from the file system, 0 when it does not open.
double FileSizeOnDisk(const WCHAR* path)
{
    // The error_code overload reports a missing or locked file here instead of throwing, which
    // lets the caller add up sizes without a try block.
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::path(Utf16ToUtf8(path)), error);
    return error ? 0.0 : static_cast<double>(size);
}

NString SizeText(double bytes)
{
    WCHAR text[64] = {};
    FormatFileSize(text, 64, bytes);
    return text;
}
} // namespace contentview

using namespace contentview;

// Pure rules -------------------------------------------------------------------------------------

int ThumbWidthAfterStep(int width, bool plus)
{
    // A step is two percent of the present width, cut toward zero in both directions: 120 gives
    // 2.4, so plus leads to 122 and minus to 118. Large thumbnails therefore change faster than
    // small ones.
    const int step = static_cast<int>(width / (plus ? 100.0 : -100.0) * 2);
    return std::clamp(width + step, kThumbWidthMin, kThumbWidthMax);
}

// Turns a cursor position on the track into a width. The track between the two end buttons stands
// for 370 pixels of width starting at 80. With a bar of 217 and a step of 16 the span is 185, so a
// cursor 50 pixels into the track gives 80 + 100 = 180. OnPaint places the grip by the inverse
// formula, so the two must change together.
int ThumbWidthOnTrack(int cursorX, int trackLeft, int barWidth, int step)
{
    const int span = barWidth - 2 * step;
    // A bar that did not load, or one no wider than its two buttons, leaves no track; this also
    // keeps the division below from meeting zero.
    if (span <= 0)
        return kThumbWidthMin;
    const int width = 80 - static_cast<int>(-370.0 / span * (cursorX - trackLeft));
    return std::clamp(width, kThumbWidthMin, kThumbWidthMax);
}

NString SelectionStatusText(const WCHAR* totalLabel, int fileCount, double totalBytes,
                            const WCHAR* selectedLabel, int selectedCount, double selectedBytes)
{
    NString text;
    // The casts are needed because Format takes variable arguments, where a string object would
    // not convert itself to a pointer. The SizeText temporaries live until the statement ends, so
    // the pointers hold for the call.
    text.Format(u" %s: %d (%s) - %s: %d (%s)", totalLabel ? totalLabel : u"", fileCount,
                static_cast<const WCHAR*>(SizeText(totalBytes)), selectedLabel ? selectedLabel : u"",
                selectedCount, static_cast<const WCHAR*>(SizeText(selectedBytes)));
    return text;
}

// Status window ----------------------------------------------------------------------------------

BrowserContentView::StatusWindow::~StatusWindow()
{
    if (font)
        DeleteObject(font);
    font = nullptr;
    buffer.Destroy();
}

// Reads the skin colours, labels and font once for the window's life. FormatSelectionStatus uses
// the two labels, so the window has to exist before the first status text is made.
void BrowserContentView::StatusWindow::OnCreate()
{
    NWindow::OnCreate();
    backColor = SkinColour(u"BrowserStatusbarColorBack");
    textColor = SkinColour(u"BrowserStatusbarColorText");
    // The skin's key is spelled so.
    progressColor = SkinColour(u"BrowserStatusbarColorProgessbar");
    totalLabel = ViewText(u"Dlg_Browser", u"StatusFilesTotal");
    selectedLabel = ViewText(u"Dlg_Browser", u"StatusFilesSelected");
    // The object can outlive its window and be created again, so a font left from an earlier
    // window is freed before the new one replaces it.
    if (font)
        DeleteObject(font);
    font = MessageFont();
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // A total of zero means no progress line is drawn.
    done = total = 0;
}

void BrowserContentView::StatusWindow::OnPaint(HDC dc)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    const int W = client.right, H = client.bottom;
    if (W <= 0 || H <= 0)
        return;
    // The off-screen bitmap is kept between paints and made anew just when the client size
    // changes.
    if (!buffer.bitmap || buffer.width != W || buffer.height != H)
        buffer.Create(W, H, 32, RGB(255, 255, 255));
    if (!buffer.valid)
        return;
    buffer.FillRect(0, 0, W, H, ownColorFlag ? ownColor : backColor);
    HGDIOBJ previous = SelectObject(buffer.dc, font);
    SetBkMode(buffer.dc, TRANSPARENT);
    SetTextColor(buffer.dc, textColor);
    RECT r{0, 0, W, H};
    if (!leftText.IsEmpty())
        DrawTextW(buffer.dc, leftText, -1, &r, DT_SINGLELINE | DT_VCENTER);
    // The zero test guards the division, and the cast to double keeps it from being cut to 0
    // before the multiplication. With done 50, total 200 and a width of 800 the line is 200 pixels
    // long. It is drawn between the two texts, so the right text lies over it.
    if (total != 0)
    {
        const int length = static_cast<int>(static_cast<double>(done) / total * W);
        if (length > 0)
            FillRectDC(buffer.dc, 0, 0, length, ScaleByDpi(2), progressColor);
    }
    if (!rightText.IsEmpty())
        DrawTextW(buffer.dc, rightText, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    // The font must leave the buffer's DC again, since GDI does not delete an object that is still
    // selected, and OnDestroy deletes this one.
    SelectObject(buffer.dc, previous);
    buffer.Blit(dc, 0, 0, SRCCOPY);
}

// Frees what the destructor also frees. Setting the font to null keeps the later destructor from
// deleting the same handle twice.
void BrowserContentView::StatusWindow::OnDestroy(WPARAM, LPARAM)
{
    if (font)
        DeleteObject(font);
    font = nullptr;
    buffer.Destroy();
}

LRESULT BrowserContentView::StatusWindow::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // OnPaint covers the whole client area from its buffer, so erasing first would just make the
    // line flicker.
    if (message == WM_ERASEBKGND)
        return 0;
    return NWindow::WndProc(window, message, wParam, lParam);
}

// Thumbnail-size slider --------------------------------------------------------------------------

BrowserContentView::MyThumbSizeSlider::~MyThumbSizeSlider()
{
    bar.Destroy();
    grip.Destroy();
}

void BrowserContentView::MyThumbSizeSlider::PreCreate(CREATESTRUCTW& cs)
{
    cs.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    NWindow::PreCreate(cs);
}

void BrowserContentView::MyThumbSizeSlider::OnCreate()
{
    NWindow::OnCreate();
    tracking = 0;
    if (NSkin* skin = CurrentSkin())
    {
        // AlphaBlend with AC_SRC_ALPHA expects colours already multiplied by their alpha; without
        // this step the soft edges come out too bright.
        if (skin->LoadSkinImage(bar, u"BrowserZoomBar", true))
            bar.PremultiplyAlpha();
        if (skin->LoadSkinImage(grip, u"VideoGrip", false))
            grip.PremultiplyAlpha();
    }
    // The bar picture holds two rows, the normal look above and the hot look below, so the hit
    // rectangles are H / 2 high. The outer S pixels on each side are the buttons and the rest is
    // the track.
    const int S = ScaleByDpi(16), W = bar.width, H = bar.height;
    minusRect = {0, 0, S, H / 2};
    trackRect = {S, 0, W - S, H / 2};
    plusRect = {W - S, 0, W, H / 2};
    CREATESTRUCTW cs{};
    cs.style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    cs.dwExStyle = WS_EX_TOPMOST;
    toolTip.PreCreate(cs);
    toolTip.Create(hwnd, u"...", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_TOPMOST);
}

void BrowserContentView::MyThumbSizeSlider::OnDestroy(WPARAM, LPARAM)
{
    toolTip.Destroy();
    bar.Destroy();
    grip.Destroy();
}

void BrowserContentView::MyThumbSizeSlider::OnPaint(HDC dc)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    const int cw = client.right, ch = client.bottom;
    if (cw <= 0 || ch <= 0)
        return;
    NImage buffer(cw, ch, 32, SkinColour(u"StatusBarBackColor"));
    if (!buffer.valid)
        return;
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // The hot looks follow the cursor's place at paint time, not a stored state. That is why the
    // mouse messages in WndProc repaint the slider even when no value has changed.
    const POINT cursor = CursorIn(hwnd);
    if (bar.valid && bar.dc)
    {
        const int S = ScaleByDpi(16), W = bar.width, H = bar.height;
        AlphaBlend(buffer.dc, 0, 0, std::min(cw, W), std::min(ch, H), bar.dc, 0, 0, std::min(cw, W),
                   std::min(ch, H), blend);
        const bool minusHot = Inside(minusRect, cursor), plusHot = Inside(plusRect, cursor);
        const bool trackHot = Inside(trackRect, cursor);
        // The buttons take their hot look from row S and the track takes its own from row H / 2,
        // so the picture has to be twice S high for these rows to agree.
        AlphaBlend(buffer.dc, minusRect.left, minusRect.top, S, S, bar.dc, 0, minusHot ? S : 0, S, S, blend);
        AlphaBlend(buffer.dc, plusRect.left, plusRect.top, S, S, bar.dc, W - S, plusHot ? S : 0, S, S, blend);
        const int tw = trackRect.right - trackRect.left, th = trackRect.bottom - trackRect.top;
        if (tw > 0 && th > 0)
            AlphaBlend(buffer.dc, trackRect.left, trackRect.top, tw, th, bar.dc, trackRect.left,
                       trackRect.top + (trackHot ? H / 2 : 0), tw, th, blend);
        if (grip.valid && grip.dc)
        {
            // The inverse of ThumbWidthOnTrack: a width of 180 on a track of 185 pixels puts the
            // grip's centre at (180 - 80) * 185 / 370 = 50 pixels from the track's left end.
            const int cx =
                trackRect.left + static_cast<int>((AppSettings.BrowserThumbnailWidth - 80) * tw / 370.0);
            // H / 4 is the middle of the bar's upper row, the one shown on screen.
            AlphaBlend(buffer.dc, cx - grip.width / 2, H / 4 - grip.height / 2, grip.width, grip.height,
                       grip.dc, 0, 0, grip.width, grip.height, blend);
        }
    }
    buffer.Blit(dc, 0, 0, SRCCOPY);
}

// The common end of Step and Drag: stores the size in the settings, deriving the height from the
// width, then has the list lay itself out. A width of 180 at a ratio of 0.75 gives a height of
// 135. Without a view the settings still change. The group display gets its new cell size before
// the items are prepared.
void BrowserContentView::MyThumbSizeSlider::ApplyWidth(int width, double heightPerWidth)
{
    AppSettings.BrowserThumbnailWidth = width;
    AppSettings.BrowserThumbnailHeight = static_cast<int>(width * heightPerWidth);
    if (!view)
        return;
    if (BrowserListView::GroupDisplay* display = view->list.GetGroupDisplay())
        display->UpdateCellSize();
    view->list.PrepareItems();
}

// One click on an end button. It sets SizeDragging and does not clear it; that happens when the
// mouse leaves the slider or a drag on the track ends. The height keeps its present ratio to the
// width, and a stored width of 0 counts as square.
void BrowserContentView::MyThumbSizeSlider::Step(bool plus)
{
    const int w = AppSettings.BrowserThumbnailWidth, h = AppSettings.BrowserThumbnailHeight;
    if (view)
        view->list.SizeDragging = 1;
    ApplyWidth(ThumbWidthAfterStep(w, plus), w != 0 ? static_cast<double>(h) / w : 1.0);
    if (view && view->list.GetHwnd())
        SetFocus(view->list.GetHwnd());
}

// Phase 1 is the press, 0 a move and -1 the release. Each of them applies the width under the
// cursor, and the release also gives the focus back to the list and ends SizeDragging.
void BrowserContentView::MyThumbSizeSlider::Drag(int phase, int cursorX)
{
    if (phase == 1)
    {
        if (view)
            view->list.SizeDragging = 1;
        // The ratio is taken once at the press, because heights are cut to whole pixels and the
        // loss would add up over many moves. From 120x90, moving to 121 gives a height of 90; a
        // ratio taken anew there would give 90 at a width of 122, while the kept 0.75 gives 91.
        const int w = AppSettings.BrowserThumbnailWidth;
        aspect = w != 0 ? static_cast<double>(AppSettings.BrowserThumbnailHeight) / w : 1.0;
    }
    ApplyWidth(ThumbWidthOnTrack(cursorX, trackRect.left, bar.width, ScaleByDpi(16)), aspect);
    if (view && view->list.GetHwnd())
    {
        // Repaints the list at once instead of waiting for the queue, so the thumbnails follow the
        // grip during the drag.
        InvalidateRect(view->list.GetHwnd(), nullptr, TRUE);
        UpdateWindow(view->list.GetHwnd());
    }
    if (phase == -1 && view)
    {
        if (view->list.GetHwnd())
            SetFocus(view->list.GetHwnd());
        view->list.SizeDragging = 0;
    }
}

// Writes the size and the height-to-width ratio, such as "120x90 (0.75)", and centres the tip
// above the slider. A hidden tip is left alone, so whoever wants it shown has to show it before
// this call.
void BrowserContentView::MyThumbSizeSlider::UpdateToolTip()
{
    HWND tip = toolTip.GetHwnd();
    if (!tip || !IsWindowVisible(tip))
        return;
    const int w = AppSettings.BrowserThumbnailWidth, h = AppSettings.BrowserThumbnailHeight;
    WCHAR text[32] = {};
    u16snprintf(text, 32, u"%dx%d (%0.2f)", w, h, w != 0 ? static_cast<double>(h) / w : 0.0);
    // The text is set before the tip is placed, because the position below comes from the width
    // and height of the text.
    toolTip.SetText(text);
    InvalidateRect(tip, nullptr, TRUE);
    RECT slider{};
    GetWindowRect(hwnd, &slider);
    const int x = (slider.left + slider.right) / 2 - toolTip.TextWidth() / 2;
    SetWindowPos(tip, nullptr, x, slider.top - toolTip.TextHeight(), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

LRESULT BrowserContentView::MyThumbSizeSlider::WndProc(HWND window, UINT message, WPARAM wParam,
                                                       LPARAM lParam)
{
    // The coordinates are read as signed numbers: while the mouse is captured, a cursor left of or
    // above the window gives negative values, which would otherwise look like large positive ones.
    const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const auto onElement = [&]
    { return Inside(minusRect, p) || Inside(trackRect, p) || Inside(plusRect, p); };
    const auto repaint = [&]
    {
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
    };
    HWND listWindow = view ? view->list.GetHwnd() : nullptr;
    switch (message)
    {
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_MOUSEWHEEL:
        // Keys and the wheel are passed to the parent, so the slider does not swallow them after a
        // click or while the cursor is over it.
        PostMessageW(GetParent(window), message, wParam, lParam);
        return 0;
    case WM_ERASEBKGND:
        return 0;
    case WM_MOUSEMOVE:
        SetCursor(LoadCursorW(nullptr, onElement() ? IDC_HAND : IDC_ARROW));
        if (Inside(trackRect, p) && (wParam & MK_LBUTTON))
        {
            Drag(0, p.x);
            UpdateToolTip();
        }
        repaint();
        // Asks for one hover and one leave message per visit. The flag stays set until
        // WM_MOUSELEAVE, which ends the tracking, so the request is renewed when the mouse comes
        // back and not at each move.
        if (!tracking)
        {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE | TME_HOVER, window, 10};
            TrackMouseEvent(&track);
            tracking = 1;
        }
        return 0;
    case WM_LBUTTONDOWN:
        // Capture brings the button release here even when the cursor has left the window by then.
        SetCapture(window);
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        if (Inside(trackRect, p))
            Drag(1, p.x);
        repaint();
        return 0;
    case WM_LBUTTONUP:
        ReleaseCapture();
        if (view)
            view->list.SizeDragging = 1;
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        // The place of the release decides what happens: a button steps, the track ends the drag,
        // and a release elsewhere changes no size.
        if (Inside(minusRect, p) || Inside(plusRect, p))
            Step(Inside(plusRect, p));
        else if (Inside(trackRect, p))
            Drag(-1, p.x);
        UpdateToolTip();
        repaint();
        if (listWindow)
            InvalidateRect(listWindow, nullptr, TRUE);
        return 0;
    case WM_MOUSEHOVER:
        hovering = 1;
        // The tip is made visible first, without taking the focus, because UpdateToolTip returns
        // early for a hidden one.
        if (toolTip.GetHwnd())
            SetWindowPos(toolTip.GetHwnd(), nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        UpdateToolTip();
        repaint();
        return 0;
    case WM_MOUSELEAVE:
        tracking = 0;
        hovering = 0;
        ReleaseCapture();
        if (toolTip.GetHwnd())
            ShowWindow(toolTip.GetHwnd(), SW_HIDE);
        repaint();
        // Ends the state that a step leaves behind; the full repaint of the list that follows is
        // then drawn with SizeDragging off.
        if (view)
            view->list.SizeDragging = 0;
        if (listWindow)
            InvalidateRect(listWindow, nullptr, TRUE);
        return 0;
    default:
        break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}

// The view ---------------------------------------------------------------------------------------

BrowserContentView::BrowserContentView() = default;

BrowserContentView::~BrowserContentView()
{
    // The parent may already have destroyed the dialog's window along with its other children, so
    // the handle is tested before use.
    if (searchFilter && IsWindow(searchFilter))
        DestroyWindow(searchFilter);
    coldImages.Destroy();
    hotImages.Destroy();
    disabledImages.Destroy();
    bandBackground.Destroy();
}

// Makes the bars as children of the frame's parent window, which must exist by now. Parts that
// already have a window are kept, so a second call adds just what is lacking. The result is false
// for a missing owner alone; a bar that fails to appear is not reported.
bool BrowserContentView::Create(BrowserFrame* owner, int)
{
    if (!owner)
        return false;
    frame = owner;
    HWND parent = frame->Parent;
    CreateToolBar();
    // Set before the window is created, so messages that arrive during creation already find the
    // view.
    sizeSlider.view = this;
    if (!sizeSlider.GetHwnd())
        sizeSlider.Create(parent);
    if (!statusWindow.GetHwnd())
        statusWindow.Create(parent, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    if (!searchBar)
    {
        searchBar = std::make_unique<SearchFilterDlg>(frame);
        searchBar->DoModeless(SearchFilterDlg::kResource, parent);
        searchFilter = searchBar->GetHwnd();
        if (searchFilter)
            ShowWindow(searchFilter, SW_SHOW);
    }
    searchFilterHeight = searchFilter ? ScaleByDpi(100) : 0;
    // The status line is as high as the rebar, whose height CreateToolBar has to measure first.
    statusHeight = reBarHeight;
    FormatSelectionStatus();
    return true;
}

// Takes the windows down before the pictures they show: the rebar's band refers to the bitmap in
// bandBackground, which therefore goes after the rebar. The heights return to 0, and a later
// Create can start over.
bool BrowserContentView::Destroy()
{
    list.Destroy();
    if (searchFilter && IsWindow(searchFilter))
        DestroyWindow(searchFilter);
    searchFilter = nullptr;
    // The dialog object goes after its window, so messages sent during the window's destruction
    // still have their object.
    searchBar.reset();
    toolBar.Destroy();
    reBar.Destroy();
    sizeSlider.Destroy();
    statusWindow.Destroy();
    coldImages.Destroy();
    hotImages.Destroy();
    disabledImages.Destroy();
    bandBackground.Destroy();
    reBarHeight = statusHeight = searchFilterHeight = 0;
    return true;
}

// Builds the rebar with the tool bar as its one band and measures the result. It returns true on
// every path, also when a window could not be made, so callers have to look at the window handles
// or reBarHeight instead.
bool BrowserContentView::CreateToolBar()
{
    HWND parent = frame ? frame->Parent : nullptr;
    if (!parent || reBar.GetHwnd())
        return true;
    reBar.Create(parent, nullptr,
                 WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | RBS_BANDBORDERS | RBS_VARHEIGHT |
                     RBS_TOOLTIPS | CCS_NODIVIDER | CCS_ADJUSTABLE | CCS_NOPARENTALIGN);
    if (!reBar.GetHwnd())
        return true;
    toolBar.Create(reBar.GetHwnd());
    if (!toolBar.GetHwnd())
        return true;
    toolBar.SetButtons(kBrowserToolBarButtons, static_cast<int>(std::size(kBrowserToolBarButtons)));
    for (int command : {40202, 40205, 40217, 40216})
        toolBar.SetButtonStyle(command, BTNS_WHOLEDROPDOWN);
    const int buttonWidth = ScaleByDpi(SkinInt(u"cxButtonBrowser"));
    const int buttonHeight = ScaleByDpi(SkinInt(u"cyButtonBrowser"));
    toolBar.SetButtonSize(buttonWidth, buttonHeight);
    NSkin* skin = CurrentSkin();
    // The strip holds one picture per button width, so a strip of 480 pixels with buttons of 40
    // gives 12 images. The width test keeps a skin without that value from causing a division by
    // zero.
    if (skin && skin->LoadSkinImage(coldImages, u"BrowserCold", true) && buttonWidth > 0)
    {
        skin->LoadSkinImage(hotImages, u"BrowserHot", true);
        skin->LoadSkinImage(disabledImages, u"BrowserDisabled", true);
        // The strip's top left pixel names the transparent colour, so that corner has to be
        // background in the skin's picture.
        const COLORREF mask = coldImages.dc ? GetPixel(coldImages.dc, 0, 0) : RGB(255, 0, 255);
        toolBar.SetImageList(coldImages.width / buttonWidth, mask, &coldImages, &hotImages, &disabledImages);
    }
    toolBar.SetListStyle(false);

    REBARINFO info{};
    info.cbSize = sizeof(info);
    reBar.SetBarInfo(&info);
    const int bandHeight = std::max(1, buttonHeight);
    // A narrow gradient piece is enough, since the rebar repeats the band's bitmap across its
    // width.
    bandBackground.Create(32, bandHeight, 24, 0);
    DrawGradientRect(bandBackground.dc, 0, 0, 32, bandHeight, SkinColour(u"ToolBarBrowserGradientLeftColor"),
                     SkinColour(u"ToolBarBrowserGradientRightColor"), kGradientTopToBottom);
    // A bitmap can be selected into one DC at a time, so it must leave its own before the rebar
    // can draw with it.
    bandBackground.DeselectBitmap();
    REBARBANDINFOW band{};
    band.cbSize = sizeof(band);
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_BACKGROUND | RBBIM_HEADERSIZE;
    band.fStyle = RBBS_FIXEDBMP | RBBS_GRIPPERALWAYS;
    band.hwndChild = toolBar.GetHwnd();
    // Equal child, minimum and maximum heights keep the band at the height of the buttons.
    band.cyChild = band.cyMinChild = band.cyMaxChild = static_cast<UINT>(bandHeight);
    band.cxHeader = 0;
    band.hbmBack = bandBackground.bitmap;
    reBar.InsertBand(-1, &band);
    RECT bar{};
    // The height is read after the band is inserted, because the rebar sizes itself to its bands.
    // If it reports nothing usable, the band's own height stands in.
    GetWindowRect(reBar.GetHwnd(), &bar);
    reBarHeight = bar.bottom - bar.top;
    if (reBarHeight <= 0)
        reBarHeight = bandHeight;
    if (frame->IsOpen() && !frame->IsInactive())
        UpdateToolButtons();
    return true;
}

void BrowserContentView::EnableToolButton(int command, bool enable)
{
    if (toolBar.GetHwnd())
        SendMessageW(toolBar.GetHwnd(), TB_ENABLEBUTTON, static_cast<WPARAM>(command),
                     MAKELONG(enable ? 1 : 0, 0));
}

// Sets the enabled state of the buttons from the history, the current folder, the view style and
// the selection. It has to run again after any of these changes, as UpdateToolStates does.
void BrowserContentView::UpdateToolButtons()
{
    if (!frame)
        return;
    const int style = frame->ViewStyle;
    // The history runs from newest to oldest and browseIndex is the present place in it. With 3
    // entries and index 1 this gives 2, the present folder and one older, so going back is
    // possible; at index 2 it gives 1 and the button is off.
    const int backEntries = static_cast<int>(browseHistory.size()) - browseIndex;
    EnableToolButton(40182, backEntries >= 2);
    EnableToolButton(40183, browseIndex > 0);
    WCHAR desktop[MAX_PATH] = {};
    WCHAR current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    // Compares the process's current directory, without regard to case, with the user's desktop
    // folder. If the desktop's path cannot be found, the button stays enabled.
    const bool atDesktop =
        SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop)) && desktop[0] &&
        lstrcmpiW(desktop, current) == 0;
    EnableToolButton(40200, !atDesktop);
    EnableToolButton(40204, style != kViewStyleAudioFolder);
    EnableToolButton(40217, style == kViewStyleModernMiniatures || style == kViewStyleClassicMiniatures);
    EnableToolButton(40216, style != kViewStyleReport && list.GetSelectedCount() > 0);
}

bool BrowserContentView::GetToolTipText(NMTTDISPINFOW* info)
{
    if (!info)
        return false;
    // Pairs each command with its place in the language's tool tip list. The places are not
    // continuous: 7 has no command here, so 40206 reads entry 8.
    static constexpr std::pair<int, int> kTips[] = {{40182, 0}, {40183, 1},  {40200, 2},  {40204, 3},
                                                    {40208, 4}, {40203, 5},  {40215, 6},  {40206, 8},
                                                    {40202, 9}, {40205, 10}, {40217, 11}, {40216, 12}};
    const int command = static_cast<int>(info->hdr.idFrom);
    for (const auto& [id, entry] : kTips)
        if (id == command)
        {
            const std::vector<NString> tips = ViewTextList(u"Tooltips", u"BrowserToolbar");
            // A language file with a shorter list gives an empty tip, and the command still counts
            // as handled.
            const NString text =
                entry < static_cast<int>(tips.size()) ? tips[static_cast<size_t>(entry)] : NString();
            u16ncpy(toolTipText, 80, text);
            // Both buffers hold 80 characters, so a longer text is cut to 79 and a closing zero.
            // The second copy relies on this terminator.
            toolTipText[79] = 0;
            u16ncpy(info->szText, 80, toolTipText);
            info->lpszText = info->szText;
            return true;
        }
    return false;
}

// Rebuilds the left status text and returns it. The total comes from the sizes in the loaded
// entries, while the selected sizes are read from disk at each call, so a large selection costs
// file accesses.
NString BrowserContentView::FormatSelectionStatus()
{
    double total = 0;
    for (int i = 0; FileList && i < FileCount; ++i)
        total += static_cast<double>(FileList[i].Size);
    std::vector<NString> paths;
    list.GetSelectedPaths(paths);
    double selected = 0;
    for (const NString& path : paths)
    {
        const DWORD attributes = GetFileAttributesW(path);
        // Selected folders count as items but add no bytes, and paths that have vanished since the
        // load are passed over.
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            selected += FileSizeOnDisk(path);
    }
    // The selection counts the list's items, sub-folders among them, never more than it holds.
    const int items = std::max(FileCount, 0) + std::max(SubfolderCount, 0);
    NString text = SelectionStatusText(statusWindow.totalLabel, FileCount, total, statusWindow.selectedLabel,
                                       std::min(items, static_cast<int>(paths.size())), selected);
    // The text is stored even when there is no window yet. OnPaint draws from leftText, not from
    // the window's own text.
    statusWindow.leftText = text;
    if (HWND window = statusWindow.GetHwnd())
    {
        SetWindowTextW(window, text);
        InvalidateRect(window, nullptr, TRUE);
    }
    return text;
}

// Shows done out of total as a line at the top of the status bar with the text at its right end. A
// total of 0 takes the line away, and a null text clears the right side.
void BrowserContentView::SetProgress(int done, int total, const WCHAR* text)
{
    statusWindow.done = done;
    statusWindow.total = total;
    statusWindow.rightText = text ? text : u"";
    if (HWND window = statusWindow.GetHwnd())
        InvalidateRect(window, nullptr, TRUE);
}

void BrowserContentView::UpdateSearchBar(bool texts)
{
    if (!searchBar || !searchFilter)
        return;
    // The texts are refreshed on request; the layout is redone at each call, after the texts.
    if (texts)
        searchBar->UpdateFilterTexts();
    searchBar->Layout();
}

// Browse history ---------------------------------------------------------------------------------

bool BrowserContentView::AddToBrowseHistory(const WCHAR* folder)
{
    if (!folder)
        return false;
    // While the user is back in the history, loading a folder it already holds adds nothing and
    // keeps the place, so going back does not itself create entries. With C, B, A and index 1,
    // loading B returns false.
    if (browseIndex > 0)
        for (const NString& entry : browseHistory)
            if (lstrcmpiW(entry, folder) == 0)
                return false;
    // A new folder goes to the front and becomes the present place, and the entries newer than the
    // old place stay: loading D at index 1 of C, B, A gives D, C, B, A with index 0. Loading the
    // front folder again adds no duplicate but still returns true.
    if (browseHistory.empty() || lstrcmpiW(browseHistory.front(), folder) != 0)
    {
        browseHistory.insert(browseHistory.begin(), NString(folder));
        browseIndex = 0;
    }
    return true;
}

// Moves one entry toward the oldest and copies its path; loading the folder is up to the caller.
// At the oldest entry the index stays and the call still succeeds with that same path. A path
// longer than the buffer is cut and terminated.
bool BrowserContentView::BrowseBack(WCHAR* buffer, int size)
{
    if (browseHistory.empty() || !buffer || size <= 0)
        return false;
    if (browseIndex < static_cast<int>(browseHistory.size()) - 1)
        ++browseIndex;
    u16ncpy(buffer, static_cast<size_t>(size), browseHistory[static_cast<size_t>(browseIndex)]);
    buffer[size - 1] = 0;
    return true;
}

// Moves one entry toward the newest. Unlike BrowseBack it fails at the end of its range, when the
// index is already 0, and then leaves the buffer untouched.
bool BrowserContentView::BrowseForward(WCHAR* buffer, int size)
{
    if (browseHistory.empty() || browseIndex == 0 || !buffer || size <= 0)
        return false;
    --browseIndex;
    u16ncpy(buffer, static_cast<size_t>(size), browseHistory[static_cast<size_t>(browseIndex)]);
    buffer[size - 1] = 0;
    return true;
}

// The list's view of the bars --------------------------------------------------------------------

// The status line follows the same events as the buttons: selection changes, loads and media.
void BrowserListView::UpdateToolStates()
{
    if (!FrameActive())
        return;
    frame->contentView.UpdateToolButtons();
    frame->contentView.FormatSelectionStatus();
    // False asks for a new layout alone, since the filter texts do not depend on these events.
    frame->contentView.UpdateSearchBar(false);
}
