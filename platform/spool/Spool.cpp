// The print spooler over CUPS. A printer DC is a DC of the drawing layer whose page bitmap is
// the paper at the printer's resolution; each finished page is painted into a PDF of cairo's at
// the paper's size in points, and the document goes to CUPS as one application/pdf job.
#include "platform/spool/WinSpool.h"

#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"
#include "platform/user/ControlCodes.h"
#include "platform/user/DialogTemplateWriter.h"
#include "platform/user/Message.h"
#include "platform/user/Window.h"
#include "platform/user/WinUser.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>
#include <cups/pwg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tvq::spool
{
namespace
{
// Used whenever the queue reports no resolution in the accepted range.
constexpr int kDefaultDpi = 300;
// Caps a page at 268,435,456 pixels, 1 GiB at four bytes each. A4 at 1200 dpi, 9921 by 14031,
// fits; A3 at 2400 dpi, 28063 by 39685, does not.
constexpr long long kMostPagePixels = 1ll << 28;

struct PaperSize
{
    short code;
    const char* pwg;
    int width, height; // hundredths of millimetres, portrait
};
// The settings sheet uses a position in this table as its list index, so kPaperNames must keep the
// same order and length.
constexpr PaperSize kPapers[] = {
    {DMPAPER_A4, "iso_a4_210x297mm", 21000, 29700},      {DMPAPER_LETTER, "na_letter_8.5x11in", 21590, 27940},
    {DMPAPER_LEGAL, "na_legal_8.5x14in", 21590, 35560},  {DMPAPER_A5, "iso_a5_148x210mm", 14800, 21000},
    {DMPAPER_A3, "iso_a3_297x420mm", 29700, 42000},
};

// Null for a code outside the table, which lets the caller keep the paper it already has.
const PaperSize* PaperOfCode(short code)
{
    for (const PaperSize& p : kPapers)
        if (p.code == code)
            return &p;
    return nullptr;
}

std::string Narrow(LPCWSTR text)
{
    return text ? Utf16ToUtf8(U16View(text)) : std::string();
}

// Owns the destination array for one query. The pointers given out by Printers and Find point into
// it, so they must not be used after this object is gone. It is not copyable because two owners
// would free the array twice.
struct CupsDests
{
    cups_dest_t* dests = nullptr;
    int count = 0;
    CupsDests() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests); }
    ~CupsDests() { cupsFreeDests(count, dests); }
    CupsDests(const CupsDests&) = delete;
    CupsDests& operator=(const CupsDests&) = delete;
    // The queues themselves; instances of a queue are options of the user's, not printers.
    std::vector<cups_dest_t*> Printers() const
    {
        std::vector<cups_dest_t*> out;
        for (int i = 0; i < count; ++i)
            if (dests[i].name && !dests[i].instance)
                out.push_back(&dests[i]);
        return out;
    }
    // The match is exact, including case, and instances are never found because Printers leaves
    // them out.
    cups_dest_t* Find(const std::string& name) const
    {
        for (cups_dest_t* d : Printers())
            if (name == d->name)
                return d;
        return nullptr;
    }
};

// What a printer's queue says of its paper and resolution, and what settings change.
struct PrinterSetup
{
    std::string name;
    int dpiX = kDefaultDpi, dpiY = kDefaultDpi;
    // Both at 0 means that the queue names an unknown paper. The sides stay in portrait order even
    // for landscape; users of the sizes swap them.
    int paperWidth = 21000, paperHeight = 29700; // hundredths of millimetres, portrait
    std::string media = "iso_a4_210x297mm";
    short paperCode = DMPAPER_A4;
    bool landscape = false;
    int copies = 1;
};

