// The 3D photo export over stereo files made in the test: a side-by-side JPS of two 1920 x 1080
// views and a two-picture MPO; each style's files on disk with their views, names and no
// metadata of the source; a plain JPEG refused.
#include "tools/batch/StereoExport.h"

#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Runs a shell command and returns what it printed to standard output, line end included. Standard
// error is not collected, and a pipe that cannot be opened gives an empty string, the same as a
// silent command.
std::string Captured(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n = 0;
        // The count from fread sets how much is appended, so a short last block adds no stale
        // bytes from the buffer.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

std::string Narrow(const NString& text) { return Utf16ToUtf8(U16View(text)); }

// Each test gets a fresh temporary folder with its sources at the top and an "out" folder for
// results. The helpers build the sources through the program's own JPEG writer, and At reads the
// results back through its own reader.
class StereoExportTest : public ::testing::Test
{
protected:
    // Runs once before the first test, since both making the sources and reading the results need
    // the formats registered.
    static void SetUpTestSuite() { RegisterBuiltInFormats(); }
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tvq-stereo-XXXXXX";
        dir = mkdtemp(pattern);
        fs::create_directories(dir / "out");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Fills the whole picture with the right colour and then paints the left half over it. At
    // width 3840 the left colour covers columns 0 to 1919. The function returns void because the
    // ASSERT macros need that, and a failed one leaves only this helper, not the test that called
    // it.
    void Jpeg(const fs::path& path, int width, int height, COLORREF left, COLORREF right, bool tagged = false) const
    {
        NImage picture(width, height, 24, right);
        picture.FillRect(0, 0, width / 2, height, left);
        ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(path.string()).c_str(), kFileTypeJPG, nullptr), 0);
        if (tagged)
        {
            // Puts a camera make into the file with exiftool, which must therefore be installed.
            // Without -overwrite_original the tool would leave a backup copy beside the source.
            ASSERT_EQ(std::system(("exiftool -q -overwrite_original -Make=SourceCamera '" + path.string() + "'").c_str()),
                      0);
        }
    }
    // A side-by-side pair: red left, blue right.
    FileEntry Jps(const std::string& name, int width, int height) const
    {
        Jpeg(dir / name, width, height, RGB(255, 0, 0), RGB(0, 0, 255), true);
        return Entry(name);
    }
    // Two pictures one after the other: the left view green, the right one yellow.
    FileEntry Mpo(const std::string& name) const
    {
        Jpeg(dir / "l.jpg", 64, 48, RGB(0, 255, 0), RGB(0, 255, 0));
        Jpeg(dir / "r.jpg", 64, 48, RGB(255, 255, 0), RGB(255, 255, 0));
        std::ofstream out(dir / name, std::ios::binary);
        // The second JPEG starts right where the first one ends, with no index between them. The
        // stream is flushed and closed when it goes out of scope, before the caller can use the
        // entry, and Entry itself only needs the name.
        out << std::ifstream(dir / "l.jpg", std::ios::binary).rdbuf() << std::ifstream(dir / "r.jpg", std::ios::binary).rdbuf();
        return Entry(name);
    }
    // Builds the path without touching the disk, so it can also name a file that does not exist.
    FileEntry Entry(const std::string& name) const
    {
        FileEntry entry;
        const std::u16string path = Utf8ToUtf16((dir / name).string());
        std::copy(path.begin(), path.end(), entry.Path);
        return entry;
    }
    StereoExportJob Job(int style) const
    {
        StereoExportJob job;
        job.style = style;
        // Replaces the default naming: the tool text "pair.mpo_Left" with extension "jpg" becomes
        // out/pair.mpo_Left.jpg. The callback captures the fixture, so a job must not outlive its
        // test.
        job.outputName = [this](const WCHAR* tool, const WCHAR* extension)
        { return NString(Utf8ToUtf16((dir / "out" / (Utf16ToUtf8(tool) + "." + Utf16ToUtf8(extension))).string()).c_str()); };
        return job;
    }
    // The colour at the point of a written file, as our reader decodes it.
    static COLORREF At(const NString& path, int x, int y, int* width = nullptr, int* height = nullptr)
    {
        NImage picture;
        if (LoadImageFile(&picture, path, false, true, nullptr, 0) != 0)
            return CLR_INVALID;
        if (width)
            *width = picture.width;
        if (height)
            *height = picture.height;
        // Rows are stored bottom up with three bytes a pixel in blue, green, red order. In a
        // picture 48 high, y = 10 is therefore row 37.
        const BYTE* pixel = picture.Row(picture.height - 1 - y) + 3 * x;
        // Colours near the pure ones, as the JPEG codec rounds them.
        auto level = [](BYTE v) { return v > 200 ? 255 : v < 60 ? 0 : v; };
        return RGB(level(pixel[2]), level(pixel[1]), level(pixel[0]));
    }

    fs::path dir;
};

