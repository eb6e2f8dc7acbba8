// The description strip on files made by exiftool: which text it shows, what writing a description
// or tags puts into JPEG and PNG files (in place, times kept), the question before a delete and the
// collapsed state that outlives a file change.
#include "fileinfo/DescriptionStrip.h"

#include "app/AppState.h"
#include "fileinfo/tests/FileInfoTestSupport.h"
#include "imagefile/NImageFileJPG.h"
#include "imagefile/NImageFilePNG.h"
#include "imagefile/tests/CodecTestSupport.h"
#include "platform/kernel/Utf.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using codectest::RunChecked;
using codectest::RunCommand;
using jpegtest::WriteBytes;

// Copies the text into a standard string so that the assertions compare contents rather than
// pointers. A null pointer counts as empty text, since a string must not be built from null.
std::u16string StripTestUnits(const NString& text)
{
    const WCHAR* units = text;
    return units ? units : u"";
}

// The strip with the question before a delete answered by the test.
class AnsweringStrip : public DescriptionStrip
{
public:
    // The reply to the next question, No unless a test changes it.
    bool answer = false;
    int asked = 0;

protected:
    // Replaces the real question, so no dialog waits for a user, and counts the calls so that a
    // test can tell that a click asked exactly once.
    bool ConfirmDelete(int) override
    {
        ++asked;
        return answer;
    }
};

LRESULT CALLBACK StripOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// The PNG's IDAT chunks, bytes as stored.
std::string ImageData(const std::string& png)
{
    std::string data;
    // Chunks start after the 8-byte signature. Each takes 12 bytes besides its data: length, type
    // and checksum of 4 bytes each. A tail shorter than that ends the walk.
    for (size_t pos = 8; pos + 12 <= png.size();)
    {
        // The length is big-endian: the bytes 00 00 01 00 give 256. The casts to BYTE keep bytes
        // from 0x80 up from being sign-extended.
        const uint32_t length = (uint32_t(BYTE(png[pos])) << 24) | (uint32_t(BYTE(png[pos + 1])) << 16) |
                                (uint32_t(BYTE(png[pos + 2])) << 8) | BYTE(png[pos + 3]);
        // Length, type and checksum are copied along with the data, so a different split into
        // chunks shows up as a difference even if the joined data is the same.
        if (png.compare(pos + 4, 4, "IDAT") == 0)
            data += png.substr(pos, 12 + length);
        pos += 12 + length;
    }
    return data;
}

