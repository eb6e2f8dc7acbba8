/*
 * Shows the tabbed detail panel below the basic one, with its tabs, rows, scrolling and opening or
 * closing. Refresh decides which tabs the current file has; OnPaint asks TabRows for the selected
 * tab's rows, draws them and stores contentHeight, which scrolling and the next paint rely on.
 * OpenPanel and ClosePanel change the shared heights in ImageAreaMargins and AppSettings and let
 * the owner lay out again; OnPaint then derives open from the window's real height. SetOwner has
 * to come first, as nothing is painted without an owner.
 */
#include "fileinfo/FileInfoDetail.h"

#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/DisplayHelpers.h"
#include "base/NLanguage.h"
#include "base/TextConversions.h"
#include "browser/FileEntry.h"
#include "fileinfo/FileInfoBasic.h"
#include "fileinfo/FileInfoOwner.h"
#include "fileinfo/XmpListing.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "media/MediaInformation.h"
#include "platform/gdi/GdiFills.h"
#include "platform/gdiplus/GdiPlus.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/WFormat.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"
#include "ui/SkinDrawingSupport.h"

#include <libiptcdata/iptc-data.h>
#include <libiptcdata/iptc-tag.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace
{
// Pixels scrolled for one wheel notch, which Windows reports as 120.
constexpr int kDetailWheelStep = 20;

// The caller owns the font and must delete it; ReleaseResources does so for both.
HFONT DetailFont(bool bold)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfStatusFont;
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    // Adding 36 rounds to the nearest pixel: 9 points at 120 dpi give (1080 + 36) / 72 = 15.
    font.lfHeight = -(9 * dpi + 36) / 72;
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    return CreateFontIndirectW(&font);
}

void DetailGradient(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    // A TRIVERTEX colour channel has 16 bits, so each 8-bit value moves into the high byte: 0x80
    // becomes 0x8000.
    TRIVERTEX vertices[2] = {
        {rect.left, rect.top, static_cast<COLOR16>(GetRValue(top) << 8), static_cast<COLOR16>(GetGValue(top) << 8),
         static_cast<COLOR16>(GetBValue(top) << 8), 0},
        {rect.right, rect.bottom, static_cast<COLOR16>(GetRValue(bottom) << 8),
         static_cast<COLOR16>(GetGValue(bottom) << 8), static_cast<COLOR16>(GetBValue(bottom) << 8), 0}};
    // Names the two vertices by index, upper left and lower right.
    GRADIENT_RECT mesh{0, 1};
    GradientFill(dc, vertices, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

void DetailText(HDC dc, const NString& text, RECT rect, UINT format, COLORREF second, COLORREF first)
{
    // A std::u16string must not be built from a null pointer, so a text without a buffer becomes
    // an empty one.
    std::u16string copy(static_cast<const WCHAR*>(text) ? static_cast<const WCHAR*>(text) : u"");
    if (copy.size() > 259)
        copy.resize(259);
    SetTextColor(dc, second);
    DrawTextW(dc, copy.c_str(), -1, &rect, format);
    // The rectangle was passed by value, so the caller's one does not move. The text goes over its
    // shadow, one pixel up and to the left.
    OffsetRect(&rect, -1, -1);
    SetTextColor(dc, first);
    DrawTextW(dc, copy.c_str(), -1, &rect, format);
}

NString DetailAnsi(const char* bytes, size_t limit)
{
    // The bytes must end with a zero, as strlen looks for it before the limit applies. Null counts
    // as empty.
    size_t length = bytes ? std::min(std::strlen(bytes), limit) : 0;
    std::u16string wide(length, u'\0');
    // MultiByteToWideChar treats a length of 0 as an error, so an empty text does not reach it.
    // One UTF-16 unit for each byte is room enough.
    const int converted = length == 0 ? 0
                                      : MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), wide.data(),
                                                            static_cast<int>(length));
    NString text;
    text.AssignCopy(converted, wide.data());
    return text;
}

