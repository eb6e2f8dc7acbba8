// The open and save dialogs in the Explorer style: a folder tree, the folder's items in a list
// view, the name field with completion from the folder, the filters, and the hook's own dialog
// inside the frame with its notifications and messages.
#include "platform/comctl/CommCtrl.h"
#include "platform/comdlg/FolderTree.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Find.h"
#include "platform/shell/FileInfo.h"
#include "platform/user/ControlCodes.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/MessageBox.h"
#include "platform/user/Window.h"
#include "platform/user/WinUser.h"

#include <algorithm>
#include <cstring>

namespace tvq::comdlg
{
namespace
{
// The tree and the list go by identifiers from the hook's set, so CDM_SETCONTROLTEXT and
// CDM_HIDECONTROL reach them like the other controls.
constexpr int kFileTreeId = lst2;
constexpr int kListId = lst1;
// Sent to itself once the frame shows: the first notifications go after WM_INITDIALOG.
constexpr UINT kFileAfterInit = WM_USER + 1;
// The filter text is read no further than this, whatever its end markers say.
constexpr size_t kFilterLimit = size_t{1} << 20;

// Standard area in dialog units; the hook's dialog goes below it.
constexpr short kFileWidth = 330, kFileHeight = 214;

// One entry of the type box. Its place in filters_ is its row in the box, and nFilterIndex is that
// row plus 1.
struct Filter
{
    std::u16string description;
    std::vector<std::u16string> patterns;
};

char16_t Lower(char16_t c)
{
    // Folds A to Z and leaves other characters as they are, so accented letters match only in the
    // same case.
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != Lower(prefix[i]))
            return false;
    return true;
}

// "*" and "?" patterns, without regard to case.
bool Matches(std::u16string_view pattern, std::u16string_view name)
{
    // Walks both texts and remembers the last star. On a mismatch it goes back there and lets the
    // star take one more character. "*b" on "abb": 'a' fails, so the star takes it; the first 'b'
    // fits but leaves a 'b' over, so the star takes that too, and the last 'b' ends both. Earlier
    // stars need no second look, because the last one can take up whatever they could have.
    size_t p = 0, n = 0, star = std::u16string_view::npos, mark = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && (pattern[p] == u'?' || Lower(pattern[p]) == Lower(name[n])))
            ++p, ++n;
        else if (p < pattern.size() && pattern[p] == u'*')
            star = p++, mark = n;
        else if (star != std::u16string_view::npos)
            p = star + 1, n = ++mark;
        else
            return false;
    }
    // Stars left over match nothing and are skipped. A remaining ".*" is also accepted, so
    // "notes.*" takes "notes" as well as "notes.txt".
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    // "*.*" stands for every name, also one without a dot.
    return p == pattern.size() || pattern.substr(p) == u".*";
}

std::vector<std::u16string> SplitPatterns(std::u16string_view text)
{
    std::vector<std::u16string> out;
    size_t start = 0;
    // The end itself is still a valid start, and the last part then sets start past it, which ends
    // the loop. Blank parts are dropped: "*.c; *.h;" gives "*.c" and "*.h".
    while (start <= text.size())
    {
        size_t end = text.find(u';', start);
        if (end == std::u16string_view::npos)
            end = text.size();
        std::u16string_view one = text.substr(start, end - start);
        while (!one.empty() && one.front() == u' ')
            one.remove_prefix(1);
        while (!one.empty() && one.back() == u' ')
            one.remove_suffix(1);
        if (!one.empty())
            out.emplace_back(one);
        start = end + 1;
    }
    return out;
}

// Pairs of a description and its patterns, up to the empty text. A description without its
// pattern text ends the list.
std::vector<Filter> ReadFilters(LPCWSTR text)
{
    std::vector<Filter> out;
    if (!text)
        return out;
    // The position steps over each text and its zero. For "Text", "*.txt" and the closing empty
    // text it goes from 0 to 5 to 11, where the zero found ends the list.
    size_t at = 0;
    while (at < kFilterLimit && text[at])
    {
        size_t descriptionLength = std::char_traits<char16_t>::length(text + at);
        std::u16string description(text + at, descriptionLength);
        at += descriptionLength + 1;
        if (at >= kFilterLimit || !text[at])
            break;
        size_t patternLength = std::char_traits<char16_t>::length(text + at);
        out.push_back({std::move(description), SplitPatterns({text + at, patternLength})});
        at += patternLength + 1;
    }
    return out;
}

bool HasWildcards(const std::u16string& s)
{
    return s.find_first_of(u"*?") != std::u16string::npos;
}

// The offset of the name's extension (after its dot) in a path, 0 without one.
size_t ExtensionOffset(const std::u16string& path)
{
    // The dot must lie in the last part of the path, not open it and not end it. "/home/a.txt"
    // gives 8, while "/a.b/c", ".profile" and "name." give 0. Since 0 means no extension, callers
    // can test for it directly.
    size_t slash = path.find_last_of(u'/');
    size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of(u'.');
    if (dot == std::u16string::npos || dot < nameStart || dot == nameStart || dot + 1 >= path.size())
        return 0;
    return dot + 1;
}

