// The PNG optimiser's job over PNGs made by Pillow and optipng in the test: every rewritten file
// shows the same frames (as Pillow decodes them) and is never larger; metadata removal as asked;
// dates kept; a rewrite that cannot be put in place, a cancel and bad files leave the originals.
#include "tools/batch/PngOptimizer.h"

#include "editor/EditObject.h"
#include "editor/TvqDocument.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/File.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Returns what the command prints to standard output and drops its exit status. A pipe that cannot
// be opened gives an empty string, so failures show up only as missing text.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Used to prove that a file is byte for byte the same, which is stricter than comparing decoded
// frames.
std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Utf8Of(const NString& text) { return Utf16ToUtf8(U16View(text)); }

// The fixtures, by Pillow: patterns with flat runs and noise, still and animated.
constexpr char kMakeFixtures[] = R"(
import sys, random
from PIL import Image
d = sys.argv[1]
random.seed(7)
def pattern(mode, w, h, shift=0):
    im = Image.new('RGBA', (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            v = (x * 4 + shift) % 256 if y < h // 2 else random.randrange(0, 256, 51)
            px[x, y] = (v, (y * 5) % 256, 255 - v, 255 if x < w - 4 else 0)
    return im.convert(mode) if mode != 'RGBA' else im
pattern('RGB', 64, 48).save(d + '/plain.png', compress_level=0)
pattern('RGB', 64, 48).save(d + '/optimised.png', compress_level=0)
pattern('RGB', 64, 48).quantize(16).save(d + '/palette.png', compress_level=0)
pattern('LA', 64, 48).save(d + '/greyalpha.png', compress_level=0)
frames = [pattern('RGBA', 40, 30, 40 * i) for i in range(3)]
frames[0].save(d + '/animated.png', save_all=True, append_images=frames[1:], duration=[100, 200, 300],
               loop=0, compress_level=0)
)";

// Each frame as Pillow decodes it: size, duration and a digest of its RGBA pixels, every fully
// transparent pixel counted as one colour.
constexpr char kFrames[] = R"(
import sys, hashlib
from PIL import Image, ImageSequence
for path in sys.argv[1:]:
    im = Image.open(path)
    print('#')
    for f in ImageSequence.Iterator(im):
        rgba = f.convert('RGBA')
        data = bytes(b for p in rgba.getdata() for b in (p if p[3] else (0, 0, 0, 0)))
        print(f.size, f.info.get('duration', 0), hashlib.md5(data).hexdigest())
)";

