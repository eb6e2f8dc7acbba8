/*
 * Checks how font requests are resolved and measured: which installed face a name ends up as, what
 * the sign of the height means, how extents, character widths and metrics agree, and what
 * enumeration and private font files report. Tests typically describe a font in a LOGFONTW, select
 * it into a memory DC through SelectedFont, then ask the DC for its face or metrics. The expected
 * names are those of the Liberation and DejaVu families, so the results depend on these being
 * installed. The private face test also copies a DejaVu file from disk and renames its family.
 */
#include "GdiTextTestSupport.h"
#include "platform/user/Paint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

namespace
{
// One request and the face it has to resolve to. The pitch and family byte matters when the name
// alone finds nothing: the unknown name gives Liberation Sans with 0 but Liberation Serif with
// FF_ROMAN.
struct SubstituteCase
{
    const char16_t* asked;
    BYTE pitchAndFamily;
    const char16_t* expected;
};

TEST(GdiFont, FacesAreMatchedToTheirSubstitutes)
{
    const SubstituteCase cases[] = {
        {u"Arial", 0, u"Liberation Sans"},
        {u"MS Shell Dlg", 0, u"Liberation Sans"},
        {u"arial", 0, u"Liberation Sans"},
        {u"Times New Roman", 0, u"Liberation Serif"},
        {u"Courier New", 0, u"Liberation Mono"},
        {u"Verdana", 0, u"DejaVu Sans"},
        {u"Tahoma", 0, u"DejaVu Sans"},
        {u"Segoe UI", 0, u"DejaVu Sans"},
        {u"Trebuchet MS", 0, u"DejaVu Sans"},
        {u"DejaVu Serif", 0, u"DejaVu Serif"},
        {u"No Such Face Anywhere", 0, u"Liberation Sans"},
        {u"No Such Face Anywhere", FF_ROMAN, u"Liberation Serif"},
        {u"", FIXED_PITCH, u"Liberation Mono"},
        {u"", 0, u"Liberation Sans"},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    for (const auto& c : cases)
    {
        // Narrows the UTF-16 name one unit at a time for the failure message, which is enough
        // because the names in the table are ASCII.
        SCOPED_TRACE(std::string(c.asked, c.asked + std::char_traits<char16_t>::length(c.asked)));
        LOGFONTW lf = MakeLogFont(c.asked, -12);
        lf.lfPitchAndFamily = c.pitchAndFamily;
        SelectedFont font(dc, lf);
        ASSERT_NE(font.font, nullptr);
        EXPECT_EQ(TextFace(dc), c.expected);
    }
    DeleteDC(dc);
}

TEST(GdiFont, HeightsFollowTheSignConvention)
{
    HDC dc = CreateCompatibleDC(nullptr);
    TEXTMETRICW tm = {};
    {
        // A negative height asks for the characters without the internal leading, so -20 has to
        // give tmHeight minus tmInternalLeading of about 20 and a full cell that is taller than
        // that.
        SelectedFont font(dc, MakeLogFont(u"Arial", -20));
        ASSERT_TRUE(GetTextMetricsW(dc, &tm));
        EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, 20, 1) << "negative: the character height";
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        EXPECT_GT(tm.tmInternalLeading, 0);
    }
    {
        // The same number without the sign covers the whole cell, leading included, so these
        // glyphs come out smaller than those of -20. One pixel of slack allows for rounding.
        SelectedFont font(dc, MakeLogFont(u"Arial", 20));
        ASSERT_TRUE(GetTextMetricsW(dc, &tm));
        EXPECT_NEAR(tm.tmHeight, 20, 1) << "positive: the cell height";
    }
    {
        SelectedFont font(dc, MakeLogFont(u"Arial", 0));
        ASSERT_TRUE(GetTextMetricsW(dc, &tm));
        EXPECT_NEAR(tm.tmHeight, 16, 1) << "zero: the default";
    }
    // Extreme heights must still give a usable font of limited size. LONG(0x80000000u) is the
    // lowest LONG and has no positive counterpart, so code that simply negates a height would
    // overflow on it.
    for (LONG huge : {-100000, 100000, LONG(0x80000000u), 0x7FFFFFFF})
    {
        SelectedFont font(dc, MakeLogFont(u"Arial", huge));
        ASSERT_NE(font.font, nullptr);
        ASSERT_TRUE(GetTextMetricsW(dc, &tm));
        EXPECT_GT(tm.tmHeight, 1000);
        EXPECT_LE(tm.tmHeight, 2600) << "bounded";
    }
    DeleteDC(dc);
}

TEST(GdiFont, ExtentsGrowWithTheTextAndTheHeight)
{
    HDC dc = CreateCompatibleDC(nullptr);
    // Carries the width of the previous round, so the heights below have to stay ordered from
    // small to large. Zero lets the first round pass with any text that has a width.
    int previousWidth = 0;
    for (LONG height : {-8, -12, -20, -40})
    {
        SelectedFont font(dc, MakeLogFont(u"Arial", height));
        SIZE one = Extent(dc, u"Label");
        SIZE two = Extent(dc, u"Label text");
        EXPECT_GT(one.cx, previousWidth);
        EXPECT_GT(two.cx, one.cx);
        // The vertical extent comes from the font and not from the string, so both strings share
        // it and it equals tmHeight.
        EXPECT_EQ(one.cy, two.cy);
        TEXTMETRICW tm = {};
        GetTextMetricsW(dc, &tm);
        EXPECT_EQ(one.cy, tm.tmHeight);
        previousWidth = one.cx;
    }
    SelectedFont font(dc, MakeLogFont(u"Arial", -12));
    // Measured before the bold font is selected into the same DC, since from then on Extent sees
    // the bold face.
    SIZE normal = Extent(dc, u"Weight");
    SelectedFont bold(dc, MakeLogFont(u"Arial", -12, FW_BOLD));
    EXPECT_GT(Extent(dc, u"Weight").cx, normal.cx);
    DeleteDC(dc);
}

TEST(GdiFont, CharWidthsAgreeWithExtents)
{
    HDC dc = CreateCompatibleDC(nullptr);
    SelectedFont font(dc, MakeLogFont(u"Arial", -16));
    // Both ends of the range are inclusive, so 'a' to 'z' fills exactly 26 entries.
    INT widths[26] = {};
    ASSERT_TRUE(GetCharWidth32W(dc, 'a', 'z', widths));
    ABC abc[26] = {};
    ASSERT_TRUE(GetCharABCWidthsW(dc, 'a', 'z', abc));
    for (int i = 0; i < 26; ++i)
    {
        char16_t c[1] = {char16_t('a' + i)};
        EXPECT_EQ(widths[i], Extent(dc, std::u16string_view(c, 1)).cx) << char('a' + i);
        // abcB is unsigned while abcA and abcC are signed and can be negative where a glyph
        // overhangs. The cast keeps the sum signed, and the three parts have to add up to the
        // advance width.
        EXPECT_EQ(abc[i].abcA + int(abc[i].abcB) + abc[i].abcC, widths[i]) << char('a' + i);
    }
    EXPECT_FALSE(GetCharWidth32W(dc, 'z', 'a', widths));
    // 0x110000 is one past the last Unicode code point. The refusal has to come before any width
    // is stored, because the array holds 26 entries and the range asks for over a million.
    EXPECT_FALSE(GetCharWidth32W(dc, 0, 0x110000, widths));
    DeleteDC(dc);
}

TEST(GdiFont, GetObjectGivesTheLogFontWithItsNameCut)
{
    LOGFONTW lf = MakeLogFont(u"Arial", -13, FW_MEDIUM);
    // Fills all 32 characters, leaving no room for a terminator. The font has to cut the name to
    // 31 characters and end it, which is what the comparison with 31 letters checks below.
    for (int i = 0; i < LF_FACESIZE; ++i)
        lf.lfFaceName[i] = u'x'; // no terminator
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    // Size 0 with a null buffer is a query: the answer is the number of bytes a caller has to
    // provide.
    EXPECT_EQ(GetObjectW(font, 0, nullptr), int(sizeof(LOGFONTW)));
    LOGFONTW back = {};
    ASSERT_EQ(GetObjectW(font, sizeof(back), &back), int(sizeof(LOGFONTW)));
    EXPECT_EQ(back.lfHeight, -13);
    EXPECT_EQ(back.lfWeight, FW_MEDIUM);
    EXPECT_EQ(std::u16string(back.lfFaceName), std::u16string(31, u'x'));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    // SelectObject hands back what it replaces, and on a fresh DC that is the stock system font.
    // Selecting it again takes the new font out of the DC before the font is deleted.
    EXPECT_EQ(previous, GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(TextFace(dc), u"Liberation Sans");
    EXPECT_EQ(SelectObject(dc, previous), font);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(font));
    // After the first delete the handle is stale, so a second delete fails and GetObjectW answers
    // 0 bytes.
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_EQ(GetObjectW(font, sizeof(back), &back), 0);

    HFONT made = CreateFontW(-11, 0, 0, 0, FW_BOLD, 1, 1, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Courier New");
    ASSERT_TRUE(GetObjectW(made, sizeof(back), &back));
    EXPECT_EQ(back.lfItalic, 1);
    EXPECT_EQ(back.lfUnderline, 1);
    EXPECT_EQ(std::u16string(back.lfFaceName), u"Courier New");
    DeleteObject(made);
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
}

TEST(GdiFont, StockFontsStayAndDescribeThemselves)
{
    for (int which : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                      SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT})
    {
        HGDIOBJ font = GetStockObject(which);
        ASSERT_NE(font, nullptr) << which;
        // Deleting a stock font reports success but must have no effect. GetObjectW therefore runs
        // after the delete, to show that the handle still describes a font.
        EXPECT_TRUE(DeleteObject(font));
        LOGFONTW lf = {};
        EXPECT_EQ(GetObjectW(font, sizeof(lf), &lf), int(sizeof(lf))) << which;
    }
    EXPECT_EQ(GetStockObject(15), nullptr);
    LOGFONTW gui = {};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(gui), &gui);
    EXPECT_EQ(std::u16string(gui.lfFaceName), u"MS Shell Dlg");
    EXPECT_LT(gui.lfHeight, 0);
}