// Null before the application object exists; callers must then do without translated labels.
const NLanguage* DetailLanguage()
{
    NAppServices* app = NGetApp();
    return app ? &app->GetLanguage() : nullptr;
}

// A list that is missing or too short gives an empty label, and the row still shows its value.
NString DetailRowLabel(const std::vector<NString>& labels, int index)
{
    return index < static_cast<int>(labels.size()) ? labels[static_cast<size_t>(index)] : NString();
}
} // namespace

// Keeps the last row from rising above the bottom limit and the first from sinking below the top.
// With top 29, height 400 and limit 200, an offset of -300 becomes 200 - 29 - 400 = -229. Content
// shorter than the area would give a positive offset here, which the final min turns into 0.
int LimitDetailScroll(int offset, int top, int contentHeight, int bottomLimit)
{
    if (top + offset + contentHeight < bottomLimit)
        offset = bottomLimit - top - contentHeight;
    return std::min(offset, 0);
}

int DetailWheelPosition(int position, int delta)
{
    // Whole notches count: a delta of 240 moves 40 pixels, -120 moves 20 the other way, and 60
    // moves none.
    const int step = (std::abs(delta) / 120) * kDetailWheelStep;
    return delta < 0 ? position - step : position + step;
}

FileInfoDetail::~FileInfoDetail()
{
    ReleaseResources();
}

void FileInfoDetail::SetOwner(FileInfoOwner* owner)
{
    // The pointer is held twice: the methods here use the member, while the window's user data
    // gets the same value.
    ownerPointer = owner;
    SetUserData(owner);
}

FileInfoOwner* FileInfoDetail::Owner()
{
    return ownerPointer;
}

int FileInfoDetail::Layout()
{
    return ownerPointer && ownerPointer->PhotoViewLayout() == 2 ? 2 : 1;
}

void FileInfoDetail::OnCreate()
{
    // The state is set back here and not just in the class, so a window created again starts
    // closed and without old tabs.
    open = false;
    tabs.clear();
    codecRows.clear();
    selected = -1;
    scroll = 0;
    dragging = false;
    if (NSkin* skin = CurrentSkin())
        skin->LoadSkinImage(groupControls, u"GroupControls", true);
    skindraw::MakeBlendable(groupControls);
    titleFont = DetailFont(true);
    textFont = DetailFont(false);
}

void FileInfoDetail::OnDestroy(WPARAM wParam, LPARAM lParam)
{
    ReleaseResources();
    NWindow::OnDestroy(wParam, lParam);
}

// Called on destruction of the window and of the object; null handles make the second call
// harmless for the fonts.
void FileInfoDetail::ReleaseResources()
{
    for (HFONT* font : {&titleFont, &textFont})
    {
        if (*font)
            DeleteObject(*font);
        *font = nullptr;
    }
    groupControls.Destroy();
}

