/*
 * Serves two kinds of control in two ways. Image lists are reached by direct calls on an opaque
 * handle, while status bars and tooltips are windows, created by class name and driven by SB_ and
 * TTM_ messages, some of which carry a record declared here. News travels back as notification
 * codes that count down from a base value for each family. The numbers, field orders and field
 * types are a binary contract with callers, so changing one compiles without complaint and breaks
 * them at run time.
 */
#pragma once
// The common controls beside the standard ones: image lists, the status bar, and the values
// and records of their messages (the documented Windows values).
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/GdiIcon.h"
#include "platform/user/ControlCodes.h"
#include "platform/user/OwnerDraw.h"
#include "platform/user/UserTypes.h"

// InitCommonControlsEx classes.
#define ICC_LISTVIEW_CLASSES 0x00000001u
#define ICC_TREEVIEW_CLASSES 0x00000002u
#define ICC_BAR_CLASSES 0x00000004u
#define ICC_TAB_CLASSES 0x00000008u
#define ICC_UPDOWN_CLASS 0x00000010u
#define ICC_PROGRESS_CLASS 0x00000020u
#define ICC_HOTKEY_CLASS 0x00000040u
#define ICC_ANIMATE_CLASS 0x00000080u
#define ICC_DATE_CLASSES 0x00000100u
#define ICC_USEREX_CLASSES 0x00000200u
#define ICC_COOL_CLASSES 0x00000400u
#define ICC_INTERNET_CLASSES 0x00000800u
#define ICC_PAGESCROLLER_CLASS 0x00001000u
#define ICC_NATIVEFNTCTL_CLASS 0x00002000u
#define ICC_LINK_CLASS 0x00008000u

// Both values have a non-zero top byte, which a colour built as 0x00BBGGRR leaves at zero, so
// neither can be mistaken for a real colour. Compare against them before taking a COLORREF apart.
#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u

// ---- Image lists ----
struct _IMAGELIST;
// The struct is only declared, so callers can hold and pass the pointer but not look inside it,
// and the compiler rejects another kind of handle in its place.
typedef _IMAGELIST* HIMAGELIST;

// A separate bit beside the colour depth. The depths are bits per pixel held as a number, not as
// flags: ILC_COLOR24 is 0x18, which contains the bits of both ILC_COLOR16 and ILC_COLOR8. Isolate
// the field with 0xFE and compare it whole.
#define ILC_MASK 0x00000001u
#define ILC_COLOR 0x00000000u
#define ILC_COLORDDB 0x000000FEu
#define ILC_COLOR4 0x00000004u
#define ILC_COLOR8 0x00000008u
#define ILC_COLOR16 0x00000010u
#define ILC_COLOR24 0x00000018u
#define ILC_COLOR32 0x00000020u
#define ILC_MIRROR 0x00002000u

#define ILD_NORMAL 0x00000000u
#define ILD_TRANSPARENT 0x00000001u
#define ILD_BLEND25 0x00000002u
#define ILD_BLEND50 0x00000004u
#define ILD_MASK 0x00000010u
#define ILD_IMAGE 0x00000020u
#define ILD_ROP 0x00000040u
// A four-bit field, not a flag: it holds the overlay's number shifted left by 8, so overlay 2 is
// 0x200.
#define ILD_OVERLAYMASK 0x00000F00u
#define ILD_PRESERVEALPHA 0x00001000u
#define ILD_SCALE 0x00002000u
#define ILD_DPISCALE 0x00004000u
#define ILD_ASYNC 0x00008000u
// These aliases share bits with the blend styles, so drawing code cannot tell ILD_SELECTED from
// ILD_BLEND50.
#define ILD_SELECTED ILD_BLEND50
#define ILD_FOCUS ILD_BLEND25
#define ILD_BLEND ILD_BLEND50

struct IMAGEINFO
{
    HBITMAP hbmImage;
    HBITMAP hbmMask;
    int Unused1;
    int Unused2;
    // The place of one image inside hbmImage, which may hold many images.
    RECT rcImage;
};