TEST(GdiFont, BadHandlesAreRefused)
{
    // Deleted before the loop and not followed by another CreateCompatibleDC until the loop is
    // over, so this value cannot name a live DC again while it is being tested.
    HDC stale = CreateCompatibleDC(nullptr);
    DeleteDC(stale);
    TEXTMETRICW tm;
    char16_t face[8];
    INT width;
    for (HDC dc : {HDC(nullptr), stale})
    {
        EXPECT_FALSE(GetTextMetricsW(dc, &tm));
        EXPECT_EQ(GetTextFaceW(dc, 8, face), 0);
        EXPECT_FALSE(GetCharWidth32W(dc, 'a', 'a', &width));
    }
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(GetTextMetricsW(dc, nullptr));
    EXPECT_EQ(GetTextFaceW(dc, 0, face), 0);
    // A null buffer asks for the needed length, and the terminator counts: one more than the
    // length of the face name.
    EXPECT_EQ(GetTextFaceW(dc, 0, nullptr), int(TextFace(dc).size()) + 1);
    // With room for 4 the name is cut to 3 characters plus the terminator. The return value counts
    // the terminator too, hence 4 for "Lib".
    EXPECT_EQ(GetTextFaceW(dc, 4, face), 4);
    EXPECT_EQ(std::u16string(face), u"Lib");
    DeleteDC(dc);
}

