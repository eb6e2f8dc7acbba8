// Several files as one PDF, read back with poppler's tools: one page per picture in list order,
// media and unreadable files giving none, a transparent picture on white, and a target that cannot
// be written reported as the failure it is.
#include "fileops/PdfOfFiles.h"

#include "formats/BuiltInFormats.h"
#include "imagefile/tests/CodecTestSupport.h"
#include "imagefile/tests/JpegTestSupport.h"
#include "imagefile/tests/PngTestSupport.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
namespace fs = std::filesystem;
using codectest::RunChecked;
using codectest::RunCommand;

class PdfOfFiles : public codectest::TempFolder
{
protected:
    void SetUp() override
    {
        codectest::TempFolder::SetUp();
        if (RunCommand("command -v pdfinfo").empty() || RunCommand("command -v pdftoppm").empty())
            GTEST_SKIP() << "poppler-utils is not installed (scripts/install-deps.sh)";
        RegisterBuiltInFormats();
    }
    NString P(const std::string& name) const { return NString(Utf8ToUtf16(Path(name).string()).c_str()); }
};

TEST_F(PdfOfFiles, ThreeJpegsAndAnMp3MakeThreePagesAndATransparentPngLiesOnWhite)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        codectest::WriteBytes(Path(name), jpegtest::EncodeTestJpeg({}));
    codectest::WriteBytes(Path("d.mp3"), "ID3 no song");
    codectest::WriteBytes(Path("broken.jpg"), "no picture");
    ASSERT_TRUE(WriteFilesToPdf(U16("three.pdf").c_str(),
                                {P("a.jpg"), P("d.mp3"), P("b.jpg"), P("broken.jpg"), P("c.jpg"), P("")}));
    EXPECT_NE(RunCommand("pdfinfo " + Q("three.pdf")).find("Pages:           3"), std::string::npos);

    pngtest::TestPng clear;
    clear.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    // Opaque black on the left half, transparent black on the right.
    clear.pixel = [](int x, int, std::vector<int>& samples) { samples = {0, 0, 0, x < 4 ? 255 : 0}; };
    codectest::WriteBytes(Path("clear.png"), pngtest::EncodePng(clear));
    ASSERT_TRUE(WriteFilesToPdf(U16("clear.pdf").c_str(), {P("clear.png")}));
    ASSERT_TRUE(RunChecked("pdftoppm -r 10 -singlefile " + Q("clear.pdf") + " " + Q("page")).ok);
    const std::string ppm = codectest::ReadBytes(Path("page.ppm"));
    ASSERT_GT(ppm.size(), 3u);
    // The rendered page's last pixel lies in the transparent half: white, not the picture's black.
    const size_t pixels = ppm.find('\n', ppm.find('\n', ppm.find('\n') + 1) + 1) + 1;
    EXPECT_LE(static_cast<unsigned char>(ppm[pixels]), 40u) << "the opaque half stays black";
    EXPECT_GE(static_cast<unsigned char>(ppm[ppm.size() - 2]), 240u) << "white, give or take the page's compression";
}

TEST_F(PdfOfFiles, ATargetThatCannotBeWrittenIsAFailureAndAnEmptyListAPdfWithoutPages)
{
    codectest::WriteBytes(Path("a.jpg"), jpegtest::EncodeTestJpeg({}));
    EXPECT_FALSE(WriteFilesToPdf(U16("no/such/folder/out.pdf").c_str(), {P("a.jpg")}));
    EXPECT_FALSE(fs::exists(Path("no/such/folder/out.pdf")));
    EXPECT_FALSE(WriteFilesToPdf(nullptr, {P("a.jpg")}));
    EXPECT_TRUE(WriteFilesToPdf(U16("empty.pdf").c_str(), {P("d.mp3")}));
    EXPECT_TRUE(fs::exists(Path("empty.pdf")));
}
} // namespace
