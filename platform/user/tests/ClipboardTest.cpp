// The clipboard calls on the headless display, where the clipboard lives within the process,
// and the file-list blocks and URI lists they exchange with other programs.
#include "platform/display/Display.h"
#include "platform/display/PngMemory.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
// Copies `size` bytes into a movable global block, the kind of memory SetClipboardData expects.
// Once that call succeeds the clipboard owns the block, so the tests free just the one whose
// setting was refused.
HGLOBAL Block(const void* data, size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    return block;
}

// Reads up to the first null character, so the block must hold terminated UTF-16. The text is
// copied before the unlock, and a lock that yields null gives an empty string.
std::u16string TextOf(HANDLE block)
{
    auto* p = static_cast<const char16_t*>(GlobalLock(block));
    std::u16string text = p ? p : u"";
    GlobalUnlock(block);
    return text;
}

class Clipboard : public ::testing::Test
{
protected:
    // Several tests end with the clipboard still open, and a failed ASSERT can leave one open too.
    // Where it is already closed the call fails and its result is ignored.
    void TearDown() override { CloseClipboard(); }

    // Follows the order the calls demand: open, empty to become the owner, set, close. An ASSERT
    // that fails here leaves this helper but not the calling test, which carries on with its own
    // checks.
    void Put(std::initializer_list<std::pair<UINT, HANDLE>> formats)
    {
        ASSERT_TRUE(OpenClipboard(nullptr));
        ASSERT_TRUE(EmptyClipboard());
        for (auto [format, block] : formats)
            ASSERT_EQ(SetClipboardData(format, block), block);
        ASSERT_TRUE(CloseClipboard());
    }

    // The DIB of a 3x2 picture of 24-bit rows, bottom-up as DIBs are.
    static std::vector<BYTE> SmallDib()
    {
        BITMAPINFOHEADER h{};
        h.biSize = sizeof h;
        h.biWidth = 3;
        h.biHeight = 2;
        h.biPlanes = 1;
        h.biBitCount = 24;
        // Three pixels of 3 bytes make 9, padded to a multiple of 4: 12 bytes a row, 24 for both.
        std::vector<BYTE> dib(sizeof h + 2 * 12);
        std::memcpy(dib.data(), &h, sizeof h);
        // Runs from 0 to 230, so no value wraps. The padding bytes are filled as well, which makes
        // a byte-for-byte comparison cover them. The second stored row starts at index 12 with
        // 120, 130, 140.
        for (int i = 0; i < 24; ++i)
            dib[sizeof h + i] = static_cast<BYTE>(i * 10);
        return dib;
    }
};

TEST_F(Clipboard, TextComesBackAsItWasSet)
{
    // An array rather than a pointer, so that `sizeof` counts the terminating null the clipboard
    // text needs.
    const char16_t text[] = u"Zeile eins\r\nGrüße ☃";
    Put({{CF_UNICODETEXT, Block(text, sizeof text)}});
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
    // Other programs see UTF-8 with line feeds.
    auto utf8 = tvq::display::CurrentDisplay().ReadClipboard("UTF8_STRING");
    ASSERT_TRUE(utf8);
    EXPECT_EQ(std::string(utf8->begin(), utf8->end()), "Zeile eins\nGrüße ☃");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(TextOf(GetClipboardData(CF_UNICODETEXT)), text);
    // A format that was not set and cannot be made from the text gives null.
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
}

TEST_F(Clipboard, TextOfAnotherProgramGetsItsLineEnds)
{
    const std::string foreign = "one\ntwo ä";
    // Goes straight to the display, past the Win32 calls, as data from another program would
    // arrive: UTF-8, a bare line feed and no terminating null.
    tvq::display::CurrentDisplay().SetClipboard({{"UTF8_STRING", {foreign.begin(), foreign.end()}}});
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Zero starts the enumeration and each format found is passed in to get the next; 0 marks the
    // end. Here the UTF-8 text yields a single format.
    EXPECT_EQ(EnumClipboardFormats(0), CF_UNICODETEXT);
    EXPECT_EQ(EnumClipboardFormats(CF_UNICODETEXT), 0u);
    EXPECT_EQ(TextOf(GetClipboardData(CF_UNICODETEXT)), u"one\r\ntwo ä");
}

