// Memory and file streams, BSTR and PROPVARIANT.
#include "TestObjects.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
// Runs the streams through reading, writing, seeking and failing calls, then checks who frees
// strings, property values and global blocks. The stream tests share two small helpers, one
// building seek offsets and one reading a whole stream. The reading helper rewinds first and
// leaves the position at the end, so a test that needs another position must seek again
// afterwards.
LARGE_INTEGER Offset(long long v)
{
    LARGE_INTEGER l;
    l.QuadPart = v;
    return l;
}

// Ends on a count of zero and not on the status alone, because S_FALSE at the end also counts as
// success. The 7-byte buffer forces several reads: ten bytes arrive as 7, then 3, then 0.
std::string ReadAll(IStream* s)
{
    EXPECT_EQ(s->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
    std::string out;
    char buffer[7];
    ULONG got = 0;
    while (SUCCEEDED(s->Read(buffer, sizeof buffer, &got)) && got)
        out.append(buffer, got);
    return out;
}

TEST(MemoryStream, ReadsWritesSeeksAndGrows)
{
    const BYTE start[] = {'a', 'b', 'c'};
    IStream* s = SHCreateMemStream(start, 3);
    ASSERT_NE(s, nullptr);
    ULARGE_INTEGER at{};
    // The write has to start at the end, or it would overwrite "abc". It then takes the stream
    // from 3 to 10 bytes, beyond its first size.
    ASSERT_EQ(s->Seek(Offset(0), STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 3u);
    ULONG n = 0;
    ASSERT_EQ(s->Write("defghij", 7, &n), S_OK);
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(ReadAll(s), "abcdefghij");

    // Past the end reads nothing; before the start is refused.
    ASSERT_EQ(s->Seek(Offset(100), STREAM_SEEK_SET, &at), S_OK);
    char c;
    EXPECT_EQ(s->Read(&c, 1, &n), S_FALSE);
    EXPECT_EQ(n, 0u);
    // The position is 100, so moving by -101 would land on -1. In the next call 7 is none of the
    // three seek origins.
    EXPECT_EQ(s->Seek(Offset(-101), STREAM_SEEK_CUR, &at), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->Seek(Offset(0), 7, &at), STG_E_INVALIDFUNCTION);

    ULARGE_INTEGER size;
    size.QuadPart = 4;
    ASSERT_EQ(s->SetSize(size), S_OK);
    STATSTG stat;
    // STATFLAG_NONAME leaves the name out, so there is no string to free.
    ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 4u);

    IStream* copy = nullptr;
    ASSERT_EQ(s->Seek(Offset(1), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(s->Clone(&copy), S_OK);
    // The clone starts at the original's position, 1, so "X" replaces the "b" of "abcd".
    ASSERT_EQ(copy->Write("X", 1, nullptr), S_OK);
    EXPECT_EQ(ReadAll(copy), "aXcd");
    EXPECT_EQ(ReadAll(s), "abcd") << "a clone is a copy";

    IStream* target = SHCreateMemStream(nullptr, 0);
    ULARGE_INTEGER all, read, written;
    // The largest possible count asks for everything up to the end, and the count read back is the
    // 4 bytes there were.
    all.QuadPart = ~0ull;
    ASSERT_EQ(s->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(s->CopyTo(target, all, &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 4u);
    EXPECT_EQ(ReadAll(target), "abcd");
    target->Release();
    copy->Release();
    s->Release();
}

TEST(FileStream, RoundTripAndErrors)
{
    // The process id keeps test runs going on at the same time from sharing a file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tvq-stream-" + std::to_string(getpid()) + ".bin")).string();
    const std::u16string name(path.begin(), path.end());
    IStream* s = nullptr;
    ASSERT_EQ(SHCreateStreamOnFileEx(name.c_str(), STGM_READWRITE | STGM_CREATE, 0, TRUE, nullptr, &s), S_OK);
    ASSERT_EQ(s->Write("hello stream", 12, nullptr), S_OK);
    EXPECT_EQ(ReadAll(s), "hello stream");
    STATSTG stat;
    ASSERT_EQ(s->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 12u);
    EXPECT_EQ(std::u16string(stat.pwcsName), name);
    // STATFLAG_DEFAULT returns the name in task memory, which the caller must free.
    CoTaskMemFree(stat.pwcsName);
    s->Release();

    ASSERT_EQ(SHCreateStreamOnFileEx(name.c_str(), STGM_READ, 0, FALSE, nullptr, &s), S_OK);
    EXPECT_EQ(ReadAll(s), "hello stream");
    EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
    s->Release();
    std::filesystem::remove(path);

    // s still holds the released stream's pointer, so the null check below proves that the failed
    // open clears it.
    EXPECT_EQ(SHCreateStreamOnFileEx(name.c_str(), STGM_READ, 0, FALSE, nullptr, &s),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(s, nullptr);
    // Read, write and read-write access are 0, 1 and 2, so 3 is no valid access mode.
    EXPECT_EQ(SHCreateStreamOnFileEx(name.c_str(), 3, 0, FALSE, nullptr, &s), STG_E_INVALIDFLAG);
}

TEST(Bstr, LengthsAndEmbeddedZeros)
{
    BSTR s = SysAllocString(u"picture");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 7u);
    EXPECT_EQ(SysStringByteLen(s), 14u);
    // The closing zero sits just past the counted length: 7 characters, or 14 bytes, do not
    // include it.
    EXPECT_EQ(s[7], 0);
    SysFreeString(s);

    const char16_t withZero[] = u"a\0b";
    // The length is given explicitly because SysAllocString would stop at the zero after "a".
    s = SysAllocStringLen(withZero, 3);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(s[2], u'b');
    SysFreeString(s);

    // With no source text the string still gets its full length of 4.
    s = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(SysStringLen(s), 4u);
    EXPECT_EQ(s[0], 0);
    SysFreeString(s);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(PropVariant, ClearFreesByType)
{
    // Leaks here would be reported by the leak checker.
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_LPWSTR;
    // PropVariantClear frees this with the task allocator, so it has to come from CoTaskMemAlloc,
    // just as a BSTR has to come from SysAllocString.
    v.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(8));
    EXPECT_EQ(PropVariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);

    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"title");
    EXPECT_EQ(PropVariantClear(&v), S_OK);

    v.vt = VT_VECTOR | VT_LPWSTR;
    v.calpwstr.cElems = 2;
    v.calpwstr.pElems = static_cast<LPWSTR*>(CoTaskMemAlloc(2 * sizeof(LPWSTR)));
    v.calpwstr.pElems[0] = static_cast<LPWSTR>(CoTaskMemAlloc(4));
    v.calpwstr.pElems[1] = static_cast<LPWSTR>(CoTaskMemAlloc(4));
    // Three blocks go here: both strings and the array that points to them.
    EXPECT_EQ(PropVariantClear(&v), S_OK);

    bool gone = false;
    v.vt = VT_UNKNOWN;
    // The value holds the object's only reference, so clearing it destroys the object and sets the
    // flag.
    v.punkVal = new oletest::TestDataObject({}, oletest::Fault::None, &gone);
    EXPECT_EQ(PropVariantClear(&v), S_OK);
    EXPECT_TRUE(gone);

    v.vt = 0x7777;
    EXPECT_EQ(PropVariantClear(&v), DISP_E_BADVARTYPE);
    // An unknown type is refused and left as it was, not reset to VT_EMPTY.
    EXPECT_EQ(v.vt, 0x7777);
}
} // namespace

namespace
{
TEST(HGlobalStream, GrowsItsOwnBlockAndKeepsWithinTheCallers)
{
    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, FALSE, &s), S_OK);
    std::string text;
    // Each line is 7 characters plus its digits, so the text has 10 * 8 + 90 * 9 + 900 * 10 = 9890
    // bytes.
    for (int i = 0; i < 1000; ++i)
        text += "block " + std::to_string(i) + "\n";
    ASSERT_EQ(s->Write(text.data(), static_cast<ULONG>(text.size()), nullptr), S_OK);
    EXPECT_EQ(ReadAll(s), text);
    HGLOBAL block = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(s, &block), S_OK);
    s->Release(); // not deleteOnRelease: the block is the caller's now
    // The size matches exactly, so the block the stream hands over has no spare room at its end.
    // The "more" write further down depends on this.
    ASSERT_EQ(GlobalSize(block), text.size());
    EXPECT_EQ(oletest::BytesOfBlock(block), std::vector<BYTE>(text.begin(), text.end()));

    // The caller's block: read as it is, written within it, never past it.
    ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &s), S_OK);
    EXPECT_EQ(ReadAll(s), text);
    ASSERT_EQ(s->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
    // Replaces the first five bytes in place, which needs no more room than the block has.
    ASSERT_EQ(s->Write("BLOCK", 5, nullptr), S_OK);
    ASSERT_EQ(s->Seek(Offset(0), STREAM_SEEK_END, nullptr), S_OK);
    EXPECT_EQ(s->Write("more", 4, nullptr), STG_E_MEDIUMFULL);
    HGLOBAL same = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(s, &same), S_OK);
    EXPECT_EQ(same, block);
    s->Release(); // frees the block

    EXPECT_EQ(CreateStreamOnHGlobal(reinterpret_cast<HGLOBAL>(0x1236), FALSE, &s), E_INVALIDARG);
    IStream* memory = SHCreateMemStream(nullptr, 0);
    // A stream from SHCreateMemStream is not built on a global block, so there is no handle to
    // return.
    EXPECT_EQ(GetHGlobalFromStream(memory, &same), E_INVALIDARG);
    memory->Release();
}
} // namespace
