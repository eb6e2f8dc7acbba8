/*
 * Shows what is known about the current file and lets the user change its read-only state.
 * OnInitDialog sets up the list, settles which file is meant, reads its attributes and fills the
 * rows; the path and the two attribute states it stores serve the later handlers. The comment,
 * date and resolution buttons hand over to other dialogs and then have the rows filled anew.
 * Copying reads the rows back from the list control, and OK writes the read-only attribute if its
 * box differs from the stored state.
 */
#include "fileinfo/FileInfoDlg.h"

#include "app/AppLog.h"
#include "app/AppState.h"
#include "base/DialogTexts.h"
#include "browser/FileEntry.h"
#include "fileinfo/EditJPGCommentDlg.h"
#include "fileinfo/FileInfoRows.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/user/Clipboard.h"
#include "ui/NSkin.h"
#include "ui/NWinApp.h"

#include <cstring>

namespace
{
// FillFileInfoRows looks the list up by the literal 1089, so kList must keep that value.
constexpr int kList = 1089, kHidden = 1036, kReadOnly = 1037, kCopy = 1047, kComment = 1048, kDate = 1049,
              kDpi = 1050;
// Menu commands of the main window, which this dialog sends to open the date and resolution
// dialogs.
constexpr UINT kFileFileDate = 40705, kFileSetDpi = 40815;

// The fallback serves while there is no application, no skin or a skin that is not loaded; callers
// pass the matching system colour.
COLORREF DialogSkinColor(const WCHAR* key, COLORREF fallback)
{
    NWinApp* app = NGetWinApp();
    NSkin* skin = app ? app->GetSkin() : nullptr;
    return skin && skin->IsLoaded() ? skin->GetSkinColor(key) : fallback;
}

bool BoxChecked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}
} // namespace

FileInfoDlg::FileInfoDlg(HWND owner) : NDialogResizable(kResource, owner) {}

void FileInfoDlg::ApplyLanguageTexts()
{
    ApplyFileInfoDlgTexts(hwnd);
}

BOOL FileInfoDlg::OnInitDialog()
{
    LoadBackgroundImage(u"DlgBackground", true, false);
    NDialogResizable::OnInitDialog();
    // OK keeps to the bottom left and the other buttons to the bottom right, while the list is
    // tied to all four sides and so takes up the growth.
    DialogAnchorLayout::AddControl(anchors, GetDlgItem(hwnd, IDOK), kAnchorLeftFixed | kAnchorBottomFollows);
    for (int id : {kHidden, kReadOnly, kCopy, kComment, kDate, kDpi})
        DialogAnchorLayout::AddControl(anchors, GetDlgItem(hwnd, id), kAnchorRightFollows | kAnchorBottomFollows);
    DialogAnchorLayout::AddControl(anchors, GetDlgItem(hwnd, kList),
                                   kAnchorTopFixed | kAnchorLeftFixed | kAnchorRightFollows | kAnchorBottomFollows);
    okButton.AttachDlgButton(IDOK, this, 0);
    copyButton.AttachDlgButton(kCopy, this, 15);
    commentButton.AttachDlgButton(kComment, this, 14);
    dateButton.AttachDlgButton(kDate, this, 14);
    dpiButton.AttachDlgButton(kDpi, this, 14);

    HWND list = GetDlgItem(hwnd, kList);
    SetFileInfoList(list);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = 240;
    // Both columns are inserted at index 0, so the second one, 130 wide, pushes the first to the
    // right: labels start with 130 pixels and values with 240, until the filling fits both to
    // their text.
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    column.cx = 130;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    // OnNotify uses the same two colours for the items, so the empty part of the list matches the
    // rows.
    const COLORREF back = DialogSkinColor(u"AppWindowBackColor", GetSysColor(COLOR_WINDOW));
    SendMessageW(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(back));
    SendMessageW(list, LVM_SETTEXTCOLOR, 0,
                 static_cast<LPARAM>(DialogSkinColor(u"AppStaticTextColor", GetSysColor(COLOR_WINDOWTEXT))));
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);

    // The file list's current entry has precedence if the index lies within the list; otherwise
    // the name stored in the shown image is taken. With neither, the path stays empty and no
    // attributes are read or written.
    if (FileList && FileCount > 0 && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount)
        path = FileList[CurrentFileIndex].Path;
    else if (CurrentImage && CurrentImage->GetFileName())
        path = CurrentImage->GetFileName();
    const DWORD attributes = path.GetLength() > 0 ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES)
    {
        hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    }
    // Without readable attributes both states keep their initial false, so both boxes start
    // unchecked.
    CheckDlgButton(hwnd, kHidden, hidden ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, kReadOnly, readOnly ? BST_CHECKED : BST_UNCHECKED);
    // A file is hidden here by a leading dot in its name, which no attribute changes: the box only
    // shows the state.
    ::EnableWindow(GetDlgItem(hwnd, kHidden), FALSE);
    ::EnableWindow(GetDlgItem(hwnd, kReadOnly), attributes != INVALID_FILE_ATTRIBUTES);

    // The comment button goes by the type of the loaded image, the resolution button below by the
    // type the file name gives. Both stay disabled for a read-only file, judged by the attribute
    // read above, not by the present state of the box.
    const NImageFileType shownType = CurrentImage ? CurrentImage->GetFileType() : 0;
    ::EnableWindow(GetDlgItem(hwnd, kComment), shownType == kFileTypeJPG && !readOnly);
    const NImageFileType pathType = path.GetLength() > 0 ? FileNameToFileType(path) : 0;
    ::EnableWindow(GetDlgItem(hwnd, kDpi), pathType != 0 && pathType != kFileTypeSND && pathType != kFileTypeVID &&
                                             pathType != 46 && !readOnly);
    FillFileInfoRows(hwnd, path);
    return TRUE;
}

