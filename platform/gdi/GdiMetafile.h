#pragma once
// Enhanced metafiles: pictures stored as the drawing calls that make them. A metafile is held as
// its bytes; playing it interprets the records through this layer's own drawing calls, so that a
// metafile draws as the calls it records would. Windows metafiles are converted to enhanced ones.
#include "platform/gdi/GdiTypes.h"

TVQ_DECLARE_HANDLE(HENHMETAFILE);

struct RECTL
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
struct SIZEL
{
    LONG cx;
    LONG cy;
};
struct POINTL
{
    LONG x;
    LONG y;
};

struct ENHMETAHEADER
{
    DWORD iType; // EMR_HEADER
    DWORD nSize;
    RECTL rclBounds; // device units of the reference device, inclusive
    RECTL rclFrame;  // 0.01 millimetre units, inclusive
    DWORD dSignature;
    DWORD nVersion;
    DWORD nBytes;
    DWORD nRecords;
    WORD nHandles;
    WORD sReserved;
    DWORD nDescription;
    DWORD offDescription;
    DWORD nPalEntries;
    SIZEL szlDevice;
    SIZEL szlMillimeters;
    DWORD cbPixelFormat;
    DWORD offPixelFormat;
    DWORD bOpenGL;
    SIZEL szlMicrometers;
};
static_assert(sizeof(ENHMETAHEADER) == 108 && offsetof(ENHMETAHEADER, dSignature) == 40 &&
              offsetof(ENHMETAHEADER, szlDevice) == 72);

struct ENHMETARECORD
{
    DWORD iType;
    DWORD nSize;
    DWORD dParm[1];
};

struct HANDLETABLE
{
    HGDIOBJ objectHandle[1];
};

struct METAFILEPICT
{
    LONG mm;
    LONG xExt; // 0.01 millimetre units for MM_ANISOTROPIC and MM_ISOTROPIC
    LONG yExt;
    void* hMF;
};

#define ENHMETA_SIGNATURE 0x464D4520u
#define ENHMETA_STOCK_OBJECT 0x80000000u

// Record types.
#define EMR_HEADER 1
#define EMR_POLYBEZIER 2
#define EMR_POLYGON 3
#define EMR_POLYLINE 4
#define EMR_POLYBEZIERTO 5
#define EMR_POLYLINETO 6
#define EMR_POLYPOLYLINE 7
#define EMR_POLYPOLYGON 8
#define EMR_SETWINDOWEXTEX 9
#define EMR_SETWINDOWORGEX 10
#define EMR_SETVIEWPORTEXTEX 11
#define EMR_SETVIEWPORTORGEX 12
#define EMR_SETBRUSHORGEX 13
#define EMR_EOF 14
#define EMR_SETPIXELV 15
#define EMR_SETMAPMODE 17
#define EMR_SETBKMODE 18
#define EMR_SETPOLYFILLMODE 19
#define EMR_SETROP2 20
#define EMR_SETSTRETCHBLTMODE 21
#define EMR_SETTEXTALIGN 22
#define EMR_SETTEXTCOLOR 24
#define EMR_SETBKCOLOR 25
#define EMR_OFFSETCLIPRGN 26
#define EMR_MOVETOEX 27
#define EMR_EXCLUDECLIPRECT 29
#define EMR_INTERSECTCLIPRECT 30
#define EMR_SCALEVIEWPORTEXTEX 31
#define EMR_SCALEWINDOWEXTEX 32
#define EMR_SAVEDC 33
#define EMR_RESTOREDC 34
#define EMR_SETWORLDTRANSFORM 35
#define EMR_MODIFYWORLDTRANSFORM 36
#define EMR_SELECTOBJECT 37
#define EMR_CREATEPEN 38
#define EMR_CREATEBRUSHINDIRECT 39
#define EMR_DELETEOBJECT 40
#define EMR_ELLIPSE 42
#define EMR_RECTANGLE 43
#define EMR_ROUNDRECT 44
#define EMR_ARC 45
#define EMR_CHORD 46
#define EMR_PIE 47
#define EMR_LINETO 54
#define EMR_ARCTO 55
#define EMR_SETARCDIRECTION 57
#define EMR_BEGINPATH 59
#define EMR_ENDPATH 60
#define EMR_CLOSEFIGURE 61
#define EMR_FILLPATH 62
#define EMR_STROKEANDFILLPATH 63
#define EMR_STROKEPATH 64
#define EMR_FLATTENPATH 65
#define EMR_WIDENPATH 66
#define EMR_SELECTCLIPPATH 67
#define EMR_ABORTPATH 68
#define EMR_GDICOMMENT 70
#define EMR_FILLRGN 71
#define EMR_FRAMERGN 72
#define EMR_INVERTRGN 73
#define EMR_PAINTRGN 74
#define EMR_EXTSELECTCLIPRGN 75
#define EMR_BITBLT 76
#define EMR_STRETCHBLT 77
#define EMR_STRETCHDIBITS 81
#define EMR_EXTCREATEFONTINDIRECTW 82
#define EMR_EXTTEXTOUTA 83
#define EMR_EXTTEXTOUTW 84
#define EMR_POLYBEZIER16 85
#define EMR_POLYGON16 86
#define EMR_POLYLINE16 87
#define EMR_POLYBEZIERTO16 88
#define EMR_POLYLINETO16 89
#define EMR_POLYPOLYLINE16 90
#define EMR_POLYPOLYGON16 91
#define EMR_CREATEMONOBRUSH 93
#define EMR_CREATEDIBPATTERNBRUSHPT 94
#define EMR_EXTCREATEPEN 95