// The names of the field: one, or several in double quotes.
std::vector<std::u16string> NamesOf(const std::u16string& text, bool multiple)
{
    std::vector<std::u16string> names;
    if (multiple && text.find(u'"') != std::u16string::npos)
    {
        // Takes what lies between pairs of quotes and ignores what stands outside them, so the
        // text "a.txt" "b.txt" with its quotes gives two names. An empty pair is dropped, and a
        // quote that is not closed takes the rest of the text.
        size_t at = 0;
        while ((at = text.find(u'"', at)) != std::u16string::npos)
        {
            size_t end = text.find(u'"', at + 1);
            if (end == std::u16string::npos)
                end = text.size();
            if (end > at + 1)
                names.push_back(text.substr(at + 1, end - at - 1));
            at = end + 1;
            if (at >= text.size())
                break;
        }
        return names;
    }
    // Without quotes, or when one file is to be chosen, the whole field is one name. Spaces inside
    // it stay; those around it go, and a field of spaces gives no name.
    std::u16string one = text;
    while (!one.empty() && one.back() == u' ')
        one.pop_back();
    while (!one.empty() && one.front() == u' ')
        one.erase(one.begin());
    if (!one.empty())
        names.push_back(one);
    return names;
}

std::u16string TextOf(HWND window)
{
    int length = GetWindowTextLengthW(window);
    // One unit more than the length, for the terminating zero. The text is then cut to what was
    // really copied, which also drops that zero.
    std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
    int got = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

class FileDialog;
// The dialog whose hook window is being created on this thread. HookProc needs it because messages
// arrive before the create call returns a handle, and the first ones carry no pointer to the
// object.
thread_local FileDialog* creatingHookDialog = nullptr;

// One run of the open or save dialog. Run reads the record and starts the modal loop; FrameProc
// passes messages to OnInit and OnMessage; list, tree and keys lead to Navigate or OnOk; OnOk
// checks the names, asks the hook and lets WriteResult fill the record. The object lives on the
// stack of RunFileDialog, which is long enough because the loop ends before Run returns.
class FileDialog
{
public:
    FileDialog(OPENFILENAMEW* ofn, bool save) : ofn_(ofn), save_(save) {}

    BOOL Run();

private:
    static INT_PTR CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK HookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool OnInit();
    bool MakeHookDialog();
    void Layout();
    void Navigate(std::u16string folder, bool notify);
    void FillList();
    void OnListSelection();
    void OnActivate(int index);
    void OnOk();
    void Complete();
    LRESULT Notify(UINT code, LPWSTR file = nullptr);
    bool WriteResult(const std::u16string& folder, const std::vector<std::u16string>& names);
    LRESULT CopyOut(const std::u16string& text, WPARAM size, LPARAM buffer);
    std::u16string FilePathOfField() const;
    bool Flag(DWORD f) const { return (ofn_->Flags & f) != 0; }
    bool Multiple() const { return Flag(OFN_ALLOWMULTISELECT); }

    // The caller's record, read throughout the run because the hook sees the same one.
    // nFilterIndex is kept up to date in it while the dialog is open; the chosen path is written
    // at the end.
    OPENFILENAMEW* ofn_;
    bool save_;
    HWND frame_ = nullptr;
    HWND hook_ = nullptr;
    HWND list_ = nullptr;
    HWND treeWindow_ = nullptr;
    FolderTree tree_;
    std::vector<Filter> filters_;
    std::vector<std::u16string> userPatterns_; // typed into the name field
    // The list view's rows in order: row i shows shown_[i]. FillList rebuilds both together, and
    // the other methods turn a row number into an entry through this match.
    std::vector<FolderEntry> shown_;
    std::u16string folder_;
    std::u16string startName_;
    std::u16string defaultExtension_;
    // Length of the field's text without the completed part, by which Complete tells typing from
    // deleting.
    size_t typedLength_ = 0;
    // Set while the dialog itself writes the name field, so that the EN_CHANGE this causes does
    // not start a completion.
    bool completing_ = false;
    // Set while Navigate moves the tree's selection, so that the tree's notification does not
    // navigate again.
    bool selecting_ = false;
    // The error to report when the frame ends with -1; 0 leaves the general failure code to Run.
    DWORD failure_ = 0;
    // Pixels of the hook's dialog. It stays zero without one, so the size and layout sums need no
    // separate case.
    SIZE hookSize_{};
};

INT_PTR CALLBACK FileDialog::FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
    {
        auto* self = reinterpret_cast<FileDialog*>(lParam);
        SetWindowLongPtrW(frame, DWLP_USER, lParam);
        self->frame_ = frame;
        // FALSE tells the dialog manager to leave the focus where OnInit put it, in the name
        // field. TRUE would move it to the first control that takes it.
        return self->OnInit() ? FALSE : TRUE;
    }
    // Messages that come before WM_INITDIALOG find no object yet and get the default handling.
    auto* self = reinterpret_cast<FileDialog*>(GetWindowLongPtrW(frame, DWLP_USER));
    return self ? self->OnMessage(message, wParam, lParam) : FALSE;
}

// The hook's dialog: its procedure is the caller's hook, reached through this one so that the
// caller's function is called with its own type.
INT_PTR CALLBACK FileDialog::HookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The first message ties the window to its object by a property; later ones find it there,
    // after creatingHookDialog has been cleared.
    auto* self = reinterpret_cast<FileDialog*>(GetPropW(dialog, u"tvq.filedialog"));
    if (!self && creatingHookDialog)
    {
        self = creatingHookDialog;
        SetPropW(dialog, u"tvq.filedialog", self);
    }
    // Properties have to be removed before their window is gone. The pointer is already in self,
    // so the hook still gets this last message.
    if (message == WM_NCDESTROY)
        RemovePropW(dialog, u"tvq.filedialog");
    if (!self || !self->ofn_->lpfnHook)
        return FALSE;
    // The dialog was created with 0 as its parameter; the hook expects the record here.
    if (message == WM_INITDIALOG)
        lParam = reinterpret_cast<LPARAM>(self->ofn_);
    return static_cast<INT_PTR>(self->ofn_->lpfnHook(dialog, message, wParam, lParam));
}

