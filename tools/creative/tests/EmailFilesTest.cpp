// The e-mail and share tool: the preparation of the chosen files and their hand-over to a
// recording mail handler of a private XDG configuration (never the user's mail program), the
// share targets' upload list, and the privacy notice on the headless display.
#include "tools/creative/UploadFiles.h"

#include "app/AppState.h"
#include "base/AppSettingsStore.h"
#include "base/NRegistry.h"
#include "tools/wizard/ToolWizard.h"
#include "tools/wizard/WizardFileList.h"

#include "base/AppSettings.h"
#include "exchange/UploadHandler.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/Utf.h"
#include "tools/wizard/tests/WizardTestSupport.h"
#include "ui/tests/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace uitest;
using namespace wizardtest;
using namespace tvqtest;

namespace
{
// Binary, so that comparing two files compares their bytes. A missing file reads as an empty text,
// which lets Record be used before any mail was handed over.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// UTF-8 path to the string type of the tool. Narrow is the way back.
NString Wide(const fs::path& path)
{
    return NString(Utf8ToUtf16(path.string()).c_str());
}

fs::path Narrow(const NString& path)
{
    return fs::path(Utf16ToUtf8(U16View(path)));
}

// -1 stands for no answer from pdfinfo, so a missing or broken PDF cannot pass for one without
// pages.
int PdfPages(const fs::path& path)
{
    const std::string out = Shell("pdfinfo '" + path.string() + "' 2>/dev/null | sed -n 's/^Pages: *//p'");
    return out.empty() ? -1 : std::atoi(out.c_str());
}

// Counts occurrences by searching on from one character after each hit. Applied to the mail record
// it gives the number of attachments, as each has its own "attach=" in the mailto address.
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Runs the tool against a world of its own: home, configuration, data and temporary folders all
// lie in one test folder, the mail handler is a recording script, and message boxes are collected
// in a list. Tests set the global settings record, prepare files and then look at the record, the
// copies and the boxes.
class EmailFilesTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        char pattern[] = "/tmp/tvq-emailfiles-XXXXXX";
        dir = mkdtemp(pattern);
        // Created before the variables point to them, because the script, the desktop entry and
        // the prepared copies are written below these folders.
        for (const char* sub : {"home", "config", "data/applications", "copies", "tmp", "in"})
            fs::create_directories(dir / sub);
        Keep("HOME", (dir / "home").string());
        Keep("XDG_CONFIG_HOME", (dir / "config").string());
        Keep("XDG_DATA_HOME", (dir / "data").string());
        Keep("XDG_DATA_DIRS", (dir / "data").string());
        // An empty value makes Keep unset the variable, so no desktop's own way of opening
        // addresses is chosen.
        Keep("XDG_CURRENT_DESKTOP", "");
        // The prepared copies go below the temporary folder, so this is where the tests can look
        // for them and what the final clean-up removes.
        Keep("TMPDIR", (dir / "tmp").string());
        // Never a browser of the machine when no mail handler answers.
        Keep("BROWSER", "false");
        Keep("DISPLAY", ":97");
        InstallMailHandler();
        // Answers each box with OK at once, as nobody is there to press it, and keeps the text.
        // The handler holds the fixture's address, so TearDown has to put the previous one back.
        previousHandler = SetMessageBoxHandler([this](HWND, std::u16string_view text, std::u16string_view, UINT)
                                               {
                                                   boxes.emplace_back(text);
                                                   return IDOK;
                                               });
        // The settings record and the notice switch are global and outlive a test, so both start
        // from known values each time.
        EmailSettingsRecord() = EmailSettings();
        AppSettings.UploadShowLegalInfo = 1;
    }
    void TearDown() override
    {
        // Dropped before any window goes, because a step refers to local variables of a test that
        // has already ended.
        WizardStep = nullptr;
        FileList = nullptr;
        FileCount = 0;
        MediaLoadState = 0;
        SetToolWizardHost(ToolWizardHost());
        if (owner)
            DestroyWindow(owner);
        // The upload list of a test is a local variable and is gone by now, so the global pointer
        // to it must not stay.
        SetMainUploadList(nullptr);
        SetMessageBoxHandler(previousHandler);
        RemovePreparedUploadFolders();
        // The settings store writes its file while the application goes and within a second of a
        // change: the folder goes after both.
        ControlTest::TearDown();
        RegFlushKey(HKEY_CURRENT_USER);
        // Puts each variable back to what it was before the first Keep. One that did not exist is
        // removed and not set to an empty text, since programs may treat the two differently.
        for (const auto& [name, value] : saved)
        {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        fs::remove_all(dir);
    }
    // Sets a variable for the test and remembers its former state. Only the first call for a name
    // saves it, so a later change within a test cannot take the test's own value for the original.
    void Keep(const std::string& name, const std::string& value)
    {
        if (!saved.count(name))
        {
            const char* old = getenv(name.c_str());
            // The flag tells a variable that was unset from one that was empty. The text is copied
            // before setenv, which may make the pointer from getenv invalid.
            saved[name] = {old != nullptr, old ? old : ""};
        }
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
    // A script of the test's own as the mailto handler: it keeps its arguments and a copy of each
    // attachment, as the mail program reads them.
    void InstallMailHandler()
    {
        std::ofstream(dir / "config/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/mailto=recorder.desktop\n";
        const fs::path script = dir / "record.py";
        // The record is opened for appending, one line for each launch, so a test that sends twice
        // deletes it in between. The attachments are copied because they may be removed once the
        // hand-over is done. The copies carry the bare file name.
        std::ofstream(script) << "#!/usr/bin/python3\n"
                                 "import sys, shutil, os, urllib.parse\n"
                                 "folder = '" << dir.string() << "'\n"
                                 "open(folder + '/record.txt', 'a').write(' '.join(sys.argv[1:]) + '\\n')\n"
                                 "for key, value in urllib.parse.parse_qsl(urllib.parse.urlsplit(sys.argv[1]).query):\n"
                                 "    if key == 'attach':\n"
                                 "        shutil.copy(value, folder + '/copies/' + os.path.basename(value))\n";
        // The desktop entry starts the script directly, so it needs the right to execute.
        fs::permissions(script, fs::perms::owner_all);
        std::ofstream(dir / "data/applications/recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script.string()
            << " %u\nMimeType=x-scheme-handler/mailto;\n";
    }
    // A solid JPEG among the inputs. The size matters to tests that depend on a limit in pixels.
    void Jpeg(const std::string& name, int width = 64, int height = 48)
    {
        WriteSolid(dir / "in" / name, width, height, RGB(200, 40, 40), kFileTypeJPG);
    }
    // Full paths in the order given. Nothing is checked, so a name without a file behind it can be
    // passed on purpose.
    std::vector<NString> Inputs(std::initializer_list<const char*> names) const
    {
        std::vector<NString> list;
        for (const char* name : names)
            list.push_back(Wide(dir / "in" / name));
        return list;
    }
    std::string Record() const { return ReadText(dir / "record.txt"); }
    // Lists the EXIF, GPS, IPTC and XMP tags by their short names and nothing else. Error output
    // is included, so a failure shows up in the text of a failed check.
    std::string Exif(const fs::path& file) const
    {
        return Shell("exiftool -q -q -s -EXIF:all -GPS:all -IPTC:all -XMP:all '" + file.string() + "' 2>&1");
    }

    // The wizard over an owner window, page 1 starting from the first file; the step runs while it waits.
    bool RunWizard(std::initializer_list<const char*> names)
    {
        RegisterTestClass(u"TvqEmailWizardOwner", WizardOwnerProc);
        owner = MakeTopWindow(u"TvqEmailWizardOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 800);
        ToolWizardHost host;
        host.mainWindow = owner;
        host.files = &wizardFiles;
        SetToolWizardHost(host);
        std::vector<FileEntry> entries;
        for (const char* name : names)
        {
            FileEntry entry;
            const std::u16string path = Utf8ToUtf16((dir / "in" / name).string());
            std::copy(path.begin(), path.end(), entry.Path);
            entries.push_back(entry);
        }
        // The shown file is copied into the fixture because FileList keeps a pointer to it, while
        // the vector of entries ends with this function.
        shown = entries.front();
        FileList = &shown;
        FileCount = 1;
        CurrentFileIndex = 0;
        MediaLoadState = kMediaLoaded;
        // Taken before WizardStep is replaced below; the new function calls this copy, where
        // calling WizardStep itself would recurse without end.
        const auto step = WizardStep;
        bool added = false;
        WizardStep = [&, step](HWND wizard)
        {
            // The other files are added at the first idle moment, when page 1 already stands with
            // the shown file. The flag keeps later calls from adding them again.
            if (!added)
            {
                added = true;
                for (size_t i = 1; i < entries.size(); ++i)
                    wizardFiles.Add(entries[i]);
            }
            step(wizard);
        };
        // Outlives both pages, which work on it through their user data: the options choose the
        // target and the run page does the job.
        CUploadFiles context;
        CUploadFiles::EmailFilesPage2Dlg page2;
        CUploadFiles::EmailFilesPage3Dlg page3;
        page2.SetUserData(&context);
        page3.SetUserData(&context);
        return RunToolWizard(u"Send by E-Mail", true, false, false, false, false, false, &page2,
                             kEmailFilesPageResource, &page3, kWizardRunPageResource);
    }
    // Reads what the wizard stored and not the record in memory. -1 means that nothing was stored,
    // which lets a test prove that a cancelled page saved no choice.
    int StoredTarget()
    {
        NRegistry registry(HKEY_CURRENT_USER);
        return registry.ReadInt(kSettingsKeyPath, u"EmailFilesUploadPortalType", -1);
    }

    fs::path dir;
    HWND owner = nullptr;
    WizardFileList wizardFiles;
    FileEntry shown;
    std::map<std::string, std::pair<bool, std::string>> saved;
    MessageBoxHandler previousHandler;
    std::vector<std::u16string> boxes;
};

TEST_F(EmailFilesTest, ThreeJpegsAreOnePdfOfThreePagesOrThreeAttachments)
{
    // With the default way of sending, the pictures become the pages of one PDF. The three
    // prepared files remain listed in files, while attachments holds just what is handed over.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        Jpeg(name);
    CUploadFiles context;
    ASSERT_TRUE(context.PrepareUploadFiles(nullptr, Inputs({"a.jpg", "b.jpg", "c.jpg"})));
    ASSERT_EQ(context.files.size(), 3u);
    ASSERT_TRUE(SendFilesByMail(context));
    ASSERT_EQ(context.attachments.size(), 1u);
    const fs::path pdf = Narrow(context.attachments[0]);
    EXPECT_EQ(pdf.extension(), ".pdf");
    EXPECT_EQ(PdfPages(pdf), 3);
    std::string record = Record();
    EXPECT_EQ(Count(record, "attach="), 1u) << record;
    EXPECT_TRUE(fs::exists(dir / "copies" / pdf.filename()));
    // The attachments stay for the mail program, which reads them after the composer returned.
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_TRUE(boxes.empty());

    // Now each picture is its own attachment. The record is removed first, or the new line would
    // be counted together with the old one.
    EmailSettingsRecord().sendType = 1;
    fs::remove(dir / "record.txt");
    CUploadFiles single;
    single.PrepareUploadFiles(nullptr, Inputs({"a.jpg", "b.jpg", "c.jpg"}));
    ASSERT_TRUE(SendFilesByMail(single));
    ASSERT_EQ(single.attachments.size(), 3u);
    record = Record();
    EXPECT_EQ(Count(record, "attach="), 3u) << record;
    // A JPEG for the mail program is copied unchanged, whatever the conversion switch says.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        EXPECT_EQ(ReadText(dir / "copies" / name), ReadText(dir / "in" / name)) << name;
}

TEST_F(EmailFilesTest, AVideoBesideTwoPicturesGoesBesideTheirPdf)
{
    Jpeg("a.jpg");
    WriteSolid(dir / "in/b.png", 30, 20, RGB(0, 90, 0), kFileTypePNG);
    std::ofstream(dir / "in/clip.mp4") << "not really a film";
    CUploadFiles context;
    // The video stands between the pictures on purpose: files keeps the input order, so b.png is
    // still the third.
    context.PrepareUploadFiles(nullptr, Inputs({"a.jpg", "clip.mp4", "b.png"}));
    ASSERT_EQ(context.files.size(), 3u);
    // The PNG went to JPEG for the mail; the video is copied as it is.
    EXPECT_EQ(Narrow(context.files[2]).filename(), "b.jpg");
    ASSERT_TRUE(SendFilesByMail(context));
    // The video comes first and the PDF last, whatever the order of the inputs, because the PDF is
    // made of the pictures left over.
    ASSERT_EQ(context.attachments.size(), 2u);
    EXPECT_EQ(Narrow(context.attachments[0]).filename(), "clip.mp4");
    EXPECT_EQ(PdfPages(Narrow(context.attachments[1])), 2);
    EXPECT_EQ(ReadText(dir / "copies/clip.mp4"), "not really a film");
}

TEST_F(EmailFilesTest, APosterFrameStandsForTheVideoUnderItsName)
{
    // A one-second test film of 48 x 32, made on the spot. Its existence is asserted so that a
    // missing encoder is not mistaken for a failure of the tool.
    Shell("ffmpeg -loglevel error -f lavfi -i testsrc=size=48x32:rate=2:duration=1 -c:v mpeg4 '" +
          (dir / "in/holiday.mp4").string() + "'");
    ASSERT_TRUE(fs::exists(dir / "in/holiday.mp4"));
    EmailSettingsRecord().posterFrame = 1;
    CUploadFiles context;
    context.PrepareUploadFiles(nullptr, Inputs({"holiday.mp4"}));
    // On failure the first message box is printed, if there was one, since it tells why the frame
    // was not taken.
    ASSERT_EQ(context.files.size(), 1u) << (boxes.empty() ? std::string() : Utf16ToUtf8(boxes[0]));
    EXPECT_EQ(Narrow(context.files[0]).filename(), "holiday.jpg");
    NImage still;
    ASSERT_EQ(LoadImageFile(&still, context.files[0], false, true, nullptr, 0), 0);
    EXPECT_EQ(still.width, 48);
    EXPECT_EQ(still.height, 32);
}

TEST_F(EmailFilesTest, ResizingByTheChosenSideKeepsTheAspect)
{
    WriteSolid(dir / "in/small.png", 400, 300, RGB(10, 20, 200), kFileTypePNG);
    WriteSolid(dir / "in/tall.png", 300, 400, RGB(10, 20, 200), kFileTypePNG);
    EmailSettings& s = EmailSettingsRecord();
    s.resize = 1;
    // A picture smaller than the chosen width is enlarged: 400 x 300 at width 800 gives 300 * 800
    // / 400 = 600 in height.
    s.resizeWidth = 800;
    s.sendType = 1;
    CUploadFiles context;
    context.PrepareUploadFiles(nullptr, Inputs({"small.png"}));
    ASSERT_EQ(context.files.size(), 1u);
    NImage picture;
    ASSERT_EQ(LoadImageFile(&picture, context.files[0], false, true, nullptr, 0), 0);
    EXPECT_EQ(picture.width, 800);
    EXPECT_EQ(picture.height, 600);

    s.resizeByHeight = 1;
    // With resizeByHeight set, the same field holds the height: 300 x 400 at height 100 gives 300
    // * 100 / 400 = 75 in width.
    s.resizeWidth = 100;
    CUploadFiles byHeight;
    byHeight.PrepareUploadFiles(nullptr, Inputs({"tall.png"}));
    ASSERT_EQ(byHeight.files.size(), 1u);
    ASSERT_EQ(LoadImageFile(&picture, byHeight.files[0], false, true, nullptr, 0), 0);
    EXPECT_EQ(picture.width, 75);
    EXPECT_EQ(picture.height, 100);

    int w = 0, h = 0;
    // The other side is rounded down here: 2000 * 1280 / 3000 is 853.3 and becomes 853.
    EXPECT_TRUE(EmailResizedSize(3000, 2000, 1280, false, w, h));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 853);
    EXPECT_FALSE(EmailResizedSize(3, 1000, 1000, false, w, h)); // beyond a side the writers take
    EXPECT_FALSE(EmailResizedSize(1000, 3, 100, false, w, h));  // nothing left of the other side
    EXPECT_FALSE(EmailResizedSize(400, 300, 0, false, w, h));
    EXPECT_FALSE(EmailResizedSize(0, 300, 800, false, w, h));
}

TEST_F(EmailFilesTest, RemoveMetadataLeavesNoExifOrGpsInAnyPreparedPicture)
{
    Jpeg("gps.jpg");
    WriteSolid(dir / "in/gps.png", 40, 30, RGB(0, 90, 0), kFileTypePNG);
    for (const char* name : {"gps.jpg", "gps.png"})
        Shell("exiftool -q -overwrite_original -GPSLatitude=48.1 -GPSLatitudeRef=N -GPSLongitude=11.5 "
              "-GPSLongitudeRef=E -Artist=Someone '" + (dir / "in" / name).string() + "'");
    // Proves that the tags were really written. Without this, a machine lacking exiftool would
    // pass the checks below, as an empty listing has no GPS in it either.
    for (const char* name : {"gps.png", "gps.jpg"})
        ASSERT_NE(Exif(dir / "in" / name).find("GPSLongitudeRef"), std::string::npos) << name;

    EmailSettings& s = EmailSettingsRecord();
    s.sendType = 1;
    // The copies without the switch keep what the pictures carry.
    s.convertToJpg = 0;
    CUploadFiles kept;
    // The control group: a plain copy keeps its tags, so their absence further down is the work of
    // the switch and not of the copying.
    kept.PrepareUploadFiles(nullptr, Inputs({"gps.jpg", "gps.png"}));
    ASSERT_EQ(kept.files.size(), 2u);

    s.removeMetadata = 1;
    // The ways a picture can take: unconverted for the mail, converted to JPEG, converted and
    // resized, and written for a share target. Each has to drop the tags by its own path.
    struct Case
    {
        int convert;
        int target;
        int resize;
    };
    // One reading of every prepared file: exiftool starts slowly.
    std::string prepared;
    for (const Case c : {Case{0, kShareByEmail, 0}, Case{1, kShareByEmail, 0}, Case{1, kShareByEmail, 1},
                         Case{0, kShareOrvantaWeb, 0}})
    {
        s.convertToJpg = c.convert;
        s.target = c.target;
        s.resize = c.resize;
        // The context ends with each turn, but its prepared files must stay on disk, since
        // exiftool reads them all after the loop.
        CUploadFiles context;
        context.PrepareUploadFiles(nullptr, Inputs({"gps.jpg", "gps.png"}));
        ASSERT_EQ(context.files.size(), 2u) << c.convert << c.target;
        for (const NString& file : context.files)
            prepared += " '" + Narrow(file).string() + "'";
    }
    const std::string tags = Shell("exiftool -q -q -s -EXIF:all -GPS:all -IPTC:all -XMP:all" + prepared + " 2>&1");
    EXPECT_EQ(tags.find("GPS"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("Artist"), std::string::npos) << tags;
    const std::string keptTags = Exif(Narrow(kept.files[0]));
    EXPECT_NE(keptTags.find("GPSLongitudeRef"), std::string::npos) << keptTags;
    EXPECT_TRUE(boxes.empty());
}

TEST_F(EmailFilesTest, CopiesGoToAPrivateFolderAndNeverOverAFileOfTheTemporaryFolder)
{
    Jpeg("a.jpg");
    fs::create_directories(dir / "in/other");
    WriteSolid(dir / "in/other/a.jpg", 20, 20, RGB(0, 0, 0), kFileTypeJPG);
    // A file of the same name already lies in the temporary folder. It has to keep its content,
    // which shows that the copies are not written there directly.
    std::ofstream(dir / "tmp/a.jpg") << "someone else's";
    CUploadFiles context;
    context.PrepareUploadFiles(nullptr, Inputs({"a.jpg", "other/a.jpg"}));
    ASSERT_EQ(context.files.size(), 2u);
    EXPECT_EQ(ReadText(dir / "tmp/a.jpg"), "someone else's");
    const fs::path folder = Narrow(context.files[0]).parent_path();
    EXPECT_NE(folder, dir / "tmp");
    // The folder is a direct child of the temporary folder, and the mode below lets no one but its
    // owner in.
    EXPECT_EQ(folder.parent_path(), dir / "tmp");
    struct stat info{};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The mask drops the bits for the kind of file and leaves the permissions, 0700 being read,
    // write and enter for the owner.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Two sources of one name stay two files.
    EXPECT_EQ(Narrow(context.files[1]).filename(), "a (1).jpg");
    EXPECT_EQ(ReadText(Narrow(context.files[1])), ReadText(dir / "in/other/a.jpg"));
    RemovePreparedUploadFolders();
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(EmailFilesTest, BadInputGivesTheMessagesAndNoAttachment)
{
    Jpeg("good.jpg");
    std::ofstream(dir / "in/broken.png") << "\x89PNG garbage";
    EmailSettingsRecord().sendType = 1;
    CUploadFiles context;
    // The bad files stand on both sides of the good one, so the check also shows that preparation
    // goes on after a failure.
    context.PrepareUploadFiles(nullptr, Inputs({"broken.png", "good.jpg", "missing.jpg"}));
    ASSERT_EQ(context.files.size(), 1u);
    EXPECT_EQ(Narrow(context.files[0]).filename(), "good.jpg");
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].find(u"Failed to load: "), std::u16string::npos);
    EXPECT_NE(boxes[0].find(u"broken.png"), std::u16string::npos);

    // A video of 300 MiB or more is refused for a share target (the file is sparse: nothing is written).
    Jpeg("pic.jpg");
    {
        std::ofstream(dir / "in/huge.mp4");
        // Exactly the limit, which is already refused. truncate needs the file to exist, so it is
        // created empty just before.
        ASSERT_EQ(truncate((dir / "in/huge.mp4").c_str(), static_cast<off_t>(kShareTargetSizeLimit)), 0);
        std::ofstream(dir / "in/short.mp4") << "film";
    }
    boxes.clear();
    EmailSettingsRecord().target = kShareOrvantaWeb;
    CUploadFiles share;
    share.PrepareUploadFiles(nullptr, Inputs({"huge.mp4", "short.mp4", "pic.jpg"}));
    ASSERT_EQ(share.files.size(), 2u);
    EXPECT_EQ(Narrow(share.files[0]).filename(), "short.mp4");
    // One box for the large video alone: the short one and the picture pass without a word, and
    // keep their order.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(u"too big"), std::u16string::npos);

    // No mail program: the hand-over fails, is told, and nothing is left behind.
    fs::remove(dir / "config/mimeapps.list");
    fs::remove(dir / "data/applications/recorder.desktop");
    EmailSettingsRecord().target = kShareByEmail;
    boxes.clear();
    CUploadFiles unsent;
    unsent.PrepareUploadFiles(nullptr, Inputs({"good.jpg"}));
    ASSERT_EQ(unsent.files.size(), 1u);
    // The path is kept because the hand-over may change the context's lists, and the file is
    // looked for afterwards.
    const fs::path prepared = Narrow(unsent.files[0]);
    // True although the sending failed: the failure shows in the message box and in the removed
    // copy. False is the answer to an empty list, as the end of the test shows.
    EXPECT_TRUE(SendFilesByMail(unsent));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), u"MAPI: Failed to send.");
    EXPECT_FALSE(fs::exists(prepared));
    EXPECT_FALSE(fs::exists(dir / "record.txt"));

    // An empty list sends nothing.
    CUploadFiles empty;
    EXPECT_FALSE(SendFilesByMail(empty));
}

TEST_F(EmailFilesTest, ShareTargetsHandTheFilesToTheMainWindowsUploadList)
{
    Jpeg("a.jpg");
    WriteSolid(dir / "in/alpha.png", 20, 20, RGB(1, 2, 3), kFileTypePNG);
    {
        NImage alpha(20, 20, 32, RGB(9, 9, 9));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                alpha.Row(y)[x * 4 + 3] = static_cast<BYTE>(x * 10);
        ASSERT_EQ(SaveImageFile(&alpha, Wide(dir / "in/alpha.png"), kFileTypePNG, nullptr), 0);
    }
    std::ofstream(dir / "in/song.mp3") << "tune";
    UploadHandler list;
    // The list is a local variable, and TearDown takes the global pointer back.
    SetMainUploadList(&list);
    EmailSettingsRecord().target = kShareOrvantaWeb;
    CUploadFiles context;
    // Runs the whole job, preparation and hand-over, where the mail tests call the two halves
    // themselves.
    RunEmailFilesJob(context, nullptr, Inputs({"a.jpg", "alpha.png", "song.mp3"}));
    // Sound is no share; pictures are written anew, those with alpha as PNG.
    ASSERT_EQ(list.files.size(), 2u);
    ASSERT_EQ(context.files.size(), 2u);
    // The main window gets the very paths that were prepared, in the same order, and not the
    // user's originals.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(Narrow(list.files[i]), Narrow(context.files[i]));
    EXPECT_EQ(Narrow(list.files[0]).filename(), "a.jpg");
    EXPECT_EQ(Narrow(list.files[1]).filename(), "alpha.png");
    EXPECT_EQ(list.mode, 3);
    // No record means that the mail handler was not started for a share target.
    EXPECT_FALSE(fs::exists(dir / "record.txt"));
}

TEST_F(EmailFilesTest, PrivacyNoticeCancelKeepsAskingAndOkWithTheBoxStopsIt)
{
    RegisterTestClass(u"TvqEmailOwner", WizardOwnerProc);
    // A window of the test itself, which it also destroys at the end. The fixture's own owner
    // stays null here.
    HWND owner = MakeTopWindow(u"TvqEmailOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600);
    CUploadFiles context;
    bool sawText = false;
    WizardStep = [&](HWND notice)
    {
        // Read inside the step, because the notice and its text are gone when the call returns.
        sawText = TextOf(GetDlgItem(notice, 1411)).find(u"web service") != std::u16string::npos;
        PressButton(notice, IDCANCEL);
    };
    EXPECT_FALSE(ShowUploadPrivacyNotice(context, owner));
    EXPECT_TRUE(sawText);
    // Cancelling must not switch the notice off, or the next upload would go ahead without asking.
    EXPECT_EQ(AppSettings.UploadShowLegalInfo, 1);

    bool ticked = true;
    WizardStep = [&](HWND notice)
    {
        // Two idle moments are needed: the first finds the box clear and ticks it, the second
        // finds it ticked and presses OK. ticked turns false only if the box was seen clear.
        if (IsDlgButtonChecked(notice, 1036) != BST_CHECKED)
        {
            ticked = false;
            PressButton(notice, 1036);
            return;
        }
        PressButton(notice, IDOK);
    };
    EXPECT_TRUE(ShowUploadPrivacyNotice(context, owner));
    EXPECT_FALSE(ticked); // the box started clear while the notice is on
    EXPECT_EQ(AppSettings.UploadShowLegalInfo, 0);
    // Now nothing is asked.
    WizardStep = [&](HWND notice) { PressButton(notice, IDCANCEL); };
    EXPECT_TRUE(ShowUploadPrivacyNotice(context, owner));
    DestroyWindow(owner);
}
TEST_F(EmailFilesTest, OneJpegUpTo2000PixelsGoesAsAnHtmlPageWhenTheMailProgramIsOutlook)
{
    NRegistry registry(HKEY_CURRENT_USER);
    // The name of the registered mail client decides whether a single picture is sent as a page.
    // The key is deleted at the end so that it cannot sway another test.
    ASSERT_TRUE(registry.WriteString(u"Software\\Clients\\Mail", u"", u"Microsoft Outlook"));
    // One picture on either side of the limit of 2000 pixels: 1800 gets the page, 2400 goes as a
    // plain attachment.
    Jpeg("small.jpg", 1800, 1200);
    Jpeg("large.jpg", 2400, 1600);
    EmailSettingsRecord().sendType = 1;
    CUploadFiles small;
    small.PrepareUploadFiles(nullptr, Inputs({"small.jpg"}));
    ASSERT_TRUE(SendFilesByMail(small));
    const std::string record = Record();
    EXPECT_EQ(Count(record, "attach="), 1u) << record;
    EXPECT_NE(record.find(".html"), std::string::npos) << record;
    // The page lies beside the picture it shows, and stays there for the mail program.
    size_t pages = 0;
    // Counts the pages in the prepared folder itself. The extension is compared, as the name of
    // the page is not fixed here.
    for (const auto& entry : fs::directory_iterator(Narrow(small.folder)))
        pages += entry.path().extension() == ".html" ? 1 : 0;
    EXPECT_EQ(pages, 1u);

    fs::remove(dir / "record.txt");
    CUploadFiles large;
    large.PrepareUploadFiles(nullptr, Inputs({"large.jpg"}));
    ASSERT_TRUE(SendFilesByMail(large));
    EXPECT_EQ(Count(Record(), "attach="), 1u);
    // Above the limit the JPEG is neither wrapped nor reduced: the bytes that arrive are those of
    // the source.
    EXPECT_EQ(ReadText(dir / "copies/large.jpg"), ReadText(dir / "in/large.jpg"));
    registry.DeleteKey(u"Software\\Clients\\Mail", nullptr);
}

// A cancel that arrives while the files are prepared, as the run page's Cancel sets it.
CUploadFiles* g_cancelled = nullptr;
// Noted while the job is under way, since the state has changed back by the time the job returns.
bool g_toolRunningSeen = false;
// Stands in for the Cancel button: the posted message is delivered when the preparation lets
// waiting messages through, and sets the flag that the job looks at. Without a context it does
// nothing.
LRESULT CALLBACK CancelOnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP + 1 && g_cancelled)
    {
        g_cancelled->CancelRequested = true;
        // A tool command dispatched now would be refused by the main window.
        g_toolRunningSeen = ToolJobRunning();
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(EmailFilesTest, ACancelHalfWayStopsThePreparationAndHandsNothingOver)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        Jpeg(name);
    RegisterTestClass(u"TvqEmailCancel", CancelOnMessage);
    HWND window = MakeTopWindow(u"TvqEmailCancel", u"cancel", WS_OVERLAPPED, 0, 0, 10, 10);
    CUploadFiles context;
    g_cancelled = &context;
    // Posted and not sent, so that it waits in the queue. The job runs on this same thread, so the
    // flag is set during the job only if the preparation itself handles messages.
    PostMessageW(window, WM_APP + 1, 0, 0);
    RunEmailFilesJob(context, nullptr, Inputs({"a.jpg", "b.jpg", "c.jpg"}));
    // Cleared before the context goes out of scope, so the window procedure cannot write to it
    // afterwards.
    g_cancelled = nullptr;
    DestroyWindow(window);
    EXPECT_TRUE(context.files.empty());
    EXPECT_TRUE(context.attachments.empty());
    EXPECT_FALSE(fs::exists(dir / "record.txt"));
    // The folder itself may remain, but copies made before the cancel must be gone from it.
    EXPECT_TRUE(fs::is_empty(Narrow(context.folder)));
    EXPECT_TRUE(g_toolRunningSeen);
    EXPECT_FALSE(ToolJobRunning());
}

// The notice that opens over the options page is cancelled as it opens.
HHOOK g_noticeHook = nullptr;
int g_noticesSeen = 0;
// A hook on messages sent to windows of this thread, called before the window gets them. The text
// control 1411 tells the notice from the wizard's other dialogs: at WM_INITDIALOG the controls
// already exist.
LRESULT CALLBACK CancelNotice(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_INITDIALOG && GetDlgItem(sent->hwnd, 1411))
    {
        ++g_noticesSeen;
        // Posted, so that it is handled after the dialog has finished starting. Sending it here
        // would end the dialog in the middle of its initialisation.
        PostMessageW(sent->hwnd, WM_COMMAND, IDCANCEL, 0);
    }
    return CallNextHookEx(g_noticeHook, code, wParam, lParam);
}

