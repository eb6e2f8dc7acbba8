// The HTML album on disk, read back with python3's HTML parser (ReadAlbum.py): pages of 24
// entries, links that name existing files, texts of the user and of the pictures that stay text,
// the shrink rule, copied and converted kinds, the design's thumbnail box, distinct names for
// pictures of one name, and an album that is only replaced when that was agreed.
#include "tools/creative/CreateHTMLAlbum.h"

#include "base/AppSettingsStore.h"
#include "base/NRegistry.h"
#include "base/ProgramFolder.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
// Goes through UTF-8 to UTF-16 because the album code takes NString paths while the tests build
// theirs with std::filesystem.
NString WideOf(const fs::path& path)
{
    return NString(Utf8ToUtf16(path.string()).c_str());
}

// Reads in binary mode, so CRLF line ends and picture bytes compare exactly as they lie on disk. A
// file that cannot be opened gives an empty string, not a failure.
std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The findings of ReadAlbum.py, one a line, fields split by tabs.
struct AlbumReading
{
    // Field 0 of a line is its kind; the other positions depend on it. For "page", field 1 is the
    // page name, 3 its entry count, 5 and 7 the flags for byte-order mark and CR line ends. For
    // "link", field 1 is the page, 2 the target and the last one the verdict.
    std::vector<std::vector<std::string>> lines;

    // Returns copies of whole lines with the kind still in front, so callers count fields from the
    // kind: line[1] is the first field after it.
    std::vector<std::vector<std::string>> Of(const std::string& kind) const
    {
        std::vector<std::vector<std::string>> found;
        for (const auto& line : lines)
            if (!line.empty() && line[0] == kind)
                found.push_back(line);
        return found;
    }
    // Returns -1 for a page that was not reported, which keeps a missing page apart from one with
    // 0 entries.
    int Entries(const std::string& page) const
    {
        for (const auto& line : Of("page"))
            if (line.size() > 3 && line[1] == page)
                return std::stoi(line[3]);
        return -1;
    }
    // The whole text must match, not a part of it. Markup that was not escaped would be parsed as
    // elements and never come back as one text of this spelling.
    bool HasText(const std::string& text) const
    {
        for (const auto& line : Of("text"))
            if (line.size() > 2 && line[2] == text)
                return true;
        return false;
    }
    int Tags(const std::string& tag) const
    {
        int n = 0;
        // The comparison adds 1 or 0; && binds tighter than +=, so the size check guards the
        // index.
        for (const auto& line : Of("tag"))
            n += line.size() > 2 && line[2] == tag;
        return n;
    }
};

// Runs the script on the album folder, collects its output and splits it into lines and
// tab-separated fields. The base name tells the script which album to read. A non-zero exit fails
// the test through EXPECT, since ASSERT cannot be used in a function that returns a value.
AlbumReading ReadAlbum(const fs::path& folder, const std::string& base)
{
    // Found beside this source file through __FILE__, so the source tree must still be in place
    // when the test runs.
    const fs::path script = fs::path(__FILE__).parent_path() / "ReadAlbum.py";
    // The system's interpreter itself: a version manager's wrapper costs a third of a second a call.
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // Single quotes keep the shell from interpreting the arguments, but folder and base must not
    // contain a single quote themselves. The picture named "it's #1%.png" does no harm here
    // because only the album folder is passed.
    const std::string command =
        python + " '" + script.string() + "' '" + folder.string() + "' '" + base + "'";
    AlbumReading reading;
    FILE* pipe = popen(command.c_str(), "r");
    // An empty reading does not pass unnoticed: ExpectEveryLinkFound demands at least one link,
    // and Entries returns -1.
    if (!pipe)
        return reading;
    std::string all;
    char buffer[4096];
    // The output is read to its end before pclose, so the script cannot block on a full pipe while
    // the test waits for it to exit.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        all.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);)
    {
        // std::getline yields no field after a trailing tab: "text", tab, "Album01.html", tab
        // gives two fields, not three. A blank line gives none at all. This is why the readers
        // above check sizes before indexing.
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        reading.lines.push_back(fields);
    }
    return reading;
}

