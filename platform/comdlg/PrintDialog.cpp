// The print and page set-up dialogs over CUPS's destinations: the printer, the copies and the
// pages to print, or the paper, its orientation and the margins; the choice goes back as the
// published DEVNAMES and DEVMODEW records in global memory.
#include "platform/comdlg/DialogKit.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/Utf.h"
#include "platform/user/ControlCodes.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/MessageBox.h"
#include "platform/user/Window.h"
#include "platform/user/WinUser.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstring>

namespace tvq::comdlg
{
namespace
{
// kAll, kSelection and kPages must stay consecutive, because CheckRadioButton clears all ids from
// the first to the last.
constexpr int kPrinter = 0x0470, kCopies = 0x0482, kCollate = 0x0411, kAll = 0x0420, kSelection = 0x0421,
              kPages = 0x0422, kFrom = 0x0480, kTo = 0x0481;
// Moved up by 16 from the print range ids. The two stay neighbours for CheckRadioButton.
constexpr int kPaper = 0x0471, kPortrait = 0x0420 + 16, kLandscape = 0x0421 + 16, kLeft = 0x0483,
              kTop = 0x0484, kRight = 0x0485, kBottom = 0x0486;

// A copy of what the dialogs need from a CUPS destination, so it outlives the list CUPS returned.
struct Printer
{
    std::u16string name;
    bool isDefault = false;
    // A4 unless the destination's media option names Letter.
    short paper = DMPAPER_A4;
};

struct Paper
{
    short code;
    const char16_t* name;
    int widthMm100, heightMm100; // hundredths of millimetres
};
// Sizes are for portrait. The position in the table is also the position in the paper list, and
// the first entry is the fallback for codes that aren't here.
constexpr Paper kPapers[] = {
    {DMPAPER_A4, u"A4", 21000, 29700},     {DMPAPER_LETTER, u"Letter", 21590, 27940},
    {DMPAPER_LEGAL, u"Legal", 21590, 35560}, {DMPAPER_A5, u"A5", 14800, 21000},
    {DMPAPER_A3, u"A3", 29700, 42000},
};

// An unknown code gives A4, so callers always get an entry whose address stays valid for the whole
// run.
const Paper& PaperOf(short code)
{
    for (const Paper& p : kPapers)
        if (p.code == code)
            return p;
    return kPapers[0];
}

// CUPS's destinations, the default first.
std::vector<Printer> Printers()
{
    cups_dest_t* dests = nullptr;
    int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<Printer> out;
    for (int i = 0; i < count; ++i)
    {
        // An instance is a second set of saved options for the same queue. Skipping instances
        // lists each queue under its plain name.
        if (!dests[i].name || dests[i].instance)
            continue;
        Printer p;
        p.name = Utf8ToUtf16(dests[i].name);
        p.isDefault = dests[i].is_default != 0;
        // The option may be absent, which leaves A4. A value such as "na_letter_8.5x11in" contains
        // "letter" and gives Letter.
        const char* media = cupsGetOption("media", dests[i].num_options, dests[i].options);
        if (media && (std::strstr(media, "letter") || std::strstr(media, "Letter")))
            p.paper = DMPAPER_LETTER;
        out.push_back(std::move(p));
    }
    // Names and options point into this list, so it is freed only after everything needed has been
    // copied.
    cupsFreeDests(count, dests);
    // Puts the default at index 0, where StartChoice begins, and keeps the order CUPS gave for the
    // rest.
    std::stable_partition(out.begin(), out.end(), [](const Printer& p) { return p.isDefault; });
    return out;
}

// The settings a caller passed in, when they are a whole record.
bool ReadDevMode(HGLOBAL memory, DEVMODEW& mode)
{
    // The block's size is checked before it is read as a record, so a shorter block is refused.
    if (!memory || GlobalSize(memory) < sizeof(DEVMODEW))
        return false;
    auto* p = static_cast<const DEVMODEW*>(GlobalLock(memory));
    if (!p)
        return false;
    mode = *p;
    GlobalUnlock(memory);
    // dmSize says how much of the record its writer knew. It must reach as far as dmFormName,
    // which covers the orientation, paper, copies and collate fields used later.
    return mode.dmSize >= offsetof(DEVMODEW, dmFormName);
}

// Reads the device name out of a DEVNAMES block. The offset counts WCHAR units from the start of
// the block, not bytes. Reading stops at the block's end even without a terminator, and an offset
// past the end gives an empty name.
std::u16string ReadDeviceName(HGLOBAL memory)
{
    if (!memory || GlobalSize(memory) < sizeof(DEVNAMES))
        return {};
    SIZE_T units = GlobalSize(memory) / sizeof(WCHAR);
    auto* p = static_cast<const WCHAR*>(GlobalLock(memory));
    if (!p)
        return {};
    std::u16string name;
    WORD at = reinterpret_cast<const DEVNAMES*>(p)->wDeviceOffset;
    for (SIZE_T i = at; i < units && p[i]; ++i)
        name.push_back(p[i]);
    GlobalUnlock(memory);
    return name;
}

// Packs the header and three strings into one block, with offsets in WCHAR units. The header takes
// 4 units, so the driver "winspool" starts at 4 and the device at 4 + 8 + 1 = 13. A device
// "Office" then puts the output at 13 + 6 + 1 = 20. The caller owns the block.
HGLOBAL MakeDevNames(const std::u16string& device, bool isDefault)
{
    const std::u16string driver = u"winspool", output = u"";
    size_t header = sizeof(DEVNAMES) / sizeof(WCHAR);
    size_t units = header + driver.size() + 1 + device.size() + 1 + output.size() + 1;
    // The offsets are 16-bit, so a block too long for them is not made.
    if (units > 0xFFFF)
        return nullptr;
    // GMEM_ZEROINIT supplies the terminating zeros. The copies below write the characters alone.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, units * sizeof(WCHAR));
    auto* p = memory ? static_cast<WCHAR*>(GlobalLock(memory)) : nullptr;
    if (!p)
        return memory;
    auto* names = reinterpret_cast<DEVNAMES*>(p);
    names->wDriverOffset = static_cast<WORD>(header);
    names->wDeviceOffset = static_cast<WORD>(header + driver.size() + 1);
    names->wOutputOffset = static_cast<WORD>(names->wDeviceOffset + device.size() + 1);
    names->wDefault = isDefault ? DN_DEFAULTPRN : 0;
    std::copy(driver.begin(), driver.end(), p + names->wDriverOffset);
    std::copy(device.begin(), device.end(), p + names->wDeviceOffset);
    GlobalUnlock(memory);
    return memory;
}

// Returns a new block owned by the caller, or null when there is no memory for it.
HGLOBAL MakeDevMode(const DEVMODEW& mode)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEW));
    if (auto* p = memory ? static_cast<DEVMODEW*>(GlobalLock(memory)) : nullptr)
    {
        *p = mode;
        GlobalUnlock(memory);
    }
    return memory;
}