TEST_F(Clipboard, APictureIsOfferedAsPngAndBmpAndReadAsDibOrBitmap)
{
    const std::vector<BYTE> dib = SmallDib();
    Put({{CF_DIB, Block(dib.data(), dib.size())}});
    auto& display = tvq::display::CurrentDisplay();
    auto png = display.ReadClipboard("image/png");
    ASSERT_TRUE(png);
    auto picture = tvq::display::DecodePng(png->data(), png->size());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 3);
    EXPECT_EQ(picture->height, 2);
    // The DIB's rows go bottom-up: its second row is the picture's top row (blue 120, green
    // 130, red 140), its first the bottom row.
    EXPECT_EQ(picture->pixels[0] & 0xFFFFFF, 0x8C8278u);
    // With a width of 3, index 3 is the first pixel of the lower row. Its stored bytes 0, 10, 20
    // are blue, green, red, hence 0x140A00; the mask drops the top byte.
    EXPECT_EQ(picture->pixels[3] & 0xFFFFFF, 0x140A00u);
    auto bmp = display.ReadClipboard("image/bmp");
    ASSERT_TRUE(bmp);
    // A BMP file is a 14-byte file header followed by the DIB, which must come through unchanged,
    // padding included.
    ASSERT_EQ(bmp->size(), 14 + dib.size());
    EXPECT_EQ(std::memcmp(bmp->data() + 14, dib.data(), dib.size()), 0);

    // Read back as another program's picture: the PNG alone still gives both formats.
    display.SetClipboard({{"image/png", *png}});
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(EnumClipboardFormats(0), CF_DIB);
    EXPECT_EQ(EnumClipboardFormats(CF_DIB), CF_BITMAP);
    HANDLE readDib = GetClipboardData(CF_DIB);
    ASSERT_NE(readDib, nullptr);
    auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(readDib));
    EXPECT_EQ(header->biWidth, 3);
    EXPECT_EQ(header->biHeight, 2);
    // The DIB is now built from the decoded PNG, so it has 32 bits a pixel although the picture
    // was first set with 24.
    EXPECT_EQ(header->biBitCount, 32);
    GlobalUnlock(readDib);
    // CF_BITMAP hands out a GDI bitmap, not a global memory block, so it is examined with
    // GetObjectW instead of GlobalLock.
    auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    ASSERT_NE(bitmap, nullptr);
    BITMAP b{};
    ASSERT_TRUE(GetObjectW(bitmap, sizeof b, &b));
    EXPECT_EQ(b.bmWidth, 3);
    EXPECT_EQ(b.bmHeight, 2);
}

TEST_F(Clipboard, AFileListIsAUriList)
{
    // The names hold what a URI must escape: a space (%20), ü as its two UTF-8 bytes (%C3%BC), and
    // the percent sign itself (%25), which would otherwise be read back as the start of an escape.
    const std::vector<std::u16string> files{u"/tmp/a b/Bild ü.jpg", u"/tmp/100%.png"};
    const std::vector<BYTE> block = tvq::user::DropBlockOfFiles(files);
    Put({{CF_HDROP, Block(block.data(), block.size())}});
    auto list = tvq::display::CurrentDisplay().ReadClipboard("text/uri-list");
    ASSERT_TRUE(list);
    EXPECT_EQ(std::string(list->begin(), list->end()),
              "file:///tmp/a%20b/Bild%20%C3%BC.jpg\r\nfile:///tmp/100%25.png\r\n");
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE drop = GetClipboardData(CF_HDROP);
    ASSERT_NE(drop, nullptr);
    // The size bounds the parse, and the result holds its own strings, so it stays usable after
    // the unlock below.
    auto back = tvq::user::FilesOfDropBlock(static_cast<const BYTE*>(GlobalLock(drop)), GlobalSize(drop));
    GlobalUnlock(drop);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, files);
}