// Images are kept in the list's own memory: the bitmaps and icons given are copied, never kept.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// The number of images comes from the bitmap's width: with cx of 16, a bitmap 64 wide adds four.
// The result is the index of the first one added, or -1 on failure.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColor);
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask);
BOOL ImageList_Remove(HIMAGELIST list, int index);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy, COLORREF background,
                      COLORREF foreground, UINT style);
// Makes a new icon, which the caller must destroy.
HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Changing the size also removes the images held, so set it before adding any.
BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy);
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info);
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon)
{
    // Index -1 asks for an append instead of a replacement, so the result is the new image's
    // index.
    return ImageList_ReplaceIcon(list, -1, icon);
}
inline BOOL ImageList_RemoveAll(HIMAGELIST list)
{
    // Here -1 means every image, so an unchecked -1 from a failed lookup passed to
    // ImageList_Remove would empty the list.
    return ImageList_Remove(list, -1);
}

// ---- What the common controls share ----
#define CCM_FIRST 0x2000u
// The shared messages start at 0x2000, well above the WM_USER offsets each control numbers for
// itself, so the two sets do not collide.
#define CCM_SETBKCOLOR (CCM_FIRST + 1)
#define CCM_SETCOLORSCHEME (CCM_FIRST + 2)
#define CCM_GETCOLORSCHEME (CCM_FIRST + 3)
#define CCM_GETDROPTARGET (CCM_FIRST + 4)
#define CCM_SETUNICODEFORMAT (CCM_FIRST + 5)
#define CCM_GETUNICODEFORMAT (CCM_FIRST + 6)
#define CCM_SETVERSION (CCM_FIRST + 7)
#define CCM_GETVERSION (CCM_FIRST + 8)
#define CCM_SETNOTIFYWINDOW (CCM_FIRST + 9)
#define CCM_SETWINDOWTHEME (CCM_FIRST + 0xB)
#define CCM_DPISCALE (CCM_FIRST + 0xC)

// The low two bits work as one field: CCS_BOTTOM (3) is CCS_TOP (1) with CCS_NOMOVEY (2). Testing
// CCS_TOP alone also matches a bottom-aligned control; mask with 3 and compare.
#define CCS_TOP 0x00000001L
#define CCS_NOMOVEY 0x00000002L
#define CCS_BOTTOM 0x00000003L
#define CCS_NORESIZE 0x00000004L
#define CCS_NOPARENTALIGN 0x00000008L
#define CCS_ADJUSTABLE 0x00000020L
#define CCS_NODIVIDER 0x00000040L
#define CCS_VERT 0x00000080L

// Unsigned, so the subtractions below wrap: NM_CLICK is 0xFFFFFFFE. Compare codes as unsigned
// values of the same width.
#define NM_FIRST 0u
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_CUSTOMDRAW (NM_FIRST - 12)
#define NM_HOVER (NM_FIRST - 13)
#define NM_NCHITTEST (NM_FIRST - 14)
#define NM_KEYDOWN (NM_FIRST - 15)
#define NM_RELEASEDCAPTURE (NM_FIRST - 16)
#define NM_SETCURSOR (NM_FIRST - 17)
#define NM_CHAR (NM_FIRST - 18)
#define NM_TOOLTIPSCREATED (NM_FIRST - 19)

struct NMMOUSE
{
    // Must stay first: the receiver gets a pointer to NMHDR, reads its code, and only then casts
    // to the larger record.
    NMHDR hdr;
    DWORD_PTR dwItemSpec;
    DWORD_PTR dwItemData;
    POINT pt;
    LPARAM dwHitInfo;
};
typedef NMMOUSE* LPNMMOUSE;

// ---- "msctls_statusbar32" ----
#define STATUSCLASSNAMEW u"msctls_statusbar32"
#define SBARS_SIZEGRIP 0x0100L
#define SBARS_TOOLTIPS 0x0800L
#define SBT_TOOLTIPS 0x0800L