void ExpectEveryLinkFound(const AlbumReading& album)
{
    // Without this check an album with no links, or a reading that failed, would pass the loop
    // below without testing anything.
    EXPECT_FALSE(album.Of("link").empty());
    for (const auto& line : album.Of("link"))
        EXPECT_EQ(line.back(), "ok") << line[1] << " -> " << line[2];
    for (const auto& line : album.Of("page"))
    {
        EXPECT_EQ(line[5], "1") << line[1] << " has no byte-order mark";
        EXPECT_EQ(line[7], "1") << line[1] << " has a line end without CR";
    }
}

// Gives each picture the same caption, made of markup, so a caption written without escaping would
// show up as an extra script element.
void TestCaption(NImageFile*, NString& caption)
{
    caption = u"<script>alert(1)</script>";
}

// Each test gets a temporary folder holding its input pictures, its designs and the album. A test
// adjusts the shared settings, makes inputs with Picture or Entry, calls Write, and then checks
// the files directly or through ReadAlbum. Settings, caption reader and module file name outlive a
// single test, so SetUp and TearDown put them into a known state.
class HTMLGalleryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterBuiltInFormats();
        // mkdtemp replaces the six X characters in place, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/tvq-htmlalbum-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Configuration that follows XDG_CONFIG_HOME lands in the test's folder instead of the
        // user's own.
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        // The settings object is shared by all tests of the process; what an earlier test changed
        // must not reach this one.
        CreateHTMLAlbumSettings() = HTMLAlbumSettings();
        settings().outputDirectory = WideOf(dir / "album");
        settings().title = u"Holiday";
        context.ReplaceExisting = false;
        // The designs of a program of the test's own.
        SetModuleFileNameForTesting(Utf8ToUtf16((dir / "tvq").string()));
        // The designs are looked for in HTMLGallery beside the program, whose file name was just
        // set to lie in dir.
        gallery = dir / "HTMLGallery";
        fs::create_directories(gallery);
    }
    void TearDown() override
    {
        // The reader and the module file name are global to the process and would otherwise carry
        // over into the next test.
        SetHTMLAlbumCaptionReader(nullptr);
        SetModuleFileNameForTesting(u"");
        fs::remove_all(dir);
    }

    // Tests the NString first, because building a std::u16string from a null pointer is undefined.
    static std::u16string U16(const NString& text) { return text ? std::u16string(text) : std::u16string(); }
    static HTMLAlbumSettings& settings() { return CreateHTMLAlbumSettings(); }

    // Creates missing parent folders, so a test may place its pictures anywhere below dir.
    // SaveImageFile returns 0 on success; a failure is recorded, but the entry is returned all the
    // same.
    FileEntry Picture(const fs::path& path, int width, int height, COLORREF colour = RGB(0, 0, 200))
    {
        fs::create_directories(path.parent_path());
        NImage picture(width, height, 24, colour);
        EXPECT_EQ(SaveImageFile(&picture, WideOf(path), 0, nullptr), 0) << path;
        return Entry(path);
    }
    // Does not touch the disk, so it also serves for files that are no pictures, such as the text
    // notes and the broken PNG.
    static FileEntry Entry(const fs::path& path)
    {
        FileEntry entry;
        const std::u16string wide = Utf8ToUtf16(path.string());
        std::copy(wide.begin(), wide.end(), entry.Path);
        return entry;
    }
    // Writes p0.png, p1.png and so on into the "in" folder. A second call overwrites the same
    // names, so lists of different lengths can be made in one test.
    std::vector<FileEntry> Pictures(int n)
    {
        std::vector<FileEntry> files;
        for (int i = 0; i < n; ++i)
            files.push_back(Picture(dir / "in" / ("p" + std::to_string(i) + ".png"), 8, 6));
        return files;
    }
    // Clears the last message first, so ErrorText speaks only of this run.
    bool Write(const std::vector<FileEntry>& files, const WCHAR* name = u"Album")
    {
        error.Empty();
        return WriteHTMLGallery(context, nullptr, name, files, error);
    }
    std::string ErrorText() const { return error ? Utf16ToUtf8(std::u16string(error)) : std::string(); }
    // Writes both pages of a design and selects it. The streams are temporaries that close at the
    // end of their statements, so the files are complete before the album reads them.
    void Design(const std::string& index, const std::string& photo)
    {
        std::ofstream(gallery / (design + "_index.html")) << index;
        std::ofstream(gallery / (design + "_photo.html")) << photo;
        settings().design = Utf8ToUtf16(design).c_str();
    }
    // Leaves 0 x 0 when the file does not load, so a missing picture fails the size comparison
    // instead of leaving old numbers in place.
    static void SizeOf(const fs::path& path, int& width, int& height)
    {
        NImage picture;
        width = height = 0;
        if (LoadImageFile(&picture, WideOf(path), false, true, nullptr, 0) == 0)
        {
            width = picture.width;
            height = picture.height;
        }
    }

    fs::path dir;
    fs::path gallery;
    std::string design = "Test";
    // Its ReplaceExisting flag starts as false, so a test that writes twice must either remove the
    // album folder or set the flag.
    CCreateHTMLAlbum context;
    NString error;
};