void FileInfoDetail::Refresh()
{
    tabs.clear();
    codecRows.clear();
    // Starts on the first tab when the panel is open; -1 stands for no selected tab while it is
    // closed.
    selected = open ? 0 : -1;
    scroll = 0;
    dragging = false;
    const FileEntry* entry = ownerPointer ? ownerPointer->CurrentFileEntry() : nullptr;
    if (CurrentImage && entry)
    {
        // Two types are used on purpose of the branches: the one by name chooses between a Codec
        // tab and the metadata tabs, the one of the loaded image chooses which media query runs.
        const NImageFileType byName = FileNameToFileType(CurrentImage->GetFileName());
        const NImageFileType type = CurrentImage->GetFileType();
        if (byName == kFileTypeVID || byName == kFileTypeSND)
        {
            tabs.push_back({NString(u"Codec"), RECT{}, DetailTab::kCodec});
            // While this scope lives, the rows added below go to codecRows. The media file is thus
            // queried once per Refresh, and TabRows copies the result at each paint.
            FileInfoRowScope scope(codecRows);
            // No text buffer is passed, as the rows are what is wanted here; a failed query leaves
            // one row saying so.
            if (type == kFileTypeSND && !GetAudioInfoText(CurrentImage->GetFileName(), kAudioInfoRows, nullptr, 0))
                AddFileInfoText(u"Audio:", u"Unknown/Unavailable");
            if (type == kFileTypeVID && !GetVideoInfoText(CurrentImage->GetFileName(), true, nullptr, 0))
                AddFileInfoText(u"Video:", u"Unknown/Unavailable");
        }
        else
        {
            const NImageMetadata& meta = CurrentImage->metadata;
            if (meta.exif.present && meta.exif.data)
                tabs.push_back({NString(u"EXIF"), RECT{}, DetailTab::kExif});
            // An XMP text of 10 characters or fewer is treated as none.
            if (meta.xmp.size() > 10)
                tabs.push_back({NString(u"XMP"), RECT{}, DetailTab::kXmp});
            if (meta.iptc.present && meta.iptc.data)
                tabs.push_back({NString(u"IPTC"), RECT{}, DetailTab::kIptc});
        }
        std::vector<NString> labels;
        const NLanguage* language = DetailLanguage();
        // The list is fetched just when the language has an entry for it, so labels may remain
        // empty.
        if (language && !language->GetText(u"ToolbarLabels", u"MainTabCtrl", true).IsEmpty())
            language->GetTextList(u"ToolbarLabels", u"MainTabCtrl", labels);
        // This tab is added for any current file, last in the row, so an open panel has something
        // to select. Without labels its title is blank.
        tabs.push_back({labels.empty() ? NString() : labels.front(), RECT{}, DetailTab::kGeneral});
        // The tabs stand side by side with no gap: at a width of 80 the second runs from 81 to
        // 161. PtInRect leaves out the right edge, so no point belongs to two tabs.
        const int width = ScaleByDpi(80);
        for (size_t i = 0; i < tabs.size(); ++i)
            tabs[i].rect = RECT{static_cast<LONG>(i) * width + 1, 0, static_cast<LONG>(i + 1) * width + 1, ScaleByDpi(26)};
    }
    // With no file there are no tabs, and the 0 set above for an open panel has to go back to -1.
    if (selected >= static_cast<int>(tabs.size()))
        selected = tabs.empty() ? -1 : 0;
    if (hwnd)
    {
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
    }
}

void FileInfoDetail::OpenPanel(bool relayout)
{
    open = true;
    scroll = 0;
    // The image margin and the stored panel height grow by the same amount; they must stay in
    // step, as ClosePanel subtracts the stored height from the margin.
    ImageAreaMargins.bottom += ScaleByDpi(200);
    AppSettings.BrowserFileInfoH += ScaleByDpi(200);
    // A tab chosen by a click is already set at this point and is kept.
    if (selected < 0 && !tabs.empty())
        selected = 0;
    // The owner's layout gives the window its new height, from which the next paint works out that
    // the panel is open.
    if (relayout && ownerPointer)
        ownerPointer->Layout();
}

void FileInfoDetail::ClosePanel(bool relayout)
{
    open = false;
    scroll = 0;
    // The margin first loses the current height, whatever it is, then gains the closed one. At 96
    // dpi a height of 306 falls to 76 + 30 = 106 and the margin shrinks by 200.
    ImageAreaMargins.bottom -= AppSettings.BrowserFileInfoH;
    AppSettings.BrowserFileInfoH = ScaleByDpi(76) + ScaleByDpi(30);
    ImageAreaMargins.bottom += AppSettings.BrowserFileInfoH;
    selected = -1;
    if (relayout && ownerPointer)
        ownerPointer->Layout();
}

void FileInfoDetail::Expand()
{
    OpenPanel(true);
}

void FileInfoDetail::Collapse()
{
    ClosePanel(true);
}

