// COM's apartment results per thread, the class table's failures, the task allocator and GUID text.
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

namespace
{
// Runs body on a thread of its own, so that each case starts without COM.
template <class F> void OnFreshThread(F body)
{
    // The join comes before the return, so a body may capture the caller's locals by reference,
    // and its expectations are settled before the test goes on.
    std::thread t(body);
    t.join();
}

TEST(ComApartment, SecondCallsAndModelChanges)
{
    OnFreshThread(
        []
        {
            EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), S_OK);
            EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
            // A refused model is not counted. The calls around it that gave S_OK, S_FALSE and
            // S_FALSE are, hence the three CoUninitialize calls below.
            EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
            EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
            CoUninitialize();
            CoUninitialize();
            CoUninitialize();
            // Fully ended: another model may start now.
            EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
            // OLE needs an apartment-threaded thread. This one is multithreaded, so the call fails
            // and takes no OleUninitialize of its own.
            EXPECT_EQ(OleInitialize(nullptr), RPC_E_CHANGED_MODE);
            CoUninitialize();
            EXPECT_EQ(OleInitialize(nullptr), S_OK);
            EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
            OleUninitialize();
            OleUninitialize();
            CoUninitialize(); // unbalanced: nothing to end
            EXPECT_EQ(CoInitializeEx(reinterpret_cast<void*>(1), COINIT_APARTMENTTHREADED), E_INVALIDARG);
        });
}

TEST(ComApartment, ThreadsAreIndependent)
{
    // S_FALSE would fail here too, so this relies on the test's own thread not having COM started
    // already. The inner S_OK then shows that the model belongs to a thread, not to the process.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    OnFreshThread([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        CoUninitialize();
    });
    CoUninitialize();
}

TEST(ComClasses, UnknownClassesAndMisuse)
{
    const CLSID unknown{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The pointer starts non-null so that the null check after the failed call proves that the
    // call cleared it. It is set again before the second failure for the same reason.
    void* object = reinterpret_cast<void*>(1);
    OnFreshThread(
        [&]
        {
            EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &object), CO_E_NOTINITIALIZED);
            EXPECT_EQ(object, nullptr);
            ASSERT_EQ(CoInitialize(nullptr), S_OK);
            object = reinterpret_cast<void*>(1);
            EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
                      REGDB_E_CLASSNOTREG);
            EXPECT_EQ(object, nullptr);
            EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
            CoUninitialize();
        });
}

TEST(ComMemory, TaskAllocator)
{
    auto* p = static_cast<BYTE*>(CoTaskMemAlloc(16));
    ASSERT_NE(p, nullptr);
    // The last byte of the old block is marked because growing from 16 to 4096 bytes may move the
    // block, and the whole old content has to come along.
    p[15] = 7;
    p = static_cast<BYTE*>(CoTaskMemRealloc(p, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[15], 7);
    CoTaskMemFree(p);
    CoTaskMemFree(nullptr);
}

TEST(GuidText, RoundTrips)
{
    const GUID known{0x4657278A, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
    // 32 digits, 4 dashes and 2 braces make 38 characters, and the closing zero makes 39. A buffer
    // of 38 is therefore refused with 0 below.
    WCHAR text[39];
    ASSERT_EQ(StringFromGUID2(known, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{4657278A-411B-11D2-839A-00C04FD918D0}");
    EXPECT_EQ(StringFromGUID2(known, text, 38), 0);

    GUID back{};
    // Lower-case digits are read as well, though the text written above is upper case.
    ASSERT_EQ(CLSIDFromString(u"{4657278a-411b-11d2-839a-00c04fd918d0}", &back), S_OK);
    EXPECT_TRUE(IsEqualGUID(back, known));

    std::set<std::u16string> seen;
    for (int i = 0; i < 32; ++i)
    {
        GUID g;
        ASSERT_EQ(CoCreateGuid(&g), S_OK);
        EXPECT_EQ(g.Data3 >> 12, 4) << "version 4";
        // The top two bits must be 10, so the byte lies between 0x80 and 0xBF.
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80) << "standard variant";
        LPOLESTR s = nullptr;
        ASSERT_EQ(StringFromCLSID(g, &s), S_OK);
        ASSERT_EQ(CLSIDFromString(s, &back), S_OK);
        EXPECT_TRUE(IsEqualGUID(back, g));
        seen.insert(s);
        // StringFromCLSID allocates its text with the task allocator, and the caller frees it. The
        // set keeps a copy of its own.
        CoTaskMemFree(s);
    }
    EXPECT_EQ(seen.size(), 32u);
}

TEST(GuidText, MalformedTextIsRefused)
{
    // Each text breaks the form in its own way. The last one lacks a dash but has a second closing
    // brace, so it still has 38 characters and a check of the length alone would let it through.
    const char16_t* bad[] = {
        u"",
        u"{",
        u"4657278A-411B-11D2-839A-00C04FD918D0",
        u"{4657278A-411B-11D2-839A-00C04FD918D0",
        u"{4657278A-411B-11D2-839A-00C04FD918D0}x",
        u"{4657278A-411B-11D2-839A-00C04FD918D}",
        u"{4657278A+411B-11D2-839A-00C04FD918D0}",
        u"{4657278G-411B-11D2-839A-00C04FD918D0}",
        u"{4657278A-411B-11D2-839A00C04FD918D0}}",
    };
    for (const char16_t* text : bad)
    {
        // Filled with other values first, so that the comparison with GUID_NULL shows that a
        // failure clears the result.
        GUID g{1, 2, 3, {4}};
        EXPECT_EQ(CLSIDFromString(text, &g), CO_E_CLASSSTRING) << std::string(text, text + std::char_traits<char16_t>::length(text));
        EXPECT_TRUE(IsEqualGUID(g, GUID_NULL));
    }
    GUID g;
    // The same kind of bad text gives E_INVALIDARG here, where CLSIDFromString gives
    // CO_E_CLASSSTRING.
    EXPECT_EQ(IIDFromString(u"nonsense", &g), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromString(nullptr, &g), E_INVALIDARG);
}

TEST(HResults, FromWin32)
{
    // The failure bit, facility 7 and code 2 make 0x80070002. Zero must stay S_OK and not become a
    // failure with code 0.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
    EXPECT_EQ(HRESULT_CODE(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), ERROR_ACCESS_DENIED);
}
} // namespace
