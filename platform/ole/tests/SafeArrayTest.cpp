// VARIANT vectors as the disc objects hand them out: bounds, locking, and the texts and
// references they hold freed with them.
#include "platform/ole/SafeArray.h"

#include <gtest/gtest.h>

namespace
{
// Checks how vectors are created, locked and destroyed, using an object that counts references.
// The object lives on the stack and its Release never deletes, so its count can still be read
// after the array has gone. Every successful access to the data must be matched by an unaccess
// before the array can be destroyed.
struct Counted final : IUnknown
{
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    ULONG refs = 1;
};

TEST(SafeArray, VectorsKeepTheirBoundsAndFreeWhatTheyHold)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT_ELEMENT, 3, 2);
    ASSERT_NE(array, nullptr);
    LONG low = 0, high = 0;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &low), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &high), S_OK);
    EXPECT_EQ(low, 3);
    // Two elements starting at 3 end at 3 + 2 - 1 = 4. A vector has only dimension 1, so asking
    // for dimension 2 fails.
    EXPECT_EQ(high, 4);
    EXPECT_EQ(SafeArrayGetLBound(array, 2, &low), DISP_E_BADINDEX);

    Counted object;
    VARIANT* items = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void**>(&items)), S_OK);
    items[0].vt = VT_BSTR;
    items[0].bstrVal = SysAllocString(u"/media/disc");
    items[1].vt = VT_UNKNOWN;
    items[1].punkVal = &object;
    // This reference is the array's own. The count goes from 1 to 2, and destroying the array
    // brings it back to 1.
    object.AddRef();
    // A locked array stays.
    EXPECT_EQ(SafeArrayDestroy(array), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    // The one lock is already undone, so a second unlock is refused.
    EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    EXPECT_EQ(object.refs, 1u);
}

TEST(SafeArray, OnlyTheKnownElementTypesAndEmptyVectors)
{
    EXPECT_EQ(SafeArrayCreateVector(VT_R8, 0, 4), nullptr);
    SAFEARRAY* empty = SafeArrayCreateVector(VT_I4, 0, 0);
    ASSERT_NE(empty, nullptr);
    LONG high = 0;
    EXPECT_EQ(SafeArrayGetUBound(empty, 1, &high), S_OK);
    // An empty vector ends one below its start: 0 + 0 - 1 = -1.
    EXPECT_EQ(high, -1);
    EXPECT_EQ(SafeArrayDestroy(empty), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);

    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"x");
    EXPECT_EQ(VariantClear(&text), S_OK);
    EXPECT_EQ(text.vt, VT_EMPTY);
}
} // namespace