// Builds the rows anew at each call, and OnPaint calls it each time it draws an open tab. Without
// an image or entry, or for an unknown kind, the result is empty.
std::vector<FileInfoRow> FileInfoDetail::TabRows(int kind)
{
    std::vector<FileInfoRow> rows;
    const FileEntry* entry = ownerPointer ? ownerPointer->CurrentFileEntry() : nullptr;
    if (!CurrentImage || !entry)
        return rows;
    // Sends the rows of the helper functions below into the local vector, so it has to exist
    // before any of them runs.
    FileInfoRowScope scope(rows);
    const NImageMetadata& meta = CurrentImage->metadata;
    switch (kind)
    {
    case DetailTab::kExif:
        // Checked again here although Refresh did so for the tab, since the data is read from the
        // current image at paint time.
        if (meta.exif.present && meta.exif.data)
            AddExifGroupRows(meta.exif, true, basicPanel ? basicPanel->LocationText() : NString());
        break;
    case DetailTab::kIptc:
        if (meta.iptc.present && meta.iptc.data)
        {
            for (unsigned int i = 0; i < meta.iptc.data->count; ++i)
            {
                const IptcDataSet* set = meta.iptc.data->datasets[i];
                // A tag that the library has no title for comes out as an empty text, so its label
                // is just the colon.
                NString label = DetailAnsi(
                    iptc_tag_get_title(static_cast<IptcRecord>(set->record), static_cast<IptcTag>(set->tag)), 259);
                label.Append(u":");
                // Made new and zeroed for each data set, so a failed read shows an empty value and
                // not the one before.
                WCHAR value[1024] = {};
                meta.iptc.GetTextAt(i, value, 1024);
                AddFileInfoText(label, value);
            }
        }
        break;
    case DetailTab::kCodec:
        rows = codecRows;
        break;
    case DetailTab::kXmp:
        for (const XmpListingRow& row : ListXmpProperties(meta.xmp, DetailLanguage()))
            AddFileInfoText(row.label, row.value);
        break;
    case DetailTab::kGeneral:
    {
        // The rows below pick labels by fixed index, 0 to 9, so the order of the language's list
        // must match this code.
        std::vector<NString> labels;
        const NLanguage* language = DetailLanguage();
        if (language && !language->GetText(u"Dlg_FileInfo", u"RowLabels", true).IsEmpty())
            language->GetTextList(u"Dlg_FileInfo", u"RowLabels", labels);
        const NImageFileType type = CurrentImage->GetFileType();
        std::u16string name(entry->Path);
        const size_t slash = name.find_last_of(u"/\\");
        // Shows the name after the last slash or backslash, or the whole path when it has neither.
        AddFileInfoText(DetailRowLabel(labels, 0), slash == std::u16string::npos ? name.c_str() : name.c_str() + slash + 1);
        if (type != kFileTypeVID && type != kFileTypeSND)
        {
            WCHAR format[128] = {};
            GetFileTypeDisplayName(format, 128, type);
            AddFileInfoText(DetailRowLabel(labels, 1), format);
        }
        WCHAR text[256] = {};
        FormatFileSize(text, 256, static_cast<float>(entry->Size));
        AddFileInfoText(DetailRowLabel(labels, 2), text);
        // The file system's write time; the entry's Date field is a separate value and is shown
        // below for JPEG files.
        FormatFileTimeLong(&entry->LastWriteTime, text, 256, false, true);
        AddFileInfoText(DetailRowLabel(labels, 3), text);
        if (type == kFileTypeJPG)
        {
            FormatFileTimeLong(&entry->Date, text, 256, false, false);
            // Reuses the label of the write time with "EXIF" in front, so no further entry in the
            // language list is needed.
            const NString dateLabel = DetailRowLabel(labels, 3);
            AddFileInfoText(U16Format(u"EXIF %s", static_cast<const WCHAR*>(dateLabel) ? static_cast<const WCHAR*>(dateLabel) : u"").c_str(),
                            text);
        }
        const NImage& image = CurrentImage->image;
        if (image.width > 0 && image.height > 0 && image.bitCount > 0 && type != kFileTypeSND && type != 0)
        {
            // An empty row separates the file's facts from those of the picture.
            AddFileInfoText(u"", u"");
            AddFileInfoRow(DetailRowLabel(labels, 4), u"%d Pixels", image.width);
            AddFileInfoRow(DetailRowLabel(labels, 5), u"%d Pixels", image.height);
            if (image.bitCount < 24)
                AddFileInfoRow(DetailRowLabel(labels, 6), u"%d Bit", static_cast<int>(image.bitCount));
            else
                AddFileInfoRow(DetailRowLabel(labels, 6), u"%d Bit (%0.1f megapixels)", static_cast<int>(image.bitCount),
                               static_cast<double>(image.width) * image.height / 1000000.0);
            // An animation holds a picture of this size per frame.
            const int frames = ownerPointer->AnimationFrameCount();
            // The stride is the bytes of one row: a 24-bit picture of 4000 x 3000 with a stride of
            // 12000 takes 36,000,000 bytes.
            const uint32_t bytes = image.stride * static_cast<uint32_t>(image.height);
            // Just for these three types is the size multiplied by the frame count; for other
            // types with frames, one picture's size is shown.
            const bool framesInMemory =
                frames > 0 && (type == kFileTypeGIF || type == kFileTypeWEBP || type == kFileTypePNG);
            FormatFileSize(text, 256, static_cast<float>(bytes) * (framesInMemory ? static_cast<float>(frames) : 1.0f));
            AddFileInfoText(DetailRowLabel(labels, 7), text);
            AddFileInfoText(DetailRowLabel(labels, 8), AspectRatioText(image.width, image.height).c_str());
            if (type != kFileTypeVID)
                AddFileInfoRow(u"DPI:", u"%dx%d", static_cast<int>(image.dpiX), static_cast<int>(image.dpiY));
            // Types for which the frame count gets a row, provided the owner reports more than 0
            // frames.
            static constexpr NImageFileType kFramed[] = {kFileTypeGIF, kFileTypeMNG, kFileTypeMPO,
                                                         kFileTypeJPS, kFileTypeTIF, kFileTypeICO,
                                                         kFileTypeANI, kFileTypePNG, kFileTypeWEBP};
            if (frames > 0 && std::find(std::begin(kFramed), std::end(kFramed), type) != std::end(kFramed))
            {
                AddFileInfoText(u"", u"");
                AddFileInfoRow(DetailRowLabel(labels, 9), u"%d", frames);
            }
        }
        break;
    }
    default:
        break;
    }
    return rows;
}

