#pragma once
// Inside of the drawing layer: how the drawing calls reach a metafile DC. Each recorded call opens
// a scope at its start; only the outermost call of a thread is recorded, so that calls made by
// other calls are not stored twice. Nothing is looked up while no metafile DC exists.
#include "platform/gdi/GdiMetafile.h"

#include <atomic>
#include <initializer_list>

class GdiMetafileRecorder;

extern std::atomic<int> g_gdiRecordingDcs;

class GdiRecordScope
{
public:
    explicit GdiRecordScope(HDC dc)
    {
        if (g_gdiRecordingDcs.load(std::memory_order_relaxed) != 0)
            Enter(dc);
    }
    ~GdiRecordScope()
    {
        if (entered_)
            Leave();
    }
    GdiRecordScope(const GdiRecordScope&) = delete;
    GdiRecordScope& operator=(const GdiRecordScope&) = delete;

    // The recorder of the DC when this is the outermost recorded call, else null.
    GdiMetafileRecorder* recorder = nullptr;

private:
    void Enter(HDC dc);
    void Leave();
    bool entered_ = false;
};

// The records each recorded call makes.
void RecordParams(GdiMetafileRecorder* r, DWORD type, std::initializer_list<int64_t> params);
void RecordPoly(GdiMetafileRecorder* r, DWORD type, const POINT* points, DWORD count);
void RecordPolyPoly(GdiMetafileRecorder* r, DWORD type, const POINT* points, const DWORD* counts, DWORD n);
void RecordPolyPolygon(GdiMetafileRecorder* r, const POINT* points, const INT* counts, int n);
void RecordSelect(GdiMetafileRecorder* r, HGDIOBJ object);
void RecordPatBlt(GdiMetafileRecorder* r, int x, int y, int width, int height, DWORD rop);
void RecordFillRect(GdiMetafileRecorder* r, const RECT* rect, HBRUSH brush);
void RecordRestore(GdiMetafileRecorder* r, HDC dc, int saved);
void RecordTransform(GdiMetafileRecorder* r, DWORD type, const XFORM* xform, DWORD mode);
void RecordClip(GdiMetafileRecorder* r, HRGN region, int mode);
void RecordText(GdiMetafileRecorder* r, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                const INT* dx);
void RecordDib(GdiMetafileRecorder* r, int x, int y, int width, int height, int sourceX, int sourceY,
               int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
// Every recorder that holds the object writes its deletion; called by DeleteObject.
void RecordDeleteEverywhere(HGDIOBJ object);

#define GDI_RECORD(dc, call, ...)                                                                            \
    GdiRecordScope gdiRecordScope(dc);                                                                       \
    if (gdiRecordScope.recorder)                                                                             \
    call(gdiRecordScope.recorder, __VA_ARGS__)