// Offsets from WM_USER have meaning only for the window class that receives them: WM_USER + 1 is
// SB_SETTEXTA here and TTM_ACTIVATE for a tooltip.
#define SB_SETTEXTA (WM_USER + 1)
#define SB_GETTEXTA (WM_USER + 2)
#define SB_GETTEXTLENGTHA (WM_USER + 3)
#define SB_SETPARTS (WM_USER + 4)
#define SB_GETPARTS (WM_USER + 6)
#define SB_GETBORDERS (WM_USER + 7)
#define SB_SETMINHEIGHT (WM_USER + 8)
#define SB_SIMPLE (WM_USER + 9)
#define SB_GETRECT (WM_USER + 10)
#define SB_SETTEXTW (WM_USER + 11)
#define SB_GETTEXTLENGTHW (WM_USER + 12)
#define SB_GETTEXTW (WM_USER + 13)
#define SB_ISSIMPLE (WM_USER + 14)
#define SB_SETICON (WM_USER + 15)
#define SB_SETTIPTEXTA (WM_USER + 16)
#define SB_SETTIPTEXTW (WM_USER + 17)
#define SB_GETTIPTEXTA (WM_USER + 18)
#define SB_GETTIPTEXTW (WM_USER + 19)
#define SB_GETICON (WM_USER + 20)
#define SB_SETUNICODEFORMAT CCM_SETUNICODEFORMAT
#define SB_GETUNICODEFORMAT CCM_GETUNICODEFORMAT
#define SB_SETBKCOLOR CCM_SETBKCOLOR
#define SB_SIMPLEID 0x00FF

// These drawing flags are combined with the part number in the low byte, so 0x1002 means part 2,
// owner-drawn. They are not window styles, though SBT_NOBORDERS has the same value as
// SBARS_SIZEGRIP.
#define SBT_OWNERDRAW 0x1000
#define SBT_NOBORDERS 0x0100
#define SBT_POPOUT 0x0200
#define SBT_RTLREADING 0x0400
#define SBT_NOTABPARSING 0x0800

#define SBN_FIRST (0u - 880u)
#define SBN_SIMPLEMODECHANGE (SBN_FIRST - 0)

// ---- "tooltips_class32" ----
#define TOOLTIPS_CLASSW u"tooltips_class32"
#define TTS_ALWAYSTIP 0x01L
#define TTS_NOPREFIX 0x02L
#define TTS_NOANIMATE 0x10L
#define TTS_NOFADE 0x20L
#define TTS_BALLOON 0x40L
#define TTS_CLOSE 0x80L
#define TTS_USEVISUALSTYLE 0x100L

#define TTF_IDISHWND 0x0001u
#define TTF_CENTERTIP 0x0002u
#define TTF_RTLREADING 0x0004u
// With this flag the tooltip watches the tool window's mouse messages itself; without it the owner
// has to pass them on with TTM_RELAYEVENT.
#define TTF_SUBCLASS 0x0010u
#define TTF_TRACK 0x0020u
#define TTF_ABSOLUTE 0x0080u
#define TTF_TRANSPARENT 0x0100u
#define TTF_PARSELINKS 0x1000u
#define TTF_DI_SETITEM 0x8000u

#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3

#define TTI_NONE 0
#define TTI_INFO 1
#define TTI_WARNING 2
#define TTI_ERROR 3