TEST_F(EmailFilesTest, OnlySoundLeavesTheMailProgramAloneAsTargetAndMailsItUnchanged)
{
    std::ofstream(dir / "in/song.mp3") << "tune";
    // Stores a target that takes no sound file, so that the options page has to fall back to the
    // mail program when it opens.
    EmailSettingsRecord().target = kShareTwitter;
    SaveEmailSettings();
    std::map<int, bool> enabled;
    std::set<COLORREF> iconColours;
    bool mailChecked = false;
    int step = 0;
    WizardStep = [&](HWND wizard)
    {
        HWND mail = FindControl(wizard, 1010);
        // Step 0 acts on page 1 and step 1 on the options. As long as the mail button is not
        // found, step 1 does nothing and tries again at the next idle moment.
        if (step == 0)
        {
            ++step;
            SendKey(VK_RETURN); // to the options
        }
        else if (step == 1 && mail)
        {
            ++step;
            // Kept in a map and checked after the wizard has closed. If the step is never reached
            // the map is empty, the mail target reads as disabled and the test fails.
            for (int id : {1010, 1011, 1012, 1013, 1016})
                enabled[id] = IsWindowEnabled(FindControl(wizard, id));
            mailChecked = SendMessageW(mail, BM_GETCHECK, 0, 0) == BST_CHECKED;
            // The five target icons come from the strip, each its own colour.
            for (int id : {1403, 1404, 1405, 1406, 1407})
            {
                NImage shown;
                const auto bitmap =
                    reinterpret_cast<HBITMAP>(SendMessageW(FindControl(wizard, id), STM_GETIMAGE, IMAGE_BITMAP, 0));
                if (bitmap && shown.CreateFromHBitmap(bitmap) && shown.valid)
                {
                    // Inside the tile's rounded corner, centred in the control.
                    const int x = (shown.width - kShareTargetIconSide) / 2 + 12,
                              y = (shown.height - kShareTargetIconSide) / 2 + 12;
                    const BYTE* p = shown.Row(y) + x * (shown.bitCount / 8);
                    // A set keeps one entry for each colour, so five entries in the end mean that
                    // all five icons were loaded and that no two are alike.
                    iconColours.insert(RGB(p[2], p[1], p[0]));
                }
            }
            SendKey(VK_RETURN); // to the run page, which ends the wizard
        }
    };
    EXPECT_TRUE(RunWizard({"song.mp3"}));
    EXPECT_TRUE(enabled[1010]);
    for (int id : {1011, 1012, 1013, 1016})
        EXPECT_FALSE(enabled[id]) << id;
    EXPECT_TRUE(mailChecked); // the stored short-message target fell back
    EXPECT_EQ(iconColours.size(), 5u);
    // The fallback is stored as well, in place of the target saved at the start.
    EXPECT_EQ(StoredTarget(), kShareByEmail);
    EXPECT_EQ(Count(Record(), "attach="), 1u) << Record();
    EXPECT_EQ(ReadText(dir / "copies/song.mp3"), "tune");
}

