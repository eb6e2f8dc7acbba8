// The contact sheet's settings, its page layout and its print job on a printer's DC.
#include "tools/creative/ContactSheet.h"

#include "base/AppSettingsStore.h"
#include "base/DisplayHelpers.h"
#include "base/NPrinter.h"
#include "base/NRegistry.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/File.h"
#include "tools/creative/CreativeSupport.h"

#include <algorithm>

namespace
{
// Lays pictures out in rows and columns with optional text lines and prints the sheets.
// PrintContactSheetJob opens the print job and, for each page, has DrawContactSheetPage fill an
// image with the next slice of files, then sends that image to the printer. The drawing measures
// its fonts first, since LayOutContactSheet needs the text heights to size the cells. A cancel
// travels from the progress callback through the page drawing to the context's CancelRequested,
// which ends the loop.
constexpr const WCHAR* kDocumentName = u"Orvanta Vistrel Contact Sheet";

using FontScope = CreativeFont;

// The number of text lines under each picture, 0 to 3. The page number is not among them, as it
// appears once per page.
int TextLines(const ContactSheetSettings& s)
{
    return (s.writeFilename ? 1 : 0) + (s.writeAttributes ? 1 : 0) + (s.writeDate ? 1 : 0);
}

NString FileDateText(const WCHAR* path)
{
    // Sharing for writing lets the date be read while another program has the file open for
    // writing.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    // A file that cannot be opened gives an empty text, which still takes up its line under the
    // picture.
    if (file == INVALID_HANDLE_VALUE)
        return NString();
    FILETIME written{};
    const bool ok = GetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    WCHAR text[128] = {};
    if (!ok || !FormatFileTimeShort(&written, text, 128, false, true))
        return NString();
    return NString(text);
}

// Returns a pointer into the given path, so it is valid only as long as the path is. Without a
// slash the whole text is the name.
const WCHAR* BareName(const WCHAR* path)
{
    const WCHAR* name = path;
    for (const WCHAR* p = path; *p; ++p)
        if (*p == u'/')
            name = p + 1;
    return name;
}

void DrawCentred(HDC dc, const WCHAR* text, RECT r, COLORREF colour)
{
    SetTextColor(dc, colour);
    // Without DT_NOPREFIX an ampersand in a file name would vanish and underline the next letter.
    // The text is centred across the rectangle and sits at its top.
    DrawTextW(dc, text ? text : u"", -1, &r, DT_CENTER | DT_NOPREFIX | DT_SINGLELINE);
}

// One cell: the picture fitted into the box inside a one-pixel margin, the text lines under it.
void DrawSheetCell(const ContactSheetSettings& s, HDC dc, const ContactSheetLayout& layout, const RECT& cell,
                   const WCHAR* path)
{
    NImage picture;
    // Stays 0 when the picture cannot be loaded; the cell is then left without a picture but still
    // gets its text lines.
    int bits = 0;
    if (LoadImageFile(&picture, path, false, true, nullptr, 0) == 0 && picture.valid && picture.width > 0 &&
        picture.height > 0)
    {
        // Noted before flattening, which can change the bit depth, so that the text shows the
        // depth as loaded.
        bits = picture.bitCount;
        FlattenOnWhite(picture);
        const int cw = cell.right - cell.left, ch = cell.bottom - cell.top;
        // For a cell of 402 x 302 and a picture of 800 x 400 the scale is min(400 / 800, 300 /
        // 400) = 0.5. The result of 400 x 200 is drawn 1 pixel from the left and 1 + 50 from the
        // top.
        const float scale =
            std::min(static_cast<float>(cw - 2) / picture.width, static_cast<float>(ch - 2) / picture.height);
        // In a cell only one or two pixels wide the scale is zero or negative, so each side is
        // held at 1 or more.
        const int pw = std::max(1, static_cast<int>(picture.width * scale));
        const int ph = std::max(1, static_cast<int>(picture.height * scale));
        picture.BltImageFiltered(dc, cell.left + 1 + ((cw - 2 - pw) >> 1),
                                 cell.top + 1 + ((ch - 2 - ph) >> 1), pw, ph, 0);
    }
    int line = 0;
    // Draws into the next strip below the cell and moves one line down. The strips lie in the row
    // gap that the layout reserves for them.
    auto next = [&](const WCHAR* text)
    {
        const RECT r{cell.left, cell.bottom + line * layout.textHeight, cell.right,
                     cell.bottom + (line + 1) * layout.textHeight};
        DrawCentred(dc, text, r, s.colorText);
        ++line;
    };
    if (s.writeFilename)
        next(BareName(path));
    if (s.writeAttributes)
    {
        NString attributes;
        if (bits)
            attributes.Format(u"%d x %d x %d Pixel", picture.width, picture.height, bits);
        // Called even with an empty text, so the date stays on the same line in each cell.
        next(attributes);
    }
    if (s.writeDate)
        next(FileDateText(path));
}
} // namespace

