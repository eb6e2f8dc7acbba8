#pragma once
// The classic file drop: windows that accept files get WM_DROPFILES with an HDROP (a CF_HDROP
// block of their own) when files are dropped on them and no drop target is registered.
#include "platform/kernel/WinTypes.h"

TVQ_DECLARE_HANDLE(HDROP);

void DragAcceptFiles(HWND window, BOOL accept);
// index 0xFFFFFFFF: the number of files; a null buffer: the name's length without its zero;
// else the characters copied without the zero (cut to fit). 0 for a malformed block or an index
// past the list.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT capacity);
// The drop point in the window's client area; TRUE when it lies in the client area.
BOOL DragQueryPoint(HDROP drop, POINT* point);
void DragFinish(HDROP drop);
