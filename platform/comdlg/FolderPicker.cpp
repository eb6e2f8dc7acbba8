// The folder picker: a resizable dialog with the caller's title, the folder tree, OK and Cancel.
#include "platform/comdlg/FolderPicker.h"

#include "platform/comctl/CommCtrl.h"
#include "platform/comdlg/FolderTree.h"
#include "platform/user/ControlCodes.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Window.h"
#include "platform/user/WinUser.h"

#include <algorithm>

namespace tvq::comdlg
{
namespace
{
constexpr int kTitleId = 0x3742;
constexpr int kPickerTreeId = 0x3741;
constexpr int kStatusId = 0x3743;
// The value lies below the BFFM_ codes that share OnMessage's switch (0x0400 + 101 upwards), so it
// can't be taken for a request from the callback.
constexpr UINT kPickerAfterInit = WM_USER + 1;

// One run of the dialog. Run passes this object to Proc as the dialog's parameter, Proc keeps the
// pointer in the window, and OnMessage does the work from there. The object lives on the caller's
// stack, which holds because the modal call returns only after the dialog has ended.
class FolderPicker
{
public:
    explicit FolderPicker(BROWSEINFOW* info) : info_(info) {}
    PIDLIST_ABSOLUTE Run();

private:
    static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Init();
    void Layout();
    void OnSelection();
    int Call(UINT message, LPARAM parameter);
    bool Flag(UINT f) const { return (info_->ulFlags & f) != 0; }