TEST_F(HTMLGalleryTest, IndexPagesHoldTwentyFourEntriesAndEveryLinkNamesAFile)
{
    struct
    {
        // 24 files fill one page exactly and must not open an empty second one; 25 files give
        // pages of 24 and 1.
        int files;
        std::vector<int> entries;
    } cases[] = {{24, {24}}, {25, {24, 1}}};
    for (const auto& c : cases)
    {
        // ReplaceExisting is false here, so the album of the previous case would make this Write
        // fail.
        fs::remove_all(dir / "album");
        ASSERT_TRUE(Write(Pictures(c.files))) << ErrorText();
        const AlbumReading album = ReadAlbum(dir / "album", "Album");
        // at() throws when the script reported no page count, which ends the test as a failure
        // instead of reading out of range.
        ASSERT_EQ(album.Of("pages").at(0).at(1), std::to_string(c.entries.size())) << c.files;
        for (size_t page = 0; page < c.entries.size(); ++page)
        {
            char name[32];
            std::snprintf(name, sizeof name, "Album%02zu.html", page + 1);
            EXPECT_EQ(album.Entries(name), c.entries[page]) << name;
        }
        ExpectEveryLinkFound(album);
        EXPECT_TRUE(album.HasText("Holiday"));
        // Neither case needs a third page, so its presence would mean one page too many.
        EXPECT_FALSE(fs::exists(dir / "album" / "Album03.html"));
    }
}

TEST_F(HTMLGalleryTest, PageNumbersHaveAtLeastTwoDigits)
{
    settings().outputFilename = u"Album";
    const fs::path path = dir / "paging.html";
    // Opened as binary so the CRLF line ends checked below reach the file unchanged.
    FILE* stream = std::fopen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    // The page index counts from 0: 99 of 100 is the page shown as 100. It is the current page, so
    // it appears without a link, and Album100.html must not occur. The other pages show a plain
    // number but link to a padded file name, 1 to Album01.html.
    WriteHTMLGalleryPaging(stream, 99, 100);
    std::fclose(stream);
    const std::string text = Slurp(path);
    EXPECT_NE(text.find("<a href=\"Album01.html\">1</a>\r\n"), std::string::npos);
    EXPECT_NE(text.find("<a href=\"Album09.html\">9</a>\r\n"), std::string::npos);
    EXPECT_NE(text.find("<a class=\"current\">100</a>\r\n"), std::string::npos);
    EXPECT_EQ(text.find("Album100.html"), std::string::npos);
}

