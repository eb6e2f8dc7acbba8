/*
 * Checks what is known about each image format by its number: the mapping from file name to
 * identifier, display names and default extensions, the ability to read and write, and the filter
 * list of label and pattern pairs. Plug-ins extend these answers through one shared host object,
 * so the tests that install records use a fixture that empties the host afterwards. The plain
 * tests count on finding it empty. Buffers are often filled with a marker character first, so a
 * write past the stated capacity or a missing terminator becomes visible.
 */
#include "imagefile/NImageFileType.h"

#include "imagefile/ImagePlugInHost.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WStr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Splits a filter list into its texts; stops at the empty text that ends it.
std::vector<std::u16string> FilterTexts(const WCHAR* buffer, size_t capacity)
{
    std::vector<std::u16string> texts;
    size_t i = 0;
    while (i < capacity && buffer[i] != 0)
    {
        // The length search is limited to what is left of the buffer, so a list without its NUL is
        // not read past the end. With "ab", NUL, "cd", NUL, NUL the index goes 0, 3, 6 and stops
        // there at the empty text.
        const size_t length = u16nlen(buffer + i, capacity - i);
        texts.emplace_back(buffer + i, length);
        i += length + 1;
    }
    return texts;
}

// Installs plug-in records for one test and removes them afterwards.
class PlugInList : public ::testing::Test
{
protected:
    // The host outlives the test. Records left in it would change the entry counts and name
    // mappings that other tests expect, and one test here also moves the current index.
    void TearDown() override
    {
        GetImagePlugInHost().plugIns.clear();
        GetImagePlugInHost().current = 0;
    }

    // Appends a record, so plug-ins are listed in the order of the calls. The flags decide whether
    // a plug-in counts for reading, for writing or for both.
    static void Add(const char16_t* displayName, const char16_t* extensions, const char16_t* label,
                    const char16_t* pattern, bool decode, bool encode)
    {
        ImagePlugIn plugIn;
        // Clears the fields that are not set below as well, so no test depends on leftover memory.
        std::memset(&plugIn, 0, sizeof(plugIn));
        plugIn.info.interfaceVersion = 2;
        // The numbers are the capacities of the fields in characters; the test with unterminated
        // fields below relies on the same 128, 64 and 200.
        u16ncpy(plugIn.info.displayName, 128, displayName);
        u16ncpy(plugIn.info.extensions, 200, extensions);
        u16ncpy(plugIn.info.filterLabel, 64, label);
        u16ncpy(plugIn.info.filterPattern, 200, pattern);
        plugIn.info.canDecode = decode;
        plugIn.info.canEncode = encode;
        // The host stores a copy. A test that wants to alter the record afterwards has to do so in
        // the host's list.
        GetImagePlugInHost().plugIns.push_back(plugIn);
    }
};

struct NameCase
{
    const char16_t* name;
    NImageFileType type;
};

