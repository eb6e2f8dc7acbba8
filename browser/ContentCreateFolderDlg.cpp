// The content view's new-folder dialog: a sub-folder of the folder the browser shows.
#include "browser/BrowserFrame.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "base/DialogTexts.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Path.h"

#include <algorithm>
#include "ui/NMessageBox.h"
#include "ui/NWinApp.h"

#include <string>

namespace newfolder
{
// The language's text, or the fallback when the language has none.
NString NewFolderText(const WCHAR* section, const WCHAR* key, const WCHAR* fallback)
{
    NWinApp* app = NGetWinApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString();
    return text.IsEmpty() ? NString(fallback) : text;
}
} // namespace newfolder

BrowserContentView::CreateFolderDlg::CreateFolderDlg(HWND parent, BrowserDirectoryTreeView* tree)
    : NDialog(kResource, parent), tree(tree)
{
}

void BrowserContentView::CreateFolderDlg::ApplyLanguageTexts()
{
    ApplyCreateFolderDlgTexts(hwnd);
}

BOOL BrowserContentView::CreateFolderDlg::OnInitDialog()
{
    NDialog::OnInitDialog();
    LoadBackgroundImage(u"DlgBackground", true, false);
    okButton.AttachDlgButton(IDOK, this, 0);
    cancelButton.AttachDlgButton(IDCANCEL, this, 1);
    SetItemText(1038, u"");
    SetFocus(GetDlgItem(hwnd, 1038));
    return FALSE;
}

void BrowserContentView::CreateFolderDlg::Refuse(const WCHAR* key)
{
    ShowMessageDialog(u"Orvanta Vistrel Quelt 27.0.3", newfolder::NewFolderText(u"Dlg_CreateFolder", key, key), hwnd,
                      u"DlgBackground");
    SetForegroundWindow(hwnd);
    HWND edit = GetDlgItem(hwnd, 1038);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
}

BOOL BrowserContentView::CreateFolderDlg::OnOK()
{
    NString name;
    GetItemText(1038, name);
    std::u16string typed = static_cast<const WCHAR*>(name);
    typed.resize(std::min<size_t>(typed.size(), MAX_PATH - 1));
    // A name that leads out of the shown folder makes no folder there.
    if (!IsPlainFolderName(typed.c_str()))
    {
        Refuse(u"MsgCreateFailed");
        return TRUE;
    }
    if (PathFileExistsW(typed.c_str()))
    {
        Refuse(u"MsgAlreadyExist");
        return TRUE;
    }
    WCHAR current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    std::u16string path = current;
    if (path.empty() || path.back() != u'/')
        path.push_back(u'/');
    path += typed;
    // A path the system would cut names another folder: it is refused whole.
    if (path.size() >= MAX_PATH || !CreateDirectoryW(path.c_str(), nullptr))
    {
        Refuse(u"MsgCreateFailed");
        return TRUE;
    }
    EndDialog(1);
    if (tree)
        tree->ExpandSelectedNode(false);
    if (MainHwnd)
        PostMessageW(MainHwnd, WM_COMMAND, kCommandRefreshBrowser, 0);
    return TRUE;
}