TEST_F(HTMLGalleryTest, TextsOfTheUserTheFilesAndThePicturesStayText)
{
    SetHTMLAlbumCaptionReader(&TestCaption);
    settings().title = u"<script>alert(1)</script>";
    settings().subTitle = u"Tom & \"Jerry\"";
    settings().writeFilename = true;
    settings().writeCaption = true;
    settings().writeImageAttributes = true;
    // The quote and angle brackets would break HTML attributes and text. In a link, # would start
    // a fragment and % an escape, so these names also test the encoding of addresses.
    const std::vector<FileEntry> files = {Picture(dir / "in" / "a\"b<c>.jpg", 8, 6),
                                          Picture(dir / "in" / "it's #1%.png", 8, 6)};
    for (int type : {kHTMLAlbumPhotoPages, kHTMLAlbumPopUps, kHTMLAlbumDirectLinks})
    {
        fs::remove_all(dir / "album");
        settings().outputType = type;
        ASSERT_TRUE(Write(files)) << ErrorText();
        const AlbumReading album = ReadAlbum(dir / "album", "Album");
        ExpectEveryLinkFound(album);
        // The one script element is the pop-up's own zoom function in the index page's head.
        EXPECT_EQ(album.Tags("script"), type == kHTMLAlbumPopUps ? 1 : 0) << type;
        EXPECT_TRUE(album.HasText("<script>alert(1)</script>")) << type;
        EXPECT_TRUE(album.HasText("Tom & \"Jerry\"")) << type;
        EXPECT_TRUE(album.HasText("a\"b<c>.jpg")) << type;
        // The source was a PNG; the name shown is that of the converted file in the album, hence
        // .jpg.
        EXPECT_TRUE(album.HasText("it's #1%.jpg")) << type;
        // Width, height and bits per pixel of the 8 by 6 pictures, which Picture makes with 24
        // bits.
        EXPECT_TRUE(album.HasText("8x6x24")) << type;
        // Thumbnails are PNG files even when the picture itself is a JPEG.
        EXPECT_TRUE(fs::exists(dir / "album" / "images" / "a\"b<c>_preview.png"));
    }
}

TEST_F(HTMLGalleryTest, WidePicturesAreReducedWithinTheBoxAndNeverEnlarged)
{
    struct
    {
        // The box is 1280 by 1024, and only a width above 1280 starts a reduction, so 1000x2000
        // stays. 3000x2000 becomes 1280 by 2000*1280/3000 = 853. 5000x1 would get a height of
        // 0.256 and is held at 1. 1281x5000 would still be 4996 high at width 1280, so the height
        // rules: 1281*1024/5000 = 262.
        int width, height, newWidth, newHeight;
    } cases[] = {{1000, 2000, 1000, 2000},
                 {3000, 2000, 1280, 853},
                 {10, 10, 10, 10},
                 {5000, 1, 1280, 1},
                 {1281, 5000, 262, 1024}};
    for (const auto& c : cases)
    {
        int w = 0, h = 0;
        ShrunkHTMLAlbumSize(settings(), c.width, c.height, w, h);
        EXPECT_EQ(w, c.newWidth) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.newHeight) << c.width << "x" << c.height;
    }
    // On disk at a tenth: a picture not wider than the box stays even when it is higher.
    settings().shrinkWidth = 128;
    // For wide.png, 200*128/300 gives 85, which is within 102, so the width alone decides.
    // tall.png is 100 wide, under 128, and keeps its height of 200.
    settings().shrinkHeight = 102;
    ASSERT_TRUE(
        Write({Picture(dir / "in" / "tall.png", 100, 200), Picture(dir / "in" / "wide.png", 300, 200)}))
        << ErrorText();
    int w = 0, h = 0;
    SizeOf(dir / "album" / "images" / "tall.jpg", w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 200);
    SizeOf(dir / "album" / "images" / "wide.jpg", w, h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 85);
}

// The output format is PNG, so a file that still has its old kind was copied, not converted. With
// shrinking on, the JPEG becomes a PNG although 8x6 is far below the limit: the setting decides,
// not the size.
TEST_F(HTMLGalleryTest, GifsAreCopiedAndJpegsOnlyWhileNothingIsReduced)
{
    const FileEntry gif = Picture(dir / "in" / "anim.gif", 8, 6);
    const FileEntry jpeg = Picture(dir / "in" / "photo.jpg", 8, 6);
    settings().outputFormat = kHTMLAlbumPng;
    for (bool shrinking : {true, false})
    {
        fs::remove_all(dir / "album");
        settings().shrinkImages = shrinking;
        ASSERT_TRUE(Write({gif, jpeg})) << ErrorText();
        const fs::path images = dir / "album" / "images";
        // Compares the bytes, since a GIF that was decoded and saved again could lose frames or
        // differ in other ways.
        EXPECT_EQ(Slurp(images / "anim.gif"), Slurp(dir / "in" / "anim.gif"));
        EXPECT_FALSE(fs::exists(images / "anim.png"));
        EXPECT_EQ(fs::exists(images / "photo.jpg"), !shrinking);
        EXPECT_EQ(fs::exists(images / "photo.png"), shrinking);
        if (!shrinking)
        {
            EXPECT_EQ(Slurp(images / "photo.jpg"), Slurp(dir / "in" / "photo.jpg"));
        }
        ExpectEveryLinkFound(ReadAlbum(dir / "album", "Album"));
    }
}