// What the enumeration tests keep of one callback. The face is copied into a string, so it stays
// valid after the callback has returned.
struct Report
{
    std::u16string face;
    BYTE charSet;
    DWORD type;
};

// Takes the address of the caller's vector through data and appends to it. Returning nonzero lets
// the enumeration go on.
int CALLBACK Collect(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM data)
{
    reinterpret_cast<std::vector<Report>*>(data)->push_back({lf->lfFaceName, lf->lfCharSet, type});
    return 1;
}

// Counts its calls in the int behind data and returns 0, which has to end the enumeration after
// the first report.
int CALLBACK StopAtOnce(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM data)
{
    ++*reinterpret_cast<int*>(data);
    return 0;
}

TEST(GdiFont, EnumerationReportsEachFamilyPerCharacterSet)
{
    HDC dc = GetDC(nullptr);
    LOGFONTW lf = {};
    // DEFAULT_CHARSET with no face name sets no filter, so a family comes back once for each
    // character set it supports. The pair of face and character set must then be unique, though a
    // face alone may repeat.
    lf.lfCharSet = DEFAULT_CHARSET;
    std::vector<Report> reports;
    EXPECT_EQ(EnumFontFamiliesExW(dc, &lf, Collect, LPARAM(&reports), 0), 1);
    std::set<std::pair<std::u16string, BYTE>> seen;
    bool sansWestern = false, dejaVuHebrew = false;
    for (const Report& r : reports)
    {
        EXPECT_TRUE(seen.insert({r.face, r.charSet}).second) << "reported twice";
        EXPECT_EQ(r.type, DWORD(TRUETYPE_FONTTYPE));
        sansWestern = sansWestern || (r.face == u"Liberation Sans" && r.charSet == ANSI_CHARSET);
        dejaVuHebrew = dejaVuHebrew || (r.face == u"DejaVu Sans" && r.charSet == HEBREW_CHARSET);
    }
    EXPECT_TRUE(sansWestern);
    EXPECT_TRUE(dejaVuHebrew);

    std::vector<Report> one;
    // The lower case request has to match without regard to case and yet be reported in the
    // installed spelling. Naming one character set brings it down to a single report.
    lf = MakeLogFont(u"liberation mono", 0);
    lf.lfCharSet = ANSI_CHARSET;
    EnumFontFamiliesExW(dc, &lf, Collect, LPARAM(&one), 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].face, u"Liberation Mono");

    int calls = 0;
    lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    // The result is the callback's last return value: 0 here, while the Collect run above gave 1.
    EXPECT_EQ(EnumFontFamiliesExW(dc, &lf, StopAtOnce, LPARAM(&calls), 0), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(EnumFontFamiliesExW(dc, nullptr, Collect, 0, 0), 0);
    ReleaseDC(nullptr, dc);
}

