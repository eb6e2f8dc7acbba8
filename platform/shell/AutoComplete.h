#pragma once
// Auto-completion of paths in edit fields: as the user types, a pop-up list under the field offers
// the entries of the typed folder whose names begin with the typed rest (letters of either case),
// folders only or files and folders. Down and Up walk the list and put the entry into the field
// (past either end the typed text returns), Enter keeps the field's text and closes the list,
// Escape closes it and restores the typed text, a click on an entry takes it. The list stays in
// the work area and closes when the field loses the focus.
#include "platform/kernel/WinTypes.h"

#define SHACF_DEFAULT 0x00000000u
#define SHACF_FILESYSTEM 0x00000001u
#define SHACF_URLHISTORY 0x00000002u
#define SHACF_URLMRU 0x00000004u
#define SHACF_URLALL (SHACF_URLHISTORY | SHACF_URLMRU)
#define SHACF_USETAB 0x00000008u
#define SHACF_FILESYS_ONLY 0x00000010u
#define SHACF_FILESYS_DIRS 0x00000020u
#define SHACF_VIRTUAL_NAMESPACE 0x00000040u
#define SHACF_AUTOSUGGEST_FORCE_ON 0x10000000u
#define SHACF_AUTOSUGGEST_FORCE_OFF 0x20000000u
#define SHACF_AUTOAPPEND_FORCE_ON 0x40000000u
#define SHACF_AUTOAPPEND_FORCE_OFF 0x80000000u

// Switches auto-completion on for an edit field (again: with the new flags). SHACF_FILESYS_DIRS
// offers folders only; SHACF_FILESYSTEM, SHACF_FILESYS_ONLY and SHACF_DEFAULT files and folders;
// no history of addresses is kept here, so the URL sources offer nothing. Suggestions are on unless
// SHACF_AUTOSUGGEST_FORCE_OFF; names are not appended in the field. E_INVALIDARG for a window
// that is not an edit field.
HRESULT SHAutoComplete(HWND edit, DWORD flags);

namespace tvq::shell
{
// The pop-up list of the field while it is shown, else null.
HWND AutoCompleteListOf(HWND edit);
} // namespace tvq::shell
