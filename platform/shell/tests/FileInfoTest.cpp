/*
 * Checks what SHGetFileInfoW and its helpers report about files: type names, display names, icons
 * and attributes, and the text of a file size. The fixture writes a small shared-data folder and a
 * few files into a temporary directory, then points the shell's lookups at that folder. Each
 * fixture test asks by real path, by name alone or by item list, and compares the answer with what
 * the fixture wrote. The override of the data folders is global to the shell code, so TearDown
 * resets it after each test.
 */
#include "platform/comctl/CommCtrl.h"
#include "platform/gdi/GdiIcon.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/File.h"
#include "platform/shell/FileInfo.h"

#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace tvqtest;

namespace
{
// A MIME database and an icon theme of the test's own, so the answers do not depend on what the
// machine has installed.
class FileInfo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string share = dir.Native("share");
        std::filesystem::create_directories(share + "/mime/image");
        // A line is weight:type:pattern. The last pattern has no wildcard, so it matches a whole
        // name and not an extension.
        std::ofstream(share + "/mime/globs2") << "# comment\n"
                                                 "50:image/png:*.png\n"
                                                 "50:application/x-compressed-tar:*.tar.gz\n"
                                                 "40:application/gzip:*.gz\n"
                                                 "50:text/x-makefile:Makefile\n";
        // The comment holds an XML entity and is followed by a German one. A correct reader
        // decodes &amp; and takes the comment without a language.
        std::ofstream(share + "/mime/image/png.xml")
            << "<?xml version=\"1.0\"?>\n<mime-type type=\"image/png\">\n"
               "  <comment>PNG image &amp; more</comment>\n  <comment xml:lang=\"de\">PNG-Bild</comment>\n</mime-type>\n";
        std::ofstream(share + "/mime/generic-icons") << "image/png:image-x-generic\n";
        // This must come after the database files are written, so that a reader that loads them at
        // once finds them complete.
        tvq::shell::SetShellDataFoldersForTests({share});
        std::filesystem::create_directories(dir.Native("files/folder"));
        // The capital extension makes the lookups through the real file depend on matching without
        // case.
        std::ofstream(dir.Native("files/picture.PNG")) << "png";
        std::ofstream(dir.Native("files/notes.xyz")) << "x";
    }
    void TearDown() override { tvq::shell::SetShellDataFoldersForTests({}); }
    TestFolder dir;
};

TEST_F(FileInfo, TypeNamesFromTheMimeDatabase)
{
    using tvq::shell::MimeTypeOfName;
    EXPECT_EQ(MimeTypeOfName("a.png", false), "image/png");
    EXPECT_EQ(MimeTypeOfName("A.PNG", false), "image/png");
    // Both *.tar.gz and *.gz match this name, and the longer pattern must win.
    EXPECT_EQ(MimeTypeOfName("x.tar.gz", false), "application/x-compressed-tar");
    EXPECT_EQ(MimeTypeOfName("x.gz", false), "application/gzip");
    EXPECT_EQ(MimeTypeOfName("Makefile", false), "text/x-makefile");
    // A name that no pattern matches gets the general binary type instead of an empty string.
    EXPECT_EQ(MimeTypeOfName("noext", false), "application/octet-stream");
    EXPECT_EQ(MimeTypeOfName("dir", true), "inode/directory");

    SHFILEINFOW info{};
    ASSERT_TRUE(SHGetFileInfoW(dir.Wide("files/picture.PNG").c_str(), 0, &info, sizeof(info),
                               SHGFI_TYPENAME | SHGFI_DISPLAYNAME));
    EXPECT_EQ(std::u16string(info.szTypeName), u"PNG image & more");
    EXPECT_EQ(std::u16string(info.szDisplayName), u"picture.PNG");
    ASSERT_TRUE(SHGetFileInfoW(dir.Wide("files/folder").c_str(), 0, &info, sizeof(info), SHGFI_TYPENAME));
    EXPECT_EQ(std::u16string(info.szTypeName), u"File folder");
    ASSERT_TRUE(SHGetFileInfoW(dir.Wide("files/notes.xyz").c_str(), 0, &info, sizeof(info), SHGFI_TYPENAME));
    // No pattern covers .xyz, so the type name is made from the extension in capitals: notes.xyz
    // gives "XYZ File".
    EXPECT_EQ(std::u16string(info.szTypeName), u"XYZ File");
    // From the name alone, the file need not exist.
    ASSERT_TRUE(SHGetFileInfoW(u"ghost.png", FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                               SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES));
    EXPECT_EQ(std::u16string(info.szTypeName), u"PNG image & more");
    // Without SHGFI_USEFILEATTRIBUTES the file must exist, even though its name alone would give a
    // type.
    EXPECT_FALSE(SHGetFileInfoW(dir.Wide("files/ghost.png").c_str(), 0, &info, sizeof(info), SHGFI_TYPENAME));
    // A structure size one byte short is refused, so the callee cannot write past a smaller
    // buffer.
    EXPECT_FALSE(SHGetFileInfoW(dir.Wide("files/notes.xyz").c_str(), 0, &info, sizeof(info) - 1, SHGFI_TYPENAME));
}