// Writes only when the box differs from the state read in OnInitDialog. A failed change is
// reported, and the dialog still goes on to the base class's OK handling.
BOOL FileInfoDlg::OnOK()
{
    const bool wantReadOnly = BoxChecked(hwnd, kReadOnly);
    if (wantReadOnly != readOnly && path.GetLength() > 0)
    {
        // The attributes are read again, so bits that changed while the dialog was open are kept.
        // With 0x21 stored and the box cleared, only bit 0x01 goes and 0x20 is written.
        const DWORD attributes = GetFileAttributesW(path);
        const DWORD changed = attributes == INVALID_FILE_ATTRIBUTES
                                  ? INVALID_FILE_ATTRIBUTES
                                  : (wantReadOnly ? attributes | FILE_ATTRIBUTE_READONLY
                                                  : attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        // A failed read short-circuits past the write, so GetLastError still tells of the read.
        // The hidden bit is left out because hiding goes by the file's name here.
        if (changed == INVALID_FILE_ATTRIBUTES || !SetFileAttributesW(path, changed & ~FILE_ATTRIBUTE_HIDDEN))
            ShowInfoMessage(u"The attributes of %s could not be changed (error %d).",
                            static_cast<const WCHAR*>(path), static_cast<int>(GetLastError()));
    }
    return NDialogResizable::OnOK();
}

// The text comes from the list control, so it holds what the list shows, each cell cut to 259
// characters. The memory block belongs to this method until SetClipboardData succeeds; after that
// the clipboard owns it, and freeing it here would break the clipboard's data. Each failing path
// after the allocation therefore frees it.
bool FileInfoDlg::CopyRowsToClipboard()
{
    const std::u16string text = FileInfoRowsText(ReadFileInfoRows(GetDlgItem(hwnd, kList)));
    // CF_UNICODETEXT needs the closing zero: 10 characters take 22 bytes.
    const size_t bytes = (text.size() + 1) * sizeof(char16_t);
    // SetClipboardData expects a movable block, which has to be locked for the copy and unlocked
    // before it is handed over.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* at = memory ? GlobalLock(memory) : nullptr;
    if (!at)
    {
        if (memory)
            GlobalFree(memory);
        ShowInfoMessage(u"Failed to alloc mem to hold data!");
        return false;
    }
    std::memcpy(at, text.c_str(), bytes);
    GlobalUnlock(memory);
    if (!OpenClipboard(MainHwnd ? MainHwnd : hwnd))
    {
        GlobalFree(memory);
        return false;
    }
    EmptyClipboard();
    const bool put = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    if (!put)
        GlobalFree(memory);
    return put;
}

// Handles the dialog's own buttons; OK and everything else go to the base class. DoModal and
// SendMessageW return only after their work is done, so the refill that follows shows the changed
// file.
LRESULT FileInfoDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (IsButtonPress(wParam, lParam))
    {
        switch (LOWORD(wParam))
        {
        case kCopy:
            CopyRowsToClipboard();
            return 0;
        case kComment:
            EditJPGCommentDlg(hwnd).DoModal();
            FillFileInfoRows(hwnd, path);
            return 0;
        case kDate:
            // Without a main window no command is sent and the rows are merely filled again.
            if (MainHwnd)
                SendMessageW(MainHwnd, WM_COMMAND, kFileFileDate, 0);
            FillFileInfoRows(hwnd, path);
            return 0;
        case kDpi:
            if (MainHwnd)
                SendMessageW(MainHwnd, WM_COMMAND, kFileSetDpi, 0);
            FillFileInfoRows(hwnd, path);
            return 0;
        default:
            break;
        }
    }
    return NDialogResizable::OnCommand(wParam, lParam);
}

LRESULT FileInfoDlg::OnNotify(WPARAM wParam, LPARAM lParam)
{
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    // Only custom drawing of the list is handled here; other notifications belong to the base
    // class.
    if (!header || header->idFrom != static_cast<UINT_PTR>(kList) || header->code != NM_CUSTOMDRAW)
        return NDialogResizable::OnNotify(wParam, lParam);
    NMLVCUSTOMDRAW* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
    LRESULT result = CDRF_DODEFAULT;
    // The list asks about single items only if the answer to the first stage requests it; without
    // this the colours below would not be reached.
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
        result = CDRF_NOTIFYITEMDRAW;
    else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
    {
        const COLORREF back = DialogSkinColor(u"AppWindowBackColor", GetSysColor(COLOR_WINDOW));
        const COLORREF text = DialogSkinColor(u"AppStaticTextColor", GetSysColor(COLOR_WINDOWTEXT));
        // The selection shows inverted in the skin's colours.
        const bool selected = (draw->nmcd.uItemState & CDIS_SELECTED) != 0;
        draw->clrTextBk = selected ? text : back;
        draw->clrText = selected ? back : text;
        // With the selected state left set, the control would paint its own highlight over these
        // colours.
        draw->nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED);
        result = CDRF_NEWFONT;
    }
    // A dialog procedure's return value only says that the message was handled; the list reads the
    // actual answer from DWLP_MSGRESULT.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}