    // Borrowed from the caller and read throughout the dialog, including by each callback call.
    // The buffer behind pszDisplayName is written on OK.
    BROWSEINFOW* info_;
    HWND dialog_ = nullptr;
    HWND tree_ = nullptr;
    FolderTree folders_;
    // Filled by a successful OK and owned here until Run hands it to the caller or frees it.
    PIDLIST_ABSOLUTE chosen_ = nullptr;
};

INT_PTR CALLBACK FolderPicker::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
    {
        auto* self = reinterpret_cast<FolderPicker*>(lParam);
        // Stored before Init runs, because filling the tree and moving controls can send messages
        // back here. Messages that arrive before WM_INITDIALOG find no pointer and get FALSE.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        self->dialog_ = dialog;
        self->Init();
        return TRUE;
    }
    auto* self = reinterpret_cast<FolderPicker*>(GetWindowLongPtrW(dialog, DWLP_USER));
    return self ? self->OnMessage(message, wParam, lParam) : FALSE;
}

// The callback gets the dialog's handle, so it can answer with BFFM_ messages that come back
// through Proc while this call is still running. Without a callback the result is 0.
int FolderPicker::Call(UINT message, LPARAM parameter)
{
    return info_->lpfn ? info_->lpfn(dialog_, message, parameter, info_->lParam) : 0;
}

void FolderPicker::Init()
{
    tree_ = GetDlgItem(dialog_, kPickerTreeId);
    SetDlgItemTextW(dialog_, kTitleId, info_->lpszTitle ? info_->lpszTitle : u"");
    if (!Flag(BIF_STATUSTEXT))
        ShowWindow(GetDlgItem(dialog_, kStatusId), SW_HIDE);
    FolderEntry root;
    bool hasRoot = false;
    // A null or empty list, or one without a file-system path, leaves hasRoot false, and the tree
    // then starts at its usual top level.
    if (info_->pidlRoot && !ILIsEmpty(info_->pidlRoot))
    {
        WCHAR path[MAX_PATH];
        if (SHGetPathFromIDListW(info_->pidlRoot, path))
        {
            root.path = path;
            // The node shows the last part of the path: "/usr/share" has its last slash at 4, so
            // the name is "share". For "/" that would give an empty name, so the path itself is
            // used.
            root.name = root.path == u"/" ? root.path : root.path.substr(root.path.find_last_of(u'/') + 1);
            root.folder = root.fileSystem = true;
            hasRoot = true;
        }
    }
    folders_.Attach(tree_, false, hasRoot ? &root : nullptr);
    Layout();
    CentreOverOwner(dialog_, info_->hwndOwner);
    SetFocus(tree_);
    // OK stays disabled until OnSelection finds a usable folder or the callback sends
    // BFFM_ENABLEOK.
    EnableWindow(GetDlgItem(dialog_, IDOK), FALSE);
    // Posted rather than called, so that the callback first hears from the picker once
    // WM_INITDIALOG is done and the message loop runs.
    PostMessageW(dialog_, kPickerAfterInit, 0, 0);
}

// Places the controls from the client size, in dialog units turned into pixels. The rectangle of 4
// by 8 units gives the scale: if 4 units are 8 pixels wide, a 54-unit button becomes 108 pixels.
// Runs once from Init and again on each WM_SIZE.
void FolderPicker::Layout()
{
    RECT client{};
    GetClientRect(dialog_, &client);
    RECT unit = DialogRect(dialog_, 0, 0, 4, 8);
    auto X = [&](int du) { return Scale(du, unit.right, 4); };
    auto Y = [&](int du) { return Scale(du, unit.bottom, 8); };
    int w = client.right, h = client.bottom;
    bool status = Flag(BIF_STATUSTEXT);
    // The tree starts 24 units down, or 36 when the status line takes its 12.
    int top = Y(4) + Y(20) + (status ? Y(12) : 0);
    auto place = [&](int id, int x, int y, int cx, int cy)
    {
        if (HWND c = GetDlgItem(dialog_, id))
            MoveWindow(c, x, y, std::max(cx, 1), std::max(cy, 1), TRUE);
    };
    place(kTitleId, X(6), Y(4), w - X(12), Y(20));
    place(kStatusId, X(6), Y(24), w - X(12), Y(10));
    place(kPickerTreeId, X(6), top, w - X(12), h - top - Y(26));
    // Measured from the right edge: OK starts 118 units in and Cancel 60, which leaves 4 units
    // between them and 6 at the edge. The tree ends 26 units from the bottom and the buttons start
    // at 20.
    place(IDOK, w - X(2 * 54 + 10), h - Y(20), X(54), Y(14));
    place(IDCANCEL, w - X(54 + 6), h - Y(20), X(54), Y(14));
}

// Turns the selected node into an item list, sets OK from it and tells the callback. OK is set
// before the call, so a BFFM_ENABLEOK sent by the callback has the last word. The list is freed
// straight afterwards, so the callback must copy it to keep it.
void FolderPicker::OnSelection()
{
    FolderTree::Node* node = folders_.Selected();
    PIDLIST_ABSOLUTE list = nullptr;
    if (node && !node->path.empty())
        SHParseDisplayName(node->path.c_str(), nullptr, &list, 0, nullptr);
    // A list exists only when there was a node, so node can be read here without another check.
    bool usable = list && (!Flag(BIF_RETURNONLYFSDIRS) || node->fileSystem);
    EnableWindow(GetDlgItem(dialog_, IDOK), usable);
    Call(BFFM_SELCHANGED, reinterpret_cast<LPARAM>(list));
    ILFree(list);
}

INT_PTR FolderPicker::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case kPickerAfterInit:
        // The callback comes first so that a folder it selects is kept. Otherwise the first node
        // is selected, which raises the same notification as a click and so reaches OnSelection.
        Call(BFFM_INITIALIZED, 0);
        if (!folders_.Selected())
        {
            // Nothing chosen yet: the first node, as the tree shows it.
            auto first = reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_ROOT, 0));
            if (first)
                SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(first));
        }
        return TRUE;
    case WM_SIZE:
        Layout();
        return TRUE;
    case WM_GETMINMAXINFO:
    {
        RECT small = DialogRect(dialog_, 0, 0, 160, 140);
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {small.right, small.bottom};
        return TRUE;
    }
    case WM_NOTIFY:
        if (folders_.OnNotify(reinterpret_cast<const NMHDR*>(lParam)))
            OnSelection();
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
        {
            FolderTree::Node* node = folders_.Selected();
            // An IDOK command can be sent whatever the button's state, so the state is checked
            // again. A folder that can't be parsed keeps the dialog open.
            if (!node || !IsWindowEnabled(GetDlgItem(dialog_, IDOK)) ||
                FAILED(SHParseDisplayName(node->path.c_str(), nullptr, &chosen_, 0, nullptr)))
                return TRUE;
            if (info_->pszDisplayName)
            {
                // The buffer holds MAX_PATH units, so a longer name is cut to leave room for the
                // terminating zero.
                size_t n = std::min<size_t>(node->name.size(), MAX_PATH - 1);
                std::copy_n(node->name.begin(), n, info_->pszDisplayName);
                info_->pszDisplayName[n] = 0;
            }
            EndDialog(dialog_, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL)
        {
            EndDialog(dialog_, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case BFFM_ENABLEOK:
        EnableWindow(GetDlgItem(dialog_, IDOK), lParam != 0);
        return TRUE;
    case BFFM_SETSELECTIONW:
    case BFFM_SETEXPANDED:
    {
        std::u16string path;
        // wParam tells the two forms apart: nonzero means lParam is a path string, zero means it
        // is an item list. A list without a path leaves path empty and nothing is selected.
        if (wParam)
            path = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
        else if (lParam)
        {
            WCHAR buffer[MAX_PATH];
            if (SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), buffer))
                path = buffer;
        }
        // Nodes hold paths without a trailing slash, so "/usr/share//" becomes "/usr/share". A
        // lone "/" is kept.
        while (path.size() > 1 && path.back() == u'/')
            path.pop_back();
        if (!path.empty() && folders_.Select(path) && message == BFFM_SETEXPANDED)
            if (FolderTree::Node* node = folders_.Selected())
                SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(node->item));
        return TRUE;
    }
    case BFFM_SETSTATUSTEXTW:
        SetDlgItemTextW(dialog_, kStatusId, reinterpret_cast<LPCWSTR>(lParam));
        return TRUE;
    case BFFM_SETOKTEXT:
        SetDlgItemTextW(dialog_, IDOK, reinterpret_cast<LPCWSTR>(lParam));
        return TRUE;
    default:
        return FALSE;
    }
}

