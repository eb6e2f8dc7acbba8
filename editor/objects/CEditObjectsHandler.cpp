// The object editor's least form.
#include "editor/objects/CEditObjectsHandler.h"

bool CEditObjectsHandler::SelectTool(int newTool, int, bool)
{
    tool = newTool;
    return true;
}

void CEditObjectsHandler::BeginEditing() {}

void CEditObjectsHandler::Reset()
{
    objects.Clear();
    pending = false;
    modified = false;
}

void CEditObjectsHandler::SetModified(bool value, HWND captionWindow)
{
    modified = value;
    if (!captionWindow)
        return;
    WCHAR caption[1024] = {};
    int length = GetWindowTextW(captionWindow, caption, 1023);
    const bool marked = length > 0 && caption[length - 1] == u'*';
    if (value == marked)
        return;
    if (value)
    {
        caption[length] = u'*';
        caption[length + 1] = 0;
    }
    else
        caption[length - 1] = 0;
    SetWindowTextW(captionWindow, caption);
}

// The objects' renderers come with the object editor; until then there is nothing to draw.
bool CEditObjectsHandler::DrawObjects(HDC, bool, int, int, float) { return objects.Count() != 0; }

void CEditObjectsHandler::OnKeyUp(UINT) {}
void CEditObjectsHandler::OnRButtonDown(HWND, WPARAM, LPARAM) {}
bool CEditObjectsHandler::TakesContextMenu(POINT) const { return false; }
LRESULT CEditObjectsHandler::OnKeyDown(HWND, UINT, LPARAM) { return 0; }
LRESULT CEditObjectsHandler::OnMouseMove(HWND, WPARAM, LPARAM) { return 0; }
LRESULT CEditObjectsHandler::OnLButtonDown(HWND, WPARAM, LPARAM) { return 0; }
LRESULT CEditObjectsHandler::OnLButtonUp(HWND) { return 0; }
LRESULT CEditObjectsHandler::OnLButtonDblClk(HWND, WPARAM, LPARAM) { return 0; }
