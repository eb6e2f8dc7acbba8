#pragma once
// The shell's folder picker: the namespace's folders in a tree, with a callback that hears the
// picker open and the selection change and may preselect a folder or disable OK.
#include "platform/shell/ShlObj.h"
#include "platform/user/UserTypes.h"

typedef int(CALLBACK* BFFCALLBACK)(HWND picker, UINT message, LPARAM parameter, LPARAM data);

struct BROWSEINFOW
{
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot; // the top of the tree, the desktop when null
    LPWSTR pszDisplayName;      // MAX_PATH units: the chosen item's name
    LPCWSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};
typedef BROWSEINFOW* LPBROWSEINFOW;

#define BIF_RETURNONLYFSDIRS 0x00000001u
#define BIF_DONTGOBELOWDOMAIN 0x00000002u
#define BIF_STATUSTEXT 0x00000004u
#define BIF_RETURNFSANCESTORS 0x00000008u
#define BIF_EDITBOX 0x00000010u
#define BIF_VALIDATE 0x00000020u
#define BIF_NEWDIALOGSTYLE 0x00000040u
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_BROWSEINCLUDEURLS 0x00000080u
#define BIF_UAHINT 0x00000100u
#define BIF_NONEWFOLDERBUTTON 0x00000200u
#define BIF_NOTRANSLATETARGETS 0x00000400u
#define BIF_BROWSEFORCOMPUTER 0x00001000u
#define BIF_BROWSEFORPRINTER 0x00002000u
#define BIF_BROWSEINCLUDEFILES 0x00004000u
#define BIF_SHAREABLE 0x00008000u

// The callback's messages (from the picker) and the picker's (from the callback).
#ifndef BFFM_INITIALIZED
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_ENABLEOK (0x0400 + 101)
#define BFFM_SETSELECTIONW (0x0400 + 103)
#endif
#define BFFM_VALIDATEFAILEDW 4
#define BFFM_SETSTATUSTEXTW (0x0400 + 104)
#define BFFM_SETOKTEXT (0x0400 + 105)
#define BFFM_SETEXPANDED (0x0400 + 106)

// The chosen item's list in CoTaskMemAlloc memory (the caller frees it with ILFree or
// CoTaskMemFree); null when cancelled or for a null record.
PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info);
