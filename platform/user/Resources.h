#pragma once
// Resources of the window layer: texts, accelerator tables, menu templates, and pictures
// (icons and cursors from their groups, bitmaps), with the system's own icons, cursors and
// bitmaps built in. The blocks themselves are found with FindResourceW (platform/kernel).
#include "platform/gdi/GdiIcon.h"
#include "platform/user/UserTypes.h"

#include <functional>
#include <string>
#include <vector>

TVQ_DECLARE_HANDLE(HACCEL);

// Images.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define IMAGE_ENHMETAFILE 3
#define LR_DEFAULTCOLOR 0x00000000u
#define LR_MONOCHROME 0x00000001u
#define LR_COPYRETURNORG 0x00000004u
#define LR_COPYDELETEORG 0x00000008u
#define LR_LOADFROMFILE 0x00000010u
#define LR_LOADTRANSPARENT 0x00000020u
#define LR_DEFAULTSIZE 0x00000040u
#define LR_VGACOLOR 0x00000080u
#define LR_LOADMAP3DCOLORS 0x00001000u
#define LR_CREATEDIBSECTION 0x00002000u
#define LR_COPYFROMRESOURCE 0x00004000u
#define LR_SHARED 0x00008000u

// The system's icons, cursors and bitmaps, asked for with a null instance.
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_WINLOGO MAKEINTRESOURCEW(32517)
#define IDI_SHIELD MAKEINTRESOURCEW(32518)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDC_HELP MAKEINTRESOURCEW(32651)
#define OBM_CLOSE 32754
#define OBM_CHECK 32760
#define OBM_SIZE 32766

// Loads an icon (the image of its group nearest the asked size, stretched to it when none
// has it), a cursor or a bitmap. A size of 0 takes the image's own size, or the system
// metric under LR_DEFAULTSIZE. LR_SHARED gives the same handle for the same request, never to
// be destroyed; LR_LOADFROMFILE reads a .ico, .cur or .bmp file named by `name`. Bitmaps are
// DIB sections of their own depth with LR_CREATEDIBSECTION, of the screen's depth otherwise.
// Null with ERROR_RESOURCE_NAME_NOT_FOUND / ERROR_RESOURCE_TYPE_NOT_FOUND, or
// ERROR_INVALID_DATA for a picture that is truncated or malformed.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
// A copy of the image at the size (0: the image's own); LR_COPYDELETEORG deletes the
// original, LR_COPYRETURNORG returns the original when nothing would change.
HANDLE CopyImage(HANDLE image, UINT type, int width, int height, UINT flags);
// An icon or cursor from the bytes of one RT_ICON or RT_CURSOR resource (a BMP image with
// its mask, or PNG); null with ERROR_INVALID_DATA for anything malformed.
HICON CreateIconFromResourceEx(const BYTE* bits, DWORD size, BOOL icon, DWORD version, int width, int height,
                               UINT flags);
// The identifier of the group's image nearest the size, 0 when the group is malformed.
int LookupIconIdFromDirectoryEx(const BYTE* directory, BOOL icon, int width, int height, UINT flags);
// Group data is read only within its size: the checked form of the call above.
int LookupIconIdFromDirectorySized(const BYTE* directory, DWORD size, BOOL icon, int width, int height);

// Texts: the length copied (without the terminator; the text is cut to size - 1); a size of 0
// puts a pointer to the resource's own text into the buffer and gives its length. 0 when
// there is no such text.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);

// Accelerator tables.
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10
struct ACCEL
{
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
static_assert(sizeof(ACCEL) == 6);
typedef ACCEL* LPACCEL;
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name);
HACCEL CreateAcceleratorTableW(LPACCEL entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// With a null buffer, the number of entries; else the number copied.
int CopyAcceleratorTableW(HACCEL table, LPACCEL entries, int count);

// Menu templates (MENU and MENUEX), read into items for the menu manager to build.
struct MenuTemplateItem
{
    UINT type = 0;  // MFT_ values (classic templates: their MF_ flags of type)
    UINT state = 0; // MFS_ values
    UINT id = 0;
    DWORD helpId = 0;
    bool popup = false;
    std::u16string text;
    std::vector<MenuTemplateItem> children;
};
// False for a template that is truncated, nested deeper than 16 levels, or malformed.
bool ReadMenuTemplate(const void* data, size_t size, std::vector<MenuTemplateItem>& items);
// LoadMenuW and LoadMenuIndirectW build menus of the menu manager from the template's items; a
// builder installed here (tests) takes the items instead.
using MenuBuilder = std::function<HMENU(const std::vector<MenuTemplateItem>&)>;
MenuBuilder SetMenuBuilder(MenuBuilder builder);
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
HMENU LoadMenuIndirectW(const void* menuTemplate);
