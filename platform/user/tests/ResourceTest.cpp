// Resources compiled by rescomp into this test program (tests/data/test.rc), and hand-made
// blocks that are truncated or malformed.
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Checks the Win32 resource calls with a null module, against resources built into the test
// program and blocks registered at run time. Finding, loading and locking a resource gives its raw
// bytes, while the higher-level loaders turn such bytes into strings, menus, accelerators, icons
// and bitmaps. For the picture tests, Describe takes an icon apart and hands its colour bitmap to
// Pixels, which brings any colour depth to 32-bit values that can be compared directly. Nothing
// here unregisters a block, so the run-time ones use identifiers that no other test relies on:
// 193, 900, 901, 903 and "LANGS".
std::vector<std::uint32_t> Pixels(HBITMAP bitmap, int width, int height)
{
    std::vector<std::uint32_t> pixels(size_t(width) * height);
    // The zeroed header leaves the compression at BI_RGB, and at 32 bits no colour table is
    // written, so the single palette entry of BITMAPINFO is enough room.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks for the top row first, so pixel (x, y) is at y * width + x; a
    // positive one would put the bottom row at index 0.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDIBits(dc, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS), height);
    DeleteDC(dc);
    return pixels;
}

// What the tests compare of an icon or cursor; colour holds the rows from the top, width values
// each, as 0xAARRGGBB.
struct IconFacts
{
    int width = 0, height = 0;
    DWORD hotX = 0, hotY = 0;
    std::vector<std::uint32_t> colour;
};
// The icon stays the caller's. GetIconInfo hands out new colour and mask bitmaps, so both are
// deleted here once the pixels are copied out.
IconFacts Describe(HICON icon)
{
    IconFacts facts;
    ICONINFO info{};
    EXPECT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof(bm), &bm);
    facts.width = bm.bmWidth;
    facts.height = bm.bmHeight;
    facts.hotX = info.xHotspot;
    facts.hotY = info.yHotspot;
    facts.colour = Pixels(info.hbmColor, bm.bmWidth, bm.bmHeight);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return facts;
}

TEST(Resources, StringsByIdentifierCutToTheBuffer)
{
    WCHAR buffer[64];
    EXPECT_EQ(LoadStringW(nullptr, 1, buffer, 64), 3);
    EXPECT_EQ(std::u16string(buffer), u"One");
    EXPECT_EQ(LoadStringW(nullptr, 2, buffer, 64), 14);
    EXPECT_EQ(std::u16string(buffer), u"Gr\u00FC\u00DFe \"quoted\"");
    // String blocks hold 16 identifiers each: 31 is the last entry of block 31 / 16 + 1 = 2. Its
    // 10 characters meet a buffer of 5, which leaves 4 and the terminating null.
    EXPECT_EQ(LoadStringW(nullptr, 31, buffer, 5), 4); // cut to size - 1
    EXPECT_EQ(std::u16string(buffer), u"Thir");
    const WCHAR* own = nullptr;
    // With a size of 0 the call stores a pointer to the resource's own text in place of copying
    // it. That text has no terminating null, so the returned length has to bound the string.
    EXPECT_EQ(LoadStringW(nullptr, 31, reinterpret_cast<LPWSTR>(&own), 0), 10);
    EXPECT_EQ(std::u16string(own, 10), u"Thirty-one");
    // A visible character goes in first, so that the check for 0 proves the call wrote an empty
    // string and did not just leave the buffer alone.
    buffer[0] = u'x';
    EXPECT_EQ(LoadStringW(nullptr, 3, buffer, 64), 0); // in a block, but empty
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(LoadStringW(nullptr, 999, buffer, 64), 0); // no such block
}

