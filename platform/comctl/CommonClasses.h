#pragma once
// The procedures of the common control classes and their registration.
#include "platform/user/UserTypes.h"

namespace tvq::comctl
{
LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK StatusBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK TabControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ToolbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK TrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK TreeViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ToolTipProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK RebarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MonthCalendarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DateTimePickProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers every common class as a global class; false when one of them could not be.
bool RegisterCommonClasses();

// WM_NOTIFY with the record (whose head the sender fills in) to the control's parent.
LRESULT SendNotify(HWND control, UINT code, NMHDR* record);
} // namespace tvq::comctl