// Overwrites the built-in A4 and 300 dpi defaults with what the queue says. A queue without a
// media option keeps A4; one with an unrecognized paper gets zero sizes, which ReadSetup later
// refuses unless the caller's settings choose a known paper.
void ReadQueueDefaults(const cups_dest_t& dest, PrinterSetup& setup)
{
    if (const char* media = cupsGetOption("media", dest.num_options, dest.options))
    {
        // The name may be in one of three vocabularies, so the standard PWG names are tried first,
        // then the legacy names, then the PPD names.
        pwg_media_t* m = pwgMediaForPWG(media);
        if (!m)
            m = pwgMediaForLegacy(media);
        if (!m)
            m = pwgMediaForPPD(media);
        if (m)
        {
            setup.paperWidth = m->width, setup.paperHeight = m->length;
            setup.media = m->pwg ? m->pwg : media;
            // Stays 0 unless both sides match the table exactly; the settings sheet then opens
            // with no paper selected.
            setup.paperCode = 0;
            for (const PaperSize& p : kPapers)
                if (p.width == m->width && p.height == m->length)
                    setup.paperCode = p.code;
        }
        else
            setup.paperWidth = setup.paperHeight = 0; // a paper the layer does not know
    }
    // The default resolution is an attribute of the printer, not one of its destination's options.
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, const_cast<cups_dest_t*>(&dest));
    ipp_attribute_t* r = info ? cupsFindDestDefault(CUPS_HTTP_DEFAULT, const_cast<cups_dest_t*>(&dest), info,
                                                    "printer-resolution")
                              : nullptr;
    // Zero stands for no usable resolution and fails the range test below, which leaves the
    // defaults in place.
    int x = 0, y = 0;
    if (r && ippGetValueTag(r) == IPP_TAG_RESOLUTION)
    {
        ipp_res_t units = IPP_RES_PER_INCH;
        // The horizontal value is returned, while the vertical one and the unit come back through
        // the pointers. Values per centimetre are dropped, not converted.
        x = ippGetResolution(r, 0, &y, &units);
        if (units != IPP_RES_PER_INCH)
            x = y = 0;
    }
    else if (const char* text = r ? ippGetString(r, 0, nullptr) : nullptr)
    {
        char unit[8] = {};
        // "600x1200dpi" fills all three fields at once. "600dpi" stops the first pattern after one
        // number, so the second reads 600 and the unit, and the vertical value copies the
        // horizontal one.
        if (std::sscanf(text, "%dx%d%7s", &x, &y, unit) != 3 && std::sscanf(text, "%d%7s", &x, unit) == 2)
            y = x;
        if (std::strcmp(unit, "dpi") != 0)
            x = y = 0;
    }
    // Both values are taken or neither, so a half-read resolution cannot mix with a default.
    if (x >= 72 && x <= 2400 && y >= 72 && y <= 2400)
        setup.dpiX = x, setup.dpiY = y;
    // Comes last because the attribute read above belongs to this information.
    if (info)
        cupsFreeDestInfo(info);
}

// Lays a caller's settings over the queue's. Only fields flagged in dmFields count, and a
// structure too short to reach dmFormName is ignored whole, since the fields read here lie before
// that point.
void ApplySettings(const DEVMODEW& mode, PrinterSetup& setup)
{
    if (mode.dmSize < offsetof(DEVMODEW, dmFormName))
        return;
    // An unknown paper code leaves the queue's paper in force.
    if (mode.dmFields & DM_PAPERSIZE)
        if (const PaperSize* p = PaperOfCode(mode.dmPaperSize))
            setup.paperWidth = p->width, setup.paperHeight = p->height, setup.media = p->pwg,
            setup.paperCode = p->code;
    if (mode.dmFields & DM_ORIENTATION)
        setup.landscape = mode.dmOrientation == DMORIENT_LANDSCAPE;
    // Zero and negative counts are ignored, and 5000 becomes 999.
    if ((mode.dmFields & DM_COPIES) && mode.dmCopies > 0)
        setup.copies = std::min<int>(mode.dmCopies, 999);
}

