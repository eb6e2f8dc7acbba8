// Renaming the shown file or the browser's first selected item.
#include "fileops/RenameDlg.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "base/DialogTexts.h"
#include "fileops/FileOperations.h"
#include "fileops/MediaOpening.h"
#include "fileops/PhotoBackUpHandler.h"
#include "fileops/SaveAsChoices.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Utf.h"
#include "ui/NMessageBox.h"
#include "viewer/FileEntryArrays.h"

#include <sys/stat.h>

namespace
{
namespace renamedlg
{
// Lets the user edit the name and extension of one file or folder, then moves it within its folder
// and updates what refers to the old path. OnInitDialog takes the first item of FileCommandItems
// as source and fills the fields; OnOK builds the new path, checks it and moves the file. A
// refused or failed rename goes through Tell or a beep and leaves the dialog open for another try.
// After a successful move the order matters: the file list entry is looked up by the old path
// before that path is overwritten.
constexpr WCHAR kCaption[] = u"Orvanta Vistrel Quelt 27.0.3";

// The format with its first "%s" replaced by the first text and the second by the second.
NString Formatted(const NString& format, const WCHAR* first, const WCHAR* second)
{
    // The format is read once and inserted text is not scanned again, so a "%s" inside a file name
    // stays as it is. A null text inserts nothing, and a third "%s" would get the second text
    // again.
    NString out;
    int used = 0;
    for (int i = 0; i < format.GetLength(); ++i)
    {
        if (format.GetAt(i) == u'%' && i + 1 < format.GetLength() && format.GetAt(i + 1) == u's')
        {
            const WCHAR* insert = used++ == 0 ? first : second;
            out.Append(insert ? insert : u"");
            ++i;
        }
        else
            out.AppendChar(format.GetAt(i));
    }
    return out;
}

// Characters and sequences a new name may not hold ("%" alone may stand).
bool IsRefusedName(const NString& name)
{
    if (name.IsEmpty())
        return true;
    const std::u16string text(static_cast<const WCHAR*>(name));
    return text.find_first_of(u"/\\:?$") != std::u16string::npos || text.find(u"%%") != std::u16string::npos;
}

// Cuts at the last dot and gives the extension without it: "archive.tar.gz" becomes "archive.tar"
// and "gz". Without a dot the whole name is the base and the extension is empty.
void SplitName(std::u16string_view name, std::u16string& base, std::u16string& extension)
{
    const size_t dot = name.find_last_of(u'.');
    if (dot == std::u16string_view::npos)
    {
        base = name;
        extension.clear();
        return;
    }
    base = name.substr(0, dot);
    extension = name.substr(dot + 1);
}
} // namespace renamedlg
} // namespace

RenameDlg::RenameDlg(HWND owner) : NDialog(kResource, owner) {}

void RenameDlg::ApplyLanguageTexts()
{
    ApplyRenameDlgTexts(hwnd);
}

BOOL RenameDlg::OnInitDialog()
{
    NDialog::OnInitDialog();
    LoadBackgroundImage(u"DlgBackground", true, false);
    okButton.AttachDlgButton(IDOK, this, 0);
    cancelButton.AttachDlgButton(IDCANCEL, this, 1);
    nameEdit.AttachDlgItem(712, this);
    // With nothing to rename the dialog closes at once with 0, the same result as Cancel.
    const std::vector<NString> items = FileCommandItems();
    if (items.empty())
    {
        EndDialog(0);
        return TRUE;
    }
    source = items[0];
    std::u16string base, extension;
    const DWORD attributes = GetFileAttributesW(source);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        // A folder's name is edited whole.
        base = PathNamePart(static_cast<const WCHAR*>(source));
        ::EnableWindow(GetDlgItem(hwnd, 1039), FALSE);
    }
    else
        renamedlg::SplitName(PathNamePart(static_cast<const WCHAR*>(source)), base, extension);
    // Fields 712 and 1039 are the ones OnOK reads back; 1038 and 1040 receive the same starting
    // texts and are not read again here.
    SetItemText(712, base.c_str());
    SetItemText(1038, base.c_str());
    SetItemText(1039, extension.c_str());
    SetItemText(1040, extension.c_str());
    HWND edit = GetDlgItem(hwnd, 712);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    // FALSE tells the dialog manager that the focus has been set already; TRUE would let it move
    // the focus away from the name field.
    return FALSE;
}

// Used while the dialog stays open, so the focus goes back to the name field for the next try.
void RenameDlg::Tell(const NString& text)
{
    ShowMessageDialog(renamedlg::kCaption, text, hwnd, u"DlgBackground");
    SetForegroundWindow(hwnd);
    SetFocus(GetDlgItem(hwnd, 712));
}