TEST_F(EmailFilesTest, AWebTargetAsksFirstAndACancelledNoticeStaysOnTheOptions)
{
    Jpeg("a.jpg");
    Jpeg("b.jpg");
    int step = 0;
    bool stayed = false;
    WizardStep = [&](HWND wizard)
    {
        // Looked up at each call, because the options page is not there during the first steps and
        // the result is then null.
        HWND web = FindControl(wizard, 1013);
        switch (step)
        {
        case 0:
            ++step;
            SendKey(VK_RETURN);
            break;
        case 1:
            if (!web)
                break;
            ++step;
            EXPECT_TRUE(IsWindowEnabled(web));
            // The command goes to the button's parent, since the options page and not the wizard
            // frame handles it.
            PressButton(GetParent(web), 1013);
            break;
        case 2:
            // The step is counted up before Return is sent: the notice runs its own message loop,
            // and its idle moments may call this function again before SendKey's work is done.
            ++step;
            g_noticeHook = SetWindowsHookExW(WH_CALLWNDPROC, CancelNotice, nullptr, GetCurrentThreadId());
            SetFocus(web);
            SendKey(VK_RETURN); // the notice opens and is cancelled
            break;
        case 3:
            // Waits until the hook has seen the notice, then removes it so that it cannot cancel
            // anything later.
            if (g_noticesSeen == 0)
                break;
            ++step;
            UnhookWindowsHookEx(g_noticeHook);
            // The wizard stayed if the button is still visible, and nothing was stored if the
            // registry still has no value.
            stayed = web && IsWindowVisible(web) && StoredTarget() == -1;
            PressButton(GetParent(web), 1010); // the mail program after all
            break;
        case 4:
            ++step;
            SendKey(VK_RETURN);
            break;
        default:
            break;
        }
    };
    EXPECT_TRUE(RunWizard({"a.jpg", "b.jpg"}));
    // Exactly one notice: going on with the mail program afterwards asks nothing.
    EXPECT_EQ(g_noticesSeen, 1);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(AppSettings.UploadShowLegalInfo, 1);
    EXPECT_EQ(StoredTarget(), kShareByEmail);
    const std::string record = Record();
    // The two pictures left as one PDF, so the changed choice was used for the job and not just
    // shown.
    EXPECT_EQ(Count(record, "attach="), 1u) << record;
    EXPECT_NE(record.find(".pdf"), std::string::npos) << record;
}
} // namespace
