/*
 * Checks how NImageFileSVG renders documents that are written as text into a temporary folder.
 * Small builder functions make the text, Load renders it as a thumbnail or at full size, and
 * Compare measures the picture against pixels that Rgba gets from rsvg-convert or ImageMagick.
 * NImage stores its rows bottom first with blue as the first byte, the reference bytes run top
 * first with red first, so comparisons turn both. The remaining tests look at result codes, the
 * largest allocation and which references a document can follow.
 */
#include "imagefile/NImageFileSVG.h"

#include "imagefile/ContentTests.h"
#include "imagefile/tests/AllocationWatch.h"
#include "imagefile/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace
{
using codectest::ReadBytes;
using codectest::RunChecked;
using codectest::WriteBytes;
namespace fs = std::filesystem;

// A blue rectangle and a half-transparent red circle on a transparent ground.
std::string Drawing(const std::string& size)
{
    // The size text lands unescaped among the root's attributes, so callers pass whole attributes
    // or nothing. Shapes are in percent and follow any size: at 500 x 250 the rectangle covers x
    // 50 to 350 and the circle, whose radius is 15% of the normalised diagonal of about 395,
    // covers x 341 to 459.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + size +
           "><rect x=\"10%\" y=\"10%\" width=\"60%\" height=\"60%\" fill=\"#3080c0\"/>"
           "<circle cx=\"80%\" cy=\"50%\" r=\"15%\" fill=\"red\" fill-opacity=\"0.5\"/></svg>\n";
}

class SvgFile : public codectest::TempFolder
{
protected:

    // The reference rendering as straight RGBA bytes, top row first.
    std::string Rgba(const std::string& command) const
    {
        // The redirection is appended to the text, so in a pipeline it silences the last command
        // only. The check below is an EXPECT because ASSERT cannot be used in a function that
        // returns a value; short output is then caught by the size test in Compare.
        const codectest::CommandResult result = RunChecked(command + " 2>/dev/null");
        EXPECT_TRUE(result.ok) << command;
        return result.out;
    }
};

// How far the picture is from straight RGBA bytes, top row first: the largest difference of a
// colour sample where both are opaque, and of an alpha sample anywhere.
struct Difference
{
    int colour = 0;
    int alpha = 0;
};

Difference Compare(const NImage& image, const std::string& rgba)
{
    Difference d;
    // 1000 is more than two bytes can differ, so a wrong depth or size fails whatever limit the
    // caller sets. Leaving here also keeps the loops from reading past the end of the reference.
    if (image.bitCount != 32 || rgba.size() != size_t(image.width) * image.height * 4)
        return {1000, 1000};
    for (int y = 0; y < image.height; ++y)
    {
        const BYTE* row = image.Row(image.height - 1 - y);
        for (int x = 0; x < image.width; ++x)
        {
            const BYTE* p = row + 4 * x;
            const auto* q = reinterpret_cast<const BYTE*>(rgba.data()) + (size_t(y) * image.width + x) * 4;
            d.alpha = std::max(d.alpha, std::abs(p[3] - q[3]));
            // Colour counts only where both pixels are opaque, since at partial alpha the straight
            // colour depends on how each renderer rounds. The index 2 - c pairs blue-first with
            // red-first bytes: c = 0 compares p[2] with q[0], both red.
            if (p[3] == 255 && q[3] == 255)
                for (int c = 0; c < 3; ++c)
                    d.colour = std::max(d.colour, std::abs(p[2 - c] - q[c]));
        }
    }
    return d;
}

TEST_F(SvgFile, RenderSizesFollowTheDocumentAndTheThumbnailFlag)
{
    WriteBytes(Path("small.svg"), Drawing("width=\"100\" height=\"50\""));
    WriteBytes(Path("large.svg"), Drawing("width=\"6000px\" height=\"3000px\""));
    WriteBytes(Path("viewbox.svg"), Drawing("viewBox=\"0 0 40 30\""));
    struct Case
    {
        const char* name;
        bool thumbnail;
        int width, height;
    };
    // The width is raised to 3840 for a full load and to 500 for a thumbnail, with the height in
    // proportion: 100 x 50 gives 3840 x 1920 or 500 x 250. A document that is already wider keeps
    // its size, even as a thumbnail. With a viewBox alone the ratio comes from it: 500 * 30 / 40 =
    // 375.
    for (const Case& c : {Case{"small.svg", false, 3840, 1920}, Case{"small.svg", true, 500, 250},
                          Case{"large.svg", false, 6000, 3000}, Case{"large.svg", true, 6000, 3000},
                          Case{"viewbox.svg", true, 500, 375}})
    {
        NImageFileSVG file;
        NImage target;
        ASSERT_EQ(file.Load(U16(c.name).c_str(), c.thumbnail, false, &target), kImageFileNoError) << c.name;
        EXPECT_EQ(target.width, c.width) << c.name;
        EXPECT_EQ(target.height, c.height) << c.name;
        EXPECT_EQ(target.bitCount, 32) << c.name;
        EXPECT_EQ(file.originalWidth, c.width);
        EXPECT_EQ(file.originalHeight, c.height);
        // The picture went into the target, so the object's own image must stay unset while its
        // original size is still filled in.
        EXPECT_FALSE(file.image.valid);
        EXPECT_EQ(file.GetFileType(), kFileTypeSVG);
        EXPECT_EQ(file.GetBytesRead(), ReadBytes(Path(c.name)).size());
    }
}

TEST_F(SvgFile, PixelsAgreeWithRsvgConvertAndImageMagick)
{
    WriteBytes(Path("small.svg"), Drawing("width=\"100\" height=\"50\""));
    NImageFileSVG thumb;
    // A null target makes Load put the picture into the object's own image. The thumbnail of a 100
    // x 50 document is 500 x 250, the same size that rsvg-convert is asked for below.
    ASSERT_EQ(thumb.Load(U16("small.svg").c_str(), true, false, nullptr), kImageFileNoError);
    const Difference byRsvg =
        Compare(thumb.image, Rgba("rsvg-convert -w 500 -h 250 " + Q("small.svg") + " | convert png:- -depth 8 rgba:-"));
    EXPECT_LE(byRsvg.colour, 2);
    EXPECT_LE(byRsvg.alpha, 8);
    // Transparent where nothing is drawn, straight half-transparent red in the circle's free part.
    const BYTE* corner = thumb.image.Row(249);
    // Row 249 is the top one of 250, so this is the top left pixel, outside both shapes.
    EXPECT_EQ(corner[3], 0);
    // At x = 450 the pixel is past the rectangle, which ends at 350, and inside the circle, which
    // reaches about 459 at this height. An opacity of 0.5 gives 127.5, hence 128 with a tolerance
    // of 1.
    const BYTE* circle = thumb.image.Row(125) + 4 * 450;
    EXPECT_NEAR(circle[2], 255, 1);
    EXPECT_NEAR(circle[3], 128, 1);

    // ImageMagick renders at the document's own size, which a full load keeps when it is wider.
    WriteBytes(Path("wide.svg"), Drawing("width=\"4000\" height=\"1000\""));
    NImageFileSVG full;
    ASSERT_EQ(full.Load(U16("wide.svg").c_str(), false, false, nullptr), kImageFileNoError);
    ASSERT_EQ(full.image.width, 4000);
    const Difference byMagick =
        Compare(full.image, Rgba("convert -background none " + Q("wide.svg") + " -depth 8 rgba:-"));
    // Its own rasteriser smooths the edges a little differently.
    EXPECT_LE(byMagick.colour, 4);
    EXPECT_LE(byMagick.alpha, 16);
}

// Group opacity and filters render through intermediate surfaces of the library.
TEST_F(SvgFile, OpacityGroupsAndFiltersRenderAsRsvgConvertRendersThem)
{
    // The opaque ground makes the whole picture opaque, so Compare takes the colours of the
    // blended circle and the blurred square into account instead of skipping them.
    WriteBytes(Path("groups.svg"),
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\"><rect width=\"100\" "
               "height=\"50\" fill=\"#137\"/><circle cx=\"50\" cy=\"25\" r=\"10\" fill=\"#fc6\" opacity=\"0.7\"/>"
               "<filter id=\"b\"><feGaussianBlur stdDeviation=\"2\"/></filter><rect x=\"5\" y=\"5\" width=\"10\" "
               "height=\"10\" fill=\"red\" filter=\"url(#b)\"/></svg>");
    NImageFileSVG file;
    ASSERT_EQ(file.Load(U16("groups.svg").c_str(), true, false, nullptr), kImageFileNoError);
    const Difference d =
        Compare(file.image, Rgba("rsvg-convert -w 500 -h 250 " + Q("groups.svg") + " | convert png:- -depth 8 rgba:-"));
    EXPECT_LE(d.colour, 2);
    EXPECT_LE(d.alpha, 2);
}

TEST_F(SvgFile, ADocumentThatShowsNothingBecomesTwentyFourBits)
{
    WriteBytes(Path("empty.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
                                  "<rect width=\"20\" height=\"10\" fill-opacity=\"0\"/></svg>");
    NImageFileSVG file;
    ASSERT_EQ(file.Load(U16("empty.svg").c_str(), true, false, nullptr), kImageFileNoError);
    // With no visible pixel the alpha channel is dropped, while the size still follows the
    // thumbnail rule: 20 x 10 becomes 500 x 250.
    EXPECT_EQ(file.image.bitCount, 24);
    EXPECT_EQ(file.image.width, 500);
    EXPECT_EQ(file.image.height, 250);
    // Known by extension only, and never written.
    const std::string text = ReadBytes(Path("empty.svg"));
    EXPECT_FALSE(IsSvgData(reinterpret_cast<const BYTE*>(text.data()), 0, text.size()));
    EXPECT_EQ(file.Save(U16("out.svg").c_str(), &file.image, nullptr), kImageFileFormatNotSupported);
}

std::string BillionLaughs()
{
    // Nine levels of ten references each turn &lol9; into 10^9 copies of a three-letter word,
    // about 3 GB of text, from a document of about a kilobyte.
    std::string entities = "<!ENTITY lol0 \"lol\">\n";
    for (int i = 1; i < 10; ++i)
    {
        std::string value;
        for (int k = 0; k < 10; ++k)
            value += "&lol" + std::to_string(i - 1) + ";";
        entities += "<!ENTITY lol" + std::to_string(i) + " \"" + value + "\">\n";
    }
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n" + entities +
           "]>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><text y=\"5\">&lol9;</text></svg>";
}

std::string Nested(int depth)
{
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
    for (int i = 0; i < depth; ++i)
        s += "<g>";
    s += "<rect width=\"5\" height=\"5\"/>";
    for (int i = 0; i < depth; ++i)
        s += "</g>";
    return s + "</svg>";
}

TEST_F(SvgFile, HostileDocumentsGiveResultsWithoutLargeAllocations)
{
    const std::string whole = Drawing("width=\"100\" height=\"50\"");
    struct Case
    {
        const char* what;
        std::string text;
        NImageFileResult expected;
    };
    // The expected codes fall into three groups: text that cannot be parsed gives
    // FormatInitialization, a size that is too large gives SubfeatureNotSupported, and a size that
    // is zero or absent gives ImageDecodeFailed.
    const Case cases[] = {
        {"billion laughs", BillionLaughs(), kImageFileFormatInitialization},
        {"100000 deep", Nested(100000), kImageFileFormatInitialization},
        {"a billion pixels wide", Drawing("width=\"1000000000\" height=\"10\""), kImageFileFormatSubfeatureNotSupported},
        {"too tall for a surface", Drawing("width=\"10\" height=\"100000\""), kImageFileFormatSubfeatureNotSupported},
        {"zero width", Drawing("width=\"0\" height=\"10\""), kImageFileImageDecodeFailed},
        {"no size", Drawing(""), kImageFileImageDecodeFailed},
        {"truncated", whole.substr(0, whole.size() / 2), kImageFileFormatInitialization},
        {"not XML", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(40, '\x01'), kImageFileFormatInitialization},
        {"empty file", "", kImageFileFormatInitialization},
    };
    for (const Case& c : cases)
    {
        WriteBytes(Path("hostile.svg"), c.text);
#if defined(TVQ_WATCHES_ALLOCATIONS)
        // Created anew for each case after its file is written, so that one case's allocations do
        // not count for the next. The limit below is 64 MiB.
        codectest::AllocationWatch watch;
#endif
        NImageFileSVG file;
        EXPECT_EQ(file.Load(U16("hostile.svg").c_str(), false, false, nullptr), c.expected) << c.what;
#if defined(TVQ_WATCHES_ALLOCATIONS)
        EXPECT_LT(watch.LargestSoFar(), 64u << 20) << c.what;
#endif
    }
    NImageFileSVG missing;
    // A file that does not exist gives the same code as one that cannot be parsed.
    EXPECT_EQ(missing.Load(U16("missing.svg").c_str(), false, false, nullptr), kImageFileFormatInitialization);
}

// A document showing one picture by reference over its whole area.
std::string Showing(const std::string& href)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\" "
           "height=\"10\"><image width=\"10\" height=\"10\" xlink:href=\"" +
           href + "\"/></svg>";
}

TEST_F(SvgFile, ReferencesReachOnlyTheDocumentsOwnFolder)
{
    const fs::path inner = dir / "doc";
    fs::create_directories(inner / "sub");
    ASSERT_TRUE(RunChecked("convert -size 10x10 xc:lime " + Q("outside.png") + " && cp " + Q("outside.png") + " " +
                           Q("doc/sub/inside.png"))
                    .ok);
    // The link itself lies in the document's folder but its target does not, so a check of the
    // name alone would let it through.
    fs::create_symlink(dir / "outside.png", inner / "link.png");

    // A listening socket on the loopback: a document must never connect to it.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so the system picks a free one; getsockname below reads it back for
    // the address in the document.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x.png";

    struct Case
    {
        const char* href;
        std::string text;
        bool drawn;
    };
    const Case cases[] = {
        {"below", Showing("sub/inside.png"), true},
        {"parent", Showing("../outside.png"), false},
        {"absolute", Showing("file://" + (dir / "outside.png").string()), false},
        {"link out", Showing("link.png"), false},
        {"network", Showing(url), false},
    };
    for (const Case& c : cases)
    {
        WriteBytes(inner / "doc.svg", c.text);
        NImageFileSVG file;
        // A reference that is refused does not fail the load; the document is drawn without the
        // picture.
        ASSERT_EQ(file.Load(Utf8ToUtf16((inner / "doc.svg").string()).c_str(), true, false, nullptr),
                  kImageFileNoError)
            << c.href;
        // Lime where the picture was drawn; nothing visible otherwise.
        const BYTE* centre = file.image.Row(250) + (file.image.bitCount / 8) * 250;
        // The depth is tested first because a document that shows nothing comes out with 24 bits,
        // where centre[3] would belong to the next pixel.
        EXPECT_EQ(file.image.bitCount == 32 && centre[3] == 255 && centre[1] == 255, c.drawn) << c.href;
    }
    // The system queues connections on a listening socket by itself, so an attempt during the
    // loads would still be waiting here. The socket is non-blocking, so accept returns -1 at once
    // when there is none.
    EXPECT_LT(::accept(listener, nullptr, nullptr), 0);
    ::close(listener);
}
} // namespace
