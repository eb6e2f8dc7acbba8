/*
 * Registers nothing itself: the three window procedures here hand each message unchanged to
 * DefWindowProcW, so such windows get only default window behaviour.
 */
#include "platform/comctl/ControlClasses.h"
#include "platform/comctl/ControlSupport.h"

namespace tvq::comctl
{
LRESULT CALLBACK ListBoxProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }
LRESULT CALLBACK ComboBoxProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }
LRESULT CALLBACK ComboListProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }
} // namespace tvq::comctl