// The way back from ApplySettings: turns a setup into the structure callers keep and may hand in
// again later.
DEVMODEW ModeOf(const PrinterSetup& setup)
{
    DEVMODEW mode{};
    std::u16string name = Utf8ToUtf16(setup.name);
    // The field holds 32 units. At most 31 are copied, and the zeroed structure supplies the
    // terminator, so longer names are cut.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 31), mode.dmDeviceName);
    mode.dmSpecVersion = DM_SPECVERSION;
    mode.dmSize = sizeof(DEVMODEW);
    mode.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION;
    mode.dmOrientation = setup.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    mode.dmPaperSize = setup.paperCode;
    // This structure counts in tenths of a millimetre, so an A4 width of 21000 becomes 2100.
    mode.dmPaperWidth = static_cast<short>(setup.paperWidth / 10);
    mode.dmPaperLength = static_cast<short>(setup.paperHeight / 10);
    mode.dmCopies = static_cast<short>(setup.copies);
    mode.dmPrintQuality = static_cast<short>(setup.dpiX);
    mode.dmYResolution = static_cast<short>(setup.dpiY);
    mode.dmColor = DMCOLOR_COLOR;
    return mode;
}

// The order gives the caller's settings precedence over the queue's defaults. False means either
// an unknown printer or a paper still without a size after both steps.
bool ReadSetup(const std::string& name, const DEVMODEW* mode, PrinterSetup& setup)
{
    CupsDests dests;
    cups_dest_t* dest = dests.Find(name);
    if (!dest)
        return false;
    setup.name = name;
    ReadQueueDefaults(*dest, setup);
    if (mode)
        ApplySettings(*mode, setup);
    return setup.paperWidth > 0 && setup.paperHeight > 0;
}

// 2540 hundredths of a millimetre make an inch. At 300 dpi an A4 width of 21000 gives 2480.3,
// rounded to 2480, and a height of 29700 gives 3508.
int PixelsOf(int hundredthsOfMm, int dpi)
{
    return static_cast<int>(std::lround(hundredthsOfMm / 2540.0 * dpi));
}

// Cairo calls this repeatedly with pieces of the PDF, both while pages are added and when the
// surface is finished, so each piece is appended.
cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The state behind one printer DC: its setup, the bitmap that drawing lands in, and the document
// in progress. StartDocW opens the document, StartPage and EndPage alternate within it, and EndDoc
// or AbortDoc returns it to idle; the page bitmap outlives documents and is reused for each page.
class PrinterDevice : public GdiDevice
{
public:
    PrinterSetup setup;
    int width = 0, height = 0; // the page in pixels, as it lies (landscape is wider)
    HBITMAP page = nullptr;
    // Points into the memory of the page bitmap and is valid only as long as that bitmap exists.
    BYTE* bits = nullptr;

    // The document between StartDocW and EndDoc.
    bool inDocument = false, inPage = false, pageFailed = false;
    std::string title;
    // The surface writes here through a pointer, so this string must stay in place until the
    // surface is destroyed.
    std::string pdf;
    cairo_surface_t* surface = nullptr;

