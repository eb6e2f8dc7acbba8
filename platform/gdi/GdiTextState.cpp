/*
 * Reads and changes the text attributes kept in the DC state, through shared get and exchange
 * helpers that are given the field and the value to return for a bad DC. The colour, mode and
 * alignment setters first hand the call to the recording hook, with the value as the caller passed
 * it.
 */
#include "platform/gdi/GdiTextState.h"

#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiRecordHook.h"
#include "platform/kernel/WinError.h"

namespace
{
constexpr int kBadExtra = int(0x80000000u);
// TA_CENTER contains the bit of TA_RIGHT and TA_BASELINE that of TA_BOTTOM, so this covers every
// alignment: 1 + 6 + 24 + 256 = 0x11F.
constexpr UINT kAlignBits = TA_UPDATECP | TA_CENTER | TA_BASELINE | TA_RTLREADING;
} // namespace

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    GDI_RECORD(dc, RecordParams, EMR_SETTEXTCOLOR, {color});
    // The top byte is dropped, so a stored colour cannot equal CLR_INVALID.
    return DcStateExchange<COLORREF>(dc, CLR_INVALID, &GdiDcState::textColor, color & 0x00FFFFFFu);
}

COLORREF GetTextColor(HDC dc)
{
    return DcStateGet<COLORREF>(dc, CLR_INVALID, &GdiDcState::textColor);
}

COLORREF SetBkColor(HDC dc, COLORREF color)
{
    GDI_RECORD(dc, RecordParams, EMR_SETBKCOLOR, {color});
    return DcStateExchange<COLORREF>(dc, CLR_INVALID, &GdiDcState::bkColor, color & 0x00FFFFFFu);
}

COLORREF GetBkColor(HDC dc)
{
    return DcStateGet<COLORREF>(dc, CLR_INVALID, &GdiDcState::bkColor);
}

int SetBkMode(HDC dc, int mode)
{
    GDI_RECORD(dc, RecordParams, EMR_SETBKMODE, {mode});
    if (mode != TRANSPARENT && mode != OPAQUE)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return DcStateExchange<int>(dc, 0, &GdiDcState::bkMode, mode);
}

int GetBkMode(HDC dc)
{
    return DcStateGet<int>(dc, 0, &GdiDcState::bkMode);
}

UINT SetTextAlign(HDC dc, UINT align)
{
    GDI_RECORD(dc, RecordParams, EMR_SETTEXTALIGN, {align});
    return DcStateExchange<UINT>(dc, GDI_ERROR, &GdiDcState::textAlign, align & kAlignBits);
}

UINT GetTextAlign(HDC dc)
{
    return DcStateGet<UINT>(dc, GDI_ERROR, &GdiDcState::textAlign);
}

int SetTextCharacterExtra(HDC dc, int extra)
{
    return DcStateExchange<int>(dc, kBadExtra, &GdiDcState::charExtra, extra);
}

int GetTextCharacterExtra(HDC dc)
{
    return DcStateGet<int>(dc, kBadExtra, &GdiDcState::charExtra);
}