TEST_F(HTMLGalleryTest, TheDesignsThumbnailBoxHoldsTheThumbnails)
{
    Design(
        "<html><head><style>\n#images li { width: 130px; margin: 10px; }\n#images li div { height: 140px; }\n"
        "</style></head><body></body></html>\n",
        "<html><head><style>body { color: red; }</style></head></html>");
    ASSERT_TRUE(Write({Picture(dir / "in" / "wide.png", 400, 300), Picture(dir / "in" / "tall.png", 100, 400),
                       Picture(dir / "in" / "small.png", 50, 40)}))
        << ErrorText();
    // The box comes out 10 smaller than the design's numbers, 130 to 120 and 140 to 130, and is
    // stored in the settings by Write.
    EXPECT_EQ(settings().thumbWidth, 120);
    EXPECT_EQ(settings().thumbHeight, 130);
    struct
    {
        const char* name;
        // Within 120x130, 400x300 is bound by its width and gives 120x90; 100x400 is bound by its
        // height, 100*130/400 = 32.5, cut to 32. 50x40 fits already and is not enlarged.
        int width, height;
    } cases[] = {{"wide_preview.png", 120, 90}, {"tall_preview.png", 32, 130}, {"small_preview.png", 50, 40}};
    for (const auto& c : cases)
    {
        int w = 0, h = 0;
        SizeOf(dir / "album" / "images" / c.name, w, h);
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
    }
    const std::string index = Slurp(dir / "album" / "Album01.html");
    // The design was written with bare LF; the album page must carry the same style with CRLF.
    EXPECT_NE(index.find("<style>\r\n#images li { width: 130px;"), std::string::npos);
    EXPECT_NE(Slurp(dir / "album" / "images" / "wide.htm").find("body { color: red; }"), std::string::npos);
}

TEST_F(HTMLGalleryTest, AMissingOrStylelessDesignLeavesTheStoredBox)
{
    settings().design = u"NoSuchDesign";
    ASSERT_TRUE(Write({Picture(dir / "in" / "wide.png", 640, 480)})) << ErrorText();
    int w = 0, h = 0;
    SizeOf(dir / "album" / "images" / "wide_preview.png", w, h);
    // 640x480 halves to exactly 320x240, the stored box that applies when no design supplies one.
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    ExpectEveryLinkFound(ReadAlbum(dir / "album", "Album"));

    fs::remove_all(dir / "album");
    // This time both files exist, but the index has no style element and the photo page is empty,
    // so neither can supply a box.
    Design("<html><head><title>x</title></head></html>", "");
    ASSERT_TRUE(Write({Picture(dir / "in" / "wide.png", 640, 480)})) << ErrorText();
    EXPECT_EQ(Slurp(dir / "album" / "Album01.html").find("</head>"), std::string::npos);
    EXPECT_EQ(settings().thumbWidth, 320);
}

TEST_F(HTMLGalleryTest, TwoPicturesOfOneNameKeepTheirOwnFiles)
{
    // Three sources compete for one name once converted to JPEG. Case is ignored when names are
    // compared, so X.png clashes with both x.jpg and x (1).jpg and becomes X (2).jpg.
    const std::vector<FileEntry> files = {Picture(dir / "one" / "x.jpg", 8, 6, RGB(255, 0, 0)),
                                          Picture(dir / "two" / "x.jpg", 8, 6, RGB(0, 255, 0)),
                                          Picture(dir / "two" / "X.png", 8, 6, RGB(0, 0, 255))};
    ASSERT_TRUE(Write(files)) << ErrorText();
    const fs::path images = dir / "album" / "images";
    for (const char* name : {"x.jpg", "x (1).jpg", "X (2).jpg", "x_preview.png", "x (1)_preview.png", "x.htm",
                             "x (1).htm", "X (2).htm"})
        EXPECT_TRUE(fs::exists(images / name)) << name;
    // The sources differ in colour, so equal bytes would mean that one picture had overwritten the
    // other.
    EXPECT_NE(Slurp(images / "x.jpg"), Slurp(images / "x (1).jpg"));
    const AlbumReading album = ReadAlbum(dir / "album", "Album");
    EXPECT_EQ(album.Entries("Album01.html"), 3);
    ExpectEveryLinkFound(album);
}

