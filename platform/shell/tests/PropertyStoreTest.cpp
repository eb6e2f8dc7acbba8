/*
 * Checks the read-only property store that SHGetPropertyStoreFromParsingName opens on a file. The
 * tests build JPEGs with the convert and exiftool programs, so both must be installed under
 * /usr/bin. One test reads known EXIF values back with their types; the other damages the bytes of
 * a good file and separates files that open as empty stores from names that fail to open.
 */
#include "platform/winapi.h"

#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
// True only for exit status 0. The callers join two programs with &&, so a failure of either one
// counts.
bool RunTool(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// Checks the result code without stopping the test, so callers that go on to use the store must
// test it for null. A returned store is theirs to release.
IPropertyStore* StoreOf(const std::u16string& path, HRESULT expected = S_OK)
{
    IPropertyStore* store = nullptr;
    EXPECT_EQ(SHGetPropertyStoreFromParsingName(path.c_str(), nullptr, GPS_DEFAULT, IID_PPV_ARGS(&store)), expected);
    return store;
}

TEST(PropertyStore, AJpegGivesItsDateTakenCameraAndOrientation)
{
    tvqtest::TestFolder dir;
    const std::string jpeg = dir.Native("photo.jpg");
    // The # after Orientation makes exiftool store the raw number 6 instead of looking for a text
    // that matches.
    ASSERT_TRUE(RunTool("/usr/bin/convert -size 16x8 xc:red '" + jpeg + "' && /usr/bin/exiftool -q -overwrite_original"
                    " -DateTimeOriginal='2019:07:14 16:05:33' -Make='Orvanta' -Model='Test Camera 2'"
                    " -Orientation#=6 -FNumber=2.8 -ISO=400 '" + jpeg + "'"));
    IPropertyStore* store = StoreOf(dir.Wide("photo.jpg"));
    ASSERT_NE(store, nullptr);

    PROPVARIANT value;
    ASSERT_EQ(store->GetValue(PKEY_Photo_DateTaken, &value), S_OK);
    ASSERT_EQ(value.vt, VT_FILETIME);
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToSystemTime(&value.filetime, &st));
    // The clock fields come back exactly as written: 16:05:33 stays 16:05:33, with no time zone
    // applied.
    EXPECT_EQ((std::vector<int>{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond}),
              (std::vector<int>{2019, 7, 14, 16, 5, 33}));
    ASSERT_EQ(store->GetValue(PKEY_Photo_CameraManufacturer, &value), S_OK);
    ASSERT_EQ(value.vt, VT_LPWSTR);
    EXPECT_EQ(std::u16string(value.pwszVal), u"Orvanta");
    // Strings are allocated for the caller and must be cleared before value is reused; the dates
    // and numbers own no memory.
    PropVariantClear(&value);
    ASSERT_EQ(store->GetValue(PKEY_Photo_CameraModel, &value), S_OK);
    ASSERT_EQ(value.vt, VT_LPWSTR);
    EXPECT_EQ(std::u16string(value.pwszVal), u"Test Camera 2");
    PropVariantClear(&value);
    ASSERT_EQ(store->GetValue(PKEY_Photo_Orientation, &value), S_OK);
    ASSERT_EQ(value.vt, VT_UI2);
    EXPECT_EQ(value.uiVal, 6);
    // The key keeps the format id of the date and names the EXIF tag by its number.
    ASSERT_EQ(store->GetValue(PROPERTYKEY{PKEY_Photo_DateTaken.fmtid, 33437}, &value), S_OK); // FNumber
    ASSERT_EQ(value.vt, VT_R8);
    EXPECT_DOUBLE_EQ(value.dblVal, 2.8);
    ASSERT_EQ(store->GetValue(PROPERTYKEY{PKEY_Photo_DateTaken.fmtid, 34855}, &value), S_OK); // ISO
    ASSERT_EQ(value.vt, VT_UI4);
    EXPECT_EQ(value.ulVal, 400u);

    // Every key the store lists answers a value; media keys answer empty.
    DWORD count = 0;
    ASSERT_EQ(store->GetCount(&count), S_OK);
    // Six values were written above: date, maker, model, orientation, aperture and ISO. The file
    // may hold further tags, so this is a lower bound.
    EXPECT_GE(count, 6u);
    for (DWORD i = 0; i < count; ++i)
    {
        PROPERTYKEY key{};
        ASSERT_EQ(store->GetAt(i, &key), S_OK);
        ASSERT_EQ(store->GetValue(key, &value), S_OK);
        EXPECT_NE(value.vt, VT_EMPTY);
        PropVariantClear(&value);
    }
    PROPERTYKEY key{};
    // Valid indexes run from 0 to count - 1.
    EXPECT_EQ(store->GetAt(count, &key), E_INVALIDARG);
    for (const PROPERTYKEY& media : {PKEY_Media_Duration, PKEY_Audio_Format, PKEY_Audio_SampleRate,
                                     PKEY_Video_FrameRate, PKEY_Video_FourCC})
    {
        // A key without a value is no error: the call succeeds and the type tells.
        ASSERT_EQ(store->GetValue(media, &value), S_OK);
        EXPECT_EQ(value.vt, VT_EMPTY);
    }
    // The store only reads.
    PROPVARIANT text;
    InitPropVariantFromString(u"x", &text);
    EXPECT_EQ(store->SetValue(PKEY_Title, text), STG_E_ACCESSDENIED);
    EXPECT_EQ(store->Commit(), STG_E_ACCESSDENIED);
    PropVariantClear(&text);
    store->Release();
    // Write access is refused on opening, before any store exists.
    EXPECT_EQ(SHGetPropertyStoreFromParsingName(dir.Wide("photo.jpg").c_str(), nullptr, GPS_READWRITE,
                                                IID_PPV_ARGS(&store)),
              STG_E_ACCESSDENIED);
}

