// The search dialog: the candidates below a folder, the criteria each of them meets, the rows.
#include "fileops/SearchDlg.h"

#include "app/AppState.h"
#include "app/ProductNames.h"
#include "base/AppSettings.h"
#include "base/BrowseForFolder.h"
#include "base/DialogTexts.h"
#include "base/NFile.h"
#include "base/TextConversions.h"
#include "imagefile/JpegSections.h"
#include "imagefile/NImageFileType.h"
#include "imagefile/NIptcBlock.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"
#include "platform/shell/AutoComplete.h"
#include "ui/NMessageBox.h"
#include "ui/NWinApp.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <memory>

namespace
{
// Gathers files of a known type below a folder, tests them one by one against the ticked criteria
// and lists the hits with their reason. A click on a button refreshes the enabled controls; OK
// reads the criteria, fills the candidate list and loops over it. That loop dispatches window
// messages as it goes, so other handlers run in the middle of it. The flags running, stopRequested
// and idle keep those handlers from starting a second search, emptying the candidates or sorting
// rows that are still being added.
constexpr int kByPath = 1042, kPathText = 1038, kByMetadata = 1043, kMetadataText = 1039, kByRating = 1044,
              kRating = 1066, kMatchCase = 1036, kMethod = 1067, kFolder = 1040, kBrowse = 1048, kSubfolders = 1041,
              kResults = 1089, kProgress = 1185, kCount = 1186, kExamined = 1187, kAllToAlbum = 1049,
              kSelectedToAlbum = 1050;
// Serves both as a byte count for EXIF values and as a character count for IPTC texts; longer
// values are searched up to this length.
constexpr int kSearchValueBytes = 1024;
// A JPEG section has a 16-bit length, so an APP1 section stays below 64 KiB; this leaves room for
// other sections before it.
constexpr DWORD kExifHeadBytes = 256 * 1024;

// The fallback stands in both when there is no application object and when the language has no
// text for the key.
NString SearchText(const WCHAR* section, const WCHAR* key, const WCHAR* fallback)
{
    NWinApp* app = NGetWinApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString();
    return text.IsEmpty() ? NString(fallback) : text;
}

// Positions in the list carry meaning for the callers, so a fallback must name its entries in the
// same order as the language file.
std::vector<NString> SearchList(const WCHAR* key, const WCHAR* fallback)
{
    std::vector<NString> list;
    NWinApp* app = NGetWinApp();
    // The list is asked for only when the language has the key: a missing one is reported in a box.
    if (app && !app->GetLanguage().GetText(u"Dlg_Search", key, true).IsEmpty())
        app->GetLanguage().GetTextList(u"Dlg_Search", key, list);
    if (list.empty())
    {
        const std::u16string all = fallback;
        // Splits at the bars. "Reason|Path" has 11 characters: the bar at 6 gives "Reason" and
        // start 7, then no bar is found, the end 11 gives "Path", and start 12 ends the loop.
        for (size_t start = 0; start <= all.size();)
        {
            const size_t bar = std::min(all.find(u'|', start), all.size());
            list.emplace_back(all.substr(start, bar - start).c_str());
            start = bar + 1;
        }
    }
    return list;
}

// Lowers A to Z and no other letters, so accented letters must still match in case. The text comes
// by value, which leaves the caller's string as it was.
std::u16string Folded(std::u16string text, bool matchCase)
{
    if (!matchCase)
        for (char16_t& c : text)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

// An empty text is found in every value, so callers test for it before they ask.
bool Contains(const std::u16string& value, const std::u16string& text, bool matchCase)
{
    return Folded(value, matchCase).find(Folded(text, matchCase)) != std::u16string::npos;
}

// The bytes carry no mark of their encoding. UTF-8 is tried first because its rules are strict: a
// lone E9 is not valid UTF-8 and is read as an accented e of code page 1252, while C3 A9 gives the
// same letter as UTF-8.
std::u16string MetadataValue(const char* bytes)
{
    const std::string_view view(bytes);
    return IsValidUtf8(view.data(), view.size()) ? Utf8ToUtf16(view) : Cp1252ToUtf16(view);
}

// Lets a unique_ptr give back the reference that exif_data_new_from_data hands out, on every way
// out of the function.
struct ExifRelease
{
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

// The row goes in wParam and the column in iSubItem. The text is cut at 599 characters, more than
// a listed path can have.
std::u16string RowText(HWND list, int row, int column)
{
    WCHAR text[600] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 600;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// The list's structure wants a writable pointer, hence the copy; it has to live until SendMessageW
// returns.
void SetRowText(HWND list, int row, int column, const std::u16string& text)
{
    std::u16string copy = text;
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = copy.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}
} // namespace

SearchDlg::SearchDlg(HWND owner) : NDialog(kResource, owner) {}

void SearchDlg::ApplyLanguageTexts()
{
    ApplySearchDlgTexts(hwnd);
}

// Recursive: a subfolder's files are added where the subfolder turns up in the listing. All levels
// append to the same vector, so the cap counts for the whole tree and not per folder.
void SearchDlg::CollectCandidates(const std::u16string& folder, bool subfolders, bool hidden,
                                  std::vector<FileEntry>& out, size_t cap)
{
    // Stops a recursive call at once when the level above has already filled the list.
    if (out.size() >= cap || folder.empty())
        return;
    const std::u16string pattern = folder + u"/*.*";
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do
    {
        const std::u16string name = data.cFileName;
        // Passes over "." and "..", which would make the recursion endless, and with them all
        // files and folders whose name starts with a dot, even when hidden files are wanted.
        if (name.empty() || name[0] == u'.')
            continue;
        const std::u16string path = folder + u"/" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            if (subfolders)
                CollectCandidates(path, true, hidden, out, cap);
            // In a do loop this jumps to the condition below, so the cap is checked again after a
            // subfolder has added its files.
            continue;
        }
        // The high half is widened before the shift; a 32-bit value cannot be shifted by 32.
        const ULONGLONG size = (ULONGLONG{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
        // A path that does not fit the record is passed over rather than cut into another name.
        if ((!hidden && (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) || FileNameToFileType(name.c_str()) == 0 ||
            size >= kLargestFile || path.size() >= 260)
            continue;
        FileEntry entry;
        std::copy(path.begin(), path.end(), entry.Path);
        entry.Size = size;
        // The search record holds local time, while the file system reports UTC.
        FileTimeToLocalFileTime(&data.ftLastWriteTime, &entry.LastWriteTime);
        entry.Date = entry.LastWriteTime;
        out.push_back(entry);
    } while (out.size() < cap && FindNextFileW(find, &data));
    // The loop has no other exit, so the handle is closed here once. It stays open during the
    // recursion, one for each folder level.
    FindClose(find);
}

// Looks in the EXIF entries, then the JPEG comment, then the IPTC texts, and returns at the first
// hit, so the later readers run only when the earlier ones found nothing.
bool SearchDlg::JpegMetadataHolds(const WCHAR* path, const std::u16string& text, bool matchCase)
{
    if (!path || text.empty())
        return false;
    // EXIF: every entry the file's data holds, walked rather than looked up tag by tag. The block
    // lies in one APP1 section near the start; the file is opened by its own name, whatever it holds.
    std::unique_ptr<ExifData, ExifRelease> exif;
    {
        // The inner block ends the life of the file object and its buffer before the readers below
        // open the same path.
        NFile file;
        std::vector<BYTE> head(kExifHeadBytes);
        DWORD read = 0;
        // A file shorter than the buffer is fine: the parser gets the number of bytes really read.
        // If opening or reading fails, exif stays null and the loop below is skipped.
        if (file.Open(path, NFile::kRead | NFile::kShareRead) && (read = file.Read(head.data(), kExifHeadBytes)) > 0 &&
            read <= kExifHeadBytes)
            exif.reset(exif_data_new_from_data(head.data(), read));
    }
    for (int ifd = 0; exif && ifd < EXIF_IFD_COUNT; ++ifd)
        for (unsigned i = 0; exif->ifd[ifd] && i < exif->ifd[ifd]->count; ++i)
        {
            // The buffer is zeroed and its last byte is kept from the library, so the value ends
            // in a zero even when it fills the space.
            char value[kSearchValueBytes] = {};
            if (exif_entry_get_value(exif->ifd[ifd]->entries[i], value, sizeof value - 1) &&
                Contains(MetadataValue(value), text, matchCase))
                return true;
        }
    // The comment is taken as code page 1252 without a UTF-8 test. strnlen keeps the read inside
    // the array if the comment fills it without a closing zero.
    JpegSections sections;
    if (sections.ReadFile(path, JpegSections::kReadMetadata) && sections.Info().comment[0] &&
        Contains(Cp1252ToUtf16(std::string_view(sections.Info().comment,
                                                strnlen(sections.Info().comment, sizeof sections.Info().comment))),
                 text, matchCase))
        return true;
    NIptcBlock iptc;
    if (iptc.ReadFromFile(path))
    {
        WCHAR value[kSearchValueBytes] = {};
        // The index runs upward until GetTextAt reports no further text.
        for (unsigned index = 0; iptc.GetTextAt(index, value, kSearchValueBytes); ++index)
            if (Contains(value, text, matchCase))
                return true;
    }
    return false;
}

// Counts ticked criteria against hits. With path and rating ticked and only the path hit, ticked
// is 2 and hits is 1: the result is -1 when all must hit, otherwise 0. If both hit, it is 3 in
// either mode.
int SearchDlg::MatchReason(const Criteria& c, const FileEntry& candidate, const RatingLookup& lookup)
{
    const std::u16string path = candidate.Path;
    // A ticked path criterion with an empty text counts as a miss, so no file passes when all must
    // hit.
    const bool pathHit = c.byPath && !c.pathText.empty() && Contains(path, c.pathText, c.matchCase);
    // The tests run from cheap to dear: the file is opened only when the box is ticked and the
    // name is that of a JPEG.
    const bool metadataHit = c.byMetadata && FileNameToFileType(candidate.Path) == kFileTypeJPG &&
                             JpegMetadataHolds(candidate.Path, c.metadataText, c.matchCase);
    int stars = 0;
    // The lookup may be unset, and calling an empty std::function throws, so it is tested first.
    const bool ratingHit = c.byRating && lookup && lookup(candidate, stars) && stars == c.rating;
    const int ticked = int(c.byPath) + int(c.byMetadata) + int(c.byRating);
    const int hits = int(pathHit) + int(metadataHit) + int(ratingHit);
    if (ticked == 0 || hits == 0 || (c.allMustHit && hits < ticked))
        return -1;
    if (hits >= 2)
        return 3;
    // Exactly one criterion has hit at this point, so the order of the tests does not hide
    // another.
    return pathHit ? 0 : metadataHit ? 1 : 2;
}

BOOL SearchDlg::OnInitDialog()
{
    NDialog::OnInitDialog();
    LoadBackgroundImage(u"DlgBackground", true, false);
    okButton.AttachDlgButton(IDOK, this, 0);
    cancelButton.AttachDlgButton(IDCANCEL, this, 1);
    browseButton.AttachDlgButton(kBrowse, this, 4);
    allButton.AttachDlgButton(kAllToAlbum, this, 9);
    selectedButton.AttachDlgButton(kSelectedToAlbum, this, 9);
    idle = false;
    // These stay off until a click on a button runs UpdateStates, which turns on what the ticked
    // boxes need.
    for (int id : {static_cast<int>(IDOK), kPathText, kMetadataText, kRating})
        ::EnableWindow(GetDlgItem(hwnd, id), FALSE);
    for (const WCHAR* stars : {u"1", u"2", u"3", u"4", u"5"})
        SendDlgItemMessageW(hwnd, kRating, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(stars));
    // Index 2 is the entry "3", the default of Criteria::rating.
    SendDlgItemMessageW(hwnd, kRating, CB_SETCURSEL, 2, 0);
    SetDlgItemTextW(hwnd, kFolder, CurrentFolderPath);
    SHAutoComplete(GetDlgItem(hwnd, kFolder), SHACF_AUTOSUGGEST_FORCE_ON | SHACF_FILESYS_DIRS);
    // The order of entries matters: ReadCriteria takes index 1 as "one is enough".
    for (const NString& method : SearchList(u"SearchMethodCBX", u"All options must be valid|At least one option must be valid"))
        SendDlgItemMessageW(hwnd, kMethod, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const WCHAR*>(method)));
    SendDlgItemMessageW(hwnd, kMethod, CB_SETCURSEL, 0, 0);
    HWND list = GetDlgItem(hwnd, kResults);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const std::vector<NString> headers = SearchList(u"ListHeaders", u"Reason|Path");
    for (int column = 0; column < 2; ++column)
    {
        // A language list that is too short gives an empty header instead of a read past its end.
        // The local string supplies the writable buffer that pszText needs.
        std::u16string header = column < static_cast<int>(headers.size()) ? static_cast<const WCHAR*>(headers[column]) : u"";
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH;
        c.cx = column == 0 ? 70 : 420;
        c.pszText = header.data();
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
    }
    // The albums are the browser's; until its album tree can take them the buttons stay off.
    ::EnableWindow(GetDlgItem(hwnd, kAllToAlbum), FALSE);
    ::EnableWindow(GetDlgItem(hwnd, kSelectedToAlbum), FALSE);
    idle = true;
    running = false;
    return TRUE;
}

// Each input follows its own box, and OK needs at least one ticked box, since MatchReason finds
// nothing without one.
void SearchDlg::UpdateStates()
{
    const bool path = IsDlgButtonChecked(hwnd, kByPath) == BST_CHECKED;
    const bool metadata = IsDlgButtonChecked(hwnd, kByMetadata) == BST_CHECKED;
    const bool rating = IsDlgButtonChecked(hwnd, kByRating) == BST_CHECKED;
    ::EnableWindow(GetDlgItem(hwnd, kPathText), path);
    ::EnableWindow(GetDlgItem(hwnd, kMetadataText), metadata);
    ::EnableWindow(GetDlgItem(hwnd, kRating), rating);
    ::EnableWindow(GetDlgItem(hwnd, IDOK), path || metadata || rating);
}

// The Cancel button is left out because it acts as Stop during a search.
void SearchDlg::EnableInputs(bool enable)
{
    for (int id : {static_cast<int>(IDOK), kBrowse, kPathText, kMetadataText, kFolder, kMatchCase, kSubfolders, kByPath,
                   kByMetadata, kByRating, kRating, kMethod})
        ::EnableWindow(GetDlgItem(hwnd, id), enable);
}

LRESULT SearchDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Left out while a search runs: UpdateStates would switch on inputs that EnableInputs has
    // turned off.
    if (HIWORD(wParam) == BN_CLICKED && !running)
    {
        UpdateStates();
        if (LOWORD(wParam) == kBrowse)
        {
            WCHAR start[260] = {}, chosen[260] = {};
            GetDlgItemTextW(hwnd, kFolder, start, 260);
            if (BrowseForFolder(hwnd, start, chosen, 260) && chosen[0])
                SetDlgItemTextW(hwnd, kFolder, chosen);
        }
    }
    return NDialog::OnCommand(wParam, lParam);
}

LRESULT SearchDlg::OnNotify(WPARAM wParam, LPARAM lParam)
{
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    // A header click can arrive through the search's own message loop; idle is false then, so rows
    // are not moved while others are being added.
    if (header && header->idFrom == static_cast<UINT_PTR>(kResults) && header->code == LVN_COLUMNCLICK && idle)
        SortBy(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
    return NDialog::OnNotify(wParam, lParam);
}

// Sorts by the displayed text. A click on the column sorted last uses the opposite direction; a
// click on the other column starts descending. For the first click column 0 counts as sorted last
// and goes ascending.
void SearchDlg::SortBy(int column)
{
    idle = false;
    if (column != sortedColumn)
        nextAscending = false;
    HWND list = GetDlgItem(hwnd, kResults);
    // Every exchange sets four texts, so drawing is held back until the order is final.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    // A stable insertion sort that exchanges the texts of neighbouring rows.
    for (int i = 1; i < rows; ++i)
        for (int j = i; j > 0; --j)
        {
            const int order = lstrcmpiW(RowText(list, j - 1, column).c_str(), RowText(list, j, column).c_str());
            // Equal texts stop the move in both directions, which keeps their order. Descending
            // with "A" above "B", the comparison is negative, so the two are exchanged.
            if (nextAscending ? order <= 0 : order >= 0)
                break;
            // Both columns move together; otherwise a reason would end up beside another file's
            // path.
            for (int c = 0; c < 2; ++c)
            {
                const std::u16string upper = RowText(list, j - 1, c), lower = RowText(list, j, c);
                SetRowText(list, j - 1, c, lower);
                SetRowText(list, j, c, upper);
            }
        }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    sortedColumn = column;
    nextAscending = !nextAscending;
    idle = true;
}

SearchDlg::Criteria SearchDlg::ReadCriteria() const
{
    Criteria c;
    c.byPath = IsDlgButtonChecked(hwnd, kByPath) == BST_CHECKED;
    c.byMetadata = IsDlgButtonChecked(hwnd, kByMetadata) == BST_CHECKED;
    c.byRating = IsDlgButtonChecked(hwnd, kByRating) == BST_CHECKED;
    WCHAR text[260] = {};
    GetDlgItemTextW(hwnd, kPathText, text, 260);
    c.pathText = text;
    GetDlgItemTextW(hwnd, kMetadataText, text, 260);
    c.metadataText = text;
    // The box counts from 0 and the ratings from 1: index 2 gives 3.
    c.rating = static_cast<int>(SendDlgItemMessageW(hwnd, kRating, CB_GETCURSEL, 0, 0)) + 1;
    // Anything but entry 1, a missing selection included, means that all must hit.
    c.allMustHit = SendDlgItemMessageW(hwnd, kMethod, CB_GETCURSEL, 0, 0) != 1;
    c.matchCase = IsDlgButtonChecked(hwnd, kMatchCase) == BST_CHECKED;
    return c;
}

// Runs the whole search before it returns and leaves the dialog open. The criteria are read once
// at the start.
BOOL SearchDlg::OnOK()
{
    // A second start from the message loop below would clear the candidates that the first is
    // still reading.
    if (running)
        return TRUE;
    const Criteria criteria = ReadCriteria();
    WCHAR folder[260] = {};
    GetDlgItemTextW(hwnd, kFolder, folder, 260);
    const bool subfolders = IsDlgButtonChecked(hwnd, kSubfolders) == BST_CHECKED;
    HWND list = GetDlgItem(hwnd, kResults);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    candidates.clear();
    CollectCandidates(folder, subfolders, AppSettings.GeneralShowHiddenFiles != 0, candidates);
    const int count = static_cast<int>(candidates.size());
    SendDlgItemMessageW(hwnd, kProgress, PBM_SETRANGE32, 0, count);
    SendDlgItemMessageW(hwnd, kProgress, PBM_SETSTEP, 1, 0);
    SendDlgItemMessageW(hwnd, kProgress, PBM_SETPOS, 0, 0);
    EnableInputs(false);
    SetDlgItemTextW(hwnd, IDCANCEL, SearchText(u"Messages", u"Stop", u"Stop"));
    // The flags must be set before the loop dispatches its first message, because the handlers
    // rely on them.
    idle = false;
    stopRequested = false;
    running = true;
    // MatchReason's result is the index into this list, so the order has to stay path, metadata,
    // rating, several.
    const std::vector<NString> reasons =
        SearchList(u"ListReasons", u"File name|Metadata|Rating|Several options");
    for (int i = 0; i < count && !stopRequested; ++i)
    {
        const FileEntry& candidate = candidates[static_cast<size_t>(i)];
        // A search by path alone opens no files, so it shows the counter for the last file only
        // and saves the text updates.
        if (criteria.byMetadata || criteria.byRating || i == count - 1)
        {
            NString progress;
            progress.Format(u"%d/%d", i + 1, count);
            SetDlgItemTextW(hwnd, kCount, progress);
            SetDlgItemTextW(hwnd, kExamined, candidate.Path);
        }
        const int reason = MatchReason(criteria, candidate, ratings);
        if (reason >= 0)
        {
            // The current row count as index appends the row, so hits stand in the order of the
            // candidates.
            const int row = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
            std::u16string text = reason < static_cast<int>(reasons.size()) ? static_cast<const WCHAR*>(reasons[reason]) : u"";
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.pszText = text.data();
            SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            // Inserting fills column 0; the path in column 1 needs a call of its own.
            SetRowText(list, row, 1, candidate.Path);
        }
        SendDlgItemMessageW(hwnd, kProgress, PBM_STEPIT, 0, 0);
        // One waiting message per file keeps the dialog answering, Stop among them.
        MSG msg;
        // GetMessageW waits on an empty queue, so the peek comes first and the search goes on when
        // nothing is pending.
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) && GetMessageW(&msg, nullptr, 0, 0))
        {
            // Gives the dialog its keyboard handling, such as Tab and Escape, which a plain
            // dispatch would leave out.
            if (!IsDialogMessageW(hwnd, &msg))
            {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
    running = false;
    idle = true;
    SetDlgItemTextW(hwnd, kExamined, u"");
    SetDlgItemTextW(hwnd, IDCANCEL, SearchText(u"Dlg_Search", u"Cancel", u"&Close"));
    // A stopped search ends without this message, and its rows stay listed.
    if (!stopRequested)
        ShowMessageDialog(kProductCaption, SearchText(u"Messages", u"ToolFinishedOk", u"Finished successfully."), hwnd,
                          u"DlgBackground");
    EnableInputs(true);
    return TRUE;
}

BOOL SearchDlg::OnCancel()
{
    // The loop in OnOK holds a reference into the candidates, so a running search is only asked to
    // stop; the list is cleared and the dialog closed on a later press.
    if (running)
    {
        stopRequested = true;
        return TRUE;
    }
    candidates.clear();
    EndDialog(0);
    return TRUE;
}

void SearchDlg::OnDestroy()
{
    // Buttons are detached before the base class handles the destruction; one without a window was
    // not attached and is passed over.
    for (NButton* button : {&okButton, &cancelButton, &browseButton, &allButton, &selectedButton})
        if (button->GetHwnd())
            button->Detach();
    NDialog::OnDestroy();
}