    ~PrinterDevice() override
    {
        Drop();
        if (page)
            DeleteObject(page);
    }
    // A point is 1/72 inch: an A4 portrait page is 21000 / 2540 * 72, about 595.3 points wide.
    // PointsHigh does the same for the other side.
    double PointsWide() const { return (setup.landscape ? setup.paperHeight : setup.paperWidth) / 2540.0 * 72; }
    double PointsHigh() const { return (setup.landscape ? setup.paperWidth : setup.paperHeight) / 2540.0 * 72; }
    // Unlisted indices answer 0. Printable and physical sizes are equal and the offsets are 0, so
    // programs see a page without margins.
    int Caps(int index) const override
    {
        switch (index)
        {
        case TECHNOLOGY: return DT_RASPRINTER;
        case HORZSIZE: return (setup.landscape ? setup.paperHeight : setup.paperWidth) / 100;
        case VERTSIZE: return (setup.landscape ? setup.paperWidth : setup.paperHeight) / 100;
        case HORZRES:
        case PHYSICALWIDTH: return width;
        case VERTRES:
        case PHYSICALHEIGHT: return height;
        case PHYSICALOFFSETX:
        case PHYSICALOFFSETY: return 0;
        // The resolutions turn with the page: in landscape the pixel width was computed from the
        // paper's height at dpiY.
        case LOGPIXELSX: return setup.landscape ? setup.dpiY : setup.dpiX;
        case LOGPIXELSY: return setup.landscape ? setup.dpiX : setup.dpiY;
        case BITSPIXEL: return 32;
        case PLANES: return 1;
        case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
        default: return 0;
        }
    }
    // All bytes at 0xFF make white paper.
    void ClearPage() { std::memset(bits, 0xFF, static_cast<size_t>(width) * height * 4); }
    // Returns the device to idle from whatever state it is in. The surface goes first because
    // destroying it can still write its remaining output into the pdf string, which is cleared
    // afterwards.
    void Drop()
    {
        if (surface)
            cairo_surface_destroy(surface);
        surface = nullptr;
        pdf.clear();
        inDocument = inPage = pageFailed = false;
    }
    // The page's pixels (top-down, BGRX, as cairo's RGB24 lays them out) into the PDF.
    bool PaintPage()
    {
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS)
        {
            cairo_surface_destroy(image);
            return false;
        }
        // Cairo requires a flush before its pixels are touched directly and a dirty mark
        // afterwards; without them it could paint from stale contents.
        cairo_surface_flush(image);
        BYTE* target = cairo_image_surface_get_data(image);
        int stride = cairo_image_surface_get_stride(image);
        // Copied row by row because the row length in the image is cairo's choice and is not
        // assumed to equal width * 4.
        for (int y = 0; y < height; ++y)
            std::memcpy(target + static_cast<ptrdiff_t>(y) * stride, bits + static_cast<ptrdiff_t>(y) * width * 4,
                        static_cast<size_t>(width) * 4);
        cairo_surface_mark_dirty(image);
        cairo_t* cr = cairo_create(surface);
        // One bitmap pixel becomes a fraction of a point: at 300 dpi about 0.24, so the page fills
        // the paper whatever the resolution.
        cairo_scale(cr, PointsWide() / width, PointsHigh() / height);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_paint(cr);
        cairo_show_page(cr);
        // Cairo keeps the first error on its context, so this one test covers the calls before it.
        bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        cairo_surface_destroy(image);
        return ok;
    }
    // The finished PDF to the printer as one job; false when the printer refuses it.
    bool Send()
    {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, setup.name.c_str(), nullptr);
        // The queue may have been removed since StartDocW checked it.
        if (!dest)
            return false;
        bool ok = false;
        // The server CUPS is pointed at: the queue's own URI names the machine's usual port.
        http_t* http = CUPS_HTTP_DEFAULT;
        cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
        if (info)
        {
            cups_option_t* options = nullptr;
            int count = 0;
            count = cupsAddOption("media", setup.media.c_str(), count, &options);
            count = cupsAddIntegerOption("copies", setup.copies, count, &options);
            int job = 0;
            const char* name = title.empty() ? "Document" : title.c_str();
            // Statuses up to this one are successes, including those where the printer replaced or
            // ignored an option.
            if (cupsCreateDestJob(http, dest, info, &job, name, count, options) <= IPP_STATUS_OK_CONFLICTING &&
                job > 0)
            {
                // The steps depend on each other: the document is opened, marked as the last one
                // of the job, filled, and then closed. Success needs all three.
                if (cupsStartDestDocument(http, dest, info, job, name, CUPS_FORMAT_PDF, 0, nullptr, 1) ==
                        HTTP_STATUS_CONTINUE &&
                    cupsWriteRequestData(http, pdf.data(), pdf.size()) == HTTP_STATUS_CONTINUE)
                    ok = cupsFinishDestDocument(http, dest, info) == IPP_STATUS_OK;
                // The job already exists on the server at this point, so a failed transfer cancels
                // it instead of leaving it without a document.
                if (!ok)
                    cupsCancelDestJob(http, dest, job);
            }
            cupsFreeOptions(count, options);
            cupsFreeDestInfo(info);
        }
        cupsFreeDests(1, dest);
        return ok;
    }
};