// Loading, layout, page count, drawing and printing all go through this limit, so they agree on
// the number of cells and none divides by zero.
int ClampContactSheetCells(int n)
{
    return std::clamp(n, 1, kContactSheetMaxCells);
}

ContactSheetSettings& ContactSheetSettingsRecord()
{
    static ContactSheetSettings settings;
    return settings;
}

void LoadContactSheetSettings()
{
    ContactSheetSettings& s = ContactSheetSettingsRecord();
    NRegistry registry(HKEY_CURRENT_USER);
    const WCHAR* key = kSettingsKeyPath;
    s.orientation = registry.ReadInt(key, u"PrintContactSheetOrientation", 0);
    s.columns = ClampContactSheetCells(registry.ReadInt(key, u"PrintContactSheetColumns", 4));
    s.rows = ClampContactSheetCells(registry.ReadInt(key, u"PrintContactSheetRows", 6));
    // The spaces are taken as stored and limited only by the layout, because what fits depends on
    // the page size.
    s.spaceH = registry.ReadInt(key, u"PrintContactSheetSpaceH", 80);
    s.spaceV = registry.ReadInt(key, u"PrintContactSheetSpaceV", 20);
    s.writeHeader = registry.ReadInt(key, u"PrintContactSheetWriteHeader", 0) != 0;
    registry.ReadString(key, u"PrintContactSheetszHeader", u"", s.header);
    s.writeFilename = registry.ReadInt(key, u"PrintContactSheetWriteFilename", 1) != 0;
    s.writeAttributes = registry.ReadInt(key, u"PrintContactSheetWriteFileImageAttributes", 0) != 0;
    s.writeDate = registry.ReadInt(key, u"PrintContactSheetWriteFiledate", 1) != 0;
    s.writePageNumber = registry.ReadInt(key, u"PrintContactSheetWritePageNumberOnBottom", 1) != 0;
    s.colorHeader = static_cast<COLORREF>(registry.ReadInt(key, u"PrintContactSheetFontColorHeader", 0));
    s.colorText = static_cast<COLORREF>(registry.ReadInt(key, u"PrintContactSheetFontColorText", 0));
    s.fontSizeHeader = registry.ReadInt(key, u"PrintContactSheetFontSizeHeader", 22);
    s.fontSizeText = registry.ReadInt(key, u"PrintContactSheetFontSizeText", 8);
    s.testPageOnly = registry.ReadInt(key, u"PrintContactSheetTestPageOnly", 0) != 0;
    ReadLogFont(registry, key, u"PrintContactSheetFontHeader", s.fontHeader, 0, 0);
    ReadLogFont(registry, key, u"PrintContactSheetFontText", s.fontText, 0, 0);
}

void SaveContactSheetSettings()
{
    // The names must match those in LoadContactSheetSettings, or a setting silently returns to its
    // default. Switches are stored as 0 or 1.
    const ContactSheetSettings& s = ContactSheetSettingsRecord();
    NRegistry registry(HKEY_CURRENT_USER);
    const WCHAR* key = kSettingsKeyPath;
    registry.WriteInt(key, u"PrintContactSheetOrientation", s.orientation);
    registry.WriteInt(key, u"PrintContactSheetColumns", s.columns);
    registry.WriteInt(key, u"PrintContactSheetRows", s.rows);
    registry.WriteInt(key, u"PrintContactSheetSpaceH", s.spaceH);
    registry.WriteInt(key, u"PrintContactSheetSpaceV", s.spaceV);
    registry.WriteInt(key, u"PrintContactSheetWriteHeader", s.writeHeader);
    registry.WriteString(key, u"PrintContactSheetszHeader", s.header);
    registry.WriteInt(key, u"PrintContactSheetWriteFilename", s.writeFilename);
    registry.WriteInt(key, u"PrintContactSheetWriteFileImageAttributes", s.writeAttributes);
    registry.WriteInt(key, u"PrintContactSheetWriteFiledate", s.writeDate);
    registry.WriteInt(key, u"PrintContactSheetWritePageNumberOnBottom", s.writePageNumber);
    registry.WriteInt(key, u"PrintContactSheetFontColorHeader", static_cast<int>(s.colorHeader));
    registry.WriteInt(key, u"PrintContactSheetFontColorText", static_cast<int>(s.colorText));
    registry.WriteInt(key, u"PrintContactSheetFontSizeHeader", s.fontSizeHeader);
    registry.WriteInt(key, u"PrintContactSheetFontSizeText", s.fontSizeText);
    registry.WriteInt(key, u"PrintContactSheetTestPageOnly", s.testPageOnly);
    WriteLogFont(registry, key, u"PrintContactSheetFontHeader", s.fontHeader);
    WriteLogFont(registry, key, u"PrintContactSheetFontText", s.fontText);
}