TEST(FileNameToFileType, MapsExtensionsOfTheTableWithoutRegardToCase)
{
    // Several extensions can share an identifier: tvqdoc and kestdoc both give 50, webm and mov
    // both give 42. Identifier 0 stands for no match, be it an unknown extension, no dot, nothing
    // after the dot, or a dot that belongs to a directory as in "dir.jpg/file".
    const NameCase cases[] = {
        {u"/photos/2023/Holiday.JPEG", 18},
        {u"doc.tvqdoc", 50},
        {u"old.kestdoc", 50},
        {u"list.m3u", 46},
        {u"song.OPUS", 39},
        {u"clip.webm", 42},
        {u"clip.mov", 42}, // the movie identifier has no extension of its own
        {u"fringe.img", 10},
        {u"soft.pic", 29},
        {u"pointer.cur", 15},
        {u"pocket.2bp", 2},
        {u"a.PSPIMAGE", 34},
        {u"still.avifs", 60},
        {u"photo.heif", 58},
        {u"animated.apng", 31},
        {u"no_dot_at_all", 0},
        {u"archive.tar.gz", 0},
        {u"trailing.", 0},
        {u"dir.jpg/file", 0},
        {u"x.jxl", 61},
        {u"x.rgba", 38},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(FileNameToFileType(c.name), c.type) << Utf16ToUtf8(c.name);
    EXPECT_EQ(FileNameToFileType(nullptr), 0);
}

TEST(FileNameToFileType, ComparesTheFirstFifteenCharactersOfTheExtension)
{
    // "pspimage" padded past fifteen characters no longer equals any extension;
    // a 15-character cut of a longer text is what is compared.
    EXPECT_EQ(FileNameToFileType(u"a.pspimageXXXXXXXXXX"), 0);
    // The cut leaves "jpg" and twelve A, which equals no extension. A comparison of the leading
    // letters alone would wrongly answer 18.
    EXPECT_EQ(FileNameToFileType(u"a.jpgAAAAAAAAAAAAAAAA"), 0);
}

TEST(FileNameToFileType, DefaultExtensionsMapBackToTheirIdentifier)
{
    // A default extension that another identifier's list also held would show up as a mismatch.
    for (NImageFileType type = 1; type < kFileTypeCount; ++type)
    {
        // Builds a name from the default extension, such as "f.j2k" for 19, and sends it back
        // through the mapping.
        const std::u16string name = std::u16string(u"f.") + FileTypeToExtension(type);
        const NImageFileType mapped = FileNameToFileType(name.c_str());
        if (mapped != type)
        {
            // Default extensions shared with another identifier, or not in their own list.
            const std::vector<NImageFileType> shared = {24, 36, 48, 52, 53, 54};
            // Only these identifiers may fail the round trip. For example, 52 and 53 have the
            // default extension "pic", which maps to 29, and 54 has "iff", which maps to 16. Any
            // other mismatch, say from a new format, fails here.
            EXPECT_NE(std::find(shared.begin(), shared.end(), type), shared.end()) << type;
        }
    }
}

TEST(FileTypeNames, DisplayNamesAndDefaultExtensions)
{
    EXPECT_STREQ(Utf16ToUtf8(FileTypeToString(0)).c_str(), "Unknown Format");
    EXPECT_STREQ(Utf16ToUtf8(FileTypeToString(18)).c_str(), "JPG - Joint Photographic Experts Group");
    EXPECT_STREQ(Utf16ToUtf8(FileTypeToString(30)).c_str(),
                 "PIX - Alias|Wavefront Image / Esm Software PIX file");
    EXPECT_STREQ(Utf16ToUtf8(FileTypeToString(48)).c_str(), "PlugIn");
    EXPECT_STREQ(Utf16ToUtf8(FileTypeToString(61)).c_str(), "JXL - JPEG XL Image Coding System");
    // 62 is the first number past the table and -1 lies below it. Both get a text that differs
    // from the "Unknown Format" of identifier 0.
    EXPECT_STREQ(Utf16ToUtf8(FileTypeToString(62)).c_str(), "FileTypeToString: Unknown FileType");
    EXPECT_STREQ(Utf16ToUtf8(FileTypeToString(-1)).c_str(), "FileTypeToString: Unknown FileType");

    // Unlike the display names, the extensions of numbers outside the table are the same as that
    // of identifier 0.
    const std::pair<NImageFileType, const char*> extensions[] = {
        {0, "Unknown"},  {19, "j2k"},     {16, "iff"},     {54, "iff"}, {29, "pic"},
        {52, "pic"},     {53, "pic"},     {42, "mp4"},     {39, "wav"}, {48, "PlugIn"},
        {46, "qsllist"}, {62, "Unknown"}, {-5, "Unknown"},
    };
    for (const auto& [type, extension] : extensions)
        EXPECT_EQ(Utf16ToUtf8(FileTypeToExtension(type)), extension) << type;
}

// The identifiers reach stored settings and batch files: their numbers and what each format can do
// are pinned here as numbers, independently of the names the code uses.
TEST(FileTypeFacts, ClassesWritersAndJpegStreamsByNumber)
{
    // This list names the exceptions, while the two after it name the formats that do have the
    // property.
    const std::vector<NImageFileType> noClass = {0, 3, 21, 24, 34, 36, 39, 42, 46};
    const std::vector<NImageFileType> writable = {2,  12, 15, 17, 18, 19, 23, 28, 30, 31, 32,
                                                  33, 35, 38, 40, 41, 49, 50, 51, 55, 61};
    const std::vector<NImageFileType> jpegStreams = {18, 56, 57};
    auto holds = [](const std::vector<NImageFileType>& list, NImageFileType type)
    { return std::find(list.begin(), list.end(), type) != list.end(); };
    // Runs from -1 to 62 inclusive, so one invalid number on each side of the table is asked too.
    for (NImageFileType type = -1; type <= kFileTypeCount; ++type)
    {
        const bool known = type >= 0 && type < kFileTypeCount;
        // Without the range condition the two invalid numbers would be expected to have a class,
        // since they are not among the exceptions.
        EXPECT_EQ(FileTypeHasClass(type), known && !holds(noClass, type)) << type;
        EXPECT_EQ(FileTypeIsWritable(type), holds(writable, type)) << type;
        EXPECT_EQ(FileTypeIsJpegStream(type), holds(jpegStreams, type)) << type;
    }
    EXPECT_EQ(kFileTypeJPG, 18);
    EXPECT_EQ(kFileTypePlugIn, 48);
    EXPECT_EQ(kFileTypeTVQ, 50);
    EXPECT_EQ(kFileTypeJXL, 61);
    // A new format raises this count, and the lists above then need its number if it has no class,
    // can be written or is a JPEG stream.
    EXPECT_EQ(kFileTypeCount, 62);
}

TEST(FileTypeCapabilities, ReadAndWriteByName)
{
    const struct
    {
        const char16_t* name;
        bool read;
        bool write;
    } cases[] = {
        {u"a.wav", true, false},     {u"a.webp", true, true},  {u"a.hdr", true, false},
        {u"a.tvqdoc", true, true},   {u"a.jxl", true, true},   {u"a.heic", true, false},
        {u"a.bmp", true, true},      {u"a.xyz", false, false}, {u"noextension", false, false},
        {u"a.qsllist", true, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CanReadImageFile(c.name), c.read) << Utf16ToUtf8(c.name);
        EXPECT_EQ(CanWriteImageFile(c.name), c.write) << Utf16ToUtf8(c.name);
    }
}

TEST(FileTypeCapabilities, ReadAndWriteByIdentifierGoThroughTheAbbreviation)
{
    // The identifier is turned into its abbreviation, which is then looked up like a file
    // extension. The answer therefore depends on that text being in the extension table: 42 is
    // refused below although "clip.webm" maps to 42.
    EXPECT_TRUE(CanWriteImageFileType(55));
    EXPECT_TRUE(CanWriteImageFileType(50));
    EXPECT_FALSE(CanReadImageFileType(0));
    EXPECT_TRUE(CanReadImageFileType(2));
    EXPECT_FALSE(CanWriteImageFileType(13));
    // The abbreviations of 52 and 54 are extensions of 29 and 16.
    EXPECT_TRUE(CanReadImageFileType(52));
    EXPECT_TRUE(CanReadImageFileType(54));
    // "VID" and "RAW" are no extension of any identifier.
    EXPECT_FALSE(CanReadImageFileType(42));
    EXPECT_FALSE(CanReadImageFileType(36));
    EXPECT_FALSE(CanReadImageFileType(48));
    EXPECT_FALSE(CanReadImageFileType(99));
}

TEST(GetFileTypeDisplayName, CopiesWithTruncation)
{
    WCHAR buffer[128];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The capacity includes the NUL: 5 leaves room for the four characters "BMP " and the
    // terminator in cell 4, so cell 5 keeps its marker.
    ASSERT_TRUE(GetFileTypeDisplayName(buffer, 5, 2));
    EXPECT_EQ(std::u16string(buffer), u"BMP ");
    EXPECT_EQ(buffer[5], u'#');

    ASSERT_TRUE(GetFileTypeDisplayName(buffer, 128, 48));
    EXPECT_EQ(std::u16string(buffer), u"PlugIn");
    // A number past the table still succeeds and delivers the fallback text, whereas a negative
    // one is refused below.
    ASSERT_TRUE(GetFileTypeDisplayName(buffer, 128, 99));
    EXPECT_EQ(std::u16string(buffer), u"FileTypeToString: Unknown FileType");

    // Marks the first cell again to show that refused calls leave the buffer untouched, without
    // even an empty text.
    buffer[0] = u'#';
    EXPECT_FALSE(GetFileTypeDisplayName(buffer, 128, -1));
    EXPECT_FALSE(GetFileTypeDisplayName(buffer, 0, 2));
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_FALSE(GetFileTypeDisplayName(nullptr, 128, 2));
}

TEST(BuildImageFileFilter, ImagesTableWithoutPlugIns)
{
    std::vector<WCHAR> buffer(40000, u'#');
    ASSERT_TRUE(BuildImageFileFilter(buffer.data(), 40000, true));
    const std::vector<std::u16string> texts = FilterTexts(buffer.data(), buffer.size());
    // Each entry consists of two texts, the label and its pattern. Entries 0 and 1 are the common
    // and the all-files entry, so the formats fill entries 2 to 53.
    ASSERT_EQ(texts.size(), 2u * 54);
    EXPECT_EQ(texts[0], u"Common");
    EXPECT_EQ(texts[1], u"*.ico;*.webp;*.avif;*.jxl;*.gif;*.jxr;*.jpg;*.jpeg;*.png;*.tga;*.tif;*.bmp;*.psd;"
                        u"*.tvqdoc;*.kestdoc");
    EXPECT_EQ(texts[2], u"All Files");
    EXPECT_EQ(texts[3], u"*.*");
    EXPECT_EQ(texts[4], u"2BP - Pocket PC Bitmap (*.2bp)");
    EXPECT_EQ(texts[2 * 53], u"ZBR - Zebra Metafile Preview (*.zbr)");
    EXPECT_EQ(texts[2 * 53 + 1], u"*.zbr");
}

TEST(BuildImageFileFilter, MediaTablePutsTheMediaKindsBeforeTheFormats)
{
    std::vector<WCHAR> buffer(40000, u'#');
    ASSERT_TRUE(BuildImageFileFilter(buffer.data(), 40000, false));
    const std::vector<std::u16string> texts = FilterTexts(buffer.data(), buffer.size());
    // Seven more entries than the images table: the media kinds take entries 2 to 8, which are
    // texts 4 to 17, and the formats begin at text 18.
    ASSERT_EQ(texts.size(), 2u * 61);
    EXPECT_EQ(texts[1], u"*.ico;*.webp;*.avif;*.jxl;*.gif;*.jxr;*.jpg;*.jpeg;*.png;*.tga;*.tif;*.bmp;*.psd;"
                        u"*.mp3;*.wma;*.avi;*.mpg;*.mov;*.wmv;*.tvqdoc;*.kestdoc");
    EXPECT_EQ(texts[4], u"Video Files");
    EXPECT_EQ(texts[16], u"SlideShow/PlayList");
    EXPECT_EQ(texts[17], u"*.qsllist;*.m3u");
    EXPECT_EQ(texts[18], u"2BP - Pocket PC Bitmap (*.2bp)");
    EXPECT_EQ(texts.back(), u"*.zbr");
}

TEST(BuildImageFileFilter, NeverWritesBeyondTheCapacity)
{
    std::vector<WCHAR> full(40000, u'#');
    ASSERT_TRUE(BuildImageFileFilter(full.data(), 40000, true));
    // The whole list: every text with its NUL, then the final NUL.
    size_t needed = 0;
    for (const std::u16string& text : FilterTexts(full.data(), full.size()))
        needed += text.size() + 1;
    // The empty text that closes the list takes one more character.
    needed += 1;

    // The eight extra cells are a guard zone behind the capacity that the function is told.
    std::vector<WCHAR> exact(needed + 8, u'#');
    // Exactly enough room has to succeed and give the same list as the large buffer, final NUL
    // included.
    EXPECT_TRUE(BuildImageFileFilter(exact.data(), static_cast<int>(needed), true));
    EXPECT_TRUE(std::equal(exact.begin(), exact.begin() + needed, full.begin()));
    EXPECT_EQ(exact[needed], u'#');

    // One character short loses the end of the list. At 100 not even the first entry fits:
    // "Common" and its pattern of 99 characters need 107 with their two NULs. At 1 there is room
    // for the closing NUL alone.
    for (size_t capacity : {needed - 1, size_t{100}, size_t{1}})
    {
        std::vector<WCHAR> small(capacity + 8, u'#');
        EXPECT_FALSE(BuildImageFileFilter(small.data(), static_cast<int>(capacity), true)) << capacity;
        for (size_t i = capacity; i < small.size(); ++i)
            ASSERT_EQ(small[i], u'#') << capacity;
        // What was written is a well-formed list of whole entries.
        const std::vector<std::u16string> texts = FilterTexts(small.data(), capacity);
        // An odd count would mean a label without its pattern, which would shift every pair after
        // it.
        EXPECT_EQ(texts.size() % 2, 0u);
    }
    EXPECT_FALSE(BuildImageFileFilter(full.data(), 0, true));
    EXPECT_FALSE(BuildImageFileFilter(nullptr, 40000, true));
}

TEST_F(PlugInList, DecodingPlugInExtensionsMapToThePlugInIdentifier)
{
    // Asked before the plug-in is added, to show that the 48 below comes from the record and not
    // from the built-in table.
    EXPECT_EQ(FileNameToFileType(u"texture.DDS"), 0);
    // The extension field separates its parts with bars, the filter pattern with semicolons. Each
    // part is compared as a whole, so "dd" does not match "dds".
    Add(u"DDS - DirectDraw Surface", u"dds|dxt|tex", u"DDS files", u"*.dds;*.dxt;*.tex", true, false);
    EXPECT_EQ(FileNameToFileType(u"texture.DDS"), 48);
    EXPECT_EQ(FileNameToFileType(u"texture.Dxt"), 48);
    EXPECT_EQ(FileNameToFileType(u"texture.tex"), 48);
    EXPECT_EQ(FileNameToFileType(u"texture.dd"), 0);
    // A built-in extension wins over a plug-in that lists it too.
    Add(u"Other", u"png", u"PNG", u"*.png", true, true);
    EXPECT_EQ(FileNameToFileType(u"a.png"), 31);

    EXPECT_TRUE(CanReadImageFile(u"texture.dds"));
    // The name maps to the plug-in identifier, but the record only decodes, so writing is refused.
    EXPECT_FALSE(CanWriteImageFile(u"texture.dds"));
}

TEST_F(PlugInList, WritingNeedsAPlugInThatEncodesTheExtension)
{
    Add(u"Reader", u"qqq", u"Q", u"*.qqq", true, false);
    Add(u"Writer", u"qqq", u"Q", u"*.qqq", false, true);
    Add(u"OnlyWriter", u"zzz", u"Z", u"*.zzz", false, true);
    // The first record decodes and gives the name its identifier; the encoder is then found in the
    // second. Reading and writing may thus come from different plug-ins.
    EXPECT_TRUE(CanWriteImageFile(u"a.qqq"));
    // Only an encoding plug-in lists it, so the name has no identifier at all.
    EXPECT_EQ(FileNameToFileType(u"a.zzz"), 0);
    EXPECT_FALSE(CanWriteImageFile(u"a.zzz"));
}

TEST_F(PlugInList, AnEmptyExtensionFieldMatchesNoName)
{
    // An empty field splits into one empty text, as the last test shows, and "name." has an empty
    // extension. A plain comparison would take the two for a match.
    Add(u"Empty", u"", u"E", u"*.e", true, true);
    EXPECT_EQ(FileNameToFileType(u"name."), 0);
}

TEST_F(PlugInList, DisplayNameAndFilterEntriesOfPlugIns)
{
    Add(u"DDS - DirectDraw Surface", u"dds", u"DirectDraw Surface (*.dds)", u"*.dds", true, false);
    Add(u"Encoder only", u"enc", u"Encoder", u"*.enc", false, true);
    WCHAR name[128];
    ASSERT_TRUE(GetFileTypeDisplayName(name, 128, 48));
    // The current index is 0 here, so identifier 48 shows the name of the first record.
    EXPECT_EQ(std::u16string(name), u"DDS - DirectDraw Surface");

    std::vector<WCHAR> buffer(40000);
    ASSERT_TRUE(BuildImageFileFilter(buffer.data(), 40000, true));
    const std::vector<std::u16string> texts = FilterTexts(buffer.data(), buffer.size());
    // Only the decoding plug-in gets an entry, after the 54 built-in ones; the encoder adds
    // nothing.
    ASSERT_EQ(texts.size(), 2u * 55);
    EXPECT_EQ(texts[2 * 54], u"PLUGIN - DirectDraw Surface (*.dds)");
    EXPECT_EQ(texts[2 * 54 + 1], u"*.dds");

    // The index now points past the two records, so the name falls back to the generic one.
    GetImagePlugInHost().current = 5;
    ASSERT_TRUE(GetFileTypeDisplayName(name, 128, 48));
    EXPECT_EQ(std::u16string(name), u"PlugIn");
}

TEST_F(PlugInList, UnterminatedPlugInFieldsAreReadWithinTheirSize)
{
    Add(u"x", u"abc", u"L", u"*.abc", true, false);
    // A reference into the host's list, since the fields have to be changed in the stored record.
    // The fills below leave no NUL in any of the four.
    ImagePlugInInfo& info = GetImagePlugInHost().plugIns.back().info;
    std::fill(std::begin(info.displayName), std::end(info.displayName), u'N');
    std::fill(std::begin(info.filterLabel), std::end(info.filterLabel), u'L');
    std::fill(std::begin(info.filterPattern), std::end(info.filterPattern), u'P');
    std::fill(std::begin(info.extensions), std::end(info.extensions), u'e');

    // Larger than the 128 characters of the field, so that the limit seen in the result is that of
    // the source and not of this buffer.
    WCHAR name[200];
    ASSERT_TRUE(GetFileTypeDisplayName(name, 200, 48));
    EXPECT_EQ(std::u16string(name), std::u16string(128, u'N'));

    std::vector<WCHAR> buffer(40000);
    ASSERT_TRUE(BuildImageFileFilter(buffer.data(), 40000, true));
    const std::vector<std::u16string> texts = FilterTexts(buffer.data(), buffer.size());
    EXPECT_EQ(texts[2 * 54], u"PLUGIN - " + std::u16string(64, u'L'));
    EXPECT_EQ(texts[2 * 54 + 1], std::u16string(200, u'P'));
    // The name holds a shorter run of the same letter, which must not count as a match for the 200
    // characters in the field.
    EXPECT_EQ(FileNameToFileType(u"a.eeeeeeeeeeeeeee"), 0);
}

TEST(ImagePlugInExtensions, SplitAtBars)
{
    ImagePlugIn plugIn;
    std::memset(&plugIn, 0, sizeof(plugIn));
    std::vector<NString> list;
    plugIn.GetExtensions(list);
    // An empty field gives one empty text rather than an empty list.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].IsEmpty());

    u16ncpy(plugIn.info.extensions, 200, u"a|bb||c");
    plugIn.GetExtensions(list);
    // The list still held one text from the first call, so 4 rather than 5 shows that the old
    // content is replaced. The double bar keeps its empty part: "a", "bb", "", "c".
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(std::u16string(list[1]), u"bb");
    EXPECT_TRUE(list[2].IsEmpty());
    EXPECT_EQ(std::u16string(list[3]), u"c");
}
} // namespace
