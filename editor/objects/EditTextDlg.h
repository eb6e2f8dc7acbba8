#pragma once
// The editor's text dialog (resource 409): edits the text of the current Text, Hint or Callout
// object. Its window comes with the editor's dialogs; until then it answers Cancel at once, so
// that the text stays as it was.
#include "platform/winapi.h"
#include "ui/NDialog.h"

#include <string>

class CEditObjectsHandler;

class EditTextDlg : public NDialog
{
public:
    EditTextDlg(HWND parent, CEditObjectsHandler* owner, std::u16string start)
        : NDialog(409, parent), owner(owner), text(std::move(start))
    {
    }
    INT_PTR DoModal(bool = false, bool = false) override { return IDCANCEL; }

    CEditObjectsHandler* owner;
    // The text as the dialog leaves it; after Cancel the text it was given.
    std::u16string text;
};
