// The main window's status bar: its panes for the shown file and its painting from the skin.
#include "app/MyStatusBar.h"

#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "base/DisplayHelpers.h"
#include "browser/FileEntry.h"
#include "image/NImageAlpha.h"
#include "imagefile/NExifBlock.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/WFormat.h"
#include "platform/kernel/WStr.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

namespace
{
// The EXIF directory of the shooting data, as libexif numbers it.
constexpr int kExifIfd = 2;
constexpr int kIconCount = 17;
constexpr UINT kOwnerDrawnStyle = 0x1000;

struct IconText
{
    const char16_t* text;
    int icon;
};

// The texts must match what AddExifPanes writes, since StatusIconOf compares whole strings. Texts
// may share a picture: LS1 and LS9 both give 4, FL and LS4 both give 6.
constexpr IconText kIconTexts[] = {
    {u"AWB", 0}, {u"CWB", 1},  {u"FL", 6},   {u"FLA", 7},  {u"FLN", 8},  {u"LS1", 4},  {u"LS2", 5},
    {u"LS3", 3}, {u"LS4", 6},  {u"LS9", 4},  {u"LS10", 10}, {u"LS11", 9}, {u"MM1", 11}, {u"MM2", 12},
    {u"MM3", 13}, {u"MM4", 14}, {u"MM5", 15}, {u"MM6", 16},
};

// Formats in printf style into an NString. The arguments are plain varargs, so an NString has to
// be cast to const WCHAR* before it is passed.
NString StatusFormat(const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    NString text(U16VFormat(format, args).c_str());
    va_end(args);
    return text;
}

// The characters after the last "." of the name in upper case, at most 15.
NString UpperExtension(const WCHAR* path)
{
    const WCHAR* dot = path ? u16rchr(path, u'.') : nullptr;
    std::u16string extension;
    if (dot)
        for (const WCHAR* c = dot + 1; *c && extension.size() < 15; ++c)
            extension.push_back(*c >= u'a' && *c <= u'z' ? static_cast<WCHAR>(*c - 32) : *c);
    return NString(extension.c_str());
}

NString Upper(const WCHAR* text)
{
    std::u16string upper;
    for (const WCHAR* c = text; c && *c; ++c)
        upper.push_back(*c >= u'a' && *c <= u'z' ? static_cast<WCHAR>(*c - 32) : *c);
    return NString(upper.c_str());
}

// The result points into path, so it lives only as long as path does; a null path gives an empty
// text and a path without a slash is returned whole.
const WCHAR* FileNamePart(const WCHAR* path)
{
    if (!path)
        return u"";
    const WCHAR* slash = u16rchr(path, u'/');
    return slash ? slash + 1 : path;
}

// The character width of the columns marked F: a little wider at 96 DPI, narrower above.
int ScaledCharWidth(int average, int dpi)
{
    const double factor = dpi < 120 ? 1.05 : dpi < 144 ? 0.8 : 0.78;
    return static_cast<int>(average * factor);
}

// Minutes are taken modulo 60 after the hours: 3725000 ms is 3725 s and gives "1:02:05". Negative
// times count as 0.
NString HoursMinutesSeconds(int milliseconds)
{
    const int seconds = std::max(0, milliseconds / 1000);
    return StatusFormat(u"%d:%.2d:%.2d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// A fired flash in its automatic mode (bits 3 and 4 both set) is "FLA", any other fired one "FL".
const WCHAR* FlashText(int flash)
{
    // Bit 0 says whether the flash fired: 16 gives FLN, 9 gives FL and 25, with bits 3 and 4 set,
    // gives FLA.
    if (!(flash & 1))
        return u"FLN";
    return ((flash >> 3) & 3) == 3 ? u"FLA" : u"FL";
}

// Collects owner-drawn, centred panes and works out their widths from the text length. Panes added
// with columnF true use the DPI-dependent character width, the others the plain average.
class PaneList
{
public:
    PaneList(const StatusFacts& facts)
        : plain(facts.averageCharWidth), scaled(ScaledCharWidth(facts.averageCharWidth, facts.dpi))
    {
    }
    void Add(const NString& text, bool columnF)
    {
        StatusPane pane;
        pane.text = text;
        pane.width = static_cast<int>(text.GetLength()) * (columnF ? scaled : plain);
        pane.alignment = 1;
        pane.ownerDrawn = true;
        panes.push_back(pane);
    }
    std::vector<StatusPane> panes;

private:
    int plain;
    int scaled;
};

std::vector<StatusPane> OnePane(const NString& text)
{
    StatusPane pane;
    pane.text = text;
    return {pane};
}

// The exposure time decides for the whole group: without a present block or a readable exposure no
// EXIF pane is added. After that f-number, ISO, focal length, white balance and flash get a pane
// even if their tag cannot be read, while light source and metering need a readable value other
// than 0.
void AddExifPanes(PaneList& list, const NExifBlock& exif)
{
    double exposure = 0;
    if (!exif.present || !exif.GetTagRational(exposure, kExifIfd, 33434))
        return;
    // Times below a second are shown as a fraction, so 0.004 becomes "1/250 sec"; the test for 0
    // keeps it out of the division.
    if (exposure != 0 && exposure < 1)
        list.Add(StatusFormat(u"1/%0.0f sec", 1 / exposure), false);
    else
        list.Add(StatusFormat(u"%0.0f sec", exposure), false);
    double fNumber = 0;
    exif.GetTagRational(fNumber, kExifIfd, 33437);
    list.Add(StatusFormat(u"f/%0.1f", fNumber), false);
    int iso = 0;
    exif.GetTagInt(kExifIfd, 34855, iso);
    list.Add(StatusFormat(u"ISO %d", iso), false);
    double focal = 0;
    exif.GetTagRational(focal, kExifIfd, 37386);
    list.Add(StatusFormat(u"%0.0f mm", focal), false);
    int whiteBalance = 0;
    exif.GetTagInt(kExifIfd, 41987, whiteBalance);
    list.Add(NString(whiteBalance == 1 ? u"CWB" : u"AWB"), false);
    int flash = 0;
    exif.GetTagInt(kExifIfd, 37385, flash);
    list.Add(NString(FlashText(flash)), false);
    int lightSource = 0;
    // The number becomes part of the key that StatusIconOf looks up: 10 gives LS10 with icon 10,
    // while a value missing from the table, such as 17, has no icon.
    if (exif.GetTagInt(kExifIfd, 37384, lightSource) && lightSource != 0)
        list.Add(StatusFormat(u"LS%d", lightSource), false);
    int metering = 0;
    if (exif.GetTagInt(kExifIfd, 37383, metering) && metering != 0)
        list.Add(StatusFormat(u"MM%d", metering), false);
}

NString LoadedText(const StatusFacts& facts)
{
    if (facts.scanning)
        return facts.sortingText;
    // A load measured as 0 ms is shown as 0.01 seconds; 250 ms gives 0.25.
    const double seconds = facts.loadMilliseconds == 0 ? 0.01 : facts.loadMilliseconds / 1000.0;
    // The text comes from the language file: only the one argument given is ever read.
    const FormatArg arg = FormatArg::Of(seconds);
    WCHAR buffer[512];
    u16snprintf_checked(buffer, std::size(buffer), facts.loadedText, &arg, 1);
    return NString(buffer);
}
} // namespace

int StatusIconOf(const WCHAR* text)
{
    if (!text)
        return -1;
    for (const IconText& icon : kIconTexts)
        if (u16cmp(icon.text, text) == 0)
            return icon.icon;
    return -1;
}

std::vector<StatusPane> BuildStatusPanes(const StatusFacts& facts)
{
    const int state = facts.loadState;
    // Checked before the folder case below, which also takes kMediaWithoutFile: a picture without
    // a file shows its size, depth and zoom, so a zoom of 0.5 prints as 50%.
    if (state == kMediaWithoutFile && facts.hasImage)
        return OnePane(StatusFormat(u"[%dx%dx%d] [%0.0f%%] %s", facts.width, facts.height, facts.bitsPerPixel,
                              static_cast<double>(facts.zoom) * 100, static_cast<const WCHAR*>(facts.onlyMemoryText)));
    const bool inList = facts.fileCount != 0 && facts.fileIndex >= 0 && facts.fileIndex < facts.fileCount;
    if (state == kMediaNothingLoaded || state == kMediaWithoutFile || !facts.hasImage ||
        facts.format == kFileTypeQSLLIST || !inList)
    {
        if (facts.scanning)
            return OnePane(facts.sortingText);
        return OnePane(StatusFormat(u"[%s] - [%d]", facts.currentFolder ? facts.currentFolder : u"", facts.fileCount));
    }
    if (state == kMediaLoadFailed)
        return OnePane(facts.failedText);

    PaneList list(facts);
    list.Add(StatusFormat(u"%d/%d", facts.fileIndex + 1, facts.fileCount), true);
    list.Add(StatusFormat(u"%s", FileNamePart(facts.path)), true);
    // Both buffers start out empty, so a missing entry still gives two panes, of width 0, and the
    // later panes keep their index.
    WCHAR size[128] = {};
    WCHAR date[128] = {};
    if (facts.entry)
    {
        FormatFileSize(size, 128, static_cast<double>(facts.entry->Size));
        FormatFileTimeLong(&facts.entry->Date, date, 128, true, false);
    }
    list.Add(NString(size), true);
    list.Add(NString(date), true);

    const double zoom = static_cast<double>(facts.zoom) * 100;
    // The cast comes before the multiplication so that large pictures do not overflow int. 6000 x
    // 4000 gives 24.0, and tiny pictures show at least 0.1.
    const double megapixels = std::max(0.1, static_cast<double>(facts.width) * facts.height / 1000000.0);
    if (facts.format == kFileTypeVID)
    {
        list.Add(UpperExtension(facts.path), false);
        list.Add(StatusFormat(u"%dx%d px", facts.width, facts.height), false);
        list.Add(StatusFormat(u"%0.0f %%", zoom), false);
        list.Add(StatusFormat(u"RGB (%d bit)", facts.bitsPerPixel), true);
        list.Add(StatusFormat(u"%.1f MP", megapixels), false);
    }
    else if (facts.format == kFileTypeSND)
    {
        list.Add(UpperExtension(facts.path), false);
        const NString total = HoursMinutesSeconds(facts.animationTotal);
        // For sounds the animation values are milliseconds, not frames, so position and duration
        // are both turned into hours, minutes and seconds.
        const int seconds = std::max(0, facts.animationValue / 1000);
        list.Add(StatusFormat(u"%d:%.2d:%.2d (%s)", seconds / 3600, seconds / 60 % 60, seconds % 60, static_cast<const WCHAR*>(total)), true);
    }
    else
    {
        list.Add(Upper(FileTypeToExtension(static_cast<NImageFileType>(facts.format))), false);
        list.Add(StatusFormat(u"%dx%d px", facts.width, facts.height), false);
        list.Add(StatusFormat(u"%0.0f %%", zoom), false);
        list.Add(StatusFormat(u"%s (%d bit)", facts.bitsPerPixel == 32 ? u"RGBA" : u"RGB", facts.bitsPerPixel), true);
        list.Add(StatusFormat(u"%.1f MP", megapixels), false);
        list.Add(StatusFormat(u"%dx%d DPI", facts.dpiX, facts.dpiY), true);
        if (facts.exif)
            AddExifPanes(list, *facts.exif);
        if (facts.animationActive)
            list.Add(StatusFormat(u"[%2.2d/%2.2d]", facts.animationValue + 1, facts.animationTotal), true);
    }
    list.Add(LoadedText(facts), true);
    StatusPane last;
    last.text = NString(u" ");
    last.width = -1;
    last.alignment = 1;
    last.ownerDrawn = true;
    list.panes.push_back(last);
    return list.panes;
}

void MyStatusBar::PreCreate(CREATESTRUCTW& cs)
{
    // The base class goes first so that the style assigned below has the last word; it replaces
    // the whole value instead of adding flags.
    NStatusBar::PreCreate(cs);
    // Hidden and without a size grip until the start-up or the show command shows it. Layout places
    // it (above the thumbnail bar while that shows): the control keeps the place it is given.
    createParams.style =
        static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CCS_BOTTOM | CCS_NOPARENTALIGN);
}

void MyStatusBar::OnInitialUpdate()
{
    NStatusBar::OnInitialUpdate();
    // 0 means not measured yet: Layout then uses the window's own height until SetVisible has
    // shown the bar.
    height = 0;
    ready = true;
    NWinApp* app = NGetWinApp();
    // Without an application object the key itself serves as the text. UpdateText hands these
    // stored texts on and does not look them up again.
    auto text = [app](const WCHAR* key) { return app ? app->GetLanguage().GetText(u"Messages", key, true) : NString(key); };
    failedText = text(u"FailedLoad");
    sortingText = text(u"StatusSorting");
    onlyMemoryText = text(u"StatusOnlyMemory");
    loadedText = text(u"StatusLoaded");
}

int MyStatusBar::UpdateText()
{
    if (!GetHwnd())
        return 0;
    // While ready is false PaintBar draws nothing, so a half-filled set of panes does not appear.
    ready = false;
    // The new list can be shorter than the last one, for example one folder pane after a full row;
    // blanking first keeps old texts from staying behind it.
    for (NString& text : paneTexts)
        text = NString(u" ");

    // The facts borrow the path, the list entry, the EXIF block and the folder buffer as plain
    // pointers, so they must not outlive this call or a change of CurrentImage or FileList.
    StatusFacts facts;
    facts.loadState = MediaLoadState;
    facts.hasImage = CurrentImage != nullptr;
    if (CurrentImage)
    {
        const NImage& picture = CurrentImage->image;
        facts.format = CurrentImage->GetFileType();
        facts.width = picture.width;
        facts.height = picture.height;
        facts.bitsPerPixel = picture.bitCount;
        facts.dpiX = static_cast<int>(picture.dpiX);
        facts.dpiY = static_cast<int>(picture.dpiY);
        facts.path = CurrentImage->GetFileName();
        facts.exif = &CurrentImage->metadata.exif;
    }
    facts.zoom = ZoomLevel;
    facts.fileCount = FileCount;
    facts.fileIndex = CurrentFileIndex;
    if (FileList && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount)
        facts.entry = &FileList[CurrentFileIndex];
    if (TheApplication && TheApplication->animationBar.IsActive())
    {
        facts.animationActive = true;
        facts.animationValue = TheApplication->animationBar.CurrentFrame();
        facts.animationTotal = TheApplication->animationBar.FrameCount();
    }
    facts.scanning = ViewerScanRunning != 0;
    facts.loadMilliseconds = LastLoadTime;
    WCHAR folder[261] = {};
    if (!GetCurrentDirectoryW(260, folder))
        folder[0] = 0;
    facts.currentFolder = folder;
    HDC dc = GetDC(hwnd);
    TEXTMETRICW metrics{};
    // A fresh DC does not carry the control's font; it is selected here so that the average width
    // fits the text the bar shows. If the metrics fail, the default of 7 stays.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    if (GetTextMetricsW(dc, &metrics))
        facts.averageCharWidth = metrics.tmAveCharWidth;
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    facts.dpi = GetDpi();
    facts.failedText = failedText;
    facts.sortingText = sortingText;
    facts.onlyMemoryText = onlyMemoryText;
    facts.loadedText = loadedText;

    const std::vector<StatusPane> panes = BuildStatusPanes(facts);
    for (size_t i = 0; i < panes.size(); ++i)
    {
        const StatusPane& pane = panes[i];
        SetPane(static_cast<int>(i), pane.width, pane.text, pane.ownerDrawn ? kOwnerDrawnStyle : 0,
                pane.alignment);
    }
    // Set before Layout, whose invalidation leads to a paint that needs the new panes.
    ready = true;
    Layout();
    return 1;
}

bool MyStatusBar::Layout()
{
    if (!GetHwnd() || !MainHwnd)
        return false;
    RECT client{};
    GetClientRect(MainHwnd, &client);
    int bottom = client.bottom;
    MyMainWindow* main = TheApplication ? TheApplication->GetMainWindow() : nullptr;
    if (main && main->thumbnailBar.GetHwnd() && IsWindowVisible(main->thumbnailBar.GetHwnd()))
        bottom -= ScaleByDpi(50);
    RECT bar{};
    GetWindowRect(hwnd, &bar);
    const int barHeight = height > 0 ? height : bar.bottom - bar.top;
    SetWindowPos(hwnd, nullptr, client.left, bottom - barHeight, client.right - client.left, barHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hwnd, nullptr, FALSE);
    return true;
}

// The margin must change once per change of state: showing a visible bar returns early and hiding
// a hidden one does nothing. The bar is not placed here; that is Layout's work.
bool MyStatusBar::SetVisible(bool show)
{
    if (!GetHwnd())
        return false;
    const bool visible = IsWindowVisible(hwnd) != FALSE;
    if (show && visible)
        return true;
    if (visible)
    {
        ShowWindow(hwnd, SW_HIDE);
        // Takes back the stored height that was added on showing, not a newly measured one; height
        // keeps its value while the bar is hidden.
        ImageAreaMargins.bottom -= height;
    }
    if (show)
    {
        ShowWindow(hwnd, SW_SHOWNORMAL);
        RECT bar{};
        GetWindowRect(hwnd, &bar);
        height = bar.bottom - bar.top;
        ImageAreaMargins.bottom += height;
    }
    return true;
}

LRESULT MyStatusBar::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT)
    {
        PaintBar(window);
        return 0;
    }
    return NStatusBar::WndProc(window, message, wParam, lParam);
}

void MyStatusBar::PaintBar(HWND window)
{
    // Until the bar has its panes nothing of it is drawn; then it paints as every skinned status bar.
    if (!ready)
    {
        PAINTSTRUCT ps;
        // The empty BeginPaint and EndPaint pair validates the window; without it Windows would go
        // on sending WM_PAINT.
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return;
    }
    Paint(window);
}