// Right and bottom are exclusive. The rectangle holds the picture only; the text lines follow from
// its bottom on.
RECT ContactSheetLayout::Cell(int row, int column) const
{
    const int x = spaceH + column * (spaceH + cellWidth);
    const int y = top + row * (cellHeight + rowGap);
    return RECT{x, y, x + cellWidth, y + cellHeight};
}

ContactSheetLayout LayOutContactSheet(const ContactSheetSettings& s, int width, int height, int headerHeight,
                                      int textHeight)
{
    ContactSheetLayout layout;
    const int columns = ClampContactSheetCells(s.columns), rows = ClampContactSheetCells(s.rows);
    layout.headerHeight = s.writeHeader ? headerHeight : 0;
    // The page number alone also needs the text height, although it adds no line to the cells.
    const bool anyText = s.writeFilename || s.writeAttributes || s.writeDate || s.writePageNumber;
    layout.textHeight = anyText ? textHeight : 0;
    layout.height = height - layout.headerHeight - (s.writePageNumber ? layout.textHeight : 0);
    // Spaces beyond the page would leave cells of no or negative size: each is limited so that a
    // cell keeps at least one pixel.
    layout.spaceH = std::clamp(s.spaceH, 0, std::max(0, (width - columns) / (columns + 1)));
    // The upper limit has to wait for the height of the text lines, so only negative values are
    // removed here.
    int spaceV = std::max(0, s.spaceV);
    const int lines = layout.textHeight * TextLines(s);
    spaceV = std::min(spaceV, std::max(0, (layout.height - rows - (rows + 1) * lines) / (rows + 2)));
    layout.top = spaceV + layout.headerHeight;
    // The gap below a row contains its text lines as well as the space, so text does not run into
    // the next row.
    layout.rowGap = spaceV + lines;
    // On a page of 2000 x 3000 with 4 x 6 cells, spaces of 80 and 20, a text height of 30, two
    // lines per cell and a page number, the height left is 2970 and the row gap 20 + 60 = 80. A
    // cell is (2000 - 400) / 4 = 400 wide and (2970 - 560) / 6 = 401 high.
    layout.cellWidth = std::max(1, (width - (columns + 1) * layout.spaceH) / columns);
    layout.cellHeight = std::max(1, (layout.height - (rows + 1) * layout.rowGap) / rows);
    return layout;
}

// Rounds up: 49 files at 24 per page give (49 + 23) / 24 = 3. An empty list still counts as one
// page, and a test print is one page however many files there are.
int ContactSheetPageCount(const ContactSheetSettings& s, size_t files)
{
    if (s.testPageOnly)
        return 1;
    const size_t perPage =
        static_cast<size_t>(ClampContactSheetCells(s.columns)) * ClampContactSheetCells(s.rows);
    return static_cast<int>(std::max<size_t>(1, (files + perPage - 1) / perPage));
}