// Loads the metafile file at the path; null when it cannot be read or is not an enhanced metafile.
HENHMETAFILE GetEnhMetaFileW(LPCWSTR path);
// A metafile from its bytes (copied); null when they do not form one.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
// Copies the bytes (all of them, or none when the buffer is too small) or, with no buffer,
// answers their number; 0 for an unknown handle.
UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* data);
// Copies up to size bytes of the header (no buffer: answers its size); 0 for an unknown handle.
UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);

// Draws the metafile into the DC with its frame mapped onto the rectangle (logical units of the
// DC). The DC's state is the same afterwards. False when a record is malformed (the records
// before it are drawn) or a handle is unknown.
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect);

typedef int (*ENHMFENUMPROC)(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int objects,
                             LPARAM data);
// Calls the procedure for every record in order until it answers 0; the procedure may play the
// record with PlayEnhMetaFileRecord. With no DC the records are only walked.
BOOL EnumEnhMetaFile(HDC dc, HENHMETAFILE metafile, ENHMFENUMPROC proc, LPVOID data, const RECT* rect);
// Plays one record during EnumEnhMetaFile; false outside it or for a malformed record.
BOOL PlayEnhMetaFileRecord(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, UINT objects);

// Converts a Windows metafile (without its placeable header) to an enhanced metafile. The
// picture record gives the mapping mode and, for MM_ISOTROPIC and MM_ANISOTROPIC, the size in
// 0.01 millimetres; the reference DC the device; without either the screen's device and the
// metafile's own window are used. Null when the bytes do not form a Windows metafile.
HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* data, HDC reference, const METAFILEPICT* picture);

// A DC that records the drawing calls made on it. The frame is in 0.01 millimetres (null: the
// whole reference device); the reference DC gives the device (null: the screen). The file, when
// named, receives the metafile when it is closed. The description is not stored.
HDC CreateEnhMetaFileW(HDC reference, LPCWSTR file, const RECT* frame, LPCWSTR description);
// Ends the recording, deletes the DC and answers the metafile; null for a DC that does not record
// or when the file cannot be written.
HENHMETAFILE CloseEnhMetaFile(HDC dc);