// Settings for a printer the caller said nothing about: portrait, one copy, colour, not collated,
// and the printer's own paper.
DEVMODEW DefaultMode(const Printer& printer)
{
    DEVMODEW mode{};
    // The name field holds 32 units. At most 31 are copied, and the zeroed record provides the
    // terminator.
    size_t n = std::min<size_t>(printer.name.size(), 31);
    std::copy_n(printer.name.begin(), n, mode.dmDeviceName);
    mode.dmSpecVersion = DM_SPECVERSION;
    mode.dmSize = sizeof(DEVMODEW);
    // dmFields tells a reader which members hold a value, so a member set here for others to use
    // needs its bit as well.
    mode.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_COLLATE | DM_COLOR;
    mode.dmOrientation = DMORIENT_PORTRAIT;
    mode.dmPaperSize = printer.paper;
    mode.dmCopies = 1;
    mode.dmColor = DMCOLOR_COLOR;
    mode.dmCollate = 0;
    const std::u16string form = PaperOf(printer.paper).name;
    std::copy(form.begin(), form.end(), mode.dmFormName);
    return mode;
}

// Chooses the starting printer and its settings from what the caller passed in.
struct Choice
{
    std::vector<Printer> printers;
    // An index into printers. It is valid once StartChoice has returned true, which requires at
    // least one printer.
    size_t printer = 0;
    DEVMODEW mode{};
};

