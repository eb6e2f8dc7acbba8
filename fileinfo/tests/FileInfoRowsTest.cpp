/*
 * Checks how a picture and its metadata become rows of label and value, and how those rows become
 * clipboard text. The listing code works on globals: CurrentImage, FileList and FileCount say what
 * is shown, and the rows go to a target set beforehand, a vector or a list view. Language texts
 * come from the installed app, so the tests that depend on them create a LanguageApp before
 * filling rows. Rows are mostly turned into label=value strings and looked up by content or
 * position. The XMP listing is also called directly with whole packets.
 */
#include "fileinfo/FileInfoRows.h"
#include "fileinfo/XmpListing.h"

#include "app/AppState.h"
#include "base/AppServices.h"
#include "base/NLanguage.h"
#include "browser/FileEntry.h"
#include "fileinfo/tests/FileInfoTestSupport.h"
#include "imagefile/NImageFile.h"
#include "imagefile/NImageFileType.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <libexif/exif-data.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using fileinfotest::ExifText;
using jpegtest::WriteBytes;

// Stands in as the app while a test runs, with its own language texts. SetNGetApp hands back the
// app installed before, and the destructor puts it back, so the swap ends with the test's scope.
class LanguageApp : public NAppServices
{
public:
    explicit LanguageApp(const std::u16string& units)
    {
        language.LoadFromUnits(units.data(), units.size());
        previous_ = SetNGetApp(this);
    }
    ~LanguageApp() { SetNGetApp(previous_); }
    NLanguage& GetLanguage() override { return language; }
    NLanguage language;

private:
    NAppServices* previous_ = nullptr;
};

// Has a text for Make, so the missing Make row in the photo test comes from the blank value and
// not from a missing label. DCMI has none.
const std::u16string kLanguage =
    u"\uFEFF[Dlg_FileInfo]\r\n"
    u"RowLabels=File|Format|Size|Date|Width of picture|Height of picture|Color depth|Memory|Aspect ratio|Frames\r\n"
    u"[EXIF]\r\nTitleCommon=Common\r\nTitleCamera=Camera\r\nTitleGPS=GPS\r\nTitleImage=Image\r\n"
    u"Artist=Artist\r\nXPTitle=Title (Windows)\r\nXPComment=Comment (Windows)\r\nDateTimeOriginal=Taken\r\n"
    u"Make=Make\r\nMakerNote=Maker note\r\n"
    u"[XMP]\r\nTitleCommon=XMP Basic\r\nTitleRights=Rights\r\nTitlePS=Photoshop\r\nTitleExtension=Extension\r\n"
    u"Rating=Rating\r\n";

std::string Narrow(const NString& text)
{
    return Utf16ToUtf8(std::u16string(static_cast<const WCHAR*>(text)));
}

// "label=value" of each row.
std::vector<std::string> Lines(const std::vector<FileInfoRow>& rows)
{
    std::vector<std::string> lines;
    for (const FileInfoRow& row : rows)
        lines.push_back(Narrow(row.label) + "=" + Narrow(row.value));
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Gives the first line that starts with the prefix, or lines.size() when there is none; the tests
// compare with size() to assert that a row is absent.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (lines[i].rfind(prefix, 0) == 0)
            return i;
    }
    return lines.size();
}

const std::string kPacket =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
    "xmlns:dc='http://purl.org/dc/elements/1.1/'>"
    "<xmp:Rating>3</xmp:Rating>"
    "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Shore</rdf:li></rdf:Alt></dc:title>"
    "<dc:creator><rdf:Seq><rdf:li>Someone</rdf:li></rdf:Seq></dc:creator>"
    "<dc:rights><rdf:Alt><rdf:li xml:lang='x-default'>Mine</rdf:li></rdf:Alt></dc:rights>"
    "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";