TEST_F(StereoExportTest, SideBySideOfTwoFullHdViewsIsOneWideJpegWithoutTheSourcesMetadata)
{
    C3DPhotoExport context;
    StereoExportJob job = Job(kStereoSideBySide);
    // Two views of 1920 columns each. Column 100 lies in the left one and column 3700 in the right
    // one, so swapped or scaled views would show.
    NString error;
    const std::vector<FileEntry> files = {Jps("pair.jps", 3840, 1080)};
    ASSERT_TRUE(ExportStereoPhotos(context, files, job, error)) << Narrow(error);
    ASSERT_EQ(job.written.size(), 1u);
    EXPECT_NE(Narrow(job.written[0]).find("pair.jps_SBS.jpg"), std::string::npos);
    int width = 0, height = 0;
    EXPECT_EQ(At(job.written[0], 100, 500, &width, &height), RGB(255, 0, 0));
    EXPECT_EQ(width, 3840);
    EXPECT_EQ(height, 1080);
    EXPECT_EQ(At(job.written[0], 3700, 500), RGB(0, 0, 255));
    // The writer's own banner at most, nothing of the camera's.
    ASSERT_EQ(Captured("exiftool -s -s -s -Make '" + (dir / "pair.jps").string() + "'"), "SourceCamera\n");
    EXPECT_EQ(Captured("exiftool -s -s -s -Make '" + Narrow(job.written[0]) + "'").find("SourceCamera"), std::string::npos);
    EXPECT_TRUE(context.Idle);
}

TEST_F(StereoExportTest, EachStyleWritesItsViewsOfAnMpo)
{
    const std::vector<FileEntry> files = {Mpo("pair.mpo")};
    struct Case
    {
        int style;
        std::vector<std::pair<std::string, COLORREF>> outputs;
    };
    // The order of the outputs counts: for both views the left file must come first in
    // job.written.
    const Case cases[] = {{kStereoLeft, {{"pair.mpo_Left.jpg", RGB(0, 255, 0)}}},
                          {kStereoRight, {{"pair.mpo_Right.jpg", RGB(255, 255, 0)}}},
                          {kStereoBoth, {{"pair.mpo_Left.jpg", RGB(0, 255, 0)}, {"pair.mpo_Right.jpg", RGB(255, 255, 0)}}}};
    for (const Case& c : cases)
    {
        // Adds the style number to a failure message, since the cases share the same assertions.
        SCOPED_TRACE(c.style);
        C3DPhotoExport context;
        StereoExportJob job = Job(c.style);
        NString error;
        ASSERT_TRUE(ExportStereoPhotos(context, files, job, error)) << Narrow(error);
        ASSERT_EQ(job.written.size(), c.outputs.size());
        for (size_t i = 0; i < c.outputs.size(); ++i)
        {
            EXPECT_NE(Narrow(job.written[i]).find(c.outputs[i].first), std::string::npos) << Narrow(job.written[i]);
            int width = 0, height = 0;
            EXPECT_EQ(At(job.written[i], 10, 10, &width, &height), c.outputs[i].second);
            EXPECT_EQ(width, 64);
            EXPECT_EQ(height, 48);
        }
    }
}

TEST_F(StereoExportTest, TwoFilesTakeNamesWhoseCountersDifferByOne)
{
    // The wizard's output folder under a home of the test's own.
    const char* home = std::getenv("HOME");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    const std::string savedHome = home ? home : "";
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    C3DPhotoExport context;
    // No outputName is set here, so the export picks its own default names.
    StereoExportJob job;
    job.style = kStereoBoth;
    NString error;
    const std::vector<FileEntry> files = {Mpo("IMG_0001.MPO")};
    // The result is kept and asserted only after the environment is set back, since a failed
    // ASSERT leaves the test at once.
    const bool ok = ExportStereoPhotos(context, files, job, error);
    setenv("HOME", savedHome.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(ok) << Narrow(error);
    ASSERT_EQ(job.written.size(), 2u);
    auto counter = [](const NString& path)
    {
        const std::string name = Narrow(path);
        // Takes the three digits before a four-character extension: a name ending in "007.jpg"
        // gives 7.
        return std::stoi(name.substr(name.size() - 7, 3));
    };
    EXPECT_NE(Narrow(job.written[0]).find("TVQ_IMG_0001.MPO_Left - "), std::string::npos) << Narrow(job.written[0]);
    EXPECT_NE(Narrow(job.written[1]).find("TVQ_IMG_0001.MPO_Right - "), std::string::npos);
    EXPECT_EQ(counter(job.written[1]), counter(job.written[0]) + 1);
    EXPECT_TRUE(fs::exists(Narrow(job.written[1])));
}

TEST_F(StereoExportTest, APlainJpegAndAnUnknownStyleAreRefusedAndTheRestGoesOn)
{
    Jpeg(dir / "photo.jpg", 64, 48, RGB(0, 0, 0), RGB(0, 0, 0));
    C3DPhotoExport context;
    StereoExportJob job = Job(kStereoLeft);
    NString error;
    // One file that is no stereo picture, one good one, and one that was never created. The call
    // must return false and still write the good one in the middle.
    const std::vector<FileEntry> files = {Entry("photo.jpg"), Mpo("pair.mpo"), Entry("gone.mpo")};
    EXPECT_FALSE(ExportStereoPhotos(context, files, job, error));
    EXPECT_NE(Narrow(error).find("photo.jpg"), std::string::npos) << Narrow(error);
    ASSERT_EQ(job.written.size(), 1u);
    EXPECT_NE(Narrow(job.written[0]).find("pair.mpo_Left"), std::string::npos);

    // A valid source with a style outside the known ones, so the refusal can only come from the
    // style. The last check passes no files at all, which also counts as failure.
    StereoExportJob odd = Job(7);
    const std::vector<FileEntry> pair = {Entry("pair.mpo")};
    EXPECT_FALSE(ExportStereoPhotos(context, pair, odd, error));
    EXPECT_TRUE(odd.written.empty());
    EXPECT_FALSE(ExportStereoPhotos(context, {}, odd, error));
}
} // namespace