// Picks the printer by the name in devNames, or by the one in devMode when the first is empty, and
// falls back to index 0, the default. The settings begin with that printer's defaults, and the
// caller's values are laid over them. Returns false only when there are no printers.
bool StartChoice(HGLOBAL devMode, HGLOBAL devNames, Choice& c)
{
    c.printers = Printers();
    if (c.printers.empty())
        return false;
    std::u16string wanted = ReadDeviceName(devNames);
    DEVMODEW given{};
    bool haveMode = ReadDevMode(devMode, given);
    if (wanted.empty() && haveMode)
        for (size_t i = 0; i < 32 && given.dmDeviceName[i]; ++i)
            wanted.push_back(given.dmDeviceName[i]);
    for (size_t i = 0; i < c.printers.size(); ++i)
        if (c.printers[i].name == wanted)
            c.printer = i;
    // Must follow the search, as the defaults depend on which printer was found.
    c.mode = DefaultMode(c.printers[c.printer]);
    // Only members flagged in dmFields are taken. If the caller flagged just DM_COPIES with 3, the
    // result has 3 copies while paper and orientation stay the printer's.
    if (haveMode)
    {
        if (given.dmFields & DM_ORIENTATION)
            c.mode.dmOrientation = given.dmOrientation == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        // Goes through the table, so a paper the dialogs don't know becomes A4 and the paper list
        // can always show the current code.
        if (given.dmFields & DM_PAPERSIZE)
            c.mode.dmPaperSize = PaperOf(given.dmPaperSize).code;
        // Zero or negative counts are ignored and the default of 1 stays.
        if ((given.dmFields & DM_COPIES) && given.dmCopies > 0)
            c.mode.dmCopies = given.dmCopies;
        if (given.dmFields & DM_COLLATE)
            c.mode.dmCollate = given.dmCollate ? 1 : 0;
    }
    return true;
}

// What both calls check before they start: a call for the default printer alone takes no
// records of the caller's, and some printer must be there. Sets the thread's dialog error.
bool StartCall(bool returnDefault, HGLOBAL devMode, HGLOBAL devNames, Choice& c)
{
    // With the flag set, handles passed in would have to be replaced without the user having seen
    // them, so the call is refused instead.
    if (returnDefault && (devMode || devNames))
    {
        SetLastDialogError(PDERR_RETDEFFAILURE);
        return false;
    }
    if (!StartChoice(devMode, devNames, c))
    {
        // StartChoice fails for one reason, an empty list of printers, so this single code covers
        // it.
        SetLastDialogError(PDERR_NODEFAULTPRN);
        return false;
    }
    return true;
}

// Frees the caller's blocks and puts new ones in their place. Call it once the choice is final:
// afterwards the old handles are invalid and the caller owns the new ones, either of which may be
// null if memory ran out.
void GiveBack(HGLOBAL& devMode, HGLOBAL& devNames, const Choice& c)
{
    if (devMode)
        GlobalFree(devMode);
    if (devNames)
        GlobalFree(devNames);
    DEVMODEW mode = c.mode;
    const Printer& p = c.printers[c.printer];
    // The user may have changed the printer since the settings were made, so the name is written
    // afresh. Clearing the field first keeps the end of a longer old name from showing behind a
    // shorter one.
    std::fill(std::begin(mode.dmDeviceName), std::end(mode.dmDeviceName), u'\0');
    std::copy_n(p.name.begin(), std::min<size_t>(p.name.size(), 31), mode.dmDeviceName);
    devMode = MakeDevMode(mode);
    devNames = MakeDevNames(p.name, p.isDefault);
}

std::u16string Number(long long v)
{
    std::u16string s;
    for (char ch : std::to_string(v))
        s.push_back(static_cast<char16_t>(ch));
    return s;
}

// Entries go in the order of printers, so a combo index is also an index into that vector.
// ChosenPrinter depends on this, and the combo box must not sort.
void FillPrinters(HWND dialog, const Choice& c)
{
    HWND combo = GetDlgItem(dialog, kPrinter);
    for (const Printer& p : c.printers)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name.c_str()));
    SendMessageW(combo, CB_SETCURSEL, c.printer, 0);
}