// Null for an unknown DC and also for a valid DC whose device is not a printer, such as one for
// the screen.
std::shared_ptr<PrinterDevice> DeviceOf(HDC dc)
{
    auto object = LookupGdiDc(dc);
    return object ? std::dynamic_pointer_cast<PrinterDevice>(object->device) : nullptr;
}

// The same lookup for the public calls, which report a wrong DC through the last error.
std::shared_ptr<PrinterDevice> DeviceFailing(HDC dc)
{
    auto device = DeviceOf(dc);
    if (!device)
        SetLastError(ERROR_INVALID_HANDLE);
    return device;
}

// The handle of OpenPrinterW.
struct OpenedPrinter
{
    // The address of this object is the handle itself, and the name is looked up in CUPS again at
    // each use.
    std::string name;
};
// Guards the list below; hold it for each access to Opened.
std::mutex& OpenedLock()
{
    static std::mutex lock;
    return lock;
}
// Allocated once and not destroyed at exit, so it remains usable while other static objects are
// being torn down.
std::vector<std::unique_ptr<OpenedPrinter>>& Opened()
{
    static auto* opened = new std::vector<std::unique_ptr<OpenedPrinter>>;
    return *opened;
}
// Compares addresses without following the handle, so a stale or foreign value is simply not
// found. The name is copied under the lock, because another thread may close the printer right
// afterwards.
bool FindOpened(HANDLE handle, std::string& name)
{
    std::lock_guard guard(OpenedLock());
    for (auto& p : Opened())
        if (p.get() == handle)
        {
            name = p->name;
            return true;
        }
    return false;
}

// ---- The settings sheet: paper, orientation and copies ----
constexpr int kSheetPaper = 100, kSheetPortrait = 101, kSheetLandscape = 102, kSheetCopies = 103;
// Labels for kPapers, position by position; a paper added there needs its label here.
const char16_t* const kPaperNames[] = {u"A4", u"Letter", u"Legal", u"A5", u"A3"};

// Works on the PrinterSetup passed at creation, kept in the dialog's user data. It fills the
// controls from it at the start and writes back only on OK.
INT_PTR CALLBACK SheetProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
    {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        auto* setup = reinterpret_cast<PrinterSetup*>(lParam);
        HWND paper = GetDlgItem(dialog, kSheetPaper);
        // When no paper matches, -1 leaves the box without a selection.
        int selected = -1;
        for (size_t i = 0; i < std::size(kPapers); ++i)
        {
            SendMessageW(paper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kPaperNames[i]));
            if (kPapers[i].code == setup->paperCode)
                selected = static_cast<int>(i);
        }
        SendMessageW(paper, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
        CheckRadioButton(dialog, kSheetPortrait, kSheetLandscape, setup->landscape ? kSheetLandscape : kSheetPortrait);
        SetDlgItemInt(dialog, kSheetCopies, static_cast<UINT>(setup->copies), FALSE);
        return TRUE;
    }
    auto* setup = reinterpret_cast<PrinterSetup*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG find no setup stored yet and go to the default
    // handling.
    if (!setup || message != WM_COMMAND)
        return FALSE;
    if (LOWORD(wParam) == IDOK)
    {
        LRESULT paper = SendDlgItemMessageW(dialog, kSheetPaper, CB_GETCURSEL, 0, 0);
        // With nothing selected the index is negative, and the paper from the queue is kept.
        if (paper >= 0 && static_cast<size_t>(paper) < std::size(kPapers))
        {
            const PaperSize& p = kPapers[paper];
            setup->paperWidth = p.width, setup->paperHeight = p.height, setup->media = p.pwg, setup->paperCode = p.code;
        }
        setup->landscape = IsDlgButtonChecked(dialog, kSheetLandscape) != 0;
        BOOL ok = FALSE;
        UINT copies = GetDlgItemInt(dialog, kSheetCopies, &ok, FALSE);
        // A count of 0 becomes 1, while an empty or unreadable field leaves the old count.
        if (ok)
            setup->copies = static_cast<int>(std::clamp<UINT>(copies, 1, 999));
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL)
    {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

bool ShowSettingsSheet(HWND owner, PrinterSetup& setup)
{
    tvq::user::TemplateWriter t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 180, 110,
                                Utf8ToUtf16(setup.name) + u" Properties");
    t.Add(u"STATIC", u"&Paper:", WS_VISIBLE, -1, 8, 10, 50, 9);
    t.Add(u"COMBOBOX", u"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kSheetPaper, 60, 8, 112, 80);
    t.Add(u"BUTTON", u"Orientation", WS_VISIBLE | BS_GROUPBOX, -1, 8, 26, 164, 30);
    t.Add(u"BUTTON", u"P&ortrait", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, kSheetPortrait, 16, 40,
          70, 10);
    t.Add(u"BUTTON", u"L&andscape", WS_VISIBLE | BS_AUTORADIOBUTTON, kSheetLandscape, 92, 40, 70, 10);
    t.Add(u"STATIC", u"&Copies:", WS_VISIBLE, -1, 8, 66, 50, 9);
    t.Add(u"EDIT", u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, kSheetCopies, 60, 64, 40, 12);
    t.Add(u"BUTTON", u"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 62, 90, 52, 14);
    t.Add(u"BUTTON", u"Cancel", WS_VISIBLE | WS_TABSTOP, IDCANCEL, 120, 90, 52, 14);
    // The dialog edits a copy, so cancelling or a failure to open leaves the caller's setup as it
    // was.
    PrinterSetup edited = setup;
    if (DialogBoxIndirectParamW(nullptr, t.Get(), owner, SheetProc, reinterpret_cast<LPARAM>(&edited)) != IDOK)
        return false;
    setup = edited;
    return true;
}
} // namespace

} // namespace tvq::spool

