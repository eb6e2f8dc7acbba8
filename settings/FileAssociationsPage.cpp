// The file-association page of the settings dialog.
#include "settings/SettingsPages.h"

#include "base/DialogTexts.h"
#include "platform/comctl/CommCtrl.h"
#include "settings/AutoPlayHandler.h"
#include "settings/DesktopIntegration.h"
#include "settings/FileAssociations.h"
#include "settings/PageHelpers.h"
#include "ui/DpiHelpers.h"
#include "ui/NSkin.h"

#include <algorithm>
#include <set>
#include <string>

using settingspages::IsClick;

namespace
{
// The control ids of the dialog template. Each list belongs to one select-all box: 1080 to 1141,
// 1081 to 1142 and 1082 to 1143.
constexpr int kImageList = 1080;
constexpr int kVideoList = 1081;
constexpr int kAudioList = 1082;
constexpr int kFolderBox = 1036;
constexpr int kDriveBox = 1037;
constexpr int kListBox = 1038;
constexpr int kAutoPlayBox = 1039;
constexpr int kAllImagesBox = 1141;
constexpr int kAllVideosBox = 1142;
constexpr int kAllAudioBox = 1143;

// The set does not own the pages. Constructor and destructor keep it exact, so a window handle can
// be turned into its page without meeting a destroyed object.
std::set<Settings_FileAssociationsDlg*>& LivePages()
{
    static std::set<Settings_FileAssociationsDlg*> pages;
    return pages;
}

void SetItemText(HWND list, int row, int column, const std::u16string& text)
{
    // LVITEMW has one non-const text pointer for reading and writing. Setting a text only reads
    // it, so the const_cast is harmless.
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<WCHAR*>(text.c_str());
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void SetRowCheck(HWND list, int row, bool checked)
{
    LVITEMW item{};
    // The mask limits the change to the state image bits, so selection and focus stay. Checked
    // gives 2 << 12 = 0x2000 and unchecked 1 << 12 = 0x1000, the values RowChecked in
    // settings/FileAssociations.cpp tests.
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = static_cast<UINT>(checked ? 2 : 1) << 12;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

std::u16string NText(const NString& text)
{
    const WCHAR* value = text;
    return value ? value : u"";
}

// The rows of the table, then the owned ones checked; the select-all box follows when every row is.
void FillList(HWND page, HWND list, const std::vector<FileAssociationEntry>& table,
              const std::vector<FileAssociationKind>& kinds)
{
    // Old rows go first, so the new ones start at index 0 and the list index equals the index in
    // table and kinds.
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    // For a list that stores its items this reserves room; the rows themselves come from the
    // inserts below.
    SendMessageW(list, LVM_SETITEMCOUNT, table.size(), 0);
    for (size_t i = 0; i < table.size(); ++i)
    {
        // Column 0 shows name and description joined by " - ", cut to 255 units; the extensions
        // are cut to 127. The control copies the text, so the label may end with its loop pass.
        const std::u16string label = (NText(table[i].name) + u" - " + NText(table[i].description)).substr(0, 255);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<WCHAR*>(label.c_str());
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        SetItemText(list, static_cast<int>(i), 1, NText(table[i].extensions).substr(0, 127));
    }
    size_t owned = 0;
    // One object answers for all rows and is not committed, as filling the list writes nothing.
    DesktopIntegration integration;
    for (size_t i = 0; i < kinds.size() && i < table.size(); ++i)
        if (integration.IsExtensionOwned(kinds[i].progId, kinds[i].probe))
        {
            SetRowCheck(list, static_cast<int>(i), true);
            ++owned;
        }
    // The box is ticked only when every row is owned: 51 built-in rows and 2 plug-ins need 53. An
    // empty table leaves it clear, although 0 would equal 0.
    if (owned == table.size() && owned > 0)
        if (Settings_FileAssociationsDlg* dialog = Settings_FileAssociationsDlg::FromPageWindow(page))
            dialog->CheckSelectAll(list);
    // These widths replace the ones given by SetUpAssociationListView.
    for (int column = 0; column < 2; ++column)
        SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), ScaleByDpi(300));
}

// Keeps the catalogue's order, which FillList relies on when it pairs kinds[i] with list row i.
std::vector<FileAssociationKind> KindsOf(std::span<const FileAssociationRow> rows)
{
    std::vector<FileAssociationKind> kinds;
    for (const FileAssociationRow& row : rows)
        kinds.push_back(AssociationKindOf(row));
    return kinds;
}

// The page's tables, or tables of its own for a window that is no page.
FileAssociationTables& TablesOf(HWND page, FileAssociationTables& spare)
{
    // The result refers either to the page's member or to the caller's spare, so the spare must
    // live as long as the reference is used.
    Settings_FileAssociationsDlg* dialog = Settings_FileAssociationsDlg::FromPageWindow(page);
    return dialog ? dialog->Tables() : spare;
}
} // namespace