#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_ADDTOOLA (WM_USER + 4)
#define TTM_DELTOOLA (WM_USER + 5)
#define TTM_NEWTOOLRECTA (WM_USER + 6)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLINFOA (WM_USER + 8)
#define TTM_SETTOOLINFOA (WM_USER + 9)
#define TTM_HITTESTA (WM_USER + 10)
#define TTM_GETTEXTA (WM_USER + 11)
#define TTM_UPDATETIPTEXTA (WM_USER + 12)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_ENUMTOOLSA (WM_USER + 14)
#define TTM_GETCURRENTTOOLA (WM_USER + 15)
#define TTM_WINDOWFROMPOINT (WM_USER + 16)
#define TTM_TRACKACTIVATE (WM_USER + 17)
#define TTM_TRACKPOSITION (WM_USER + 18)
#define TTM_SETTIPBKCOLOR (WM_USER + 19)
#define TTM_SETTIPTEXTCOLOR (WM_USER + 20)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_GETTIPBKCOLOR (WM_USER + 22)
#define TTM_GETTIPTEXTCOLOR (WM_USER + 23)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_SETMARGIN (WM_USER + 26)
#define TTM_GETMARGIN (WM_USER + 27)
#define TTM_POP (WM_USER + 28)
#define TTM_UPDATE (WM_USER + 29)
#define TTM_GETBUBBLESIZE (WM_USER + 30)
#define TTM_ADJUSTRECT (WM_USER + 31)
#define TTM_SETTITLEA (WM_USER + 32)
#define TTM_SETTITLEW (WM_USER + 33)
#define TTM_POPUP (WM_USER + 34)
#define TTM_GETTITLE (WM_USER + 35)
// No fixed distance links the A and W forms: TTM_ADDTOOL moves from 4 to 50, but TTM_GETTOOLINFO
// from 8 to 53.
#define TTM_ADDTOOLW (WM_USER + 50)
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_NEWTOOLRECTW (WM_USER + 52)
#define TTM_GETTOOLINFOW (WM_USER + 53)
#define TTM_SETTOOLINFOW (WM_USER + 54)
#define TTM_HITTESTW (WM_USER + 55)
#define TTM_GETTEXTW (WM_USER + 56)
#define TTM_UPDATETIPTEXTW (WM_USER + 57)
#define TTM_ENUMTOOLSW (WM_USER + 58)
#define TTM_GETCURRENTTOOLW (WM_USER + 59)
#define TTM_SETWINDOWTHEME CCM_SETWINDOWTHEME

#define TTN_FIRST (0u - 520u)
#define TTN_GETDISPINFOA (TTN_FIRST - 0)
#define TTN_GETDISPINFOW (TTN_FIRST - 10)
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
#define TTN_LINKCLICK (TTN_FIRST - 3)
#define TTN_NEEDTEXTW TTN_GETDISPINFOW

// A marker, not an address: compare with it before reading the text. The tooltip then asks for the
// text through TTN_GETDISPINFOW. Going through intptr_t sets every bit at either pointer width.
#define LPSTR_TEXTCALLBACKW (reinterpret_cast<LPWSTR>(static_cast<intptr_t>(-1)))

struct TTTOOLINFOW
{
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    // Holds a window handle instead of a plain number when uFlags has TTF_IDISHWND.
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    LPWSTR lpszText;
    LPARAM lParam;
    void* lpReserved;
};
typedef TTTOOLINFOW TOOLINFOW;
typedef TTTOOLINFOW* LPTTTOOLINFOW;
// The sizes callers of older versions give.
#define TTTOOLINFOW_V1_SIZE offsetof(TTTOOLINFOW, lParam)
// Each size stops just before the named field. With 8-byte pointers and a 16-byte RECT the three
// are 56, 64 and 72, so check cbSize before touching lParam or lpReserved, and add new fields only
// at the end.
#define TTTOOLINFOW_V2_SIZE offsetof(TTTOOLINFOW, lpReserved)
#define TTTOOLINFOW_V3_SIZE sizeof(TTTOOLINFOW)

struct TTHITTESTINFOW
{
    HWND hwnd;
    POINT pt;
    TTTOOLINFOW ti;
};
typedef TTHITTESTINFOW* LPTTHITTESTINFOW;

struct NMTTDISPINFOW
{
    NMHDR hdr;
    LPWSTR lpszText;
    // Room for 79 characters and the terminator; longer text is supplied by pointing lpszText at
    // another buffer.
    WCHAR szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
typedef NMTTDISPINFOW* LPNMTTDISPINFOW;
typedef NMTTDISPINFOW TOOLTIPTEXTW;

struct TTGETTITLE
{
    DWORD dwSize;
    UINT uTitleBitmap;
    // The capacity of the caller's pszTitle buffer, in characters and not bytes.
    UINT cch;
    WCHAR* pszTitle;
};