TEST_F(FileInfo, IconsComeFromTheSystemImageListAtTheAskedSize)
{
    SHFILEINFOW png{}, folder{}, again{};
    // With SHGFI_SYSICONINDEX the return value is the image list itself and not a plain success
    // flag, hence the cast. The index of the icon in that list arrives in iIcon.
    auto small = reinterpret_cast<HIMAGELIST>(SHGetFileInfoW(dir.Wide("files/picture.PNG").c_str(), 0, &png, sizeof(png),
                                                             SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    ASSERT_NE(small, nullptr);
    auto large = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(dir.Wide("files/folder").c_str(), 0, &folder, sizeof(folder), SHGFI_SYSICONINDEX));
    ASSERT_NE(large, nullptr);
    EXPECT_NE(small, large);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(small, &cx, &cy));
    EXPECT_EQ(cx, 16);
    ASSERT_TRUE(ImageList_GetIconSize(large, &cx, &cy));
    EXPECT_EQ(cx, 32);
    // One index comes from the small list and the other from the large one. A picture and a folder
    // must still differ, as the index stands for the kind of item.
    EXPECT_NE(png.iIcon, folder.iIcon);
    // The same kind of item keeps its index; the image is added once.
    SHGetFileInfoW(u"other.png", FILE_ATTRIBUTE_NORMAL, &again, sizeof(again),
                   SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
    EXPECT_EQ(again.iIcon, png.iIcon);
    // An icon of its own for the caller to destroy.
    SHFILEINFOW withIcon{};
    ASSERT_TRUE(SHGetFileInfoW(dir.Wide("files/picture.PNG").c_str(), 0, &withIcon, sizeof(withIcon),
                               SHGFI_ICON | SHGFI_SMALLICON));
    ASSERT_NE(withIcon.hIcon, nullptr);
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(withIcon.hIcon, &ii));
    BITMAP bm{};
    // A monochrome icon has no colour bitmap, so the mask is measured instead. Only the width is
    // checked, since the mask of such an icon is twice as high.
    GetObjectW(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 16);
    // GetIconInfo hands out bitmaps that the caller owns, so both are deleted here apart from the
    // icon.
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    EXPECT_TRUE(DestroyIcon(withIcon.hIcon));
}

TEST_F(FileInfo, NamespaceItemsByTheirLists)
{
    PIDLIST_ABSOLUTE drives = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives), S_OK);
    SHFILEINFOW info{};
    // With SHGFI_PIDL the first argument is an item list passed through the string parameter,
    // which is why it is cast.
    ASSERT_TRUE(SHGetFileInfoW(reinterpret_cast<LPCWSTR>(drives), 0, &info, sizeof(info),
                               SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_ATTRIBUTES));
    EXPECT_EQ(std::u16string(info.szDisplayName), u"This PC");
    EXPECT_TRUE(info.dwAttributes & SFGAO_FOLDER);
    EXPECT_FALSE(info.dwAttributes & SFGAO_FILESYSTEM);
    ILFree(drives);
    // The item claims three bytes, its size field and a kind byte, so it has no room for a name.
    // The two zeros after it end the list.
    const BYTE broken[] = {3, 0, 0x31, 0, 0};
    EXPECT_FALSE(SHGetFileInfoW(reinterpret_cast<LPCWSTR>(broken), 0, &info, sizeof(info), SHGFI_PIDL | SHGFI_DISPLAYNAME));
}

TEST(SizeText, BytesAndUnits)
{
    EXPECT_EQ(tvq::shell::SizeText(0), u"0 bytes");
    EXPECT_EQ(tvq::shell::SizeText(1), u"1 byte");
    EXPECT_EQ(tvq::shell::SizeText(1023), u"1023 bytes");
    // Units step by 1024: 1536 / 1024 is 1.5, while 1023 is still told in bytes. An exact 200 MB
    // shows no decimal part.
    EXPECT_EQ(tvq::shell::SizeText(1536), u"1.5 KB");
    EXPECT_EQ(tvq::shell::SizeText(200ull << 20), u"200 MB");
}
} // namespace