// Meant for a fresh list: a second call would insert both columns again. It must come before
// FillList, since the check-box style supplies the state images that SetRowCheck selects.
void SetUpAssociationListView(HWND list)
{
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    // Leaves room for the vertical scroll bar: with a bar 17 pixels wide the column gets 221.
    column.cx = 238 - GetSystemMetrics(SM_CXVSCROLL);
    column.iSubItem = 1;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    column.cx = 270;
    // Both columns are inserted at position 0, so this one pushes the extensions column to the
    // right and the name column ends up first.
    column.iSubItem = 0;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    const COLORREF back = SkinColour(u"AppWindowBackColor");
    SendMessageW(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(list, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(SkinColour(u"AppStaticTextColor")));
    const DWORD styles = LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES;
    // The first argument is the mask, so other extended styles of the list remain unchanged.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
}

void FillImageAssociationList(HWND page, HWND list)
{
    SetUpAssociationListView(list);
    FileAssociationTables spare;
    FileAssociationTables& tables = TablesOf(page, spare);
    BuildImageAssociationTable(tables);
    // Built-in rows first, then plug-ins, the same order as in the image table. Any other order
    // would tick the boxes of the wrong rows.
    std::vector<FileAssociationKind> kinds = KindsOf(ImageAssociationRows());
    for (FileAssociationKind& kind : PlugInAssociationKinds())
        kinds.push_back(std::move(kind));
    FillList(page, list, tables.images, kinds);
}

void FillVideoAssociationList(HWND page, HWND list)
{
    SetUpAssociationListView(list);
    FileAssociationTables spare;
    FileAssociationTables& tables = TablesOf(page, spare);
    BuildVideoAssociationTable(tables);
    FillList(page, list, tables.videos, KindsOf(VideoAssociationRows()));
}

void FillAudioAssociationList(HWND page, HWND list)
{
    SetUpAssociationListView(list);
    FileAssociationTables spare;
    FileAssociationTables& tables = TablesOf(page, spare);
    BuildAudioAssociationTable(tables);
    FillList(page, list, tables.audio, KindsOf(AudioAssociationRows()));
}

Settings_FileAssociationsDlg::Settings_FileAssociationsDlg(HWND parent) : SettingsPage(381, parent, u"TOC_65")
{
    LivePages().insert(this);
}

Settings_FileAssociationsDlg::~Settings_FileAssociationsDlg() { LivePages().erase(this); }

Settings_FileAssociationsDlg* Settings_FileAssociationsDlg::FromPageWindow(HWND window)
{
    // Without this test a null handle, as the command line passes, would match a page whose own
    // hwnd is null.
    if (!window)
        return nullptr;
    for (Settings_FileAssociationsDlg* page : LivePages())
        if (page->hwnd == window)
            return page;
    return nullptr;
}

void Settings_FileAssociationsDlg::ApplyLanguageTexts() { ApplyFileAssocsDlgTexts(hwnd); }

// Ticks the select-all box belonging to the list and leaves the rows alone. A handle that is none
// of the three lists is ignored.
void Settings_FileAssociationsDlg::CheckSelectAll(HWND list)
{
    NCheckBox* box = list == imageList   ? &allImagesBox
                     : list == videoList ? &allVideosBox
                     : list == audioList ? &allAudioBox
                                         : nullptr;
    if (!box)
        return;
    box->SetCheck(true);
    InvalidateRect(box->GetHwnd(), nullptr, TRUE);
    // Paints the box at once instead of waiting for the next paint message.
    UpdateWindow(box->GetHwnd());
}

bool Settings_FileAssociationsDlg::SelectAllChecked(HWND list) const
{
    return list == imageList   ? allImagesBox.GetCheck()
           : list == videoList ? allVideosBox.GetCheck()
           : list == audioList ? allAudioBox.GetCheck()
                               : false;
}

BOOL Settings_FileAssociationsDlg::OnInitDialog()
{
    LoadBackgroundImage(u"DlgBackground", true, false);
    const FileAssociationKind listKind = ListAssociationKind();
    {
        // The boxes show what the files say now. Each verb is looked up by the entry name and MIME
        // type it was registered with; a difference would show an installed verb as clear.
        DesktopIntegration integration;
        folderBox.AttachDlgCheckBox(kFolderBox, this,
                                    integration.IsHiddenEntryListed(kFolderVerbEntryName, {"inode/directory"}));
        driveBox.AttachDlgCheckBox(kDriveBox, this,
                                   integration.IsHiddenEntryListed(kDriveVerbEntryName, {"inode/mount-point"}));
        listBox.AttachDlgCheckBox(kListBox, this, integration.IsExtensionOwned(listKind.progId, listKind.probe));
    }
    autoPlayBox.AttachDlgCheckBox(kAutoPlayBox, this, IsAutoPlayHandlerRegistered());
    // The select-all boxes start clear and must be attached before the lists are filled, because
    // FillList may tick them through CheckSelectAll.
    allImagesBox.AttachDlgCheckBox(kAllImagesBox, this, 0);
    allVideosBox.AttachDlgCheckBox(kAllVideosBox, this, 0);
    allAudioBox.AttachDlgCheckBox(kAllAudioBox, this, 0);
    // The handles are stored before filling, since CheckSelectAll finds the right box by comparing
    // them.
    imageList = GetDlgItem(hwnd, kImageList);
    videoList = GetDlgItem(hwnd, kVideoList);
    audioList = GetDlgItem(hwnd, kAudioList);
    FillImageAssociationList(hwnd, imageList);
    FillVideoAssociationList(hwnd, videoList);
    FillAudioAssociationList(hwnd, audioList);
    return TRUE;
}

LRESULT Settings_FileAssociationsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (IsClick(wParam) && (id == kAllImagesBox || id == kAllVideosBox || id == kAllAudioBox))
    {
        const NCheckBox& box = id == kAllImagesBox ? allImagesBox : id == kAllVideosBox ? allVideosBox : allAudioBox;
        HWND list = id == kAllImagesBox ? imageList : id == kAllVideosBox ? videoList : audioList;
        // The count comes from the list, so plug-in rows are included. The click copies the box's
        // state to every row, ticked or clear; nothing is registered until OnOK.
        const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < rows; ++row)
            SetRowCheck(list, row, box.GetCheck());
    }
    return SettingsPage::OnCommand(wParam, lParam);
}