void FileInfoDetail::OnPaint(HDC target)
{
    if (!ownerPointer)
        return;
    RECT client{};
    GetClientRect(hwnd, &client);
    const int W = client.right, H = client.bottom;
    if (W <= 0 || H <= 0)
        return;
    const int L = ScaleByDpi(18), strip = ScaleByDpi(26);
    const int layout = Layout();
    // Uses the height from the previous paint: once everything fits, for instance after the window
    // grew, an old offset would leave the rows shifted up.
    if (contentHeight < H - ScaleByDpi(30))
        scroll = 0;
    NImage buffer(W, H, 24, SkinColour(u"AppWindowBackColor"));
    if (!skindraw::Usable(buffer))
        return;
    HDC dc = buffer.dc;
    if (!CurrentImage || !ownerPointer->CurrentFileEntry())
    {
        HPEN pen = CreatePen(PS_SOLID, 1, SkinColour(u"FileInfoDetailBorderColor"));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        RoundRect(dc, 3, 3, W - 3, H - 3, 9, 9);
        // The pen has to be out of the device context before it can be deleted.
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        BitBlt(target, 0, 0, W, H, dc, 0, 0, SRCCOPY);
        return;
    }
    // The real height decides, so the flag follows the owner's layout even when neither OpenPanel
    // nor ClosePanel caused it. At 96 dpi the panel counts as open from 32 pixels.
    open = H > strip + ScaleByDpi(5);
    if (!open)
        selected = -1;
    else if (selected < 0 && !tabs.empty())
        selected = 0;

    SetBkMode(dc, TRANSPARENT);
    if (open)
    {
        DetailGradient(dc, RECT{0, strip, W, H}, SkinColour(u"FileInfoDetailBackGradientColor1"),
                       SkinColour(u"FileInfoDetailBackGradientColor2"));
        if (selected >= 0 && selected < static_cast<int>(tabs.size()))
        {
            const int kind = tabs[static_cast<size_t>(selected)].kind;
            // EXIF and XMP labels get a wider column, but just when there is another tab beside
            // them.
            const bool wide = tabs.size() > 1 && (kind == DetailTab::kExif || kind == DetailTab::kXmp);
            const int labelWidth = wide ? ScaleByDpi(layout == 1 ? 180 : 160) : ScaleByDpi(layout == 1 ? 125 : 100);
            const std::vector<FileInfoRow> rows = TabRows(kind);
            HGDIOBJ oldFont = SelectObject(dc, textFont);
            const int x = 6;
            // The offset is zero or negative, so scrolled rows start above this area; the header
            // is painted later and covers them.
            int y = strip + 3 + scroll;
            const UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
            for (const FileInfoRow& row : rows)
            {
                DetailText(dc, row.label, RECT{x, y, x + labelWidth, y + L}, format,
                           SkinColour(u"FileInfoDetailTextItemColor2"), SkinColour(u"FileInfoDetailTextItemColor1"));
                DetailText(dc, row.value, RECT{x + labelWidth + ScaleByDpi(15), y, x + W, y + L}, format,
                           SkinColour(u"FileInfoDetailTextValueColor2"), SkinColour(u"FileInfoDetailTextValueColor1"));
                // Rows beyond the window are still counted and drawn; the buffer clips them.
                y += L;
            }
            SelectObject(dc, oldFont);
            // Scrollable, Scroll and the next paint use this height. The General tab gets one
            // extra line of room at its end.
            contentHeight = static_cast<int>(rows.size()) * L + (kind == DetailTab::kGeneral ? L : 0);
        }
    }
    // Has to follow the rows, or rows scrolled upwards would show through the tab strip.
    DetailGradient(dc, RECT{0, 0, W, strip}, SkinColour(u"FileInfoDetailHeaderGradientColor1"),
                   SkinColour(u"FileInfoDetailHeaderGradientColor2"));
    {
        HPEN pen = CreatePen(PS_SOLID, 1, SkinColour(u"FileInfoDetailBorderColor"));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        // Rectangle leaves out its right and bottom edges, hence the + 1: the frame's last column
        // is W - 1. When closed, its lower line runs along the bottom of the strip.
        Rectangle(dc, 0, 0, W - 1 + 1, (open ? H - 1 : strip) + 1);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    HGDIOBJ oldFont = SelectObject(dc, titleFont);
    for (size_t i = 0; i < tabs.size(); ++i)
    {
        const bool isSelected = static_cast<int>(i) == selected;
        RECT rect = tabs[i].rect;
        if (isSelected)
        {
            RECT fill = rect;
            // One pixel lower, so the fill does not cover the frame's top line.
            OffsetRect(&fill, 0, 1);
            DetailGradient(dc, fill, SkinColour(u"FileInfoDetailTitleGradientColor2"),
                           SkinColour(u"FileInfoDetailTitleGradientColor1"));
        }
        DetailText(dc, tabs[i].title, rect, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX,
                   SkinColour(isSelected ? u"FileInfoDetailTitleSelectedColor2" : u"FileInfoDetailTitleColor2"),
                   SkinColour(isSelected ? u"FileInfoDetailTitleSelectedColor1" : u"FileInfoDetailTitleColor1"));
    }
    SelectObject(dc, oldFont);
    if (layout == 1 && skindraw::Usable(groupControls))
    {
        // The image holds two pictures side by side: the left half is drawn for a closed panel,
        // the right half for an open one.
        const int g = groupControls.width / 2;
        AlphaBlend(dc, W - g - 1, 0, g, groupControls.height, groupControls.dc, open ? g : 0, 0, g,
                   groupControls.height, skindraw::Blend(255, true));
    }
    BitBlt(target, 0, 0, W, H, dc, 0, 0, SRCCOPY);
}

// Tests the rectangles laid out by Refresh; -1 means the point is on no tab.
int FileInfoDetail::TabAt(POINT p) const
{
    for (size_t i = 0; i < tabs.size(); ++i)
    {
        if (PtInRect(&tabs[i].rect, p))
            return static_cast<int>(i);
    }
    return -1;
}

bool FileInfoDetail::OverGroupButton(POINT p)
{
    // The same conditions as for drawing the button in OnPaint, so an undrawn button takes no
    // click.
    if (Layout() != 1 || !skindraw::Usable(groupControls))
        return false;
    RECT client{};
    GetClientRect(hwnd, &client);
    const int g = groupControls.width / 2;
    return p.x >= client.right - g && p.x <= client.right && p.y >= 0 && p.y <= groupControls.height;
}

bool FileInfoDetail::Scrollable()
{
    RECT client{};
    GetClientRect(hwnd, &client);
    // The 30 units stand for the header strip and a small margin, the same allowance OnPaint uses
    // to reset the offset. Before the first paint of rows the height has its initial value.
    return contentHeight > client.bottom - ScaleByDpi(30);
}

void FileInfoDetail::Scroll(int by)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    // The top value must equal the start of the rows in OnPaint, strip + 3, or the limits would be
    // off; 6 pixels stay free at the bottom.
    scroll = LimitDetailScroll(scroll + by, ScaleByDpi(26) + 3, contentHeight, client.bottom - 6);
    InvalidateRect(hwnd, nullptr, FALSE);
    // Repaints at once, so the rows keep up with the pointer during a drag.
    UpdateWindow(hwnd);
}

