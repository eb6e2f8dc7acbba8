#include "fileops/MessageDialog.h"

#include "ui/NMessageBox.h"

INT_PTR RunMessageDialog(const WCHAR* caption, const WCHAR* text, HWND owner, const WCHAR* backgroundName)
{
    NMessageBox box(2, caption, text, owner, backgroundName);
    if (backgroundName)
        box.SetBackgroundName(backgroundName);
    // Only Yes is a yes: a box that could not be shown or was closed answers No.
    return box.Show() == IDYES ? IDYES : IDNO;
}
