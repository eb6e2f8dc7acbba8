#pragma once
// The program's Yes/No question in its skinned message box.
#include "platform/winapi.h"

// Runs the question modally over the parent with the skin background: 6 Yes (Return), 7 No (Escape);
// a box that could not be shown or was closed answers No.
INT_PTR RunMessageDialog(const WCHAR* caption, const WCHAR* text, HWND parent, const WCHAR* backgroundName);
