#include "platform/gdi/GdiTextState.h"

#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiRecordHook.h"
#include "platform/kernel/WinError.h"

namespace
{
constexpr int kBadExtra = int(0x80000000u);
constexpr UINT kAlignBits = TA_UPDATECP | TA_CENTER | TA_BASELINE | TA_RTLREADING;

template <class T, class Read> T Get(HDC hdc, T bad, Read read)
{
    auto dc = LookupGdiDc(hdc);
    return dc ? read(dc->state) : bad;
}

template <class T, class Member> T Exchange(HDC hdc, T bad, Member member, T value)
{
    auto dc = LookupGdiDc(hdc);
    if (!dc)
        return bad;
    T previous = dc->state.*member;
    dc->state.*member = value;
    return previous;
}
} // namespace

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    GDI_RECORD(dc, RecordParams, EMR_SETTEXTCOLOR, {color});
    return Exchange<COLORREF>(dc, CLR_INVALID, &GdiDcState::textColor, color & 0x00FFFFFFu);
}

COLORREF GetTextColor(HDC dc)
{
    return Get<COLORREF>(dc, CLR_INVALID, [](const GdiDcState& s) { return s.textColor; });
}

COLORREF SetBkColor(HDC dc, COLORREF color)
{
    GDI_RECORD(dc, RecordParams, EMR_SETBKCOLOR, {color});
    return Exchange<COLORREF>(dc, CLR_INVALID, &GdiDcState::bkColor, color & 0x00FFFFFFu);
}

COLORREF GetBkColor(HDC dc)
{
    return Get<COLORREF>(dc, CLR_INVALID, [](const GdiDcState& s) { return s.bkColor; });
}

int SetBkMode(HDC dc, int mode)
{
    GDI_RECORD(dc, RecordParams, EMR_SETBKMODE, {mode});
    if (mode != TRANSPARENT && mode != OPAQUE)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Exchange<int>(dc, 0, &GdiDcState::bkMode, mode);
}

int GetBkMode(HDC dc)
{
    return Get<int>(dc, 0, [](const GdiDcState& s) { return s.bkMode; });
}

UINT SetTextAlign(HDC dc, UINT align)
{
    GDI_RECORD(dc, RecordParams, EMR_SETTEXTALIGN, {align});
    return Exchange<UINT>(dc, GDI_ERROR, &GdiDcState::textAlign, align & kAlignBits);
}

UINT GetTextAlign(HDC dc)
{
    return Get<UINT>(dc, GDI_ERROR, [](const GdiDcState& s) { return s.textAlign; });
}

int SetTextCharacterExtra(HDC dc, int extra)
{
    return Exchange<int>(dc, kBadExtra, &GdiDcState::charExtra, extra);
}

int GetTextCharacterExtra(HDC dc)
{
    return Get<int>(dc, kBadExtra, [](const GdiDcState& s) { return s.charExtra; });
}