// Files without EXIF data, damaged ones and folders give empty stores; missing files and names
// too long for the file system give the file errors.
TEST(PropertyStore, DamagedMissingAndOverlongNamesGiveEmptyStoresOrErrors)
{
    tvqtest::TestFolder dir;
    const std::string jpeg = dir.Native("photo.jpg");
    ASSERT_TRUE(RunTool("/usr/bin/convert -size 16x8 xc:blue '" + jpeg + "' && /usr/bin/exiftool -q -overwrite_original"
                    " -DateTimeOriginal='2019:07:14 16:05:33' '" + jpeg + "'"));
    std::string bytes;
    {
        std::ifstream in(jpeg, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 200u);
    // The marker and two zero bytes come before the TIFF header, which therefore starts at exif +
    // 6. The cut at exif + 20 leaves 14 bytes of TIFF data: the 8-byte header and 6 bytes more.
    const size_t exif = bytes.find("Exif");
    ASSERT_NE(exif, std::string::npos);
    // Cut inside the EXIF block; the TIFF header's offsets pointed far away; a date of letters.
    std::ofstream(dir.Native("cut.jpg"), std::ios::binary) << bytes.substr(0, exif + 20);
    std::string wild = bytes;
    // The header's offset to the first directory lies at exif + 10 to exif + 13 and becomes
    // 0xFFFFFFFF, far past the end of the file. The next four bytes are overwritten too.
    for (size_t i = exif + 10; i < exif + 18; ++i)
        wild[i] = '\xFF';
    std::ofstream(dir.Native("wild.jpg"), std::ios::binary) << wild;
    std::string letters = bytes;
    const size_t date = letters.find("2019:07:14");
    ASSERT_NE(date, std::string::npos);
    // Four characters replace four, so the offsets in the file still hold and only the date, now
    // "abcd:07:14", is unreadable.
    letters.replace(date, 4, "abcd");
    std::ofstream(dir.Native("letters.jpg"), std::ios::binary) << letters;
    std::ofstream(dir.Native("text.jpg")) << "not a picture";
    std::ofstream(dir.Native("empty.jpg"));

    for (const char* name : {"cut.jpg", "wild.jpg", "letters.jpg", "text.jpg", "empty.jpg", ""})
    {
        SCOPED_TRACE(name);
        IPropertyStore* store = StoreOf(dir.Wide(name));
        ASSERT_NE(store, nullptr);
        PROPVARIANT value;
        // The query must succeed and report an empty value, just as for a tag that is absent.
        ASSERT_EQ(store->GetValue(PKEY_Photo_DateTaken, &value), S_OK);
        EXPECT_EQ(value.vt, VT_EMPTY);
        store->Release();
    }
    EXPECT_EQ(StoreOf(dir.Wide("missing.jpg"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), nullptr);
    // A single name of 10000 units gets its own error, different from that of a missing file.
    EXPECT_EQ(StoreOf(u"/" + std::u16string(10000, u'n'), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)), nullptr);
    IPropertyStore* store = nullptr;
    // An empty path and a null one are both refused as bad arguments, not reported as missing
    // files.
    EXPECT_EQ(SHGetPropertyStoreFromParsingName(u"", nullptr, GPS_DEFAULT, IID_PPV_ARGS(&store)), E_INVALIDARG);
    EXPECT_EQ(SHGetPropertyStoreFromParsingName(nullptr, nullptr, GPS_DEFAULT, IID_PPV_ARGS(&store)), E_INVALIDARG);
}
} // namespace
