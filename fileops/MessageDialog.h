#pragma once
// The program's Yes/No question in its skinned message box.
#include "platform/winapi.h"

// Runs the question modally over the owner with the skin background: 6 Yes (Return), 7 No (Escape).
INT_PTR RunMessageDialog(const WCHAR* caption, const WCHAR* text, HWND owner, const WCHAR* backgroundName);