TEST_F(HTMLGalleryTest, AnExistingAlbumIsReplacedOnlyWhenAgreed)
{
    const std::vector<FileEntry> files = Pictures(2);
    EXPECT_TRUE(ExistingHTMLAlbumFile(settings(), u"Album", files).IsEmpty());
    ASSERT_TRUE(Write(files)) << ErrorText();
    const fs::path first = dir / "album" / "Album01.html";
    // The added mark would vanish if the refused run touched the page, even if it wrote the same
    // content again.
    std::ofstream(first, std::ios::app) << "<!-- mine -->";
    const std::string before = Slurp(first);
    EXPECT_FALSE(Write(files));
    EXPECT_NE(ErrorText().find("Exists already: "), std::string::npos) << ErrorText();
    EXPECT_EQ(Slurp(first), before);
    // A picture of the album in the images folder counts as well.
    fs::remove(first);
    EXPECT_FALSE(Write(files));
    // With the index page gone, the message must name the picture p0, which is now the first file
    // in the way.
    EXPECT_NE(ErrorText().find("p0"), std::string::npos) << ErrorText();
    context.ReplaceExisting = true;
    EXPECT_TRUE(Write(files)) << ErrorText();
    EXPECT_TRUE(fs::exists(first));
}

TEST_F(HTMLGalleryTest, APictureOfTheAlbumsOwnImagesFolderStaysWhole)
{
    settings().outputFormat = kHTMLAlbumPng;
    // These sources lie where the album writes its output. With PNG output and a width limit of
    // 100, own.png would be reduced onto itself, so the run must choose another file for the
    // result. The GIF would be copied onto itself.
    const std::vector<FileEntry> files = {Picture(dir / "album" / "images" / "own.png", 300, 200),
                                          Picture(dir / "album" / "images" / "anim.gif", 8, 6)};
    const std::string png = Slurp(dir / "album" / "images" / "own.png"),
                      gif = Slurp(dir / "album" / "images" / "anim.gif");
    context.ReplaceExisting = true;
    settings().shrinkWidth = 100;
    ASSERT_TRUE(Write(files)) << ErrorText();
    EXPECT_EQ(Slurp(dir / "album" / "images" / "own.png"), png);
    EXPECT_EQ(Slurp(dir / "album" / "images" / "anim.gif"), gif);
    ExpectEveryLinkFound(ReadAlbum(dir / "album", "Album"));
}

TEST_F(HTMLGalleryTest, AnIndexPageThatCannotBeWrittenEndsTheAlbumThere)
{
    // A folder of that name makes opening the page for writing fail, whatever rights the test runs
    // with.
    fs::create_directories(dir / "album" / "Album02.html"); // a folder in the page's place
    context.ReplaceExisting = true;
    // Two pictures, then notes that are copied and get no entry, to reach the second page cheaply.
    std::vector<FileEntry> files = Pictures(2);
    // 2 pictures and 23 notes make 25 files. Pages are counted by files, not entries, so the 25th
    // file calls for Album02.html although page 1 holds only two entries.
    for (int i = 0; i < 23; ++i)
    {
        const fs::path note = dir / "in" / ("note" + std::to_string(i) + ".txt");
        std::ofstream(note) << "note";
        files.push_back(Entry(note));
    }
    EXPECT_FALSE(Write(files));
    EXPECT_NE(ErrorText().find("Failed to create: "), std::string::npos) << ErrorText();
    EXPECT_NE(ErrorText().find("Album02.html"), std::string::npos) << ErrorText();
    // What was written holds together: page 1 and its pictures' pages.
    const AlbumReading album = ReadAlbum(dir / "album", "Album01");
    EXPECT_EQ(album.Entries("Album01.html"), 2);
    for (const auto& line : album.Of("link"))
    {
        // Links to the page that failed are excepted, both from the index page and, with "../",
        // from the pages in the images folder.
        if (line[2] != "../Album02.html" && line[2] != "Album02.html")
        {
            EXPECT_EQ(line.back(), "ok") << line[1] << " -> " << line[2];
        }
    }
}