bool FileDialog::MakeHookDialog()
{
    bool hooked = Flag(OFN_ENABLEHOOK);
    bool templated = Flag(OFN_ENABLETEMPLATE) || Flag(OFN_ENABLETEMPLATEHANDLE);
    if (!hooked && !templated)
        return true;
    // Set around the create calls alone, since HookProc takes the object from here during them. It
    // is cleared before the result is looked at, so a failed creation leaves nothing behind.
    creatingHookDialog = this;
    // With this flag hInstance is not a module but the address of a template in memory. It is
    // tested first, so it wins when both template flags are set.
    if (Flag(OFN_ENABLETEMPLATEHANDLE))
        hook_ = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(ofn_->hInstance), frame_,
                                           HookProc, 0);
    else if (templated)
        hook_ = CreateDialogParamW(ofn_->hInstance, ofn_->lpTemplateName, frame_, HookProc, 0);
    else
    {
        // A hook without a template still needs a window to receive its notifications, so it gets
        // an empty child of size 0 by 0, which takes no room in the frame.
        TemplateWriter empty(DS_CONTROL | WS_CHILD | WS_VISIBLE | DS_3DLOOK, 0, 0, u"");
        hook_ = CreateDialogIndirectParamW(nullptr, empty.Get(), frame_, HookProc, 0);
    }
    creatingHookDialog = nullptr;
    if (!hook_)
    {
        failure_ = templated ? CDERR_FINDRESFAILURE : CDERR_DIALOGFAILURE;
        return false;
    }
    RECT r{};
    GetWindowRect(hook_, &r);
    hookSize_ = {r.right - r.left, r.bottom - r.top};
    ShowWindow(hook_, SW_SHOWNA);
    return true;
}

