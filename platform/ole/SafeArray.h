#pragma once
// VARIANT and one-dimensional SAFEARRAYs: the automation values the disc-burning objects answer
// their lists in (media types, volume paths).
#include "platform/ole/Stream.h"

#define VT_VARIANT_ELEMENT ((VARTYPE)12)
#define DISP_E_BADINDEX ((HRESULT)0x8002000BL)

struct VARIANT
{
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union
    {
        LONG lVal;
        ULONG ulVal;
        LONGLONG llVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        BYTE padding[16];
    };
};
static_assert(sizeof(VARIANT) == 24);

void VariantInit(VARIANT* value);
// Frees what the value holds (a BSTR, a reference) and empties it.
HRESULT VariantClear(VARIANT* value);

struct SAFEARRAYBOUND
{
    ULONG cElements;
    LONG lLbound;
};

#define FADF_BSTR 0x0100u
#define FADF_UNKNOWN 0x0200u
#define FADF_VARIANT 0x0800u

struct SAFEARRAY
{
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    LPVOID pvData;
    SAFEARRAYBOUND rgsabound[1];
};

// A vector of count zeroed elements of VT_VARIANT_ELEMENT, VT_BSTR or VT_I4 from the lower bound;
// null for another type or without memory.
SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count);
// Frees the elements by their type and the array; E_UNEXPECTED while it is locked.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