// Every test gets its own folder holding the two Python scripts. The tests build fixtures there,
// run OptimizePngFiles on them and judge the result with outside tools, so the optimiser is not
// checked by its own decoder.
class PngOptimizerTest : public ::testing::Test
{
protected:
    // Once for the whole suite, before any test needs a decoder.
    static void SetUpTestSuite() { RegisterBuiltInFormats(); }
    void SetUp() override
    {
        char pattern[] = "/tmp/tvq-pngopt-XXXXXX";
        dir = mkdtemp(pattern);
        // The temporary stream is closed at the end of the statement, so the script is complete on
        // disk before Python is started.
        std::ofstream(dir / "make.py") << kMakeFixtures;
        std::ofstream(dir / "frames.py") << kFrames;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Pillow has to run first, since optipng then reworks its optimised.png in place. That file
    // starts out as the same picture as plain.png, which gives the tests one input with much to
    // gain and one with next to nothing.
    void MakeFixtures() const
    {
        ASSERT_EQ(std::system(("/usr/bin/python3 " + Q(dir / "make.py") + " " + Q(dir)).c_str()), 0);
        ASSERT_EQ(std::system(("optipng -quiet -o7 " + Q(dir / "optimised.png")).c_str()), 0);
        // The PNG48 prefix forces 16 bits for each of the three channels, a depth that a careless
        // rewrite would reduce to 8.
        ASSERT_EQ(std::system(("convert -size 32x24 gradient:red-blue -depth 16 PNG48:" + Q(dir / "deep.png")).c_str()),
                  0);
    }
    static std::string Q(const fs::path& path) { return "'" + path.string() + "'"; }
    // The output starts with the script's "#" line, just like the pieces FramesOf cuts out, so the
    // two can be compared directly.
    std::string Frames(const fs::path& file) const { return Shell("/usr/bin/python3 " + Q(dir / "frames.py") + " " + Q(file)); }
    // The frames of every file in one run of Pillow, by name.
    std::map<std::string, std::string> FramesOf(const std::vector<std::string>& names) const
    {
        std::string command = "/usr/bin/python3 " + Q(dir / "frames.py");
        for (const std::string& name : names)
            command += " " + Q(dir / name);
        const std::string all = Shell(command);
        std::map<std::string, std::string> frames;
        size_t at = 0;
        for (const std::string& name : names)
        {
            // The script prints "#" on a line of its own before each file's frames, and the frame
            // lines hold no such sign. Each piece runs from one marker to the next, so the pieces
            // match the names by order.
            const size_t start = all.find("#\n", at);
            const size_t end = all.find("#\n", start + 2);
            // The last file has no marker after it and takes the rest of the output.
            frames[name] = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // Two characters on, past the marker just used, or the next search would find it
            // again.
            at = start + 2;
        }
        return frames;
    }
    FileEntry Entry(const std::string& name) const
    {
        FileEntry entry;
        const std::u16string path = Utf8ToUtf16((dir / name).string());
        std::copy(path.begin(), path.end(), entry.Path);
        // A missing file gets size 0, so a test can list one without file_size throwing.
        entry.Size = fs::exists(dir / name) ? fs::file_size(dir / name) : 0;
        return entry;
    }
    // The file's last write a day back, to see that the rewrite keeps it.
    void AgeFile(const std::string& name) const
    {
        // Counted from the file's present time; a rewrite that stamped the current time would be
        // about a day off.
        const auto then = fs::last_write_time(dir / name) - std::chrono::hours(24);
        fs::last_write_time(dir / name, then);
    }

    fs::path dir;
};

TEST_F(PngOptimizerTest, EveryRewriteShowsTheSameFramesAndIsNeverLarger)
{
    MakeFixtures();
    const std::vector<std::string> names = {"plain.png", "optimised.png", "palette.png", "greyalpha.png",
                                            "animated.png", "deep.png"};
    std::map<std::string, std::string> bytes;
    std::vector<FileEntry> files;
    for (const std::string& name : names)
    {
        AgeFile(name);
        // Kept for the whole test: as the size limit, for the files that must not change, and to
        // restore plain.png for the second run.
        bytes[name] = Bytes(dir / name);
        files.push_back(Entry(name));
    }
    // Must be read before the job, which works in place.
    const std::map<std::string, std::string> frames = FramesOf(names);
    const auto aged = fs::last_write_time(dir / "plain.png");
    // Makes sure the reference itself saw the animation: 200 is the duration of its second frame.
    // Otherwise a lost animation could match a wrong reference.
    ASSERT_NE(frames.at("animated.png").find("200"), std::string::npos) << frames.at("animated.png");

    PNGOptimizerDlg context;
    PngOptimizeOptions options;
    // The first run uses plain zlib, so that its size can be compared with the Zopfli run at the
    // end.
    options.useZopfli = false;
    PngOptimizeTotals totals;
    NString error;
    std::vector<size_t> shown;
    auto progress = [&](size_t index, size_t, const WCHAR* path)
    {
        if (path)
            shown.push_back(index);
        return true;
    };
    ASSERT_TRUE(OptimizePngFiles(context, files, options, progress, nullptr, totals, error)) << Utf8Of(error);
    // Each file is announced once, those left unchanged included.
    EXPECT_EQ(shown.size(), names.size());
    EXPECT_TRUE(context.Idle);
    // Counts the files gone through, whereas rewritten below counts only those that were replaced.
    EXPECT_EQ(totals.files, 6);
    EXPECT_LT(totals.after, totals.before);
    const std::map<std::string, std::string> after = FramesOf(names);
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        // The digest ignores the colour under fully transparent pixels, so the optimiser is free
        // to change it for better compression.
        EXPECT_EQ(after.at(name), frames.at(name));
        EXPECT_LE(fs::file_size(dir / name), bytes[name].size());
    }
    // The unfiltered ones shrink; the 16-bit one keeps its depth by staying as it was.
    EXPECT_LT(fs::file_size(dir / "plain.png"), bytes["plain.png"].size() / 2);
    EXPECT_LT(fs::file_size(dir / "greyalpha.png"), bytes["greyalpha.png"].size() / 2);
    EXPECT_EQ(Bytes(dir / "deep.png"), bytes["deep.png"]);
    // optipng at its highest level left nothing to gain, so the file must not be replaced by an
    // equal or larger one.
    EXPECT_EQ(Bytes(dir / "optimised.png"), bytes["optimised.png"]);
    // The size checks above prove plain.png and greyalpha.png rewritten, while deep.png and
    // optimised.png are unchanged. Exactly one of palette.png and animated.png makes the third.
    EXPECT_EQ(totals.rewritten, 3);
    // The times as the file system keeps them, to the microsecond that FILETIME holds.
    EXPECT_LT(std::chrono::abs(fs::last_write_time(dir / "plain.png") - aged), std::chrono::microseconds(1));