// Without a valid selection the printer chosen at the start stays, so the result can always be
// used as an index.
size_t ChosenPrinter(HWND dialog, const Choice& c)
{
    LRESULT i = SendDlgItemMessageW(dialog, kPrinter, CB_GETCURSEL, 0, 0);
    return i >= 0 && static_cast<size_t>(i) < c.printers.size() ? static_cast<size_t>(i) : c.printer;
}

// ---- Print ----
struct PrintRun
{
    // The caller's record, borrowed for the length of the call. TakePrint writes to it only after
    // all values have passed.
    PRINTDLGW* pd;
    Choice choice;
};

// The controls set from the caller's record when the dialog starts.
void FillPrint(HWND dialog, PrintRun& run)
{
    PRINTDLGW* pd = run.pd;
    FillPrinters(dialog, run.choice);
    SetDlgItemInt(dialog, kCopies, static_cast<UINT>(std::max<int>(run.choice.mode.dmCopies, 1)), FALSE);
    // Either source can turn collating on: the flag in the record or the setting in the DEVMODEW.
    CheckDlgButton(dialog, kCollate, (pd->Flags & PD_COLLATE) || run.choice.mode.dmCollate ? BST_CHECKED : 0u);
    // If both flags are set, the page range wins over the selection.
    int range = (pd->Flags & PD_PAGENUMS) ? kPages : (pd->Flags & PD_SELECTION) ? kSelection : kAll;
    // A choice that is switched off can't also be the one selected, so the range goes back to all
    // pages. The selection below is treated the same way.
    if (pd->Flags & PD_NOPAGENUMS)
    {
        for (int id : {kPages, kFrom, kTo})
            EnableWindow(GetDlgItem(dialog, id), FALSE);
        if (range == kPages)
            range = kAll;
    }
    if (pd->Flags & PD_NOSELECTION)
    {
        EnableWindow(GetDlgItem(dialog, kSelection), FALSE);
        if (range == kSelection)
            range = kAll;
    }
    CheckRadioButton(dialog, kAll, kPages, range);
    SetDlgItemInt(dialog, kFrom, pd->nFromPage, FALSE);
    SetDlgItemInt(dialog, kTo, pd->nToPage, FALSE);
    CentreOverOwner(dialog, pd->hwndOwner);
}

// The record filled from the controls on OK; false (the dialog stays) when a value is refused.
bool TakePrint(HWND dialog, PrintRun& run)
{
    PRINTDLGW* pd = run.pd;
    BOOL ok = FALSE;
    UINT copies = GetDlgItemInt(dialog, kCopies, &ok, FALSE);
    // ok is false for an empty field. The upper limit also makes the count fit the short in
    // dmCopies.
    if (!ok || copies < 1 || copies > 9999)
    {
        MessageBoxW(dialog, u"The number of copies must be between 1 and 9999.", u"Print", MB_OK | MB_ICONWARNING);
        return false;
    }
    // Starts from the caller's flags without the three that report the user's choice, so none of
    // them survives from the input unless it is chosen again.
    DWORD flags = pd->Flags & ~(PD_PAGENUMS | PD_SELECTION | PD_COLLATE);
    WORD from = pd->nFromPage, to = pd->nToPage;
    if (IsDlgButtonChecked(dialog, kPages))
    {
        BOOL a = FALSE, b = FALSE;
        UINT f = GetDlgItemInt(dialog, kFrom, &a, FALSE), t = GetDlgItemInt(dialog, kTo, &b, FALSE);
        // Both ends are included. With pages 1 to 10, a range of 3 to 10 passes, while 3 to 12 and
        // 5 to 4 are refused.
        if (!a || !b || f < pd->nMinPage || t > pd->nMaxPage || f > t)
        {
            MessageBoxW(dialog,
                        (u"The page range must be between " + Number(pd->nMinPage) + u" and " +
                         Number(pd->nMaxPage) + u".")
                            .c_str(),
                        u"Print", MB_OK | MB_ICONWARNING);
            return false;
        }
        flags |= PD_PAGENUMS;
        // The casts lose nothing: t is at most nMaxPage, a WORD, and f is at most t.
        from = static_cast<WORD>(f), to = static_cast<WORD>(t);
    }
    else if (IsDlgButtonChecked(dialog, kSelection))
        flags |= PD_SELECTION;
    bool collate = IsDlgButtonChecked(dialog, kCollate) != 0;
    if (collate)
        flags |= PD_COLLATE;
    run.choice.printer = ChosenPrinter(dialog, run.choice);
    run.choice.mode.dmCopies = static_cast<short>(copies);
    run.choice.mode.dmCollate = collate ? 1 : 0;
    // The first write to the caller's record. A refusal above returns with the flags and pages as
    // they were.
    pd->Flags = flags;
    pd->nFromPage = from, pd->nToPage = to;
    // With this flag the count is reported in dmCopies and nCopies is 1. A caller that repeated
    // the job nCopies times would otherwise multiply the copies the device already makes.
    pd->nCopies = (pd->Flags & PD_USEDEVMODECOPIESANDCOLLATE) ? 1 : static_cast<WORD>(copies);
    return true;
}

