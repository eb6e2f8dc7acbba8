#include "platform/comctl/ControlClasses.h"
#include "platform/comctl/ControlSupport.h"

namespace tvq::comctl
{
LRESULT CALLBACK EditProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }
LRESULT CALLBACK ListBoxProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }
LRESULT CALLBACK ComboBoxProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }
LRESULT CALLBACK ComboListProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }
LRESULT CALLBACK ScrollBarProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }
bool WindowScrollBarsHook(HWND, UINT, WPARAM, LPARAM, LRESULT&) { return false; }
} // namespace tvq::comctl
