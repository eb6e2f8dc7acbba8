// VARIANT and one-dimensional SAFEARRAYs.
#include "platform/ole/SafeArray.h"

#include <cstdlib>
#include <cstring>

// Clears VARIANTs by their type and builds one-dimensional arrays that own their elements.
// SafeArrayCreateVector notes the kind of element in fFeatures, and SafeArrayDestroy goes by it to
// free them. SafeArrayAccessData and SafeArrayUnaccessData must be paired, since an array with an
// open access cannot be destroyed.
void VariantInit(VARIANT* value)
{
    std::memset(value, 0, sizeof(VARIANT));
}

HRESULT VariantClear(VARIANT* value)
{
    if (!value)
        return E_INVALIDARG;
    if (value->vt == VT_BSTR)
        SysFreeString(value->bstrVal);
    else if (value->vt == VT_UNKNOWN && value->punkVal)
        value->punkVal->Release();
    // Leaves the type at 0 (VT_EMPTY), so a second clear frees nothing.
    VariantInit(value);
    return S_OK;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count)
{
    USHORT features = 0;
    ULONG size = 0;
    switch (type)
    {
    case VT_VARIANT_ELEMENT: features = FADF_VARIANT; size = sizeof(VARIANT); break;
    case VT_BSTR: features = FADF_BSTR; size = sizeof(BSTR); break;
    case VT_I4: size = sizeof(LONG); break;
    default: return nullptr;
    }
    auto* array = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (!array)
        return nullptr;
    // At least one element is allocated, so null means no memory even for count 0. Zeroed elements
    // are empty VARIANTs or null BSTRs, which SafeArrayDestroy can free though nobody filled them.
    array->pvData = std::calloc(count ? count : 1, size);
    if (!array->pvData)
    {
        std::free(array);
        return nullptr;
    }
    array->cDims = 1;
    array->fFeatures = features;
    array->cbElements = size;
    array->rgsabound[0] = {count, lowerBound};
    return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (!array)
        return S_OK;
    if (array->cLocks)
        return E_UNEXPECTED;
    const ULONG count = array->rgsabound[0].cElements;
    if (array->fFeatures & FADF_VARIANT)
        for (ULONG i = 0; i < count; ++i)
            VariantClear(static_cast<VARIANT*>(array->pvData) + i);
    else if (array->fFeatures & FADF_BSTR)
        for (ULONG i = 0; i < count; ++i)
            SysFreeString(static_cast<BSTR*>(array->pvData)[i]);
    std::free(array->pvData);
    std::free(array);
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dimension != 1)
        return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

// The bound is inclusive: 3 elements from 0 give 2, and an empty array gives one less than its
// lower bound.
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dimension != 1)
        return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound + static_cast<LONG>(array->rgsabound[0].cElements) - 1;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (!array || !data)
        return E_INVALIDARG;
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    // Without this test the unsigned count would wrap and the array would stay locked.
    if (!array->cLocks)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}