LRESULT FileInfoDetail::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message)
    {
    case WM_ERASEBKGND:
        return 0;
    case WM_MOUSEMOVE:
        if (!ownerPointer)
            break;
        // Tabs and the button come first, as they lie in the header, where no dragging starts.
        if (TabAt(p) >= 0 || OverGroupButton(p))
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
        else if (Scrollable() && p.y > ScaleByDpi(30))
        {
            SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
            // The button state in the message is checked too, so a drag whose release was missed
            // does not go on.
            if (dragging && (wParam & MK_LBUTTON))
            {
                const int by = p.y - lastY;
                lastY = p.y;
                // The wheel position follows the drag, so the next wheel step continues from here
                // without a jump.
                wheel = p.y;
                Scroll(by);
            }
        }
        return 0;
    case WM_LBUTTONDOWN:
        if (ownerPointer && Scrollable() && p.y > ScaleByDpi(30))
        {
            // Capture keeps the mouse messages coming when the pointer leaves the window during
            // the drag, the release included.
            SetCapture(window);
            lastY = p.y;
            dragging = true;
        }
        return 0;
    case WM_LBUTTONUP:
        if (!ownerPointer)
            break;
        // A release that ends a drag stops here, so letting go above a tab or the button does not
        // press it.
        if (dragging)
        {
            dragging = false;
            ReleaseCapture();
            lastY = p.y;
            return 0;
        }
        if (const int tab = TabAt(p); tab >= 0)
        {
            // Set before OpenPanel, which would otherwise choose the first tab for a closed panel.
            selected = tab;
            scroll = 0;
            if (!open)
                OpenPanel(true);
            InvalidateRect(window, nullptr, FALSE);
            UpdateWindow(window);
        }
        if (OverGroupButton(p))
        {
            scroll = 0;
            if (open)
                ClosePanel(true);
            else
                OpenPanel(true);
        }
        return 0;
    case WM_MOUSEWHEEL:
    {
        if (!ownerPointer)
            break;
        // The wheel is turned into a pointer position, so it can share lastY with dragging: with
        // both at 100, one notch forward gives 120 and scrolls by 20. The point p is not used
        // here, as wheel messages carry screen coordinates.
        wheel = DetailWheelPosition(wheel, static_cast<short>(HIWORD(wParam)));
        const int by = wheel - lastY;
        lastY = wheel;
        Scroll(by);
        return 0;
    }
    default:
        break;
    }
    return NWindow::WndProc(window, message, wParam, lParam);
}