    // Zopfli does at least as well as zlib.
    const auto zlibSize = fs::file_size(dir / "plain.png");
    // Puts the first input back; otherwise Zopfli would start from the file zlib had already
    // reduced.
    std::ofstream(dir / "plain.png", std::ios::binary | std::ios::trunc) << bytes["plain.png"];
    options.useZopfli = true;
    // A new entry, because its size is read from the restored file.
    const std::vector<FileEntry> plain = {Entry("plain.png")};
    ASSERT_TRUE(OptimizePngFiles(context, plain, options, nullptr, nullptr, totals, error)) << Utf8Of(error);
    EXPECT_LE(fs::file_size(dir / "plain.png"), zlibSize);
    EXPECT_EQ(Frames(dir / "plain.png"), frames.at("plain.png"));
    // Nothing is left beside the files.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(dir))
        ++entries;
    // The six pictures and the two scripts make 8; a temporary file left behind would make it 9.
    EXPECT_EQ(entries, names.size() + 2);
}

TEST_F(PngOptimizerTest, ExifGoesWithRemoveExifAndGpsAloneWithRemoveGps)
{
    MakeFixtures();
    // The second already as small as optipng makes it: its EXIF goes all the same.
    for (const auto& [name, from] : {std::pair{"gps.png", "plain.png"}, std::pair{"exif.png", "optimised.png"}})
    {
        // Copies, so that the metadata is added to files whose compression is already known.
        fs::copy_file(dir / from, dir / name);
        ASSERT_EQ(std::system(("exiftool -q -overwrite_original -Make=Tester -GPSLatitude=48.1 -GPSLatitudeRef=N " +
                               Q(dir / name))
                                  .c_str()),
                  0);
    }
    const std::string before = Shell("exiftool -s -s -s -Make -GPSLatitude " + Q(dir / "gps.png"));
    // Shows that both values are there at the start, since their later absence would prove nothing
    // otherwise. The latitude 48.1 is printed in degrees and minutes and so contains "48".
    ASSERT_NE(before.find("Tester"), std::string::npos) << before;
    ASSERT_NE(before.find("48"), std::string::npos) << before;

    PNGOptimizerDlg context;
    PngOptimizeTotals totals;
    NString error;
    PngOptimizeOptions gpsOnly;
    gpsOnly.useZopfli = false;
    gpsOnly.removeGps = true;
    const std::vector<FileEntry> gps = {Entry("gps.png")};
    ASSERT_TRUE(OptimizePngFiles(context, gps, gpsOnly, nullptr, nullptr, totals, error)) << Utf8Of(error);
    const std::string kept = Shell("exiftool -s -s -s -Make -GPSLatitude " + Q(dir / "gps.png"));
    // The camera make lives in the same EXIF block as the position, so finding it shows that the
    // block was edited and not dropped.
    EXPECT_NE(kept.find("Tester"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("48"), std::string::npos) << kept;

    PngOptimizeOptions noExif;
    noExif.useZopfli = false;
    noExif.removeExif = true;
    const std::vector<FileEntry> exif = {Entry("exif.png")};
    ASSERT_TRUE(OptimizePngFiles(context, exif, noExif, nullptr, nullptr, totals, error)) << Utf8Of(error);
    // With -s three times exiftool prints bare values, so an empty output means no EXIF tag is
    // left.
    EXPECT_EQ(Shell("exiftool -s -s -s -EXIF:all " + Q(dir / "exif.png")), "");
}

TEST_F(PngOptimizerTest, ARewriteThatCannotReplaceTheFileLeavesItWhole)
{
    MakeFixtures();
    const std::string original = Bytes(dir / "plain.png");
    // A handle of this process that shares no writing keeps the file from being replaced.
    const std::u16string path = Utf8ToUtf16((dir / "plain.png").string());
    // Sharing for reading still lets the optimiser open and decode the file, so the refusal comes
    // only when the finished result is to take its place.
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    PNGOptimizerDlg context;
    PngOptimizeTotals totals;
    NString error;
    const std::vector<FileEntry> files = {Entry("plain.png")};
    // A file that cannot be replaced does not fail the job; it is passed over as not rewritten.
    EXPECT_TRUE(OptimizePngFiles(context, files, PngOptimizeOptions{}, nullptr, nullptr, totals, error));
    // Released before the file is read again for the comparison.
    CloseHandle(held);
    EXPECT_EQ(Bytes(dir / "plain.png"), original);
    EXPECT_EQ(totals.rewritten, 0);
    // The file counts with its old size on both sides, so the totals claim no saving that did not
    // happen.
    EXPECT_EQ(totals.after, totals.before);
}

TEST_F(PngOptimizerTest, CancelInTheThirdOfFiveStopsAfterIt)
{
    MakeFixtures();
    std::vector<FileEntry> files;
    std::vector<std::string> originals;
    for (int i = 0; i < 5; ++i)
    {
        const std::string name = "copy" + std::to_string(i) + ".png";
        // Five equal files, so that a difference afterwards comes only from how far the job got.
        fs::copy_file(dir / "plain.png", dir / name);
        files.push_back(Entry(name));
        originals.push_back(Bytes(dir / name));
    }
    PNGOptimizerDlg context;
    auto progress = [&](size_t index, size_t, const WCHAR* path)
    {
        // Indexes start at 0, so 2 is the third file. The callback still returns true: the stop
        // has to come from the flag, which the job looks at after the file under way is done.
        if (path && index == 2)
            context.CancelRequested = true; // confirmed while the third file is written
        return true;
    };
    PngOptimizeTotals totals;
    NString error;
    PngOptimizeOptions options;
    options.useZopfli = false;
    EXPECT_FALSE(OptimizePngFiles(context, files, options, progress, nullptr, totals, error));
    EXPECT_EQ(Utf8Of(error), "Cancelled.");
    // The third file was finished after the request and is counted; copy2.png is accordingly
    // rewritten, while the two after it keep their bytes.
    EXPECT_EQ(totals.files, 3);
    EXPECT_NE(Bytes(dir / "copy2.png"), originals[2]);
    EXPECT_EQ(Bytes(dir / "copy3.png"), originals[3]);
    EXPECT_EQ(Bytes(dir / "copy4.png"), originals[4]);
    // The context is free for another run after a cancel as well.
    EXPECT_TRUE(context.Idle);
}

TEST_F(PngOptimizerTest, BadFilesAndAnEmptyListAreReportedAndLeftAlone)
{
    MakeFixtures();
    const std::string whole = Bytes(dir / "plain.png");
    // The first third of a good PNG still begins with a valid signature and header, so the damage
    // shows only while the picture is decoded.
    std::ofstream(dir / "truncated.png", std::ios::binary) << whole.substr(0, whole.size() / 3);
    std::ofstream(dir / "broken.tvq", std::ios::binary) << "TVQDOC" << std::string(40, '\x7f');
    const std::string truncated = Bytes(dir / "truncated.png"), broken = Bytes(dir / "broken.tvq");
    PNGOptimizerDlg context;
    PngOptimizeTotals totals;
    NString error;
    // Three kinds of failure: a picture cut short, a path without a file, and a document with
    // nothing but filler after its first letters. The message has to name the first.
    const std::vector<FileEntry> files = {Entry("truncated.png"), Entry("missing.png"), Entry("broken.tvq")};
    EXPECT_FALSE(OptimizePngFiles(context, files, PngOptimizeOptions{}, nullptr, nullptr, totals, error));
    EXPECT_NE(Utf8Of(error).find("truncated.png"), std::string::npos) << Utf8Of(error);
    EXPECT_EQ(Bytes(dir / "truncated.png"), truncated);
    EXPECT_EQ(Bytes(dir / "broken.tvq"), broken);
    // A failed job must not create the file it could not find.
    EXPECT_FALSE(fs::exists(dir / "missing.png"));

    // Reuses the totals and the error text of the run before. An empty list has to fail with a
    // message and leave the file count at 0.
    EXPECT_FALSE(OptimizePngFiles(context, {}, PngOptimizeOptions{}, nullptr, nullptr, totals, error));
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_EQ(totals.files, 0);
}

// Writes a document with one rectangle over a 400 by 300 picture, optimises it and reads it back
// twice, once in full and once for the preview. Both the editable object and the full picture must
// survive the rewrite.
TEST_F(PngOptimizerTest, ALayeredDocumentKeepsItsObjectsWithANewSmallPreview)
{
    EditObjectList objects;
    RectangleObjectData rectangle;
    rectangle.clrFill = RGB(0, 0, 255);
    rectangle.bFill = 1;
    EditObject header;
    // The id and the rectangle are what the test looks for after reading back.
    header.Id = 1;
    header.Rect = RECT{10, 10, 120, 60};
    ASSERT_TRUE(objects.AddRectangle(header, &rectangle));
    NImage picture(400, 300, 24, RGB(0, 200, 0));
    const std::u16string path = Utf8ToUtf16((dir / "layers.tvq").string());
    // Both WriteTvqDocument and ReadTvqDocument return 0 for success.
    ASSERT_EQ(WriteTvqDocument(objects, picture, path.c_str(), true, nullptr, false, "", ""), 0);

    PNGOptimizerDlg context;
    PngOptimizeTotals totals;
    NString error;
    const std::vector<FileEntry> files = {Entry("layers.tvq")};
    ASSERT_TRUE(OptimizePngFiles(context, files, PngOptimizeOptions{}, nullptr, nullptr, totals, error)) << Utf8Of(error);
    EXPECT_EQ(totals.rewritten, 1);

    // A new list and picture, so that what is checked can only come from the file.
    EditObjectList read;
    NImage back;
    ASSERT_EQ(ReadTvqDocument(read, back, path.c_str(), nullptr, nullptr, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(read.Count(), 1u);
    // An assertion that ends the test here, since the next line uses the pointer.
    ASSERT_NE(read.GetObject(1), nullptr);
    EXPECT_EQ(read.GetObject(1)->Rect.right, 120);
    EXPECT_EQ(back.width, 400);
    EditObjectList none;
    NImage preview;
    // The 1 in place of the 0 above asks for the preview instead of the full picture.
    ASSERT_EQ(ReadTvqDocument(none, preview, path.c_str(), nullptr, nullptr, nullptr, 1, nullptr, nullptr), 0);
    // Half of 400 by 300, so the new preview keeps the picture's proportions.
    EXPECT_EQ(preview.width, 200);
    EXPECT_EQ(preview.height, 150);
}
} // namespace