// Gives a test a temporary folder, an application, a visible owner window and a strip inside it.
// The helpers make files with exiftool and read them back with it, so what the strip writes is
// judged by an independent reader. Skipping or a failed assertion can end SetUp early, which is
// why TearDown checks the window and the strip before destroying them.
class DescriptionStripTest : public jpegtest::TempFolder
{
protected:
    void SetUp() override
    {
        jpegtest::TempFolder::SetUp();
        if (RunCommand("command -v exiftool").empty())
            GTEST_SKIP() << "exiftool is not installed (scripts/install-deps.sh)";
        app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = StripOwnerProc;
        wc.lpszClassName = u"TvqDescriptionOwner";
        RegisterClassExW(&wc);
        owner = CreateWindowExW(0, u"TvqDescriptionOwner", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 400,
                                nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
        // Windows of ours are made once the application exists.
        made = std::make_unique<AnsweringStrip>();
        ASSERT_NE(made->Create(owner, nullptr, WS_CHILD | WS_BORDER), nullptr);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the strip's window, its object, the owner
        // window, and the application last.
        if (made)
            made->Destroy();
        made.reset();
        if (owner)
            DestroyWindow(owner);
        app.reset();
        jpegtest::TempFolder::TearDown();
    }

    // A JPEG of ours with the tags exiftool writes (its arguments), at a fixed modification time.
    std::string Jpeg(const std::string& name, const std::string& arguments)
    {
        // The arguments go through the shell, so values with spaces or semicolons need their own
        // quotes.
        WriteBytes(Path(name), fileinfotest::JpegWith({}));
        if (!arguments.empty())
        {
            EXPECT_TRUE(RunChecked("exiftool -q -overwrite_original " + arguments + " " + Q(name)).ok) << arguments;
        }
        // Has to come after exiftool, which changes the time itself. With a date this far back, a
        // write that fails to restore the time is seen at once.
        EXPECT_TRUE(RunChecked("touch -d '2021-03-04 05:06:07' " + Q(name)).ok);
        return Path(name).string();
    }
    template <class File>
    std::unique_ptr<File> Open(const std::string& name)
    {
        auto file = std::make_unique<File>();
        // An assertion that returns would not compile in a function with a result, so a failed
        // load is recorded and the object is still handed back.
        EXPECT_EQ(file->Load(U16(name).c_str(), false, false, nullptr), kImageFileNoError) << name;
        file->SetFileName(U16(name).c_str());
        return file;
    }
    // The -s3 option prints the bare value, and a missing tag prints nothing. An expected ""
    // therefore means that the tag is absent or empty.
    std::string Tag(const std::string& name, const std::string& tag)
    {
        std::string value = RunCommand("exiftool -s3 -" + tag + " " + Q(name));
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }
    // In whole seconds. If the file is gone the result is 0, which does not match the time set by
    // Jpeg.
    time_t ModifiedAt(const std::string& name)
    {
        struct stat info{};
        stat(Path(name).c_str(), &info);
        return info.st_mtime;
    }

    std::unique_ptr<NWinApp> app;
    HWND owner = nullptr;
    std::unique_ptr<AnsweringStrip> made;
};

TEST_F(DescriptionStripTest, TheDescriptionComesFromHeadlineThenCaptionThenExifThenTheComment)
{
    // The first five rows drop the leading source one by one, so the next in rank has to show. The
    // sixth demands that a comment of a single character is not taken as a description.
    struct Case
    {
        const char* arguments;
        const char16_t* shown;
    } cases[] = {
        {"-IPTC:Headline=Head -IPTC:Caption-Abstract=Cap -EXIF:ImageDescription=Exif -Comment=Note", u"Head"},
        {"-IPTC:Caption-Abstract=Cap -EXIF:ImageDescription=Exif -Comment=Note", u"Cap"},
        {"-EXIF:ImageDescription=Exif -Comment=Note", u"Exif"},
        {"-EXIF:XPTitle=Xp -Comment=Note", u"Xp"},
        {"-Comment=Note", u"Note"},
        {"-Comment=N", u""},
        {"", u""},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string name = "d" + std::to_string(n++) + ".jpg";
        Jpeg(name, c.arguments);
        auto file = Open<NImageFileJPG>(name);
        EXPECT_EQ(StripTestUnits(FindDescription(file->metadata)), c.shown) << c.arguments;
    }
}

TEST_F(DescriptionStripTest, CameraTextsKeepTheStripCollapsedUntilTheTitleTabIsClicked)
{
    // The inner quotes keep the trailing blanks, as cameras pad this field.
    Jpeg("olympus.jpg", "'-EXIF:ImageDescription=OLYMPUS DIGITAL CAMERA         '");
    auto file = Open<NImageFileJPG>("olympus.jpg");
    made->SetFile(file.get(), true);
    EXPECT_FALSE(made->HasText());
    EXPECT_EQ(made->Mode(), DescriptionStrip::kModeDescription);
    // The text is 22 characters long; the comparison stops there and leaves open what becomes of
    // the padding. It is loaded although the strip stays closed.
    EXPECT_EQ(StripTestUnits(made->description).substr(0, 22), u"OLYMPUS DIGITAL CAMERA");
    // The first argument is the horizontal position, here on the tab at the left edge; false means
    // the title tab and true the tags tab.
    made->Click(5, false);
    EXPECT_TRUE(made->HasText());
    EXPECT_FALSE(IsCameraText(u"A walk on the beach", true));
    // The flag changes which texts match: with false the second text counts as a camera text and
    // the third does not, though the third kept the strip closed above.
    EXPECT_TRUE(IsCameraText(u"Made with GIMP", false));
    EXPECT_FALSE(IsCameraText(u"OLYMPUS DIGITAL CAMERA", false));
}

TEST_F(DescriptionStripTest, TagsGoIntoXpKeywordsAsUtf16AndIntoOneIptcKeywordEachKeepingTheTimes)
{
    Jpeg("tags.jpg", "-EXIF:Make=Canon -IPTC:Headline=Kept");
    const time_t before = ModifiedAt("tags.jpg");
    auto file = Open<NImageFileJPG>("tags.jpg");
    made->SetFile(file.get(), true);
    made->Click(5, true); // the tags tab
    // CommitEdit writes to the field of the current mode, so going on in the wrong mode would test
    // the description instead.
    ASSERT_EQ(made->Mode(), DescriptionStrip::kModeTags);
    // The uneven blanks are deliberate: XPKeywords must keep the text as typed, while the IPTC
    // keywords are split at the commas and trimmed.
    made->CommitEdit(u"beach, sea ,sun");
    // exiftool reads XPKeywords as UTF-16LE, so the text comes back only when stored that way.
    EXPECT_EQ(Tag("tags.jpg", "XPKeywords"), "beach, sea ,sun");
    // The separator shows where one keyword ends and the next begins. The raw output is compared,
    // hence the line break.
    EXPECT_EQ(RunCommand("exiftool -s3 -sep '|' -IPTC:Keywords " + Q("tags.jpg")), "beach|sea|sun\n");
    EXPECT_EQ(Tag("tags.jpg", "Make"), "Canon");
    EXPECT_EQ(Tag("tags.jpg", "Headline"), "Kept");
    EXPECT_EQ(ModifiedAt("tags.jpg"), before);

    // Semicolons in XPKeywords are read as commas without a blank, whereas separate IPTC keywords
    // are joined with a comma and a blank.
    Jpeg("semi.jpg", "'-EXIF:XPKeywords=a;b'");
    auto semi = Open<NImageFileJPG>("semi.jpg");
    EXPECT_EQ(StripTestUnits(FindTags(semi->metadata)), u"a,b");
    Jpeg("iptc.jpg", "-IPTC:Keywords=one -IPTC:Keywords=two");
    auto iptc = Open<NImageFileJPG>("iptc.jpg");
    EXPECT_EQ(StripTestUnits(FindTags(iptc->metadata)), u"one, two");
}

TEST_F(DescriptionStripTest, ADescriptionWrittenIntoAJpegIsItsImageDescriptionAndHeadline)
{
    Jpeg("photo.jpg", "-EXIF:ImageDescription=Old -EXIF:XPTitle=OldTitle");
    const time_t before = ModifiedAt("photo.jpg");
    auto file = Open<NImageFileJPG>("photo.jpg");
    made->SetFile(file.get(), true);
    made->CommitEdit(u"Sunset at the pier");
    EXPECT_EQ(Tag("photo.jpg", "ImageDescription"), "Sunset at the pier");
    EXPECT_EQ(Tag("photo.jpg", "Headline"), "Sunset at the pier");
    // The old title must go, or it would contradict the new description.
    EXPECT_EQ(Tag("photo.jpg", "XPTitle"), "");
    EXPECT_EQ(ModifiedAt("photo.jpg"), before);

    Jpeg("bare.jpg", "");
    auto bare = Open<NImageFileJPG>("bare.jpg");
    made->SetFile(bare.get(), true);
    EXPECT_FALSE(made->HasText());
    made->Click(5, false); // the TITLE tab opens the empty strip
    ASSERT_EQ(made->Mode(), DescriptionStrip::kModeDescription);
    made->CommitEdit(u"New");
    // A file made without tags gets maker, model and software along with its first description;
    // the Make already present in tags.jpg had to survive.
    EXPECT_EQ(Tag("bare.jpg", "Make"), "Orvanta Vistrel Quelt 27");
    EXPECT_EQ(Tag("bare.jpg", "Model"), "27.0.3");
    EXPECT_EQ(Tag("bare.jpg", "Software"), "Orvanta Vistrel Quelt 27.0.3");
}

TEST_F(DescriptionStripTest, APngGetsItsDescriptionInItsOwnChunksWithItsImageDataUntouched)
{
    WriteBytes(Path("p.png"), fileinfotest::PngWithExif({{0, 271, "Maker"}}));
    ASSERT_TRUE(RunChecked("exiftool -q -overwrite_original -PNG:Software=Painter " + Q("p.png")).ok);
    // Read after exiftool has added its tag, so that the comparison covers the strip's write
    // alone.
    const std::string original = codectest::ReadBytes(Path("p.png"));
    const time_t before = ModifiedAt("p.png");
    auto file = Open<NImageFilePNG>("p.png");
    made->SetFile(file.get(), true);
    // The ß makes a wrong text encoding visible in both exiftool's reading and ours.
    made->CommitEdit(u"Straße am Meer");
    const std::string written = codectest::ReadBytes(Path("p.png"));
    EXPECT_EQ(ImageData(written), ImageData(original));
    EXPECT_EQ(Tag("p.png", "ImageDescription"), "Straße am Meer");
    EXPECT_EQ(Tag("p.png", "Make"), "Maker");
    EXPECT_EQ(Tag("p.png", "Software"), "Painter");
    EXPECT_EQ(ModifiedAt("p.png"), before);
    // Loaded afresh from disk, so the check does not rest on what the first object holds in
    // memory. The second edit then starts from the written file.
    auto again = Open<NImageFilePNG>("p.png");
    EXPECT_EQ(StripTestUnits(again->metadata.comment), u"Straße am Meer");

    made->SetFile(again.get(), true);
    made->Click(5, true);
    made->CommitEdit(u"sea");
    EXPECT_EQ(Tag("p.png", "XPKeywords"), "sea");
    EXPECT_EQ(ImageData(codectest::ReadBytes(Path("p.png"))), ImageData(original));
}

TEST_F(DescriptionStripTest, TheDeleteIconAsksFirstAndOnYesRemovesTheDescriptionKeepingTheTimes)
{
    // Three sources are filled because FindDescription falls through to the next one: a delete
    // that missed one would bring its text up again.
    Jpeg("del.jpg", "-EXIF:ImageDescription=Gone -IPTC:Headline=Gone -Comment=Gone");
    const time_t before = ModifiedAt("del.jpg");
    auto file = Open<NImageFileJPG>("del.jpg");
    made->SetFile(file.get(), true);
    ASSERT_TRUE(made->HasText());
    RECT r{};
    GetClientRect(made->GetHwnd(), &r);
    // The icon sits at the right end, so the click lands 4 pixels inside the edge. The answer is
    // still No here.
    made->Click(r.right - 4, false);
    EXPECT_EQ(made->asked, 1);
    EXPECT_EQ(Tag("del.jpg", "ImageDescription"), "Gone") << "No leaves the file alone";
    made->answer = true;
    made->Click(r.right - 4, false);
    EXPECT_EQ(made->asked, 2);
    EXPECT_EQ(Tag("del.jpg", "ImageDescription"), "");
    EXPECT_EQ(Tag("del.jpg", "Headline"), "");
    EXPECT_EQ(Tag("del.jpg", "Comment"), "");
    EXPECT_EQ(ModifiedAt("del.jpg"), before);
    EXPECT_FALSE(made->HasText());
    EXPECT_EQ(StripTestUnits(made->description), StripTestUnits(made->Placeholder(DescriptionStrip::kModeDescription)));
}

TEST_F(DescriptionStripTest, ACollapsedStripStaysCollapsedForTheNextFileUntilExpandedAgain)
{
    Jpeg("one.jpg", "-EXIF:ImageDescription=First");
    Jpeg("two.jpg", "-EXIF:ImageDescription=Second");
    auto one = Open<NImageFileJPG>("one.jpg");
    auto two = Open<NImageFileJPG>("two.jpg");
    made->SetFile(one.get(), true);
    ASSERT_TRUE(made->HasText());
    made->Click(5, false); // collapse by the TITLE tab
    EXPECT_TRUE(made->CollapsedByUser());
    // The new file has a text of its own, yet the strip must stay closed because the user closed
    // it; the text is loaded all the same.
    made->SetFile(two.get(), true);
    EXPECT_FALSE(made->HasText());
    EXPECT_EQ(StripTestUnits(made->description), u"Second");
    made->Click(5, false);
    EXPECT_TRUE(made->HasText());
    EXPECT_FALSE(made->CollapsedByUser());
    // The expanded state is carried over in the same way.
    made->SetFile(one.get(), true);
    EXPECT_TRUE(made->HasText());
    // No file: the placeholder and the strip hidden.
    made->SetFile(nullptr, true);
    EXPECT_FALSE(IsWindowVisible(made->GetHwnd()));
}

TEST_F(DescriptionStripTest, DamagedOrReadOnlyFilesGiveTheirResultAndNoCrash)
{
    Jpeg("ro.jpg", "-EXIF:ImageDescription=Locked");
    auto file = Open<NImageFileJPG>("ro.jpg");
    const std::string bytes = codectest::ReadBytes(Path("ro.jpg"));
    // Permission bits do not stop root, so under root this part would fail for no reason.
    if (geteuid() != 0)
    {
        ASSERT_EQ(chmod(Path("ro.jpg").c_str(), 0444), 0);
        // The folder is locked too: a read-only file can still be replaced by renaming another
        // over it, as that needs write access to the folder alone.
        chmod(dir.c_str(), 0555);
        EXPECT_FALSE(WriteDescription(*file, u"New"));
        // Unlocked again before the next assertion, because cut.png is created in this folder
        // below and the folder has to be cleared at the end.
        chmod(dir.c_str(), 0755);
        EXPECT_EQ(codectest::ReadBytes(Path("ro.jpg")), bytes);
    }
    NImageMetadata empty;
    EXPECT_EQ(StripTestUnits(FindDescription(empty)), u"");
    EXPECT_EQ(StripTestUnits(FindTags(empty)), u"");
    // A PNG cut before its image data is not written.
    const std::string png = fileinfotest::PngWithExif({{0, 271, "M"}});
    // 40 bytes hold the signature (8) and the whole IHDR chunk (25), plus 7 bytes of the next
    // chunk, too few even for its length and type.
    WriteBytes(Path("cut.png"), png.substr(0, 40));
    NImageFilePNG cut;
    cut.SetFileName(U16("cut.png").c_str());
    // The EXIF data comes from the JPEG loaded above, so the refusal must be due to the damaged
    // target.
    EXPECT_FALSE(WriteExifInPlace(U16("cut.png").c_str(), kFileTypePNG, file->metadata.exif));
    EXPECT_EQ(codectest::ReadBytes(Path("cut.png")), png.substr(0, 40));
}
} // namespace