PIDLIST_ABSOLUTE FolderPicker::Run()
{
    DWORD style = DS_MODALFRAME | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    // The sizing border comes only with the new style, and it is what lets the user cause the
    // WM_SIZE that Layout answers.
    if (Flag(BIF_NEWDIALOGSTYLE))
        style |= WS_THICKFRAME;
    // The positions below are provisional, since Init calls Layout and it replaces them.
    TemplateWriter t(style, 220, 240, u"Browse For Folder");
    t.Add(u"STATIC", u"", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kTitleId, 6, 4, 208, 20);
    t.Add(u"STATIC", u"", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kStatusId, 6, 24, 208, 10);
    t.Add(WC_TREEVIEWW, u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                 TVS_SHOWSELALWAYS, kPickerTreeId, 6, 26, 208, 186);
    t.Add(u"BUTTON", u"OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 102, 220, 54, 14);
    t.Add(u"BUTTON", u"Cancel", WS_VISIBLE | WS_TABSTOP, IDCANCEL, 160, 220, 54, 14);
    INT_PTR result = DialogBoxIndirectParamW(nullptr, t.Get(), info_->hwndOwner, Proc, reinterpret_cast<LPARAM>(this));
    // Cancel and a dialog that could not be created both end here, and the caller gets null.
    if (result != IDOK)
    {
        ILFree(chosen_);
        return nullptr;
    }
    return chosen_;
}
} // namespace
} // namespace tvq::comdlg

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info)
{
    if (!info)
        return nullptr;
    tvq::comdlg::FolderPicker picker(info);
    return picker.Run();
}