TEST(Resources, FindByIdentifierNameAndLanguage)
{
    HRSRC png = FindResourceW(nullptr, MAKEINTRESOURCEW(510), u"png");
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, png), 150u);
    EXPECT_EQ(std::memcmp(LockResource(LoadResource(nullptr, png)), "BM", 2), 0);
    // FALSE is the success value of FreeResource.
    EXPECT_FALSE(FreeResource(LoadResource(nullptr, png)));
    // The Ex call takes type before name, the plain one name before type. Both spellings must give
    // the same handle, as names are matched without regard to case.
    EXPECT_EQ(FindResourceExW(nullptr, RT_MENU, u"themenu", MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT)),
              FindResourceW(nullptr, u"THEMENU", RT_MENU));
    EXPECT_NE(FindResourceExW(nullptr, RT_MENU, u"THEMENU", MAKELANGID(7, 1)), nullptr); // the only language

    SetLastError(0);
    EXPECT_EQ(FindResourceW(nullptr, u"NOSUCHMENU", RT_MENU), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // A missing type is reported apart from a missing name. The last error still holds the name
    // error from above, so the next check also shows that this call set its own.
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(1), u"NOSUCHTYPE"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));

    // A language of its own beside the neutral one.
    static const char german[] = "de", neutral[] = "xx";
    // The arrays are static because the checks below expect LockResource to return these very
    // addresses, not copies. The German entry goes in first, so the neutral one cannot win merely
    // by its position.
    RegisterResourceEx(nullptr, u"LANGS", RT_RCDATA, MAKELANGID(7, 1), german, 2);
    RegisterResourceEx(nullptr, u"LANGS", RT_RCDATA, 0, neutral, 2);
    EXPECT_EQ(LockResource(LoadResource(nullptr, FindResourceExW(nullptr, RT_RCDATA, u"LANGS", MAKELANGID(7, 2)))),
              german); // the same primary language
    EXPECT_EQ(LockResource(LoadResource(nullptr, FindResourceW(nullptr, u"LANGS", RT_RCDATA))), neutral);
}

TEST(Resources, AcceleratorTables)
{
    HACCEL table = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(192));
    ASSERT_NE(table, nullptr);
    ACCEL entries[4]{};
    // A null destination asks only for the number of entries; the next call offers room for 4 and
    // still gets 2.
    ASSERT_EQ(CopyAcceleratorTableW(table, nullptr, 0), 2);
    ASSERT_EQ(CopyAcceleratorTableW(table, entries, 4), 2);
    EXPECT_EQ(entries[0].fVirt, FVIRTKEY | FCONTROL);
    EXPECT_EQ(entries[0].key, 'O');
    EXPECT_EQ(entries[0].cmd, 40001);
    EXPECT_EQ(entries[1].fVirt, FVIRTKEY); // the end mark is not a flag of the entry
    EXPECT_EQ(entries[1].key, VK_F5);
    // The first call ends the table, so the second must recognise the stale handle and fail.
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    EXPECT_FALSE(DestroyAcceleratorTable(table));

    static const BYTE unterminated[8] = {0x01, 0, 'A', 0, 1, 0, 0, 0}; // no entry marked last
    RegisterResource(nullptr, MAKEINTRESOURCEW(193), RT_ACCELERATOR, unterminated, 8);
    EXPECT_EQ(LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(193)), nullptr);
    EXPECT_EQ(LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(194)), nullptr);
}

TEST(Resources, MenuTemplatesOfBothForms)
{
    std::vector<MenuTemplateItem> seen;
    // The builder receives the parsed items in place of the real menu manager. It captures the
    // local vector by reference, so the previous builder has to be put back before this test
    // returns. The handle it gives is a mere marker and is never destroyed.
    MenuBuilder previous = SetMenuBuilder(
        [&](const std::vector<MenuTemplateItem>& items)
        {
            seen = items;
            return reinterpret_cast<HMENU>(static_cast<uintptr_t>(0x1234));
        });
    EXPECT_EQ(LoadMenuW(nullptr, u"THEMENU"), reinterpret_cast<HMENU>(static_cast<uintptr_t>(0x1234)));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].popup);
    EXPECT_EQ(seen[0].text, u"&File");
    EXPECT_EQ(seen[0].helpId, 7u);
    ASSERT_EQ(seen[0].children.size(), 3u);
    EXPECT_EQ(seen[0].children[0].text, u"&Open\tCtrl+O");
    EXPECT_EQ(seen[0].children[0].id, 40001u);
    EXPECT_EQ(seen[0].children[1].type, 0x0800u); // MFT_SEPARATOR
    EXPECT_EQ(seen[0].children[2].state, 0x1000u); // MFS_DEFAULT
    EXPECT_EQ(seen[1].id, 40004u);

    HRSRC classic = FindResourceW(nullptr, u"CLASSIC", RT_MENU);
    ASSERT_NE(classic, nullptr);
    // This entry point gets a bare pointer without a size. The older template form must arrive at
    // the builder in the same item structure, replacing what the first load left in seen.
    EXPECT_NE(LoadMenuIndirectW(LockResource(LoadResource(nullptr, classic))), nullptr);
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen[0].children.size(), 2u);
    EXPECT_EQ(seen[0].children[0].state, 0x0008u); // MF_CHECKED
    EXPECT_EQ(seen[0].children[1].type, 0x0800u);

    // Every cut of the compiled template is refused.
    HRSRC found = FindResourceW(nullptr, u"THEMENU", RT_MENU);
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
    DWORD size = SizeofResource(nullptr, found);
    std::vector<MenuTemplateItem> items;
    for (DWORD n = 0; n < size; ++n)
    {
        // The copy has exactly n bytes, so a read beyond the cut leaves the vector's contents and
        // does not quietly find the rest of the template.
        std::vector<BYTE> cut(bytes, bytes + n);
        EXPECT_FALSE(ReadMenuTemplate(cut.data(), cut.size(), items)) << n;
    }
    // The full length passes, which shows that the refusals above come from the cuts alone.
    EXPECT_TRUE(ReadMenuTemplate(bytes, size, items));

    SetMenuBuilder(previous);
    HMENU menu = LoadMenuW(nullptr, u"THEMENU"); // the menu manager's own menu
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    EXPECT_TRUE(DestroyMenu(menu));
}