BOOL RenameDlg::OnOK()
{
    NString name, extension;
    GetItemText(712, name);
    GetItemText(1039, extension);
    if (renamedlg::IsRefusedName(name))
    {
        MessageBeep(MB_ICONWARNING);
        SetFocus(GetDlgItem(hwnd, 712));
        return TRUE;
    }
    std::u16string newName(static_cast<const WCHAR*>(name));
    // A file without an extension keeps having none.
    if (IsWindowEnabled(GetDlgItem(hwnd, 1039)) && !extension.IsEmpty())
        newName += u"." + std::u16string(static_cast<const WCHAR*>(extension));
    const std::u16string from(static_cast<const WCHAR*>(source));
    // The folder is the old path less its name part and keeps its separator: "/pics/a.png" has 11
    // units and a name part of 5, which leaves "/pics/".
    const std::u16string_view folder =
        std::u16string_view(from).substr(0, from.size() - PathNamePart(from).size());
    const std::u16string to = JoinPath(folder, newName);
    if (to.empty())
    {
        Tell(renamedlg::Formatted(
            LanguageTextOr(u"Dlg_Rename", u"MsgRenameFailed", u"%s could not be renamed to %s."),
            from.c_str(), (std::u16string(folder) + newName).c_str()));
        return TRUE;
    }
    // The comparison is exact, so a change of case alone is not taken for the old name and goes
    // on.
    if (to == from)
    {
        Tell(LanguageTextOr(u"Dlg_Rename", u"MsgFileIdentical", u"The new name is the old one."));
        return TRUE;
    }
    // Another file of the name stays: only the file itself under another spelling goes on.
    struct stat st;
    bool sameFile = false;
    // lstat looks at the entry itself and does not follow links, so a link whose target is gone
    // still counts as an existing file.
    if (::lstat(Utf16ToUtf8(to).c_str(), &st) == 0)
    {
        sameFile = IsSameFile(from.c_str(), to.c_str());
        if (!sameFile)
        {
            const NString format =
                LanguageTextOr(u"Dlg_ReplaceFile", u"Title", u"%s cannot be renamed: %s exists already.");
            NString text = renamedlg::Formatted(format, from.c_str(), to.c_str());
            // A translated text may lack the placeholders; the path in the way is then added at
            // the end so that the user still sees it.
            if (format.Find(u"%s") < 0)
            {
                text.Append(u": ");
                text.Append(to.c_str());
            }
            Tell(text);
            return TRUE;
        }
    }
    bool reload = false;
    // Playback of a video or sound is stopped before the move. From here on each way out has to
    // post command 40023 when reload is set, on failure as well as on success.
    if (CurrentImage &&
        (CurrentImage->GetFileType() == kFileTypeVID || CurrentImage->GetFileType() == kFileTypeSND))
    {
        Main_StopMediaPlayback();
        reload = true;
    }
    // The replace flag is passed only when the target is the source under another spelling.
    // Without it the move refuses an existing target, which also covers a file that appears after
    // the check above.
    if (!MoveFileExW(from.c_str(), to.c_str(), sameFile ? MOVEFILE_REPLACE_EXISTING : 0u))
    {
        Tell(renamedlg::Formatted(
            LanguageTextOr(u"Dlg_Rename", u"MsgRenameFailed", u"%s could not be renamed to %s."),
            from.c_str(), to.c_str()));
        if (reload)
            PostMessageW(MainHwnd, WM_COMMAND, 40023, 0);
        return TRUE;
    }
    if (PhotoBackUpHandler* handler = CurrentPhotoBackUps())
        handler->RenameOriginal(from.c_str(), to.c_str());
    MediaHost* host = CurrentMediaHost();
    const int index = FileList ? FindFileEntryIndex(FileList, FileCount, from.c_str()) : -1;
    if (index >= 0)
    {
        // The thumbnail is handed over while the entry still holds the old path, with the time and
        // size the list has for the file.
        if (host)
            host->FollowThumbnail(from.c_str(), FileList[index].LastWriteTime, FileList[index].Size,
                                  to.c_str());
        // std::copy writes no terminator, so the array is cleared first; otherwise a shorter name
        // would keep the tail of the longer one.
        std::fill(std::begin(FileList[index].Path), std::end(FileList[index].Path), u'\0');
        std::copy(to.begin(), to.end(), FileList[index].Path);
    }
    // The shown file takes its new name, so that a reload of a video finds it too.
    if (CurrentImage && CurrentImage->GetFileName() && from == CurrentImage->GetFileName())
        CurrentImage->SetFileName(to.c_str());
    // A renamed folder leaves the caption to the shown file.
    if (MainHwnd && IsWindowEnabled(GetDlgItem(hwnd, 1039)))
        SetWindowTextW(MainHwnd, to.c_str());
    if (host)
        host->ShownFileRenamed();
    if (reload)
    {
        // The reload opens the list's current entry: that is the renamed file.
        if (index >= 0)
            CurrentFileIndex = index;
        PostMessageW(MainHwnd, WM_COMMAND, 40023, 0);
    }
    if (host && host->BrowserOpen() && host->BrowserPanesShown())
        PostMessageW(MainHwnd, WM_COMMAND, kCommandRefreshBrowser, 0);
    if (host)
        host->ShowNotify("NotifyOK");
    // 1 reports a finished rename; Cancel and an empty selection give 0.
    EndDialog(1);
    return TRUE;
}

BOOL RenameDlg::OnCancel()
{
    EndDialog(0);
    return TRUE;
}

// Controls are detached before the base class ends the window. The handle checks cover controls
// that were never attached.
void RenameDlg::OnDestroy()
{
    for (NButton* button : {&okButton, &cancelButton})
        if (button->GetHwnd())
            button->Detach();
    if (nameEdit.GetHwnd())
        nameEdit.Detach();
    NDialog::OnDestroy();
}