using namespace tvq::spool;

// Meant to be called twice: first to learn the byte count through needed, then with a buffer of
// that size. The buffer holds the fixed records first and the names they point to behind them, so
// the pointers are valid only while the buffer is.
BOOL EnumPrintersW(DWORD flags, LPWSTR, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned)
{
    if (needed)
        *needed = 0;
    if (returned)
        *returned = 0;
    if (level != 4)
    {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::vector<std::pair<std::u16string, bool>> names;
    if (flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS | PRINTER_ENUM_DEFAULT))
    {
        CupsDests dests;
        // The default flag alone limits the list to the default printer. Combined with other flags
        // it no longer filters.
        for (cups_dest_t* d : dests.Printers())
            if (!(flags & PRINTER_ENUM_DEFAULT) || (flags & ~PRINTER_ENUM_DEFAULT) || d->is_default)
                names.emplace_back(Utf8ToUtf16(d->name), d->is_default != 0);
    }
    // Counts bytes: a single printer named Lab needs one record plus 4 two-byte units, the
    // terminator included.
    size_t total = names.size() * sizeof(PRINTER_INFO_4W);
    for (auto& n : names)
        total += (n.first.size() + 1) * sizeof(WCHAR);
    if (needed)
        *needed = static_cast<DWORD>(total);
    if (!buffer || size < total)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* records = reinterpret_cast<PRINTER_INFO_4W*>(buffer);
    // The names start right behind the last record, and each one begins after the previous
    // terminator.
    auto* text = reinterpret_cast<WCHAR*>(buffer + names.size() * sizeof(PRINTER_INFO_4W));
    for (size_t i = 0; i < names.size(); ++i)
    {
        std::copy(names[i].first.begin(), names[i].first.end(), text);
        text[names[i].first.size()] = 0;
        records[i].pPrinterName = text;
        records[i].pServerName = nullptr;
        records[i].Attributes = PRINTER_ATTRIBUTE_LOCAL | (names[i].second ? PRINTER_ATTRIBUTE_DEFAULT : 0);
        text += names[i].first.size() + 1;
    }
    if (returned)
        *returned = static_cast<DWORD>(names.size());
    return TRUE;
}