TEST(Resources, IconsAtTheAskedSizeFromTheirGroup)
{
    HICON small = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(400), IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(small, nullptr);
    IconFacts s = Describe(small);
    EXPECT_EQ(s.width, 16);
    EXPECT_EQ(s.colour[0], 0xFFFF0000u); // the 32-bit red image with its alpha
    DestroyIcon(small);

    HICON large = LoadIconW(nullptr, MAKEINTRESOURCEW(400)); // the default size, 32
    ASSERT_NE(large, nullptr);
    IconFacts l = Describe(large);
    EXPECT_EQ(l.width, 32);
    // Index 5 * 32 + 5 = 165 is the pixel at (5, 5); the mask drops the alpha byte.
    EXPECT_EQ(l.colour[5 * 32 + 5] & 0xFFFFFF, 0x00FF00u); // the 8-bit green image
    // LoadIconW returns the same shared handle each time, so this icon is not destroyed, unlike
    // those from LoadImageW without LR_SHARED.
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(400)), large); // shared

    HICON stretched = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(400), IMAGE_ICON, 48, 48, 0));
    ASSERT_NE(stretched, nullptr);
    EXPECT_EQ(Describe(stretched).width, 48);
    // LR_COPYDELETEORG destroys the source, so only the copy is left to release.
    HICON back = static_cast<HICON>(CopyImage(stretched, IMAGE_ICON, 24, 24, LR_COPYDELETEORG));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Describe(back).width, 24);
    EXPECT_TRUE(DestroyIcon(back));

    HCURSOR cursor = static_cast<HCURSOR>(LoadImageW(nullptr, MAKEINTRESOURCEW(326), IMAGE_CURSOR, 0, 0, 0));
    ASSERT_NE(cursor, nullptr);
    IconFacts c = Describe(cursor);
    EXPECT_EQ(c.width, 32);
    EXPECT_EQ(c.hotX, 5u);
    EXPECT_EQ(c.hotY, 7u);
    EXPECT_EQ(c.colour[0], 0xFF0000FFu);
    DestroyIcon(cursor);

    std::string file = std::string(TVQ_TEST_DATA_DIR) + "/two.ico";
    // Each byte becomes one UTF-16 unit, which holds for a path of ASCII characters.
    std::u16string path(file.begin(), file.end());
    HICON fromFile = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(Describe(fromFile).colour[0], 0xFFFF0000u);
    DestroyIcon(fromFile);
}

TEST(Resources, BitmapsAsDibSectionsOrScreenBitmaps)
{
    HBITMAP dib = static_cast<HBITMAP>(LoadImageW(nullptr, MAKEINTRESOURCEW(135), IMAGE_BITMAP, 0, 0,
                                                  LR_CREATEDIBSECTION));
    ASSERT_NE(dib, nullptr);
    DIBSECTION section{};
    // GetObjectW fills the whole DIBSECTION only for a DIB section; for another bitmap it returns
    // the smaller size of BITMAP.
    ASSERT_EQ(GetObjectW(dib, sizeof(section), &section), static_cast<int>(sizeof(section)));
    EXPECT_EQ(section.dsBm.bmBitsPixel, 24);
    EXPECT_EQ(section.dsBm.bmWidth, 8);
    auto pixels = Pixels(dib, 8, 4);
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(pixels[7] & 0xFFFFFF, 0xFFFFFFu);
    DeleteObject(dib);

    HBITMAP plain = LoadBitmapW(nullptr, MAKEINTRESOURCEW(135));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Pixels(plain, 8, 4)[3] & 0xFFFFFF, 0x0000FFu);
    // Doubling the width makes source pixel x cover 2x and 2x + 1. The blue half ends at source
    // pixel 3, so target pixel 7 is still blue and 8, from source pixel 4, is white.
    HBITMAP wide = static_cast<HBITMAP>(CopyImage(plain, IMAGE_BITMAP, 16, 4, 0));
    ASSERT_NE(wide, nullptr);
    auto widePixels = Pixels(wide, 16, 4);
    EXPECT_EQ(widePixels[7] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(widePixels[8] & 0xFFFFFF, 0xFFFFFFu);
    DeleteObject(wide);
    DeleteObject(plain);
}

