#pragma once
// The user's list of outside programs that open the shown file (at most 30, a path and a display
// name each, kept in the settings record): the items of the open-with pop-ups, the start of a
// program with the file as its one argument, and the two dialogs that keep the list.
#include "base/NString.h"
#include "ui/NButton.h"
#include "ui/NDialog.h"
#include "ui/NDialogResizable.h"

inline constexpr int kMostOpenWithPrograms = 30;
inline constexpr UINT kOpenWithFirstCommand = 40400, kOpenWithAddCommand = 40313, kOpenWithEditCommand = 40317;

// Rebuilds the program items of an open-with pop-up, which is known by its edit-list item: one
// item per program before the pop-up's three fixed items, the first three with their Alt+F1 to
// Alt+F3 shortcut (in front of the name for right-to-left languages).
void FillOpenWithMenu(HMENU menu, HWND window);
// The item text of program i.
NString OpenWithItemText(int index, const WCHAR* name, bool rightToLeft);
// The path as one argument of a command line: quoted, with quotes and the backslashes before them
// escaped by the rules the command-line split undoes, so that the program gets exactly the path.
std::u16string QuotedArgument(std::u16string_view path);
// Starts the program with the file as its one argument in the file's folder; the process handle
// goes to the caller when asked for (closed with CloseHandle). False when it did not start.
bool StartProgramWithFile(const WCHAR* program, const WCHAR* file, HANDLE* process);
// Starts the program of an open-with command with the current file, in the file's folder; true
// when it was started. A missing program is reported.
bool RunOpenWithProgram(UINT command);
// Appends a program to the list; false for an empty name, a path that names no file, or a full list.
bool AddOpenWithProgram(const WCHAR* path, const WCHAR* name);

class OpenWithAddDlg : public NDialog
{
public:
    static constexpr int kResource = 364;
    explicit OpenWithAddDlg(HWND owner);

    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    BOOL OnCancel() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

private:
    void Browse();

    NButton okButton, cancelButton, browseButton;
};

// The whole list in a list view (name, path) in the skin's colours: a row is updated from the two
// fields, removed, moved up or down; OK makes the first 30 rows the list, in their order. The
// fields, their browse button and the update button are usable while a row is chosen.
class OpenWithEditListDlg : public NDialogResizable
{
public:
    static constexpr int kResource = 365;
    explicit OpenWithEditListDlg(HWND owner);

    BOOL OnInitDialog() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
    BOOL OnOK() override;
    BOOL OnCancel() override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;
    void EnableEditFields(bool enable);

private:
    HWND List() const;
    void InsertRow(int row, const WCHAR* name, const WCHAR* path);
    NString Cell(int row, int column) const;
    bool Selected(int row) const;
    void SelectRow(int row);
    void SwapRows(int a, int b);
    void Browse();
    void ShowSelection();
    LRESULT DrawRow(NMLVCUSTOMDRAW* draw);

    NButton okButton, cancelButton, browseButton, upButton, downButton, removeButton, removeAllButton, updateButton;
};