// The size counts characters with the terminator, both ways: for Lab it becomes 4. On a buffer
// that is missing or too small only the needed size is stored, so the caller can retry.
BOOL GetDefaultPrinterW(LPWSTR buffer, LPDWORD size)
{
    if (!size)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string name;
    {
        CupsDests dests;
        for (cups_dest_t* d : dests.Printers())
            if (d->is_default)
                name = Utf8ToUtf16(d->name);
    }
    if (name.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    DWORD units = static_cast<DWORD>(name.size() + 1);
    if (!buffer || *size < units)
    {
        *size = units;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *size = units;
    return TRUE;
}

// Builds the device, then its page bitmap, then the DC, and joins them last. Until that last step
// the local pointer owns the device, so an early return also frees the bitmap through its
// destructor.
HDC CreateDCW(LPCWSTR, LPCWSTR device, LPCWSTR, const DEVMODEW* settings)
{
    auto printer = std::make_shared<PrinterDevice>();
    if (!device || !*device || !ReadSetup(Narrow(device), settings, printer->setup))
    {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    const PrinterSetup& s = printer->setup;
    // Sizes are computed in portrait, where dpiX belongs to the paper's width, and swapped
    // afterwards. A4 landscape at 300 dpi becomes 3508 by 2480.
    int w = PixelsOf(s.paperWidth, s.dpiX), h = PixelsOf(s.paperHeight, s.dpiY);
    if (s.landscape)
        std::swap(w, h);
    // The product is formed in 64 bits, as it could overflow an int before being compared with the
    // cap.
    if (w < 1 || h < 1 || static_cast<long long>(w) * h > kMostPagePixels)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    printer->width = w, printer->height = h;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the rows run from the top, the order in which PaintPage copies them.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    printer->page = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!printer->page)
        return nullptr;
    printer->bits = static_cast<BYTE*>(bits);
    printer->ClearPage();
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc || !SelectObject(dc, printer->page))
    {
        // The DC goes before the bitmap, which the device's destructor deletes on return, so the
        // bitmap is no longer selected by then.
        if (dc)
            DeleteDC(dc);
        return nullptr;
    }
    LookupGdiDc(dc)->device = std::move(printer); // from now on the page stays selected
    return dc;
}

// Checks the queue and opens an empty PDF; CUPS gets no job until EndDoc. The number returned is a
// count kept by this process, not the number of a CUPS job.
int StartDocW(HDC dc, const DOCINFOW* info)
{
    auto device = DeviceFailing(dc);
    if (!device || device->inDocument)
        return device ? (SetLastError(ERROR_INVALID_PARAMETER), SP_ERROR) : SP_ERROR;
    {
        CupsDests dests;
        cups_dest_t* dest = dests.Find(device->setup.name);
        // A queue that does not state the option counts as accepting; only an explicit "false"
        // refuses.
        const char* accepting =
            dest ? cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options) : nullptr;
        if (!dest || (accepting && std::strcmp(accepting, "false") == 0))
        {
            SetLastError(ERROR_PRINTER_NOT_FOUND);
            return SP_ERROR;
        }
    }
    device->title = info && info->lpszDocName ? Narrow(info->lpszDocName) : std::string();
    device->pdf.clear();
    device->surface =
        cairo_pdf_surface_create_for_stream(Collect, &device->pdf, device->PointsWide(), device->PointsHigh());
    if (cairo_surface_status(device->surface) != CAIRO_STATUS_SUCCESS)
    {
        // Cairo returns an object even on failure, and it still has to be destroyed.
        device->Drop();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return SP_ERROR;
    }
    if (!device->title.empty())
        cairo_pdf_surface_set_metadata(device->surface, CAIRO_PDF_METADATA_TITLE, device->title.c_str());
    device->inDocument = true;
    static int jobs = 0;
    return ++jobs;
}

// Needs an open document with no page open. The bitmap is whitened because it still holds the
// drawing of the previous page.
int StartPage(HDC dc)
{
    auto device = DeviceFailing(dc);
    if (!device || !device->inDocument || device->inPage)
        return device ? (SetLastError(ERROR_INVALID_PARAMETER), SP_ERROR) : SP_ERROR;
    device->ClearPage();
    device->inPage = true;
    return 1;
}