bool FileDialog::OnInit()
{
    // The order matters from here on: the columns and filters come before the first FillList, the
    // hook's dialog before the frame is sized, and the final size before the frame is centred.
    list_ = GetDlgItem(frame_, kListId);
    treeWindow_ = GetDlgItem(frame_, kFileTreeId);
    if (ofn_->lpstrTitle && *ofn_->lpstrTitle)
        SetWindowTextW(frame_, ofn_->lpstrTitle);
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    // Dialog units across to pixels: a base unit 8 pixels wide makes the column 200 * 8 / 4 = 400.
    column.cx = Scale(200, GetDialogBaseUnits() & 0xFFFF, 4);
    column.pszText = const_cast<LPWSTR>(u"Name");
    SendMessageW(list_, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    column.cx = Scale(80, GetDialogBaseUnits() & 0xFFFF, 4);
    column.pszText = const_cast<LPWSTR>(u"Size");
    SendMessageW(list_, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
    SHFILEINFOW info{};
    auto images = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(u"/", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (images)
    {
        SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
        SendMessageW(treeWindow_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    }

    HWND types = GetDlgItem(frame_, cmb1);
    for (const Filter& f : filters_)
        SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.description.c_str()));
    // An index outside the list falls back to the first filter. The corrected value goes into the
    // record, where FillList and the hook read it; without filters it is 0 and the box has no
    // selection.
    DWORD index = ofn_->nFilterIndex;
    if (index < 1 || index > filters_.size())
        index = 1;
    ofn_->nFilterIndex = filters_.empty() ? 0 : index;
    SendMessageW(types, CB_SETCURSEL, filters_.empty() ? static_cast<WPARAM>(-1) : index - 1, 0);
    if (Flag(OFN_HIDEREADONLY) || save_)
        ShowWindow(GetDlgItem(frame_, chx1), SW_HIDE);
    else
        CheckDlgButton(frame_, chx1, Flag(OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
    if (ofn_->lpstrDefExt)
        defaultExtension_ = ofn_->lpstrDefExt;

    tree_.Attach(treeWindow_, Flag(OFN_FORCESHOWHIDDEN));
    // Without its hook dialog the frame ends at once with -1, and Run then reports failure_. The
    // rest of the set-up is skipped.
    if (!MakeHookDialog())
    {
        EndDialog(frame_, -1);
        return true;
    }
    // The frame grows by the hook's dialog.
    RECT window{}, client{};
    GetWindowRect(frame_, &window);
    GetClientRect(frame_, &client);
    // The client area is the standard one with the hook's dialog below, as wide as the wider of
    // the two. With base units of 8 by 16 the standard is 660 by 428, so a hook dialog of 700 by
    // 100 gives 700 by 528.
    RECT standard = DialogRect(frame_, 0, 0, kFileWidth, kFileHeight);
    int width = std::max<int>(standard.right, hookSize_.cx);
    int height = standard.bottom + hookSize_.cy;
    // What the border and caption add around the client area; SetWindowPos takes the size of the
    // whole window.
    int extraX = (window.right - window.left) - client.right, extraY = (window.bottom - window.top) - client.bottom;
    SetWindowPos(frame_, nullptr, 0, 0, width + extraX, height + extraY, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
    CentreOverOwner(frame_, ofn_->hwndOwner);

    // Set before Navigate on purpose: the EN_CHANGE this sends reaches Complete while shown_ is
    // still empty, so the starting name is not completed to a longer one.
    SetDlgItemTextW(frame_, edt1, startName_.c_str());
    typedLength_ = startName_.size();
    Navigate(folder_, false);
    PostMessageW(frame_, kFileAfterInit, 0, 0);
    SetFocus(GetDlgItem(frame_, edt1));
    // The whole name is selected, so the first key typed replaces it.
    SendDlgItemMessageW(frame_, edt1, EM_SETSEL, 0, -1);
    return true;
}

void FileDialog::Layout()
{
    RECT client{};
    GetClientRect(frame_, &client);
    // Positions are worked out in dialog units and scaled by one base unit, so the layout follows
    // the dialog's font. With a base unit of 8 by 16, Y(56) is 56 * 16 / 8 = 112 pixels.
    RECT unit = DialogRect(frame_, 0, 0, 4, 8); // 4 x 8 dialog units: one base unit each way
    auto X = [&](int du) { return Scale(du, unit.right, 4); };
    auto Y = [&](int du) { return Scale(du, unit.bottom, 8); };
    int width = client.right;
    int bottom = client.bottom - hookSize_.cy; // the standard area ends above the hook's dialog
    // Room for the three rows below the lists: the check box in the last one ends 6 + 18 + 16 + 10
    // = 50 units down, which leaves 6 to spare. A row moved further down needs a larger number
    // here.
    int rows = Y(56);
    int listBottom = std::max(Y(20), bottom - rows);
    auto place = [&](int id, int x, int y, int cx, int cy)
    {
        if (HWND w = GetDlgItem(frame_, id))
            MoveWindow(w, x, y, std::max(cx, 1), std::max(cy, 1), TRUE);
    };
    // The tree takes a third of the width, up to 110 units, so a wider frame gives the extra room
    // to the list.
    int treeWidth = std::min(X(110), width / 3);
    place(kFileTreeId, X(4), Y(4), treeWidth, listBottom - Y(4));
    place(kListId, X(8) + treeWidth, Y(4), width - X(12) - treeWidth, listBottom - Y(4));
    int row1 = listBottom + Y(6), row2 = row1 + Y(18), row3 = row2 + Y(16);
    int buttonWidth = X(54), fieldX = X(64), fieldWidth = width - fieldX - buttonWidth - X(10);
    place(stc3, X(4), row1 + Y(2), X(58), Y(10));
    place(edt1, fieldX, row1, fieldWidth, Y(12));
    place(IDOK, width - buttonWidth - X(4), row1 - Y(1), buttonWidth, Y(14));
    place(stc2, X(4), row2 + Y(2), X(58), Y(10));
    // The height of a drop-down box includes its opened list, hence 100 units in a row of about
    // 12.
    place(cmb1, fieldX, row2, fieldWidth, Y(100));
    place(IDCANCEL, width - buttonWidth - X(4), row2 - Y(1), buttonWidth, Y(14));
    place(chx1, fieldX, row3, fieldWidth, Y(10));
    if (hook_)
        SetWindowPos(hook_, nullptr, 0, bottom, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The folder is taken by value because callers pass the path of an entry in shown_, or folder_
// itself, and both change before this method is done.
void FileDialog::Navigate(std::u16string folder, bool notify)
{
    // A folder that is gone gives way to the nearest one above it that still exists.
    while (!folder.empty() && !IsFolderPath(folder))
        folder = ParentOf(folder);
    if (folder.empty())
        folder = u"/";
    folder_ = folder;
    FillList();
    selecting_ = true;
    tree_.Select(folder_);
    selecting_ = false;
    if (notify)
        Notify(CDN_FOLDERCHANGE);
}

void FileDialog::FillList()
{
    // Rows and entries are emptied together. If the folder cannot be read, both stay empty and the
    // dialog remains usable.
    SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
    shown_.clear();
    auto entries = ListFolder(folder_, true, true, Flag(OFN_FORCESHOWHIDDEN));
    if (!entries)
        return;
    // A pattern typed into the name field goes before the chosen filter. With neither, the pointer
    // stays null and the files are shown unfiltered.
    const std::vector<std::u16string>* patterns = nullptr;
    if (!userPatterns_.empty())
        patterns = &userPatterns_;
    else if (ofn_->nFilterIndex >= 1 && ofn_->nFilterIndex <= filters_.size())
        patterns = &filters_[ofn_->nFilterIndex - 1].patterns;
    for (FolderEntry& e : *entries)
    {
        // Folders pass whatever the filter says, or there would be no way down through the list. A
        // filter with an empty pattern list hides the files, since none_of is true for an empty
        // range.
        if (!e.folder && patterns &&
            std::none_of(patterns->begin(), patterns->end(), [&](const std::u16string& p) { return Matches(p, e.name); }))
            continue;
        shown_.push_back(std::move(e));
    }
    int row = 0;
    // Runs over the finished shown_, so row and index agree. The list gets pointers to the names
    // only for the length of each call.
    for (const FolderEntry& e : shown_)
    {
        SHFILEINFOW info{};
        int icon = 0;
        if (!e.path.empty() &&
            SHGetFileInfoW(e.path.c_str(), 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
            icon = info.iIcon;
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
        item.iItem = row;
        item.pszText = const_cast<LPWSTR>(e.name.c_str());
        item.iImage = icon;
        item.lParam = row;
        SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        if (!e.folder && !e.path.empty())
        {
            WIN32_FIND_DATAW data{};
            HANDLE find = FindFirstFileW(e.path.c_str(), &data);
            if (find != INVALID_HANDLE_VALUE)
            {
                FindClose(find);
                // The size comes in two halves of 32 bits; the high one is widened before the
                // shift, as in 1 and 0 for 4294967296 bytes.
                std::u16string size = tvq::shell::SizeText((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
                                                           data.nFileSizeLow);
                LVITEMW sub{};
                sub.iSubItem = 1;
                sub.pszText = size.data();
                SendMessageW(list_, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&sub));
            }
        }
        ++row;
    }
}

LRESULT FileDialog::Notify(UINT code, LPWSTR file)
{
    // Without a hook dialog nobody can object, and 0 is the answer that lets OnOk go on.
    if (!hook_)
        return 0;
    OFNOTIFYW note{};
    note.hdr.hwndFrom = frame_;
    note.hdr.idFrom = 0;
    note.hdr.code = code;
    note.lpOFN = ofn_;
    note.pszFile = file;
    // Cleared first, so that a hook which sets no answer is not taken to repeat its last one. The
    // hook's reply is read from this slot and not from SendMessageW.
    SetWindowLongPtrW(hook_, DWLP_MSGRESULT, 0);
    SendMessageW(hook_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
    // The hook may have destroyed its window while handling the message; its slot can then no
    // longer be read.
    return IsWindow(hook_) ? GetWindowLongPtrW(hook_, DWLP_MSGRESULT) : 0;
}

void FileDialog::OnListSelection()
{
    std::vector<const FolderEntry*> files;
    // Asking from -1 finds the first selected row, and each answer is the start of the next
    // search. Folders are left out, so selecting just a folder keeps the name already in the
    // field.
    for (int i = -1; (i = static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;)
        if (static_cast<size_t>(i) < shown_.size() && !shown_[static_cast<size_t>(i)].folder)
            files.push_back(&shown_[static_cast<size_t>(i)]);
    if (!files.empty())
    {
        std::u16string text;
        // One name goes in bare, several each in quotes with a space between, which is the form
        // NamesOf takes apart again.
        if (files.size() == 1)
            text = files[0]->name;
        else
            for (const FolderEntry* f : files)
                text += (text.empty() ? u"\"" : u" \"") + f->name + u"\"";
        completing_ = true;
        SetDlgItemTextW(frame_, edt1, text.c_str());
        completing_ = false;
        // The name from the list counts as typed, so deleting from it starts no completion, while
        // adding to it may.
        typedLength_ = text.size();
    }
    Notify(CDN_SELCHANGE);
}

void FileDialog::OnActivate(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= shown_.size())
        return;
    const FolderEntry& e = shown_[static_cast<size_t>(index)];
    // A folder is entered if it has a path; a virtual one without a path does nothing. A file goes
    // the way of the OK button, which reads the name field and not this entry.
    if (e.folder)
    {
        if (!e.path.empty())
            Navigate(e.path, true);
        return;
    }
    OnOk();
}

// Completion of the name field from the folder's items: the rest of the first name that starts
// with what was typed is added, selected, so that typing on replaces it.
void FileDialog::Complete()
{
    HWND edit = GetDlgItem(frame_, edt1);
    std::u16string text = TextOf(edit);
    size_t typed = text.size();
    // Completes only when the text grew. After "re" becomes "readme.txt" with the rest selected,
    // typedLength_ stays 2: typing 'a' gives 3 and completes again, while Backspace removes the
    // selected rest, gives 2 and leaves "re" alone.
    bool grew = typed > typedLength_;
    typedLength_ = typed;
    // Paths, quoted lists and patterns are not names from this folder, so they are left as typed.
    if (!grew || text.empty() || text.find_first_of(u"/\"*?") != std::u16string::npos)
        return;
    for (const FolderEntry& e : shown_)
        if (e.name.size() > text.size() && StartsWithNoCase(e.name, text))
        {
            completing_ = true;
            // Keeps the typed part in its own case and adds the entry's rest, so "RE" turns into
            // "REadme.txt".
            SetWindowTextW(edit, (text + e.name.substr(text.size())).c_str());
            SendMessageW(edit, EM_SETSEL, typed, -1);
            completing_ = false;
            return;
        }
}

std::u16string FileDialog::FilePathOfField() const
{
    // Of several names the first one stands for the field. An empty field answers with the folder.
    std::vector<std::u16string> names = NamesOf(TextOf(GetDlgItem(frame_, edt1)), Multiple());
    if (names.empty())
        return folder_;
    return JoinPath(folder_, names[0]);
}

LRESULT FileDialog::CopyOut(const std::u16string& text, WPARAM size, LPARAM buffer)
{
    auto* out = reinterpret_cast<LPWSTR>(buffer);
    // Copies the text only if it fits with its zero; a short or null buffer is left untouched. The
    // units needed are returned either way, so a hook can ask for the size first.
    if (out && size > text.size())
    {
        std::copy(text.begin(), text.end(), out);
        out[text.size()] = 0;
    }
    return static_cast<LRESULT>(text.size() + 1);
}

// Puts the choice into the caller's record and returns false when the path buffer is too small.
// There must be at least one name, relative to the folder, as OnOk hands them over.
bool FileDialog::WriteResult(const std::u16string& folder, const std::vector<std::u16string>& names)
{
    std::u16string result;
    WORD offset = 0, extension = 0;
    bool several = names.size() > 1;
    if (several)
    {
        // Several names form a list: the folder, a zero, then each name with its zero, and one
        // more zero at the end. "/home" with "a" and "b" takes 10 units and the last zero, 11 in
        // all, with the first name at offset 6.
        result = folder;
        result.push_back(0);
        for (const std::u16string& n : names)
            result += n, result.push_back(0);
        offset = static_cast<WORD>(std::min<size_t>(folder.size() + 1, 0xFFFF));
    }
    else
    {
        result = JoinPath(folder, names[0]);
        // Both offsets count from the start of the path: "/home/a.txt" has its name at 6 and its
        // extension at 8. They are capped at 0xFFFF because the fields hold 16 bits.
        size_t slash = result.find_last_of(u'/');
        offset = static_cast<WORD>(std::min<size_t>(slash == std::u16string::npos ? 0 : slash + 1, 0xFFFF));
        extension = static_cast<WORD>(std::min<size_t>(ExtensionOffset(result), 0xFFFF));
        if (Multiple())
            result.push_back(0); // a list of one
    }
    // The text and its end, or the list's two ends.
    size_t needed = result.size() + 1;
    if (needed > ofn_->nMaxFile)
    {
        // The first two bytes tell the size the caller must give.
        if (ofn_->nMaxFile >= 1)
            ofn_->lpstrFile[0] = static_cast<WCHAR>(std::min<size_t>(needed, 0xFFFF));
        failure_ = FNERR_BUFFERTOOSMALL;
        return false;
    }
    // Copied by length and not as a string, because a list has zeros inside it.
    std::copy(result.begin(), result.end(), ofn_->lpstrFile);
    ofn_->lpstrFile[result.size()] = 0;
    ofn_->nFileOffset = offset;
    ofn_->nFileExtension = extension;
    if (ofn_->lpstrFileTitle && ofn_->nMaxFileTitle > 0 && !several)
    {
        std::u16string title = names[0].substr(names[0].find_last_of(u'/') + 1);
        // The title is cut to its buffer with room kept for the zero, and a short buffer is not an
        // error here. With several names the title is left as it was.
        size_t n = std::min<size_t>(title.size(), ofn_->nMaxFileTitle - 1);
        std::copy_n(title.begin(), n, ofn_->lpstrFileTitle);
        ofn_->lpstrFileTitle[n] = 0;
    }
    // The check box is hidden in the other cases, so the caller's flag is then left unchanged.
    if (!save_ && !Flag(OFN_HIDEREADONLY))
        ofn_->Flags = (ofn_->Flags & ~OFN_READONLY) | (IsDlgButtonChecked(frame_, chx1) ? OFN_READONLY : 0u);
    if (!Flag(OFN_NOCHANGEDIR))
        SetCurrentDirectoryW(folder.c_str());
    return true;
}

void FileDialog::OnOk()
{
    std::u16string text = TextOf(GetDlgItem(frame_, edt1));
    std::vector<std::u16string> names = NamesOf(text, Multiple());
    // With an empty field OK opens the selected folder, if there is one, and otherwise does
    // nothing. The dialog stays open.
    if (names.empty())
    {
        int index = static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (index >= 0 && static_cast<size_t>(index) < shown_.size() && shown_[static_cast<size_t>(index)].folder)
            OnActivate(index);
        return;
    }
    if (names.size() == 1)
    {
        const std::u16string& name = names[0];
        // A pattern such as "*.txt" is not a name: it filters the list and stays in force through
        // other folders until a type is chosen in the box.
        if (HasWildcards(name))
        {
            userPatterns_ = SplitPatterns(name);
            FillList();
            return;
        }
        std::u16string path = JoinPath(folder_, name);
        // Naming a folder goes into it and does not choose it. The field is emptied so that the
        // next OK does not look for the same name again inside.
        if (IsFolderPath(path))
        {
            SetDlgItemTextW(frame_, edt1, u"");
            typedLength_ = 0;
            Navigate(path, true);
            return;
        }
    }
    // Every name becomes a path in one folder; the default extension goes to names without one.
    std::u16string folder = folder_;
    std::vector<std::u16string> finals;
    for (std::u16string name : names)
    {
        std::u16string path = JoinPath(folder_, name);
        // With "txt" as default, saving "notes" gives "notes.txt". When opening, a file that
        // exists under the bare name keeps it, so "Makefile" can still be opened.
        if (!defaultExtension_.empty() && ExtensionOffset(path) == 0 && !(!save_ && IsFilePath(path)))
        {
            path += u"." + defaultExtension_;
            name += u"." + defaultExtension_;
        }
        if (names.size() == 1)
        {
            // A single name may carry folders: "sub/notes" in "/home" is split into the folder
            // "/home/sub" and the name "notes". The slash between is skipped unless the parent is
            // the root, whose own slash ends it.
            std::u16string parent = ParentOf(path);
            if ((Flag(OFN_PATHMUSTEXIST) || Flag(OFN_FILEMUSTEXIST) || save_) && !IsFolderPath(parent))
            {
                MessageBoxW(frame_, (path + u"\nThe path does not exist.\nCheck the path and try again.").c_str(),
                            TextOf(frame_).c_str(), MB_OK | MB_ICONWARNING);
                return;
            }
            folder = parent;
            name = path.substr(parent.size() + (parent.back() == u'/' ? 0 : 1));
        }
        if (!save_ && Flag(OFN_FILEMUSTEXIST) && !IsFilePath(JoinPath(folder, name)))
        {
            MessageBoxW(frame_, (name + u"\nFile not found.\nCheck the file name and try again.").c_str(),
                        TextOf(frame_).c_str(), MB_OK | MB_ICONWARNING);
            return;
        }
        finals.push_back(name);
    }
    // Asked after the default extension is added, so the question is about the file that would
    // really be replaced.
    if (save_ && Flag(OFN_OVERWRITEPROMPT) && finals.size() == 1 && IsFilePath(JoinPath(folder, finals[0])))
    {
        std::u16string question = finals[0] + u" already exists.\nDo you want to replace it?";
        if (MessageBoxW(frame_, question.c_str(), TextOf(frame_).c_str(), MB_YESNO | MB_ICONWARNING) != IDYES)
            return;
    }
    // Comes after the built-in checks and before WriteResult, so the hook hears of names that
    // passed them while the name buffer in the record still has its earlier text.
    if (Notify(CDN_FILEOK))
        return; // the hook keeps the dialog open
    if (!WriteResult(folder, finals))
    {
        // The buffer was too small: -1 makes Run return FALSE with the code WriteResult left in
        // failure_.
        EndDialog(frame_, -1);
        return;
    }
    EndDialog(frame_, IDOK);
}

INT_PTR FileDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A dialog procedure's return value only says that the message was handled. The sender's
    // result has to go through this slot, and TRUE makes the dialog manager return it.
    auto answer = [&](LRESULT result)
    {
        SetWindowLongPtrW(frame_, DWLP_MSGRESULT, result);
        return TRUE;
    };
    switch (message)
    {
    case kFileAfterInit:
        // A hook can set itself up on the first of these and then learns the starting folder and
        // selection as if they had just changed, so it needs no separate start-up path.
        Notify(CDN_INITDONE);
        Notify(CDN_FOLDERCHANGE);
        Notify(CDN_SELCHANGE);
        return TRUE;
    case WM_SIZE:
        Layout();
        return TRUE;
    case WM_GETMINMAXINFO:
    {
        // Reserves the full height of the hook's dialog, so that shrinking the frame takes room
        // from the lists and not from the hook's controls.
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        RECT small = DialogRect(frame_, 0, 0, 200, 120);
        info->ptMinTrackSize.x = small.right + hookSize_.cx / 2;
        info->ptMinTrackSize.y = small.bottom + hookSize_.cy;
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam))
        {
        case IDOK:
            OnOk();
            return TRUE;
        case IDCANCEL:
            EndDialog(frame_, IDCANCEL);
            return TRUE;
        case edt1:
            if (HIWORD(wParam) == EN_CHANGE && !completing_)
                Complete();
            return TRUE;
        case cmb1:
            if (HIWORD(wParam) == CBN_SELCHANGE)
            {
                LRESULT index = SendDlgItemMessageW(frame_, cmb1, CB_GETCURSEL, 0, 0);
                if (index >= 0)
                {
                    // The box counts from 0 and the record from 1, so row 2 is stored as 3. It is
                    // stored before FillList, which reads the filter from the record, and the
                    // typed pattern is dropped because it would win over it.
                    ofn_->nFilterIndex = static_cast<DWORD>(index + 1);
                    userPatterns_.clear();
                    FillList();
                    Notify(CDN_TYPECHANGE);
                }
            }
            return TRUE;
        default:
            return FALSE;
        }
    case WM_NOTIFY:
    {
        auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header)
            return FALSE;
        if (tree_.OnNotify(header))
        {
            FolderTree::Node* node = tree_.Selected();
            // Guards against going round in circles: a selection made by Navigate, or of the
            // folder already shown, is ignored, as are items without a file-system path.
            if (!selecting_ && node && node->fileSystem && !node->path.empty() && node->path != folder_)
                Navigate(node->path, true);
            return TRUE;
        }
        if (header->hwndFrom == list_)
        {
            if (header->code == LVN_ITEMCHANGED)
            {
                auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
                // Moving from one row to another sends a change for the row that loses the
                // selection and one for the row that gains it. Acting on the gain alone updates
                // the name field once.
                if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED) &&
                    (change->uNewState & LVIS_SELECTED))
                    OnListSelection();
            }
            else if (header->code == NM_DBLCLK || header->code == LVN_ITEMACTIVATE)
                OnActivate(reinterpret_cast<const NMITEMACTIVATE*>(header)->iItem);
            else if (header->code == LVN_KEYDOWN)
            {
                auto* key = reinterpret_cast<const NMLVKEYDOWN*>(header);
                if (key->wVKey == VK_F5)
                    Navigate(folder_, true);
                else if (key->wVKey == VK_BACK)
                    Navigate(ParentOf(folder_).empty() ? folder_ : ParentOf(folder_), true);
            }
            return TRUE;
        }
        return FALSE;
    }
    case CDM_GETSPEC:
        return answer(CopyOut(TextOf(GetDlgItem(frame_, edt1)), wParam, lParam));
    case CDM_GETFILEPATH:
        return answer(CopyOut(FilePathOfField(), wParam, lParam));
    case CDM_GETFOLDERPATH:
        return answer(CopyOut(folder_, wParam, lParam));
    case CDM_GETFOLDERIDLIST:
    {
        PIDLIST_ABSOLUTE list = nullptr;
        if (FAILED(SHParseDisplayName(folder_.c_str(), nullptr, &list, 0, nullptr)) || !list)
            return answer(-1);
        // The list is copied only into a buffer that holds all of it, but its size in bytes is
        // returned either way; -1 tells that the folder has no list. The list made here is freed
        // in both cases.
        UINT size = ILGetSize(list);
        if (lParam && wParam >= size)
            std::memcpy(reinterpret_cast<void*>(lParam), list, size);
        ILFree(list);
        return answer(static_cast<LRESULT>(size));
    }
    case CDM_SETCONTROLTEXT:
        if (HWND control = GetDlgItem(frame_, static_cast<int>(wParam)))
            SetWindowTextW(control, reinterpret_cast<LPCWSTR>(lParam));
        return answer(0);
    case CDM_HIDECONTROL:
        if (HWND control = GetDlgItem(frame_, static_cast<int>(wParam)))
            ShowWindow(control, SW_HIDE);
        return answer(0);
    case CDM_SETDEFEXT:
        // A null text takes the default extension away. The text is copied, so the hook need not
        // keep it.
        defaultExtension_ = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
        return answer(0);
    default:
        return FALSE;
    }
}

BOOL FileDialog::Run()
{
    filters_ = ReadFilters(ofn_->lpstrFilter);
    // The starting folder and name: a path in the name buffer, else the initial folder, else the
    // current folder.
    size_t length = 0;
    // The count stops at the buffer's size, so a text without its zero is not read past the end;
    // it is then treated as if no name were given.
    while (length < ofn_->nMaxFile && ofn_->lpstrFile[length])
        ++length;
    std::u16string given(ofn_->lpstrFile, length);
    if (length == ofn_->nMaxFile)
        given.clear(); // not terminated inside its buffer
    WCHAR current[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(MAX_PATH * 4, current);
    if (!given.empty() && given.find(u'/') != std::u16string::npos && !HasWildcards(given))
    {
        // A full path stands by itself, and a relative one is added to the initial or current
        // folder. "/home/a.txt" starts in "/home" with "a.txt" in the field, unless that path is
        // itself a folder.
        std::u16string full = JoinPath(ofn_->lpstrInitialDir ? ofn_->lpstrInitialDir : current, given);
        if (IsFolderPath(full))
            folder_ = full;
        else
        {
            folder_ = ParentOf(full);
            startName_ = full.substr(full.find_last_of(u'/') + 1);
        }
    }
    else
    {
        // A bare name or a pattern such as "*.txt" goes into the field as it is. Navigate later
        // checks the folder and climbs if it is gone.
        startName_ = given;
        folder_ = ofn_->lpstrInitialDir && *ofn_->lpstrInitialDir ? ofn_->lpstrInitialDir : current;
    }

    std::u16string caption = save_ ? u"Save As" : u"Open";
    DWORD style = DS_MODALFRAME | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (Flag(OFN_ENABLESIZING))
        style |= WS_THICKFRAME;
    // The positions below serve until OnInit calls Layout, which places the controls anew by
    // identifier. A control added here needs a line there too, or it stays put when the frame is
    // resized.
    TemplateWriter t(style, kFileWidth, kFileHeight, caption);
    t.Add(WC_TREEVIEWW, u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                 TVS_SHOWSELALWAYS, kFileTreeId, 4, 4, 100, 150);
    t.Add(WC_LISTVIEWW, u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS |
                                 (Multiple() ? 0 : LVS_SINGLESEL), kListId, 108, 4, 218, 150);
    t.Add(u"STATIC", u"File &name:", WS_VISIBLE | SS_LEFT, stc3, 4, 162, 56, 10);
    t.Add(u"EDIT", u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, edt1, 64, 160, 200, 12);
    t.Add(u"STATIC", u"Files of &type:", WS_VISIBLE | SS_LEFT, stc2, 4, 180, 56, 10);
    t.Add(u"COMBOBOX", u"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, cmb1, 64, 178, 200, 100);
    t.Add(u"BUTTON", u"Open as &read-only", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, chx1, 64, 196, 200, 10);
    t.Add(u"BUTTON", save_ ? u"&Save" : u"&Open", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 272, 159, 54,
          14);
    t.Add(u"BUTTON", u"Cancel", WS_VISIBLE | WS_TABSTOP, IDCANCEL, 272, 177, 54, 14);
    INT_PTR result = DialogBoxIndirectParamW(nullptr, t.Get(), ofn_->hwndOwner, FrameProc,
                                             reinterpret_cast<LPARAM>(this));
    if (result == IDOK)
    {
        SetLastDialogError(0);
        return TRUE;
    }
    // Cancel reports 0. Otherwise the exact reason wins if one was recorded, and the general code
    // covers a frame that could not be created.
    SetLastDialogError(result == IDCANCEL ? 0 : (failure_ ? failure_ : CDERR_DIALOGFAILURE));
    return FALSE;
}

BOOL RunFileDialog(LPOPENFILENAMEW ofn, bool save)
{
    // Accepts the shorter record as well; the fields after lpTemplateName, which such a record
    // lacks, are not read by this dialog.
    if (!RecordFits(ofn, static_cast<DWORD>(OPENFILENAME_SIZE_VERSION_400W)))
        return FALSE;
    // Run and WriteResult use the buffer without further checks and rely on it holding at least
    // one unit.
    if (!ofn->lpstrFile || ofn->nMaxFile == 0)
    {
        SetLastDialogError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if (!HookGiven(ofn->Flags, OFN_ENABLEHOOK, ofn->lpfnHook))
        return FALSE;
    // A template in memory takes precedence, so the name is required only when that flag is off.
    // These checks run before a window exists, and each leaves its own error code.
    if ((ofn->Flags & OFN_ENABLETEMPLATE) && !(ofn->Flags & OFN_ENABLETEMPLATEHANDLE) && !ofn->lpTemplateName)
    {
        SetLastDialogError(CDERR_NOTEMPLATE);
        return FALSE;
    }
    if ((ofn->Flags & OFN_ENABLETEMPLATEHANDLE) && !ofn->hInstance)
    {
        SetLastDialogError(CDERR_NOHINSTANCE);
        return FALSE;
    }
    FileDialog dialog(ofn, save);
    return dialog.Run();
}
} // namespace
} // namespace tvq::comdlg

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn)
{
    return tvq::comdlg::RunFileDialog(ofn, false);
}

BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn)
{
    return tvq::comdlg::RunFileDialog(ofn, true);
}

short GetFileTitleW(LPCWSTR file, LPWSTR title, WORD size)
{
    // The answer has three forms: 0 when the title was copied, a positive number for the units the
    // buffer needs, and -1 for a null or empty path, one ending in a slash or one with wildcards.
    if (!file)
        return -1;
    std::u16string path(file);
    if (path.empty() || path.back() == u'/' || tvq::comdlg::HasWildcards(path))
        return -1;
    std::u16string name = path.substr(path.find_last_of(u'/') + 1);
    // The size needed is returned as a short, so a name too long for its range is refused instead
    // of coming back negative by overflow.
    if (name.size() + 1 > 0x7FFF)
        return -1;
    // A null buffer is a way to ask for the size: "/home/a.txt" answers 6, five for "a.txt" and
    // one for the zero.
    if (!title || size < name.size() + 1)
        return static_cast<short>(name.size() + 1);
    std::copy(name.begin(), name.end(), title);
    title[name.size()] = 0;
    return 0;
}
