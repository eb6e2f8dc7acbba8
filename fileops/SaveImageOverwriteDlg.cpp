// The overwrite question of the Save command, and the Yes and No question box.
#include "fileops/FileCommands.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "base/DialogTexts.h"
#include "editor/objects/CEditObjectsHandler.h"
#include "fileops/MediaOpening.h"
#include "fileops/SaveAsChoices.h"
#include "imagefile/NImageFileType.h"

namespace
{
// The text with every "%s" replaced by the name.
NString WithName(const NString& format, const WCHAR* name)
{
    // Copies character by character and swaps just the exact pair "%s": "Save %s?" with "a.png"
    // gives "Save a.png?". Any other percent sign, such as one at the very end of the text, is
    // copied as it stands.
    NString out;
    for (int i = 0; i < format.GetLength(); ++i)
    {
        if (format.GetAt(i) == u'%' && i + 1 < format.GetLength() && format.GetAt(i + 1) == u's')
        {
            out.Append(name ? name : u"");
            // Steps over the "s"; the loop's own increment steps over the percent sign.
            ++i;
        }
        else
            out.AppendChar(format.GetAt(i));
    }
    return out;
}
} // namespace

SaveImageOverwriteDlg::SaveImageOverwriteDlg(HWND owner) : NDialog(kResource, owner) {}

void SaveImageOverwriteDlg::ApplyLanguageTexts()
{
    ApplySaveImageOverwriteDlgTexts(hwnd);
}

BOOL SaveImageOverwriteDlg::OnInitDialog()
{
    NDialog::OnInitDialog();
    LoadBackgroundImage(u"DlgBackground", true, false);
    overwriteButton.AttachDlgButton(IDOK, this, 0);
    saveAsButton.AttachDlgButton(1047, this, kButtonNoIcon);
    cancelButton.AttachDlgButton(IDCANCEL, this, 1);
    const WCHAR* name = CurrentImage ? CurrentImage->GetFileName() : nullptr;
    NString message = WithName(LanguageTextOr(u"Dlg_SaveImageOverwrite", u"Msg",
                                              u"The image was changed. Do you want to overwrite the original file "
                                              u"or save it under a new name?"),
                               name);
    // Drawing objects become part of the picture unless the file keeps them as objects.
    MediaHost* host = CurrentMediaHost();
    // The warning replaces the general question when objects have unsaved changes and the shown
    // file is not of the type that keeps them. Without a shown picture the general question stays.
    if (host && host->ObjectEditor().IsModified() && CurrentImage && CurrentImage->GetFileType() != kFileTypeTVQ)
        message = WithName(LanguageTextOr(u"Dlg_SaveImageOverwrite", u"MsgTVQDOC",
                                          u"The drawing objects will be merged into the picture when %s is "
                                          u"overwritten. Save it as a TVQDOC document to keep them editable."),
                           name);
    SetItemText(1220, message);
    if (HMENU menu = parentHwnd ? GetMenu(parentHwnd) : nullptr)
    {
        const UINT state = GetMenuState(menu, kCommandSave, MF_BYCOMMAND);
        // GetMenuState gives -1 when the menu lacks the command. That value has the grayed bit set
        // too, so it must be ruled out first, or a missing Save command would disable the button.
        if (state != static_cast<UINT>(-1) && (state & MF_GRAYED))
            ::EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
    }
    SetFocus(GetDlgItem(hwnd, IDOK));
    // FALSE tells the dialog manager that the focus was already set here, so it does not move it
    // to its own choice.
    return FALSE;
}

LRESULT SaveImageOverwriteDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == 1047 && IsButtonPress(wParam, lParam))
    {
        // Posted: the save-as dialog runs after this one has gone.
        PostMessageW(parentHwnd, WM_COMMAND, kCommandSaveAs, 0);
        EndDialog(kChoseSaveAs);
        return 0;
    }
    return NDialog::OnCommand(wParam, lParam);
}

BOOL SaveImageOverwriteDlg::OnOK()
{
    // Follows the button state set in OnInitDialog: while overwriting is disabled, the dialog
    // stays open and the command still counts as handled.
    if (IsWindowEnabled(GetDlgItem(hwnd, IDOK)))
        EndDialog(IDOK);
    return TRUE;
}

BOOL SaveImageOverwriteDlg::OnCancel()
{
    // Cancelling reports 0, not IDCANCEL, so a caller has to compare with 0.
    EndDialog(0);
    return TRUE;
}

void SaveImageOverwriteDlg::OnDestroy()
{
    // The list holds pointers, so the members themselves are detached and not copies. A button
    // without a window is skipped, which covers one that was never attached.
    for (NButton* button : {&overwriteButton, &saveAsButton, &cancelButton})
        if (button->GetHwnd())
            button->Detach();
    NDialog::OnDestroy();
}