// A copy of an installed face under a family name nobody has: the same length keeps the file's
// tables intact, in the ASCII and the UTF-16 records of its names.
std::filesystem::path MakePrivateFace()
{
    // Needs DejaVu Sans at this path. If the file is absent, bytes stays empty and the copy holds
    // no face to add.
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto replace = [&bytes](const std::string& from, const std::string& to)
    {
        // The search resumes behind the text just written, so a replacement is never scanned again
        // and the loop ends.
        for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
            bytes.replace(at, from.size(), to);
    };
    auto wide = [](const std::string& s)
    {
        // Builds big-endian UTF-16 from ASCII by putting a zero byte before each character: 'D'
        // becomes 00 44. The initializer list is needed because a string literal would end at the
        // zero.
        std::string out;
        for (char c : s)
            out += {'\0', c};
        return out;
    };
    replace("DejaVu Sans", "Qzvwk Sans!");
    replace(wide("DejaVu Sans"), wide("Qzvwk Sans!"));
    // The process id in the directory name keeps test runs going on at the same time out of each
    // other's files.
    auto dir = std::filesystem::temp_directory_path() / ("tvq-font-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = dir / "private.ttf";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(GdiFont, PrivateFontFilesAddAndRemoveTheirFaces)
{
    auto path = MakePrivateFace();
    std::u16string wide(path.u16string());
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW lf = MakeLogFont(u"Qzvwk Sans!", -12);
    {
        // Each step builds a new font from the same LOGFONTW, so the name is looked up again:
        // fallback before the file is added, the private face while it is there, fallback after
        // its removal.
        SelectedFont before(dc, lf);
        EXPECT_EQ(TextFace(dc), u"Liberation Sans");
    }
    ASSERT_EQ(AddFontResourceExW(wide.c_str(), FR_PRIVATE, nullptr), 1);
    {
        SelectedFont added(dc, lf);
        EXPECT_EQ(TextFace(dc), u"Qzvwk Sans!");
    }
    EXPECT_TRUE(RemoveFontResourceExW(wide.c_str(), FR_PRIVATE, nullptr));
    // One add allows one removal, so the second call finds nothing left to remove.
    EXPECT_FALSE(RemoveFontResourceExW(wide.c_str(), FR_PRIVATE, nullptr));
    {
        SelectedFont removed(dc, lf);
        EXPECT_EQ(TextFace(dc), u"Liberation Sans");
    }
    DeleteDC(dc);

    auto notAFont = path.parent_path() / "not-a-font.ttf";
    std::ofstream(notAFont) << "plain text";
    EXPECT_EQ(AddFontResourceExW(notAFont.u16string().c_str(), FR_PRIVATE, nullptr), 0);
    EXPECT_EQ(AddFontResourceExW(u"/no/such/file.ttf", FR_PRIVATE, nullptr), 0);
    EXPECT_EQ(AddFontResourceExW(nullptr, FR_PRIVATE, nullptr), 0);
    std::filesystem::remove_all(path.parent_path());
}
} // namespace