int EndPage(HDC dc)
{
    auto device = DeviceFailing(dc);
    if (!device || !device->inPage)
        return device ? (SetLastError(ERROR_INVALID_PARAMETER), SP_ERROR) : SP_ERROR;
    // Cleared before painting, so the page is over even when it fails. The failure is remembered,
    // and EndDoc then sends nothing instead of a document with a missing page.
    device->inPage = false;
    if (!device->PaintPage())
    {
        device->pageFailed = true;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return SP_ERROR;
    }
    return 1;
}

int EndDoc(HDC dc)
{
    auto device = DeviceFailing(dc);
    if (!device || !device->inDocument)
        return device ? (SetLastError(ERROR_INVALID_PARAMETER), SP_ERROR) : SP_ERROR;
    // A page left open is completed here so that its drawing is not lost.
    if (device->inPage)
        EndPage(dc);
    // Finishing writes the end of the PDF into the string, so it has to precede Send.
    cairo_surface_finish(device->surface);
    bool ok = !device->pageFailed && cairo_surface_status(device->surface) == CAIRO_STATUS_SUCCESS &&
              device->Send();
    // Runs after Send, which reads the PDF, and on failure too, so the DC is ready for another
    // document.
    device->Drop();
    if (!ok)
    {
        SetLastError(ERROR_PRINT_CANCELLED);
        return SP_ERROR;
    }
    return 1;
}

int AbortDoc(HDC dc)
{
    auto device = DeviceFailing(dc);
    if (!device || !device->inDocument)
        return SP_ERROR;
    // Nothing has reached CUPS before EndDoc, so dropping the local state is all that cancelling
    // takes.
    device->Drop();
    return 1;
}

// Checks that the printer exists and then registers a handle, to be released by ClosePrinter. On
// failure the handle is null.
BOOL OpenPrinterW(LPWSTR name, HANDLE* printer, void*)
{
    if (!printer)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *printer = nullptr;
    std::string narrow = Narrow(name);
    {
        CupsDests dests;
        if (narrow.empty() || !dests.Find(narrow))
        {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            return FALSE;
        }
    }
    auto opened = std::make_unique<OpenedPrinter>();
    opened->name = narrow;
    *printer = opened.get();
    // Taken only after the CUPS query, so a slow server does not hold up other users of the list.
    std::lock_guard guard(OpenedLock());
    Opened().push_back(std::move(opened));
    return TRUE;
}

BOOL ClosePrinter(HANDLE printer)
{
    std::lock_guard guard(OpenedLock());
    auto& opened = Opened();
    auto it = std::find_if(opened.begin(), opened.end(), [&](auto& p) { return p.get() == printer; });
    if (it == opened.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Deletes the object behind the handle; closing it a second time then fails with
    // ERROR_INVALID_HANDLE.
    opened.erase(it);
    return TRUE;
}

// With mode 0 it returns the number of bytes a settings structure needs. Otherwise it merges the
// queue's defaults with the input, optionally shows the sheet, and returns IDOK, IDCANCEL or -1
// for an error.
LONG DocumentPropertiesW(HWND owner, HANDLE printer, LPWSTR, DEVMODEW* out, const DEVMODEW* in, DWORD mode)
{
    std::string name;
    if (!FindOpened(printer, name))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (mode == 0)
        return sizeof(DEVMODEW);
    PrinterSetup setup;
    // The input structure counts only when its flag is set; without it the queue's defaults stand
    // alone.
    if (!ReadSetup(name, (mode & DM_IN_BUFFER) ? in : nullptr, setup))
    {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return -1;
    }
    LONG answer = IDOK;
    if ((mode & DM_IN_PROMPT) && !ShowSettingsSheet(owner, setup))
        answer = IDCANCEL;
    // After a cancel the output is left untouched, so a caller may pass the same structure for
    // input and output.
    if ((mode & DM_OUT_BUFFER) && out && answer == IDOK)
        *out = ModeOf(setup);
    return answer;
}
