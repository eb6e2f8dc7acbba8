#pragma once
// Inside of the common dialogs: templates written in memory, the last error of the thread, and
// folders of the shell namespace read into plain lists.
#include "platform/comdlg/CommDlg.h"
#include "platform/shell/ShlObj.h"

#include <optional>
#include <string>
#include <vector>

namespace tvq::comdlg
{
void SetLastDialogError(DWORD code);

// A dialog template of the classic format, built item by item in dialog units.
class TemplateWriter
{
public:
    TemplateWriter(DWORD style, short cx, short cy, std::u16string_view caption);
    void Add(std::u16string_view className, std::u16string_view text, DWORD style, int id, short x, short y,
             short cx, short cy, DWORD exStyle = 0);
    LPCDLGTEMPLATEW Get();

private:
    void Word(WORD w) { words_.push_back(w); }
    void Text(std::u16string_view t);
    std::vector<WORD> words_;
    WORD count_ = 0;
};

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
} // namespace tvq::comdlg