TEST_F(HTMLGalleryTest, TheAlbumNameIsABareFileName)
{
    const std::vector<FileEntry> files = Pictures(1);
    // Covers a step out of the folder, a subfolder, an empty name and a bare parent reference.
    // Each must be refused with a message and before the album folder is created, as the checks
    // after the loop show.
    for (const WCHAR* name : {u"../outside", u"sub/Album", u"", u".."})
    {
        EXPECT_FALSE(Write(files, name)) << Utf16ToUtf8(name);
        EXPECT_FALSE(ErrorText().empty());
    }
    EXPECT_FALSE(fs::exists(dir / "outside01.html"));
    settings().outputDirectory.Empty();
    EXPECT_FALSE(Write(files));
    EXPECT_EQ(ErrorText(), "No output folder");
    settings().outputDirectory = WideOf(dir / "album");
    EXPECT_FALSE(fs::exists(dir / "album"));
    // A typed extension is no part of the name.
    ASSERT_TRUE(Write(files, u"Holiday.html")) << ErrorText();
    EXPECT_TRUE(fs::exists(dir / "album" / "Holiday01.html"));
}

TEST_F(HTMLGalleryTest, APictureThatDoesNotLoadGetsNoEntry)
{
    std::vector<FileEntry> files = Pictures(1);
    fs::create_directories(dir / "in");
    std::ofstream(dir / "in" / "broken.png") << "not a picture";
    files.push_back(Entry(dir / "in" / "broken.png"));
    // The broken picture comes last, so Write reports failure, yet the album is still written with
    // an entry for the good one.
    EXPECT_FALSE(Write(files));
    EXPECT_NE(ErrorText().find("broken.png"), std::string::npos) << ErrorText();
    const AlbumReading album = ReadAlbum(dir / "album", "Album");
    EXPECT_EQ(album.Entries("Album01.html"), 1);
    ExpectEveryLinkFound(album);
    // Last in the list, a good picture decides.
    std::swap(files[0], files[1]);
    // The first run left an album behind, which would otherwise stop this one before it reached
    // the pictures.
    context.ReplaceExisting = true;
    EXPECT_TRUE(Write(files)) << ErrorText();
}

TEST_F(HTMLGalleryTest, TheSettingsKeepTheNameWithoutExtension)
{
    NRegistry registry(HKEY_CURRENT_USER);
    // With no stored name, loading must fall back to the default, MyPhotos.
    registry.DeleteKey(kSettingsKeyPath, u"CreateHTMLAlbumOutputFilename");
    LoadHTMLAlbumSettings();
    EXPECT_EQ(U16(settings().outputFilename), u"MyPhotos");
    EXPECT_EQ(settings().outputFormat, kHTMLAlbumJpg);
    EXPECT_EQ(settings().shrinkWidth, 1280);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the title open.
    EXPECT_EQ(U16(settings().title).rfind(u"Photos ", 0), 0u);
    settings().outputFilename = u"Holiday.html";
    settings().shrinkHeight = 77;
    SaveHTMLAlbumSettings();
    // Saving also cuts the extension from the settings in memory, not just from the stored value.
    EXPECT_EQ(U16(settings().outputFilename), u"Holiday");
    // Resets the settings in memory, so the values checked next can only have come from the store.
    settings() = HTMLAlbumSettings();
    LoadHTMLAlbumSettings();
    EXPECT_EQ(U16(settings().outputFilename), u"Holiday");
    EXPECT_EQ(settings().shrinkHeight, 77);
}

TEST_F(HTMLGalleryTest, DesignsAreNamedByTheirPreviewsUpToTheFirstUnderscore)
{
    // A and B_x have previews and give the names A and B. .C is a hidden file, and D has an index
    // page but no preview, so both are left out.
    for (const char* name : {"A_preview.jpg", "B_x_preview.jpg", ".C_preview.jpg", "D_index.html"})
        std::ofstream(gallery / name) << "x";
    // A folder with a fitting name is no design either.
    fs::create_directories(gallery / "E_preview.jpg");
    std::vector<std::u16string> found;
    for (const NString& path : FindHTMLAlbumDesigns())
        found.push_back(U16(path));
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(found.begin(), found.end());
    const std::u16string folder = Utf8ToUtf16(gallery.string()) + u"/";
    EXPECT_EQ(found, (std::vector<std::u16string>{folder + u"A", folder + u"B"}));
}
} // namespace