// ---- Page set-up ----
struct SetupRun
{
    // The caller's record, borrowed for the call. All lengths in it are in the unit that inches
    // selects.
    PAGESETUPDLGW* psd;
    Choice choice;
    bool inches = false; // thousandths of inches, else hundredths of millimetres
};

// The paper table is in hundredths of millimetres and 2540 of them make an inch, so 2540 becomes
// 1000 thousandths. Without inches the value passes unchanged.
int ToUnits(int mm100, bool inches)
{
    return inches ? Scale(mm100, 1000, 2540) : mm100;
}

void FillSetup(HWND dialog, SetupRun& run)
{
    PAGESETUPDLGW* psd = run.psd;
    FillPrinters(dialog, run.choice);
    HWND paper = GetDlgItem(dialog, kPaper);
    int selected = 0, index = 0;
    for (const Paper& p : kPapers)
    {
        SendMessageW(paper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name));
        // The code came through PaperOf or from a printer's A4 or Letter, so one entry matches.
        if (p.code == run.choice.mode.dmPaperSize)
            selected = index;
        ++index;
    }
    SendMessageW(paper, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    CheckRadioButton(dialog, kPortrait, kLandscape,
                     run.choice.mode.dmOrientation == DMORIENT_LANDSCAPE ? kLandscape : kPortrait);
    RECT margins = psd->rtMargin;
    // When the caller gives no margins, all four are 25 mm: 2500, or 984 in thousandths of an
    // inch.
    if (!(psd->Flags & PSD_MARGINS))
    {
        int m = ToUnits(2500, run.inches);
        margins = {m, m, m, m};
    }
    for (auto [id, value] : {std::pair{kLeft, margins.left}, {kTop, margins.top}, {kRight, margins.right},
                             {kBottom, margins.bottom}})
        SetDlgItemInt(dialog, id, static_cast<UINT>(std::max<LONG>(value, 0)), FALSE);
    // Disabled controls still hold their values, and TakeSetup reads them like the others. The
    // user can't change them, but they are part of the result.
    if (psd->Flags & PSD_DISABLEMARGINS)
        for (int id : {kLeft, kTop, kRight, kBottom})
            EnableWindow(GetDlgItem(dialog, id), FALSE);
    if (psd->Flags & PSD_DISABLEORIENTATION)
        for (int id : {kPortrait, kLandscape})
            EnableWindow(GetDlgItem(dialog, id), FALSE);
    if (psd->Flags & PSD_DISABLEPAPER)
        EnableWindow(paper, FALSE);
    if (psd->Flags & PSD_DISABLEPRINTER)
        EnableWindow(GetDlgItem(dialog, kPrinter), FALSE);
    CentreOverOwner(dialog, psd->hwndOwner);
}