TEST(FileInfoRows, AspectRatioTags)
{
    const struct
    {
        // The quotient is printed with eight decimals at float precision, which is why 4000/3000
        // ends in 37 and 1920/1200 in 02. A known ratio adds its name; 3000x4000, the upright 3:4,
        // gets none, and a height of 0 gives an empty text in place of a division by zero.
        int width, height;
        const char* text;
    } cases[] = {
        {4000, 3000, "1.33333337 (4:3)"}, {1920, 1200, "1.60000002 (16:10)"}, {1920, 1080, "1.77777779 (16:9)"},
        {1280, 1024, "1.25000000 (5:4)"}, {3000, 4000, "0.75000000"},         {100, 100, "1.00000000"},
        {10, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf16ToUtf8(AspectRatioText(c.width, c.height)), c.text) << c.width << "x" << c.height;
}

TEST(FileInfoRows, ClipboardTextPutsTheValuesAtColumnForty)
{
    // Tab stops are eight columns apart, so a label needs 5 - length / 8 tabs to reach column 40.
    // Size has 4 characters and gets 5, 12345678 has 8 and gets 4, and the longest here has 32 and
    // gets 1. The labels of 7 and 8, 23 and 24, and 31 and 32 characters sit on either side of a
    // stop.
    const std::vector<FileInfoRow> rows = {
        {u"Size", u"5"},
        {u"Width of picture", u"1200 Pixels"},
        {u"1234567", u"a"},
        {u"12345678", u"b"},
        {u"123456789012345", u"c"},
        {u"12345678901234567890123", u"d"},
        {u"123456789012345678901234", u"e"},
        {u"1234567890123456789012345678901", u"f"},
        {u"12345678901234567890123456789012", u"g"},
        {u"", u""},
    };
    EXPECT_EQ(Utf16ToUtf8(FileInfoRowsText(rows)), "Size\t\t\t\t\t5\r\n"
                                                    "Width of picture\t\t\t1200 Pixels\r\n"
                                                    "1234567\t\t\t\t\ta\r\n"
                                                    "12345678\t\t\t\tb\r\n"
                                                    "123456789012345\t\t\t\tc\r\n"
                                                    "12345678901234567890123\t\t\td\r\n"
                                                    "123456789012345678901234\t\te\r\n"
                                                    "1234567890123456789012345678901\t\tf\r\n"
                                                    "12345678901234567890123456789012\tg\r\n"
                                                    "\t\t\t\t\t\r\n");
}

class FileInfoFile : public jpegtest::TempFolder
{
protected:
    void SetUp() override
    {
        jpegtest::TempFolder::SetUp();
        FileList = &entry_;
        FileCount = 1;
    }
    void TearDown() override
    {
        CurrentImage = nullptr;
        FileList = nullptr;
        FileCount = 0;
        SetFileInfoRowList(nullptr);
        jpegtest::TempFolder::TearDown();
    }

    // Points the row target at a local vector for one listing and takes it away again before
    // returning, so later rows cannot land in a vector that is gone. CurrentImage stays set until
    // TearDown or the test changes it.
    std::vector<FileInfoRow> Fill(NImageFile& file, const std::string& name)
    {
        CurrentImage = &file;
        std::vector<FileInfoRow> rows;
        SetFileInfoRowList(&rows);
        ListFileInfoRows(U16(name).c_str());
        SetFileInfoRowList(nullptr);
        return rows;
    }

    FileEntry entry_;
};

TEST_F(FileInfoFile, APhotoWithEveryKindOfMetadata)
{
    LanguageApp app(kLanguage);
    // The date is put in the file on disk alone. The EXIF block built in memory below is given
    // none, so the EXIF Date row has to come from reading the file.
    WriteBytes(Path("photo.jpg"), fileinfotest::JpegWithExif({{2, 36867, "2021:07:04 18:30:05"}}));

    NImageFileGeneric file;
    file.fileType = kFileTypeJPG;
    ASSERT_TRUE(file.image.Create(4000, 3000, 24, 0));
    NImageMetadata& meta = file.metadata;
    ASSERT_TRUE(meta.exif.CreateEmpty());
    ASSERT_TRUE(meta.exif.SetTagText("Someone", 0, 315));
    ASSERT_TRUE(meta.exif.SetTagText("  ", 0, 271)); // a blank value gives no row
    // XPTitle as Windows writes it, XPComment as UTF-8.
    const char16_t title[] = u"Str\u00E4nde";
    ASSERT_TRUE(meta.exif.SetTagBytes(reinterpret_cast<const BYTE*>(title), sizeof title, EXIF_FORMAT_BYTE, 0, 40091));
    // The literal is split before the e, because a hex escape would otherwise take that letter as
    // another digit. These seven bytes and a null are not UTF-16, so the listing must recognise
    // the UTF-8.
    const char comment[] = "Gr\xC3\xBC\xC3\x9F" "e";
    ASSERT_TRUE(meta.exif.SetTagBytes(reinterpret_cast<const BYTE*>(comment), sizeof comment, EXIF_FORMAT_BYTE, 0,
                                      40092));
    ASSERT_TRUE(meta.iptc.CreateEmpty());
    ASSERT_TRUE(meta.iptc.AddText(u"one", 2, 25));
    ASSERT_TRUE(meta.iptc.AddText(u"two", 2, 25));
    meta.comment = u".";
    meta.xmp = kPacket;

    const std::vector<std::string> lines = Lines(Fill(file, "photo.jpg"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "File=" + Path("photo.jpg").string());
    const size_t date = IndexOf(lines, "Date=");
    ASSERT_LT(date + 1, lines.size());
    EXPECT_EQ(lines[date + 1].rfind("EXIF Date=", 0), 0u) << lines[date + 1];
    EXPECT_NE(lines[date + 1].find("2021"), std::string::npos) << lines[date + 1];
    EXPECT_TRUE(Has(lines, "Width of picture=4000 Pixels"));
    EXPECT_TRUE(Has(lines, "Height of picture=3000 Pixels"));
    // 4000 x 3000 is 12,000,000 pixels, hence 12.0 megapixels. The Memory row below counts three
    // bytes for each: 36,000,000 / 1,048,576 is 34.33.
    EXPECT_TRUE(Has(lines, "Color depth=24 Bit (12.0 megapixels)"));
    EXPECT_TRUE(Has(lines, "Aspect ratio=1.33333337 (4:3)"));
    EXPECT_TRUE(Has(lines, "DPI:=96x96"));
    EXPECT_TRUE(Has(lines, "Memory=34.33 MB")) << lines[IndexOf(lines, "Memory")];

    EXPECT_TRUE(Has(lines, "---------------- EXIF ----------------="));
    EXPECT_TRUE(Has(lines, "Common="));
    EXPECT_TRUE(Has(lines, "Artist:=Someone"));
    EXPECT_EQ(IndexOf(lines, "Make:"), lines.size());
    EXPECT_TRUE(Has(lines, "Title (Windows):=Str\xC3\xA4nde"));
    EXPECT_TRUE(Has(lines, "Comment (Windows):=Gr\xC3\xBC\xC3\x9F" "e"));

    // Each keyword with its own text.
    const size_t iptc = IndexOf(lines, "---------------- IPTC");
    ASSERT_LT(iptc + 2, lines.size());
    EXPECT_EQ(lines[iptc + 1], "Keywords=one");
    EXPECT_EQ(lines[iptc + 2], "Keywords=two");
    // A comment of one character counts as none.
    EXPECT_EQ(IndexOf(lines, "Comment:"), lines.size());

    // The rating has its row; the title, creator and rights of Dublin Core none.
    const size_t xmp = IndexOf(lines, "---------------- XMP");
    ASSERT_LT(xmp, lines.size());
    // This empty row is not part of what ListXmpProperties returns, whose first row is a title, as
    // the XMP test further down checks.
    EXPECT_EQ(lines[xmp + 1], "=");
    EXPECT_EQ(lines[xmp + 2], "XMP Basic=");
    EXPECT_EQ(lines[xmp + 3], "Rating:=3");
    EXPECT_EQ(IndexOf(lines, "Title:"), lines.size());
    EXPECT_EQ(IndexOf(lines, "creator:"), lines.size());
    EXPECT_EQ(IndexOf(lines, "rights:"), lines.size());
    // A group's title is listed even when none of its properties is.
    EXPECT_TRUE(Has(lines, "DCMI="));
}

TEST_F(FileInfoFile, RowsLeftOutWithoutTheirData)
{
    LanguageApp app(kLanguage);
    WriteBytes(Path("plain.png"), "not really a PNG");
    NImageFileGeneric file;
    file.fileType = kFileTypePNG;
    ASSERT_TRUE(file.image.Create(100, 50, 32, 0));
    file.metadata.comment = u"A real comment";
    std::vector<std::string> lines = Lines(Fill(file, "plain.png"));
    // The whole line is compared, so a picture of 5,000 pixels must get no megapixel figure.
    EXPECT_TRUE(Has(lines, "Color depth=32 Bit")) << ::testing::PrintToString(lines);
    EXPECT_EQ(IndexOf(lines, "EXIF Date"), lines.size());
    // The EXIF, IPTC and XMP headings start with dashes, so one prefix rules out all three.
    EXPECT_EQ(IndexOf(lines, "----"), lines.size());
    EXPECT_TRUE(Has(lines, "Comment:=A real comment"));

    // A file that cannot be opened has no size and date rows; a browser without files no file rows.
    lines = Lines(Fill(file, "missing.png"));
    EXPECT_EQ(IndexOf(lines, "Size="), lines.size());
    EXPECT_EQ(IndexOf(lines, "Date="), lines.size());
    // FileList still points at the entry; the count of zero is enough to leave out the file rows,
    // and the width comes first.
    FileCount = 0;
    lines = Lines(Fill(file, "plain.png"));
    EXPECT_EQ(IndexOf(lines, "File="), lines.size());
    EXPECT_EQ(lines.front(), "Width of picture=100 Pixels");

    // A sound file of which nothing can be read.
    FileCount = 1;
    WriteBytes(Path("sound.mp3"), "no frames at all");
    NImageFileGeneric sound;
    sound.fileType = kFileTypeSND;
    // The bytes hold no MPEG frame, so the audio row falls back to a fixed text, and the width and
    // format rows are left out for this type.
    lines = Lines(Fill(sound, "sound.mp3"));
    const size_t audio = IndexOf(lines, "Audio:=");
    ASSERT_LT(audio, lines.size());
    EXPECT_EQ(lines[audio], "Audio:=Unknown/Unavailable");
    EXPECT_EQ(IndexOf(lines, "Width"), lines.size());
    EXPECT_EQ(IndexOf(lines, "Format="), lines.size());

    // No shown file: no rows.
    CurrentImage = nullptr;
    // Called without Fill, which would set CurrentImage again. TearDown clears the row target.
    std::vector<FileInfoRow> rows;
    SetFileInfoRowList(&rows);
    ListFileInfoRows(U16("plain.png").c_str());
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(ListExifIptcRows(nullptr));
    EXPECT_FALSE(ListXmpRows(nullptr));
}

TEST(XmpListing, TheTableAndItsRows)
{
    // Totals that pin the property table: a name added to or dropped from a group changes the 210
    // and has to be meant.
    size_t count = 0;
    for (const XmpPropertyGroup& group : XmpPropertyGroups())
        count += group.names.size();
    EXPECT_EQ(XmpPropertyGroups().size(), 10u);
    EXPECT_EQ(count, 210u);

    LanguageApp app(kLanguage);
    std::vector<XmpListingRow> rows = ListXmpProperties(kPacket, &app.language);
    int titles = 0, spacers = 0;
    std::vector<std::string> properties;
    for (const XmpListingRow& row : rows)
    {
        titles += row.kind == XmpListingRow::kTitle;
        spacers += row.kind == XmpListingRow::kSpacer;
        if (row.kind == XmpListingRow::kProperty)
            properties.push_back(Narrow(row.label) + "=" + Narrow(row.value));
    }
    // Ten groups give ten titles even though only two properties have values, and a spacer stands
    // between neighbours, so there are nine.
    EXPECT_EQ(titles, 10);
    EXPECT_EQ(spacers, 9);
    // xmp:Author is the toolkit's alias of the first dc:creator, a simple value.
    EXPECT_EQ(properties, (std::vector<std::string>{"Rating:=3", "Author:=Someone"}));
    EXPECT_EQ(rows.front().kind, XmpListingRow::kTitle);

    // Camera-raw settings alone still give all ten titles; a name without a language text is
    // shown as it is.
    const std::string raw = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                            "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
                            "xmlns:crs='http://ns.adobe.com/camera-raw-settings/1.0/' crs:Exposure2012='+0.50' "
                            "crs:Temperature='5500'/></rdf:RDF></x:xmpmeta>";
    rows = ListXmpProperties(raw, &app.language);
    properties.clear();
    titles = 0;
    for (const XmpListingRow& row : rows)
    {
        titles += row.kind == XmpListingRow::kTitle;
        if (row.kind == XmpListingRow::kProperty)
            properties.push_back(Narrow(row.label) + "=" + Narrow(row.value));
    }
    EXPECT_EQ(titles, 10);
    EXPECT_EQ(properties, (std::vector<std::string>{"Exposure2012:=+0.50", "Temperature:=5500"}));

    // Damaged, cut, not XML, too short: nothing.
    for (const std::string& bad : {std::string("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF"), kPacket.substr(0, 150),
                                   std::string("this is no XML at all, only text"), std::string("<a/>"),
                                   std::string(2000, '\0')})
        EXPECT_TRUE(ListXmpProperties(bad, &app.language).empty()) << bad.substr(0, 40);
}

// The rows reach a list view's two columns and come back for the clipboard.
TEST(FileInfoList, RowsInAListView)
{
    // The list view class has to be registered before CreateWindowExW can use it.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_POPUP | LVS_REPORT, 0, 0, 400, 300, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    // Subitem text needs its column to exist, so both are inserted before the first row.
    for (int column = 0; column < 2; ++column)
    {
        LVCOLUMNW c{};
        c.mask = LVCF_WIDTH;
        c.cx = 130;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
    }
    SetFileInfoList(list);
    AddFileInfoRow(u"Width of picture", u"%d Pixels", 1200);
    AddFileInfoText(u"Size", u"5");
    AddFileInfoText(std::u16string(3000, u'x').c_str(), u"long");
    const std::vector<FileInfoRow> rows = ReadFileInfoRows(list);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(Narrow(rows[0].value), "1200 Pixels");
    EXPECT_EQ(Narrow(rows[1].label), "Size");
    // The 3000 characters come back cut to 259, which fits a buffer of 260 with its terminator.
    EXPECT_EQ(rows[2].label.GetLength(), 259);
    EXPECT_EQ(Utf16ToUtf8(FileInfoRowsText({rows[0], rows[1]})), "Width of picture\t\t\t1200 Pixels\r\nSize\t\t\t\t\t5\r\n");
    SetFileInfoList(nullptr);
    // With no target set the row is dropped without an error, and the list keeps its three.
    AddFileInfoText(u"nowhere", u"x");
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
    DestroyWindow(list);
}
} // namespace
