#pragma once
// Inside of the common dialogs: templates written in memory, the last error of the thread, and
// folders of the shell namespace read into plain lists.
#include "platform/comdlg/CommDlg.h"
#include "platform/shell/ShlObj.h"
#include "platform/user/DialogTemplateWriter.h"
#include "platform/user/Window.h"

#include <optional>
#include <string>
#include <vector>

namespace tvq::comdlg
{
void SetLastDialogError(DWORD code);

using tvq::user::TemplateWriter;

// One item of a namespace folder.
struct FolderEntry
{
    std::u16string name;   // as shown
    std::u16string path;   // its file-system path, empty for virtual items
    bool folder = false;
    bool fileSystem = false;
};

// The items of the folder at `path` (a file-system path or a "::{CLSID}" name, empty for the
// desktop), folders first then by name; nothing when the folder cannot be read.
std::optional<std::vector<FolderEntry>> ListFolder(const std::u16string& path, bool folders, bool files,
                                                   bool hidden);

bool IsFolderPath(const std::u16string& path);
bool IsFilePath(const std::u16string& path);
std::u16string ParentOf(const std::u16string& path);
std::u16string JoinPath(const std::u16string& folder, const std::u16string& name);

// value * numerator / denominator, rounded to the nearest.
inline int Scale(int value, int numerator, int denominator)
{
    if (denominator == 0)
        return 0;
    long long product = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    return static_cast<int>((product >= 0 ? product + half : product - half) / denominator);
}

// Pixels of a dialog-unit rectangle in `dialog`.
RECT DialogRect(HWND dialog, int x, int y, int cx, int cy);

// Centres `dialog` over its owner (or the screen).
void CentreOverOwner(HWND dialog, HWND owner);

// Whether a caller's record is there and of the size its call takes (or the older size it also
// takes); sets the thread's dialog error when not.
template <class Record>
bool RecordFits(const Record* record, DWORD olderSize = sizeof(Record))
{
    if (!record)
    {
        SetLastDialogError(CDERR_INITIALIZATION);
        return false;
    }
    if (record->lStructSize != sizeof(Record) && record->lStructSize != olderSize)
    {
        SetLastDialogError(CDERR_STRUCTSIZE);
        return false;
    }
    return true;
}

// Whether the hook that the record's flags enable is given; sets the thread's dialog error when not.
template <class Hook>
bool HookGiven(DWORD flags, DWORD enableHook, Hook hook)
{
    if ((flags & enableHook) && !hook)
    {
        SetLastDialogError(CDERR_NOHOOK);
        return false;
    }
    return true;
}

// Runs the template's dialog modal over `owner`, `state` its WM_INITDIALOG parameter: true when it
// ended with OK; else false with the thread's dialog error set (none when cancelled).
bool RunModal(TemplateWriter& t, HWND owner, DLGPROC proc, void* state);

// A dialog object over a caller's record whose hook, when the record enables one, sees
// WM_INITDIALOG (with the record) after the object's own set-up, and every later message first,
// taking it when it answers non-zero.
template <class Record>
class HookedDialog
{
public:
    HookedDialog(Record* record, DWORD enableHook) : record_(record), enableHook_(enableHook) {}
    virtual ~HookedDialog() = default;
    HookedDialog(const HookedDialog&) = delete;
    HookedDialog& operator=(const HookedDialog&) = delete;

protected:
    virtual void Init() = 0;
    virtual INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Every message after WM_INITDIALOG, before the hook sees it.
    virtual void Before(UINT) {}
    bool Modal(TemplateWriter& t) { return RunModal(t, record_->hwndOwner, Proc, this); }

    HWND dialog_ = nullptr;

private:
    bool Hooked() const { return (record_->Flags & enableHook_) != 0; }
    static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_INITDIALOG)
        {
            auto* self = reinterpret_cast<HookedDialog*>(lParam);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            self->dialog_ = dialog;
            self->Init();
            if (self->Hooked())
                self->record_->lpfnHook(dialog, message, wParam, reinterpret_cast<LPARAM>(self->record_));
            return TRUE;
        }
        auto* self = reinterpret_cast<HookedDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
        if (!self)
            return FALSE;
        self->Before(message);
        if (self->Hooked() && self->record_->lpfnHook(dialog, message, wParam, lParam))
            return TRUE;
        return self->OnMessage(message, wParam, lParam);
    }

    Record* record_;
    DWORD enableHook_;
};
} // namespace tvq::comdlg