// Reads the controls, refuses margins that leave no room on the page, and then fills the caller's
// record and the settings. Until the check has passed, neither is changed.
bool TakeSetup(HWND dialog, SetupRun& run)
{
    PAGESETUPDLGW* psd = run.psd;
    LRESULT paper = SendDlgItemMessageW(dialog, kPaper, CB_GETCURSEL, 0, 0);
    // Without a valid selection the first paper is used.
    const Paper& p = kPapers[paper >= 0 && static_cast<size_t>(paper) < std::size(kPapers) ? paper : 0];
    bool landscape = IsDlgButtonChecked(dialog, kLandscape) != 0;
    // Landscape swaps the sides: A4 gives 29700 by 21000 instead of 21000 by 29700. The paper size
    // goes back to the caller turned like this.
    int width = ToUnits(landscape ? p.heightMm100 : p.widthMm100, run.inches);
    int height = ToUnits(landscape ? p.widthMm100 : p.heightMm100, run.inches);
    UINT values[4];
    int ids[4] = {kLeft, kTop, kRight, kBottom};
    for (int i = 0; i < 4; ++i)
    {
        BOOL ok = FALSE;
        values[i] = GetDlgItemInt(dialog, ids[i], &ok, FALSE);
        // An empty field counts as a margin of 0 and is not an error.
        if (!ok)
            values[i] = 0;
    }
    // Opposite margins must leave something between them. On portrait A4 in hundredths of
    // millimetres, 10000 and 11000 add up to the full width of 21000 and are refused.
    if (values[0] + values[2] >= static_cast<UINT>(width) || values[1] + values[3] >= static_cast<UINT>(height))
    {
        MessageBoxW(dialog, u"The margins overlap or fall off the paper.", u"Page Setup", MB_OK | MB_ICONWARNING);
        return false;
    }
    // Without the flag the minimum is zero on all sides and the margins stay as entered.
    RECT minimum = (psd->Flags & PSD_MINMARGINS) ? psd->rtMinMargin : RECT{};
    // A margin below the minimum is raised and not refused: 300 with a minimum of 500 becomes 500.
    // A negative minimum counts as 0, as it would turn into a huge number when made unsigned.
    auto atLeast = [](UINT value, LONG least)
    { return static_cast<LONG>(std::max<UINT>(value, static_cast<UINT>(std::max<LONG>(least, 0)))); };
    psd->rtMargin = {atLeast(values[0], minimum.left), atLeast(values[1], minimum.top),
                     atLeast(values[2], minimum.right), atLeast(values[3], minimum.bottom)};
    psd->ptPaperSize = {width, height};
    // Clears both unit flags and sets the one in use, so the caller can tell the unit even if it
    // passed neither.
    psd->Flags = (psd->Flags & ~(PSD_INTHOUSANDTHSOFINCHES | PSD_INHUNDREDTHSOFMILLIMETERS)) |
                 (run.inches ? PSD_INTHOUSANDTHSOFINCHES : PSD_INHUNDREDTHSOFMILLIMETERS);
    run.choice.printer = ChosenPrinter(dialog, run.choice);
    run.choice.mode.dmPaperSize = p.code;
    run.choice.mode.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    // Cleared first, because "A4" written over "Letter" would otherwise leave "A4tter".
    std::fill(std::begin(run.choice.mode.dmFormName), std::end(run.choice.mode.dmFormName), u'\0');
    std::copy_n(p.name, std::char_traits<char16_t>::length(p.name), run.choice.mode.dmFormName);
    return true;
}

// The procedure of both dialogs: Fill when it starts, Take on OK (the dialog ends when it
// takes the values), Cancel ends it.
template <class Run, void (*Fill)(HWND, Run&), bool (*Take)(HWND, Run&)>
INT_PTR CALLBACK RecordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
    {
        // Stored before Fill, since setting the controls can send commands back here. Those come
        // from ids the switch doesn't list, so they do nothing.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        Fill(dialog, *reinterpret_cast<Run*>(lParam));
        return TRUE;
    }
    auto* run = reinterpret_cast<Run*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Messages that come before WM_INITDIALOG find no run stored and are left to the dialog
    // manager.
    if (!run || message != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wParam))
    {
    case IDOK:
        if (Take(dialog, *run))
            EndDialog(dialog, IDOK);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}
} // namespace
} // namespace tvq::comdlg