LRESULT Settings_FileAssociationsDlg::OnNotify(WPARAM wParam, LPARAM lParam)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == NM_CUSTOMDRAW &&
        (header->hwndFrom == imageList || header->hwndFrom == videoList || header->hwndFrom == audioList))
    {
        // The cast is valid because the sender is a list view and the code is NM_CUSTOMDRAW, for
        // which the notification has this larger layout.
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        LRESULT result = CDRF_DODEFAULT;
        // Asks for a notification per item; without it the item stage below would not arrive.
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
            result = CDRF_NOTIFYITEMDRAW;
        else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
        {
            // The selected row inverted in the skin's colours, not in the system's.
            const COLORREF text = SkinColour(u"AppStaticTextColor"), back = SkinColour(u"AppWindowBackColor");
            const bool selected = (draw->nmcd.uItemState & CDIS_SELECTED) != 0;
            // With the selected bit gone the control does not paint its own highlight over the two
            // colours set here.
            draw->nmcd.uItemState &= ~CDIS_SELECTED;
            draw->clrText = selected ? back : text;
            draw->clrTextBk = selected ? text : back;
            result = CDRF_NEWFONT;
        }
        // A dialog procedure passes a notification's result through DWLP_MSGRESULT; the 1 returned
        // here says that it was handled.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        return 1;
    }
    return SettingsPage::OnNotify(wParam, lParam);
}

BOOL Settings_FileAssociationsDlg::OnOK()
{
    // The "all" flags are 0 because a select-all click has already been written into the rows.
    // removeUnchecked is 1, so an owned row that was unticked is released, while one owned by
    // another program stays. This must precede EndDialog, as boxes and lists are read from the
    // live windows.
    RegisterFileAssociations(tables, hwnd, imageList, videoList, audioList, 0, 0, 0, 1, 0);
    EndDialog(1);
    return 1;
}