TEST_F(Clipboard, ACutOrCopiedFileListIsAlsoTheFileManagersForm)
{
    const UINT effect = RegisterClipboardFormatW(u"Preferred DropEffect");
    const std::vector<BYTE> block = tvq::user::DropBlockOfFiles({u"/tmp/a.jpg", u"/tmp/b c.png"});
    // The drop effect values are 1 for copy and 2 for move; a move is written as "cut" in the
    // first line of the file manager's form.
    const DWORD move = 2;
    Put({{CF_HDROP, Block(block.data(), block.size())}, {effect, Block(&move, sizeof move)}});
    auto copied = tvq::display::CurrentDisplay().ReadClipboard("x-special/gnome-copied-files");
    ASSERT_TRUE(copied);
    // Unlike the URI list, this form separates its lines with a bare line feed and has none after
    // the last file.
    EXPECT_EQ(std::string(copied->begin(), copied->end()), "cut\nfile:///tmp/a.jpg\nfile:///tmp/b%20c.png");

    // A file manager's copy and cut read back as the file list and its effect.
    for (const auto& [text, expected] : {std::pair{"copy\nfile:///tmp/x.jpg\n", DWORD{1}},
                                         std::pair{"cut\nfile:///tmp/x.jpg", DWORD{2}}})
    {
        // The two cases also differ in their ending, one with a final line feed and one without;
        // both must give exactly one file.
        const std::string data = text;
        tvq::display::CurrentDisplay().SetClipboard(
            {{"x-special/gnome-copied-files", std::vector<std::uint8_t>(data.begin(), data.end())}});
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
        ASSERT_TRUE(OpenClipboard(nullptr));
        HANDLE drop = GetClipboardData(CF_HDROP);
        ASSERT_NE(drop, nullptr);
        auto files = tvq::user::FilesOfDropBlock(static_cast<const BYTE*>(GlobalLock(drop)), GlobalSize(drop));
        GlobalUnlock(drop);
        ASSERT_TRUE(files);
        EXPECT_EQ(*files, std::vector<std::u16string>{u"/tmp/x.jpg"});
        // This format was not offered as such: its value is derived from the first line, "copy"
        // giving 1 and "cut" giving 2.
        HANDLE value = GetClipboardData(effect);
        ASSERT_NE(value, nullptr);
        DWORD read = 0;
        std::memcpy(&read, GlobalLock(value), sizeof read);
        GlobalUnlock(value);
        EXPECT_EQ(read, expected);
        // Closed in each round because the next one opens the clipboard again after replacing its
        // contents.
        CloseClipboard();
    }
    // Another first line is no file list.
    const std::string other = "move\nfile:///tmp/x.jpg";
    tvq::display::CurrentDisplay().SetClipboard(
        {{"x-special/gnome-copied-files", std::vector<std::uint8_t>(other.begin(), other.end())}});
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(GetClipboardData(CF_HDROP), nullptr);
    CloseClipboard();
}

TEST_F(Clipboard, RegisteredAndPrivateFormatsKeepTheirBytes)
{
    const UINT effect = RegisterClipboardFormatW(u"Preferred DropEffect");
    // Registered formats have identifiers from 0xC000 to 0xFFFF. Registering a name again, in
    // whatever case, must return the same identifier, and an empty name fails with 0.
    EXPECT_GE(effect, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatW(u"preferred dropeffect"), effect);
    EXPECT_NE(RegisterClipboardFormatW(u"Another"), effect);
    EXPECT_EQ(RegisterClipboardFormatW(u""), 0u);
    const DWORD copy = 1;
    const char object[] = "drawing object";
    // 578 lies in the private range 0x200 to 0x2FF (512 to 767). Such a format has no registered
    // name, so the display lists it under a name made from its number, while the registered one
    // keeps its own.
    Put({{effect, Block(&copy, sizeof copy)}, {578, Block(object, sizeof object)}});
    auto names = tvq::display::CurrentDisplay().ClipboardFormats();
    EXPECT_NE(std::find(names.begin(), names.end(), "Preferred DropEffect"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "application/x-tvq-clipboard-format-578"), names.end());
    EXPECT_TRUE(IsClipboardFormatAvailable(578));
    EXPECT_TRUE(IsClipboardFormatAvailable(effect));
}

