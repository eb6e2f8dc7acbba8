#include "ui/MyDescriptionWindow.h"

#include "ui/NWinApp.h"

void MyDescriptionWindow::ApplyEditedText(NString text)
{
    if (!fileShown)
        return;
    if (editingMode == 1)
        description = text;
    else if (editingMode == 2)
        tags = text;
    else
        return;
    if (GetHwnd())
        InvalidateRect(hwnd, nullptr, TRUE);
    dataChanged = true;
}

void MyDescriptionWindow::EditWindow::OnCreate()
{
    AcceleratorsEnabled = 0;
    commit = 1;
    SetLimitText(kLimit);
}

void MyDescriptionWindow::EditWindow::OnDestroy(WPARAM, LPARAM) { AcceleratorsEnabled = 1; }

void MyDescriptionWindow::EditWindow::HandOver(HWND window)
{
    // Room for the whole limit and the terminator, so that a full text is handed over whole.
    WCHAR text[kLimit + 1] = {};
    SendMessageW(window, WM_GETTEXT, kLimit + 1, reinterpret_cast<LPARAM>(text));
    if (auto* panel = static_cast<MyDescriptionWindow*>(GetUserData()))
        panel->ApplyEditedText(NString(text));
}

LRESULT MyDescriptionWindow::EditWindow::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE)
        {
            // The text goes over now, not when closing takes the focus away.
            if (wParam == VK_RETURN)
                HandOver(window);
            commit = 0;
            PostMessageW(window, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case WM_KILLFOCUS:
        if (commit)
            HandOver(window);
        commit = 0;
        PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_ACTIVATE:
        if (wParam != 0)
            return 0;
        if (commit)
            HandOver(window);
        commit = 0;
        PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    default: break;
    }
    return NEdit::WndProc(window, message, wParam, lParam);
}

void MyDescriptionWindow::Reposition() {}

// Until the description window is built a file brings no description along.
void MyDescriptionWindow::SetFile(NImageFile* file, bool)
{
    fileShown = file != nullptr;
    description = NString();
    tags = NString();
    descriptionKind = 0;
}

void MyDescriptionWindow::ResetToPlaceholder()
{
    fileShown = false;
    description = NString();
    tags = NString();
    descriptionKind = 0;
}