// Returns how many files were used, counted from first, and the print job advances by that number.
// Pictures that fail to load count too, since they occupy a cell.
size_t DrawContactSheetPage(const ContactSheetSettings& s, NImage& page, std::span<const NString> files,
                            size_t first, int pageNumber, int pageCount, int dpiY,
                            const std::function<bool(const WCHAR*)>& beforeCell, bool* stopped)
{
    HDC dc = page.dc;
    SetBkMode(dc, TRANSPARENT);
    int headerHeight = 0, textHeight = 0;
    if (s.writeHeader)
    {
        // The header's font lives only in this block, so it is done with before the text font is
        // set up on the same DC.
        FontScope header(dc, s.fontHeader, s.fontSizeHeader, dpiY);
        headerHeight = header.TextHeight();
        DrawCentred(dc, s.header, RECT{0, 0, page.width, page.height - headerHeight}, s.colorHeader);
    }
    FontScope text(dc, s.fontText, s.fontSizeText, dpiY);
    textHeight = text.TextHeight();
    const ContactSheetLayout layout =
        LayOutContactSheet(s, page.width, page.height, headerHeight, textHeight);
    if (s.writePageNumber)
    {
        NString number;
        number.Format(u"%d / %d", pageNumber + 1, pageCount);
        const int bottom = page.height - layout.headerHeight;
        DrawCentred(dc, number, RECT{0, bottom - layout.textHeight, page.width, bottom}, s.colorText);
    }
    const int columns = ClampContactSheetCells(s.columns), rows = ClampContactSheetCells(s.rows);
    size_t next = first;
    bool stop = false;
    // Only the row loop tests stop. The callback is therefore still asked for the remaining cells
    // of the row, but its later answers cannot undo the stop.
    for (int row = 0; row < rows && next < files.size() && !stop; ++row)
        for (int column = 0; column < columns && next < files.size(); ++column)
        {
            if (beforeCell && !beforeCell(files[next]))
                stop = true; // the row is finished first
            DrawSheetCell(s, dc, layout, layout.Cell(row, column), files[next++]);
        }
    if (stopped)
        *stopped = stop;
    return next - first;
}

bool PrintContactSheetJob(CPrintContactSheet& context, const ContactSheetSettings& s, NPrinter& printer,
                          std::span<const NString> files, const ContactSheetProgress& progress,
                          NString& error)
{
    context.CancelRequested = false;
    context.Idle = false;
    // From here on each early exit has to set Idle again, and once the DC exists it has to release
    // it too.
    HDC dc = printer.GetPrinterDC();
    if (!dc)
    {
        error = u"Failed to create Printer DC!";
        context.Idle = true;
        return false;
    }
    // The printable area in device pixels. The page image is composed at this size, so the
    // printer's own vertical resolution is the right one for the font sizes.
    const int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    const int dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    const int pages = ContactSheetPageCount(s, files.size());
    DOCINFOW info{static_cast<int>(sizeof(DOCINFOW)), kDocumentName, nullptr, nullptr, 0};
    if (width < 1 || height < 1 || StartDocW(dc, &info) <= 0)
    {
        error = u"Failed to start the printjob!";
        printer.ReleaseDC();
        context.Idle = true;
        return false;
    }
    const bool landscape = s.orientation == 1;
    const size_t perPage =
        static_cast<size_t>(ClampContactSheetCells(s.columns)) * ClampContactSheetCells(s.rows);
    size_t next = 0;
    for (int p = 0; p < pages && !context.CancelRequested; ++p)
    {
        NImage page;
        // A landscape sheet is composed with the sides swapped and turned afterwards: for a
        // printable area of 4800 x 6800 the image is 6800 x 4800 and fits the paper again after
        // the quarter turn.
        if (!page.Create(landscape ? height : width, landscape ? width : height, 24, kCreativeWhite))
            break;
        // The page sees only its own slice, so it starts at 0 in it. With a test page the loop
        // runs once and prints the first slice.
        const size_t end = std::min(files.size(), next + perPage);
        bool stopped = false;
        // Without a progress callback the answer is true, so the job runs to its end.
        const auto beforeCell = [&](const WCHAR* path) { return !progress || progress(p, pages, path); };
        next += DrawContactSheetPage(s, page, files.subspan(next, end - next), 0, p, pages, dpiY, beforeCell,
                                     &stopped);
        // The page on which the stop came is still printed with the rows drawn so far; the loop
        // condition then prevents another one.
        if (stopped)
            context.CancelRequested = true;
        if (landscape)
            page.RotateRight90();
        if (StartPage(dc) > 0)
        {
            SetStretchBltMode(dc, COLORONCOLOR);
            PatBlt(dc, 0, 0, width, height, WHITENESS);
            printer.DrawImage(page, 0, 0, width, height);
            EndPage(dc);
        }
        if (next >= files.size())
            break;
    }
    // Also reached after a cancel, so the job is closed properly and the pages already sent remain
    // part of it. A failure here is reported ahead of the cancel.
    const bool ended = EndDoc(dc) > 0;
    printer.ReleaseDC();
    context.Idle = true;
    if (!ended)
    {
        error = u"Failed to end the printjob!";
        return false;
    }
    if (context.CancelRequested)
    {
        error = u"Cancelled";
        return false;
    }
    return true;
}