TEST_F(Clipboard, TheCallsNeedTheClipboardOpenByTheirThread)
{
    // Both attempts to set this block are refused, so it stays the test's property and is freed at
    // the end.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), nullptr);
    EXPECT_EQ(GetLastError(), 1418u); // ERROR_CLIPBOARD_NOT_OPEN
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Set without emptying first: the program does not own the clipboard.
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), nullptr);
    // Starts as TRUE so that the refusal inside the thread is visible as a change; the second
    // thread must then turn it back.
    BOOL otherOpened = TRUE;
    // Joined at once, so the attempt falls wholly within the time this thread holds the clipboard
    // open.
    std::thread([&] { otherOpened = OpenClipboard(nullptr); }).join();
    EXPECT_FALSE(otherOpened);
    ASSERT_TRUE(CloseClipboard());
    std::thread(
        [&]
        {
            otherOpened = OpenClipboard(nullptr);
            // The thread closes what it opened, since TearDown runs on another thread and could
            // not do it.
            CloseClipboard();
        })
        .join();
    EXPECT_TRUE(otherOpened);
    GlobalFree(block);
}

TEST(DropBlocks, MalformedBlocksAreRefused)
{
    DROPFILES header{};
    // `pFiles` is the offset from the start of the block to the list, which here follows the
    // header directly.
    header.pFiles = sizeof header;
    header.fWide = TRUE;
    auto make = [&](const DROPFILES& h, std::u16string list)
    {
        std::vector<BYTE> block(sizeof h + list.size() * 2);
        std::memcpy(block.data(), &h, sizeof h);
        std::memcpy(block.data() + sizeof h, list.data(), list.size() * 2);
        return block;
    };
    // The length is given because the literal contains nulls: "/a" and "/b" with their terminators
    // take 6 units, and the extra null that ends the list makes 7.
    const auto good = make(header, std::u16string(u"/a\0/b\0\0", 7));
    auto files = tvq::user::FilesOfDropBlock(good.data(), good.size());
    ASSERT_TRUE(files);
    EXPECT_EQ(*files, (std::vector<std::u16string>{u"/a", u"/b"}));
    // Five units stop right after "/b", so neither that name nor the list is ended.
    const auto unended = make(header, std::u16string(u"/a\0/b", 5));
    EXPECT_FALSE(tvq::user::FilesOfDropBlock(unended.data(), unended.size()));
    DROPFILES outside = header;
    outside.pFiles = 4000;
    // The list itself is well formed, which leaves the offset, far beyond the end of this small
    // block, as the sole reason for refusal.
    const auto far = make(outside, std::u16string(u"/a\0\0", 4));
    EXPECT_FALSE(tvq::user::FilesOfDropBlock(far.data(), far.size()));
    // Ten bytes are too few for the header, so its fields must not be read.
    EXPECT_FALSE(tvq::user::FilesOfDropBlock(good.data(), 10));
    EXPECT_FALSE(tvq::user::FilesOfDropBlock(nullptr, 0));
}

TEST(UriLists, OnlyLocalFilesWithSoundEscapesAreTaken)
{
    // A line that cannot be used is skipped without spoiling the rest: the comment, the other
    // host, the http address, the escaped null, the non-hex escape and the one cut short. Both
    // kinds of line end count, "localhost" means this machine, and the last line needs no ending.
    const std::string list = "# a comment\r\n"
                             "file:///home/u/a%20b.jpg\r\n"
                             "file://localhost/tmp/x.png\n"
                             "file://otherhost/tmp/y.png\r\n"
                             "http://example.com/z.png\r\n"
                             "file:///tmp/nul%00byte\r\n"
                             "file:///tmp/bad%zzescape\r\n"
                             "file:///tmp/cut%2\r\n"
                             "file:///tmp/last";
    EXPECT_EQ(tvq::user::FilesOfUriList(list),
              (std::vector<std::u16string>{u"/home/u/a b.jpg", u"/tmp/x.png", u"/tmp/last"}));
}
} // namespace
