#pragma once
// Icons and cursors made from a mask and a colour bitmap. Drawing follows the two-bitmap rule:
// the target is ANDed with the mask, then XORed with the colour, so that mask bits of 1 keep
// (colour black) or invert (colour white) the target. A 32-bit colour bitmap whose alpha bytes
// are not all 0 is blended by its alpha instead (straight, not premultiplied). An icon without
// a colour bitmap has a mask twice its height: the AND half on top, the XOR half below.
#include "platform/gdi/GdiTypes.h"

#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008

struct ICONINFO
{
    BOOL fIcon; // FALSE: a cursor with its hot spot
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
static_assert(sizeof(ICONINFO) == 32 && offsetof(ICONINFO, hbmMask) == 16);

// Copies the bitmaps; the caller keeps and deletes its own.
HICON CreateIconIndirect(const ICONINFO* info);
// New copies of the bitmaps, for the caller to delete.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
// Width and height 0 take the icon's size, or 32 x 32 under DI_DEFAULTSIZE; the icon is
// stretched to them. A flicker-free brush fills the rectangle first. DI_MASK alone copies the
// mask, DI_IMAGE alone copies (or blends) the colour.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flickerFree,
                UINT flags);
BOOL DestroyIcon(HICON icon);
HICON CopyIcon(HICON icon);