// Checks the record, finds the starting printer, shows the dialog unless the defaults alone are
// wanted, and then replaces the caller's handles. The handles are not touched before the user has
// confirmed, so a cancelled call leaves them valid.
BOOL PrintDlgW(LPPRINTDLGW pd)
{
    using namespace tvq::comdlg;
    if (!RecordFits(pd))
        return FALSE;
    // The range matters only when it is both chosen and offered. Otherwise leftover page numbers
    // in the record don't stop the call.
    if ((pd->Flags & PD_PAGENUMS) && !(pd->Flags & PD_NOPAGENUMS) &&
        (pd->nMinPage > pd->nMaxPage || pd->nFromPage > pd->nToPage))
    {
        SetLastDialogError(PDERR_INITFAILURE);
        return FALSE;
    }
    PrintRun run{pd, {}};
    if (!StartCall((pd->Flags & PD_RETURNDEFAULT) != 0, pd->hDevMode, pd->hDevNames, run.choice))
        return FALSE;
    // A request for the defaults skips the dialog and goes on with the choice StartCall made, so
    // both ways share the code that fills in the result.
    if (!(pd->Flags & PD_RETURNDEFAULT))
    {
        TemplateWriter t(DS_MODALFRAME | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU, 260, 150, u"Print");
        t.Add(u"BUTTON", u"Printer", WS_VISIBLE | BS_GROUPBOX, -1, 6, 4, 248, 36);
        t.Add(u"STATIC", u"&Name:", WS_VISIBLE, -1, 12, 20, 40, 9);
        t.Add(u"COMBOBOX", u"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kPrinter, 54, 18, 194, 100);
        t.Add(u"BUTTON", u"Print range", WS_VISIBLE | BS_GROUPBOX, -1, 6, 46, 128, 76);
        // WS_GROUP starts the set of radio buttons here, and the next control with it, the first
        // page field, ends the set. A control placed between them would join it.
        t.Add(u"BUTTON", u"&All", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, kAll, 12, 60, 110, 10);
        t.Add(u"BUTTON", u"Pa&ges", WS_VISIBLE | BS_AUTORADIOBUTTON, kPages, 12, 76, 40, 10);
        t.Add(u"BUTTON", u"&Selection", WS_VISIBLE | BS_AUTORADIOBUTTON, kSelection, 12, 104, 110, 10);
        t.Add(u"STATIC", u"&from:", WS_VISIBLE, -1, 22, 90, 22, 9);
        t.Add(u"EDIT", u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_GROUP | ES_NUMBER, kFrom, 44, 88, 26, 12);
        t.Add(u"STATIC", u"&to:", WS_VISIBLE, -1, 76, 90, 14, 9);
        t.Add(u"EDIT", u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, kTo, 92, 88, 26, 12);
        t.Add(u"BUTTON", u"Copies", WS_VISIBLE | BS_GROUPBOX, -1, 140, 46, 114, 76);
        t.Add(u"STATIC", u"Number of &copies:", WS_VISIBLE, -1, 146, 62, 66, 9);
        t.Add(u"EDIT", u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, kCopies, 214, 60, 32, 12);
        t.Add(u"BUTTON", u"C&ollate", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, kCollate, 146, 80, 100, 10);
        t.Add(u"BUTTON", u"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 142, 130, 54, 14);
        t.Add(u"BUTTON", u"Cancel", WS_VISIBLE | WS_TABSTOP, IDCANCEL, 200, 130, 54, 14);
        // A cancelled dialog returns before GiveBack, so the record keeps its handles.
        if (!RunModal(t, pd->hwndOwner, RecordProc<PrintRun, FillPrint, TakePrint>, &run))
            return FALSE;
    }
    GiveBack(pd->hDevMode, pd->hDevNames, run.choice);
    // Cleared even when no DC was asked for, so the caller doesn't find an old handle.
    pd->hDC = nullptr;
    if (pd->Flags & (PD_RETURNDC | PD_RETURNIC))
    {
        // A printer DC with the chosen settings: an information context is the same DC here.
        DEVMODEW mode = run.choice.mode;
        const Printer& chosen = run.choice.printers[run.choice.printer];
        // The DC belongs to the caller on success. If it can't be made, the call fails with the
        // new DEVMODEW and DEVNAMES handles already in the record, and these are still the
        // caller's to free.
        pd->hDC = CreateDCW(nullptr, chosen.name.c_str(), nullptr, &mode);
        if (!pd->hDC)
        {
            SetLastDialogError(PDERR_CREATEICFAILURE);
            return FALSE;
        }
    }
    SetLastDialogError(0);
    return TRUE;
}

// Works like PrintDlgW: check, choose, show the dialog unless the defaults are wanted, then
// replace the handles. The paper size and margins are written directly into the record, by
// TakeSetup or by the branch for defaults.
BOOL PageSetupDlgW(LPPAGESETUPDLGW psd)
{
    using namespace tvq::comdlg;
    if (!RecordFits(psd))
        return FALSE;
    // Millimetres are the default, and inches are used only when the caller asks for them. The
    // choice is fixed here for the captions, the defaults and the results alike.
    SetupRun run{psd, {}, (psd->Flags & PSD_INTHOUSANDTHSOFINCHES) != 0};
    if (!StartCall((psd->Flags & PSD_RETURNDEFAULT) != 0, psd->hDevMode, psd->hDevNames, run.choice))
        return FALSE;
    if (psd->Flags & PSD_RETURNDEFAULT)
    {
        // StartCall refused any caller's records for this case, so the settings are the printer's
        // own in portrait, and the sides need no swapping.
        const Paper& p = PaperOf(run.choice.mode.dmPaperSize);
        psd->ptPaperSize = {ToUnits(p.widthMm100, run.inches), ToUnits(p.heightMm100, run.inches)};
    }
    else
    {
        TemplateWriter t(DS_MODALFRAME | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU, 240, 170, u"Page Setup");
        t.Add(u"BUTTON", u"Paper", WS_VISIBLE | BS_GROUPBOX, -1, 6, 4, 228, 50);
        t.Add(u"STATIC", u"&Printer:", WS_VISIBLE, -1, 12, 18, 40, 9);
        t.Add(u"COMBOBOX", u"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kPrinter, 54, 16, 174, 100);
        t.Add(u"STATIC", u"Si&ze:", WS_VISIBLE, -1, 12, 36, 40, 9);
        t.Add(u"COMBOBOX", u"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kPaper, 54, 34, 174, 100);
        t.Add(u"BUTTON", u"Orientation", WS_VISIBLE | BS_GROUPBOX, -1, 6, 60, 80, 80);
        t.Add(u"BUTTON", u"P&ortrait", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, kPortrait, 12, 76, 70,
              10);
        t.Add(u"BUTTON", u"L&andscape", WS_VISIBLE | BS_AUTORADIOBUTTON, kLandscape, 12, 92, 70, 10);
        // The caption names the unit, because the fields hold bare numbers that are read back in
        // that same unit.
        t.Add(u"BUTTON", run.inches ? u"Margins (1/1000 inch)" : u"Margins (1/100 mm)", WS_VISIBLE | BS_GROUPBOX, -1,
              92, 60, 142, 80);
        t.Add(u"STATIC", u"&Left:", WS_VISIBLE, -1, 98, 76, 30, 9);
        // WS_GROUP ends the orientation buttons' set, so the margin fields don't belong to it.
        t.Add(u"EDIT", u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_GROUP | ES_NUMBER, kLeft, 128, 74, 32, 12);
        t.Add(u"STATIC", u"&Right:", WS_VISIBLE, -1, 164, 76, 30, 9);
        t.Add(u"EDIT", u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, kRight, 194, 74, 32, 12);
        t.Add(u"STATIC", u"&Top:", WS_VISIBLE, -1, 98, 96, 30, 9);
        t.Add(u"EDIT", u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, kTop, 128, 94, 32, 12);
        t.Add(u"STATIC", u"&Bottom:", WS_VISIBLE, -1, 164, 96, 30, 9);
        t.Add(u"EDIT", u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, kBottom, 194, 94, 32, 12);
        t.Add(u"BUTTON", u"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 122, 150, 54, 14);
        t.Add(u"BUTTON", u"Cancel", WS_VISIBLE | WS_TABSTOP, IDCANCEL, 180, 150, 54, 14);
        // On cancel the record's handles, margins and paper size stay as the caller passed them.
        if (!RunModal(t, psd->hwndOwner, RecordProc<SetupRun, FillSetup, TakeSetup>, &run))
            return FALSE;
    }
    GiveBack(psd->hDevMode, psd->hDevNames, run.choice);
    SetLastDialogError(0);
    return TRUE;
}
