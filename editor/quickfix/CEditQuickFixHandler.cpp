// The quick-fix handler's least form.
#include "editor/quickfix/CEditQuickFixHandler.h"

CEditQuickFixHandler::~CEditQuickFixHandler()
{
    if (toolCursor)
        DestroyIcon(toolCursor); // a cursor is an icon with a hot spot
    if (gdiObject)
        DeleteObject(gdiObject);
}

bool CEditQuickFixHandler::SelectTool(int newTool, bool)
{
    tool = newTool;
    selection = RECT{};
    return true;
}

bool CEditQuickFixHandler::ShowToolHelp(int, bool showAgain) { return showAgain; }

void CEditQuickFixHandler::OnTimer() {}

void CEditQuickFixHandler::DrawOverlay(HDC) {}

LRESULT CEditQuickFixHandler::OnKeyDown(UINT) { return 0; }
LRESULT CEditQuickFixHandler::OnMouseMove(HWND, WPARAM, LPARAM) { return 0; }
LRESULT CEditQuickFixHandler::OnLButtonDown(HWND, WPARAM, LPARAM) { return 0; }
LRESULT CEditQuickFixHandler::OnLButtonUp(HWND) { return 0; }
bool CEditQuickFixHandler::OnChildCommand(HWND) { return false; }

void CEditQuickFixHandler::StopAutoPan(HWND window)
{
    if (autoPanning)
        ReleaseCapture();
    autoPanning = false;
    if (window)
        KillTimer(window, 7);
    panSpeedX = 0;
    panSpeedY = 0;
}