TEST(Resources, SystemIconsCursorsAndBitmaps)
{
    for (LPCWSTR id : {IDI_APPLICATION, IDI_ERROR, IDI_QUESTION, IDI_WARNING, IDI_INFORMATION})
    {
        HICON icon = LoadIconW(nullptr, id);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(Describe(icon).width, 32);
        EXPECT_EQ(LoadIconW(nullptr, id), icon);
    }
    // A system cursor's handle is its identifier itself, so there is nothing to destroy. The last
    // check of this test shows that an unknown identifier is not passed through that way.
    for (LPCWSTR id : {IDC_ARROW, IDC_HAND, IDC_WAIT, IDC_SIZEALL, IDC_SIZENWSE, IDC_IBEAM})
        EXPECT_EQ(LoadCursorW(nullptr, id), reinterpret_cast<HCURSOR>(const_cast<LPWSTR>(id)));
    HBITMAP grip = static_cast<HBITMAP>(
        LoadImageW(nullptr, MAKEINTRESOURCEW(OBM_SIZE), IMAGE_BITMAP, 0, 0, LR_SHARED | LR_CREATEDIBSECTION));
    ASSERT_NE(grip, nullptr);
    BITMAP bm{};
    GetObjectW(grip, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_GT(bm.bmHeight, 0);
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
}

TEST(Resources, MalformedPicturesAreRefused)
{
    // A group whose count runs past its size, and one naming an image that is not there.
    static const BYTE truncated[] = {0, 0, 1, 0, 3, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0, 1, 0, 0, 1, 0};
    RegisterResource(nullptr, MAKEINTRESOURCEW(900), RT_GROUP_ICON, truncated, sizeof(truncated));
    SetLastError(0);
    EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(900), IMAGE_ICON, 16, 16, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    // The directory lookup gets the same block directly and reports failure as 0, not as a null
    // handle.
    EXPECT_EQ(LookupIconIdFromDirectorySized(truncated, sizeof(truncated), TRUE, 16, 16), 0);
    static const BYTE missing[] = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0, 1, 0, 0, 0x99, 0x99};
    RegisterResource(nullptr, MAKEINTRESOURCEW(901), RT_GROUP_ICON, missing, sizeof(missing));
    EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(901), IMAGE_ICON, 16, 16, 0), nullptr);
    EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(902), IMAGE_ICON, 16, 16, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));

    // Every cut of a real icon image, and of a bitmap resource.
    HRSRC image = FindResourceW(nullptr, MAKEINTRESOURCEW(LookupIconIdFromDirectorySized(
                                             static_cast<const BYTE*>(LockResource(LoadResource(
                                                 nullptr, FindResourceW(nullptr, MAKEINTRESOURCEW(400), RT_GROUP_ICON)))),
                                             SizeofResource(nullptr, FindResourceW(nullptr, MAKEINTRESOURCEW(400),
                                                                                   RT_GROUP_ICON)),
                                             TRUE, 32, 32)),
                                RT_ICON);
    // The group only lists its images: the lookup above picks the identifier of the one fitting 32
    // by 32, and that identifier is then found as RT_ICON.
    ASSERT_NE(image, nullptr);
    const auto* bits = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, image)));
    DWORD size = SizeofResource(nullptr, image);
    // The lengths run 0, 7, 14 and so on up to 1071, just below 40 + 8 + 1024 = 1072; longer cuts
    // are not tried.
    for (DWORD n = 0; n < 40 + 8 + 32 * 32; n += 7)
    {
        std::vector<BYTE> cut(bits, bits + n);
        EXPECT_EQ(CreateIconFromResourceEx(cut.data(), n, TRUE, 0x00030000, 0, 0, 0), nullptr) << n;
    }
    HICON whole = CreateIconFromResourceEx(bits, size, TRUE, 0x00030000, 0, 0, 0);
    EXPECT_NE(whole, nullptr);
    DestroyIcon(whole);

    HRSRC bitmap = FindResourceW(nullptr, MAKEINTRESOURCEW(135), RT_BITMAP);
    const auto* bmp = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, bitmap)));
    for (DWORD n = 0; n < SizeofResource(nullptr, bitmap); ++n)
    {
        std::vector<BYTE> cut(bmp, bmp + n);
        // LoadImageW takes an identifier, not a pointer, so each prefix is registered under 903
        // first, and the vector has to live until the load is done.
        RegisterResource(nullptr, MAKEINTRESOURCEW(903), RT_BITMAP, cut.data(), n);
        EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(903), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION), nullptr) << n;
    }
}
} // namespace
