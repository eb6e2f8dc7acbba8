#pragma once
// The editor's text dialog (resource 409): a resizable dialog in which the user types the text of
// the current Text, Hint or Callout object. The object follows every keystroke; OK keeps the text,
// and after Cancel the editor puts the previous text back.
#include "platform/winapi.h"
#include "ui/NButton.h"
#include "ui/NDialogResizable.h"

#include <string>

class CEditObjectsHandler;

class EditTextDlg : public NDialogResizable
{
public:
    EditTextDlg(HWND parent, CEditObjectsHandler* owner, std::u16string start);
    ~EditTextDlg() override;

    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnCancel() override;
    BOOL OnOK() override;
    void ApplyLanguageTexts() override;

    CEditObjectsHandler* owner;
    // In: the text shown when the dialog opens; out: the text when it was closed with OK.
    std::u16string text;

private:
    // The edit's text into the current object of the owner's active tool.
    void UpdateCurrentObject();
    void PlaceAtCurrentObject();

    NButton okButton;
    NButton cancelButton;
};
