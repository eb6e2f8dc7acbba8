// The four file-tool wizards on the headless display, each started by its launcher and run on two
// files of a folder to its result on disk: page 1 lists them, page 2 takes the options, the run
// page's job changes the files and Finish ends the wizard.
#include "tools/batch/FileToolPages.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "platform/kernel/Utf.h"
#include "tools/wizard/WizardFileList.h"
#include "tools/wizard/tests/WizardTestSupport.h"
#include "ui/tests/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace uitest;
using namespace wizardtest;
using namespace tvqtest;

namespace
{
// A file that cannot be opened reads as an empty string, so a result that was never written shows
// up as a failed comparison with the expected bytes.
std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileToolWizardTest : public ControlTest
{
protected:
    // The base fixture goes first because the owner window is created on top of it. The host
    // record comes last, once the window exists, so a launcher called in a test body finds both
    // owner and file list.
    void SetUp() override
    {
        ControlTest::SetUp();
        char pattern[] = "/tmp/tvq-filetools-XXXXXX";
        // mkdtemp fills in the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        dir = mkdtemp(pattern);
        RegisterTestClass(u"TvqFileToolOwner", WizardOwnerProc);
        owner = MakeTopWindow(u"TvqFileToolOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 800);
        ToolWizardHost host;
        host.mainWindow = owner;
        // The host only points at the fixture's list. TearDown therefore installs an empty host
        // before the fixture goes away.
        host.files = &files;
        SetToolWizardHost(host);
    }
    // Undoes the globals that point into this fixture: FileList at shown, WizardStep at a lambda
    // over RunThrough's locals, and the host at owner and files. Without this a test that ended
    // early would leave dangling pointers to the next one.
    void TearDown() override
    {
        WizardStep = nullptr;
        FileList = nullptr;
        FileCount = 0;
        MediaLoadState = 0;
        SetToolWizardHost(ToolWizardHost());
        DestroyWindow(owner);
        ControlTest::TearDown();
        fs::remove_all(dir);
    }

    // Only Path is filled in. The terminator is not copied, so this relies on a new FileEntry
    // having a zeroed Path that is longer than the text.
    FileEntry Entry(const std::string& name) const
    {
        FileEntry entry;
        const std::u16string path = Utf8ToUtf16((dir / name).string());
        std::copy(path.begin(), path.end(), entry.Path);
        return entry;
    }
    // Single quotes keep spaces and brackets in a name away from the shell; a name that itself
    // holds a single quote would end the quoting.
    std::string Q(const std::string& name) const { return "'" + (dir / name).string() + "'"; }
    // Makes a JPEG of random noise, 37 by 29 pixels, which takes 37 * 29 * 3 = 3219 bytes after
    // the PPM header. Neither side is a multiple of 16, so trimming of incomplete edge blocks can
    // be seen in the result's size.
    void MakeJpeg(const std::string& name, const std::string& exiftool = "") const
    {
        Shell("printf 'P6\\n37 29\\n255\\n' > " + Q("in.ppm") + " && head -c 3219 /dev/urandom >> " + Q("in.ppm") +
              " && cjpeg -quality 80 " + Q("in.ppm") + " > " + Q(name) + " && rm " + Q("in.ppm"));
        // The options go to the shell unquoted, so one string may carry several of them.
        if (!exiftool.empty())
            Shell("exiftool -q -overwrite_original " + exiftool + " " + Q(name));
    }

    // The viewer shows the first file, which page 1 lists; the second joins the list there. Then
    // Next, Next to the run page, and Finish once the job has ended; page2 acts on the options page.
    void RunThrough(const std::function<bool()>& launch, const std::function<void(HWND)>& page2 = nullptr)
    {
        // Kept in a member because FileList holds its address for as long as the wizard runs.
        shown = Entry(first);
        FileList = &shown;
        FileCount = 1;
        CurrentFileIndex = 0;
        MediaLoadState = kMediaLoaded;
        int step = 0;
        bool finished = false;
        WizardStep = [&](HWND wizard)
        {
            switch (step)
            {
            case 0:
                // Counted up before the key is sent, so a call that arrives while the key is
                // handled goes to the next case and does not repeat this one.
                ++step;
                files.Add(Entry(second));
                SendKey(VK_RETURN); // to page 2
                break;
            case 1:
                ++step;
                if (page2)
                    page2(wizard);
                SendKey(VK_RETURN); // to the run page, which starts its job
                break;
            default:
                // The job's end is read from the buttons: Finish enabled and Cancel disabled.
                // Until both hold, the call does nothing and a later one looks again.
                if (++step > 2 && IsWindowEnabled(GetDlgItem(wizard, IDOK)) &&
                    !IsWindowEnabled(GetDlgItem(wizard, IDCANCEL)))
                {
                    finished = true;
                    SendKey(VK_RETURN); // Finish
                    WizardStep = nullptr;
                }
                break;
            }
        };
        EXPECT_TRUE(launch());
        // Tells a wizard that got through its job from one whose launcher merely returned true.
        EXPECT_TRUE(finished);
    }

    fs::path dir;
    HWND owner = nullptr;
    WizardFileList files;
    FileEntry shown;
    std::string first = "a.jpg";
    std::string second = "b.jpg";
};

TEST_F(FileToolWizardTest, CleanerOptimisesBothFilesInPlace)
{
    MakeJpeg("a.jpg", "-Make=Testmaker");
    MakeJpeg("b.jpg", "-Make=Testmaker");
    // The references come from the untouched files, so they must be made before the wizard
    // rewrites them. The noise differs per file, hence one for each.
    const std::string reference = Shell("jpegtran -optimize -trim -copy all " + Q("a.jpg"));
    const std::string referenceB = Shell("jpegtran -optimize -trim -copy all " + Q("b.jpg"));
    AppSettings.JPGCleanerOptimize = 1;
    AppSettings.JPGCleanerMarkersCopy = 2;
    AppSettings.JPGCleanerTrimEdges = 1;
    AppSettings.JPGCleanerEncodeProgressive = 0;
    AppSettings.JPGCleanerConvertGrayscale = 0;
    AppSettings.JPGCleanerRemoveGPS = 0;
    CJPGCleaner cleaner;
    RunThrough([&] { return RunJPGCleanerWizard(cleaner); });
    EXPECT_EQ(Bytes(dir / "a.jpg"), reference);
    EXPECT_EQ(Bytes(dir / "b.jpg"), referenceB);
    EXPECT_TRUE(cleaner.Idle);
}

TEST_F(FileToolWizardTest, TransformTurnsBothFilesByTheChosenBox)
{
    // Orientation 3 means a half turn, which would leave the picture wider than high. The upright
    // result below thus proves that the chosen box won.
    MakeJpeg("a.jpg", "-Orientation#=3");
    MakeJpeg("b.jpg");
    CJPGTransform transform;
    RunThrough([&] { return RunJPGTransformWizard(transform); },
               [](HWND wizard)
               {
                   // "Rotate 90° right" instead of the EXIF orientation.
                   HWND box = FindControl(wizard, 1040);
                   ASSERT_NE(box, nullptr);
                   // The click is sent to the box's parent as a button notification. SendMessageW
                   // returns after it is handled, so the choice stands before RunThrough goes on
                   // to the run page.
                   SendMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(1040, BN_CLICKED),
                                reinterpret_cast<LPARAM>(box));
               });
    // A quarter turn makes the 29 rows the new width, cut to the one whole 16-pixel block, and the
    // 37 columns the new height, uncut. The orientation tag must read 1, or a viewer would turn
    // the picture again.
    EXPECT_EQ(Shell("exiftool -s3 -n -ImageWidth -ImageHeight -Orientation " + Q("a.jpg")), "16\n37\n1\n");
    EXPECT_EQ(Shell("exiftool -s3 -n -ImageWidth -ImageHeight " + Q("b.jpg")), "16\n37\n");
}

TEST_F(FileToolWizardTest, RenameGivesBothFilesTheirNewNames)
{
    // Set before RunThrough, which builds its entries from these two names.
    first = "holiday_1.jpg";
    second = "beach [x].jpg";
    // The contents only tell the files apart, so that each new name can be matched to its source.
    std::ofstream(dir / first) << "1";
    std::ofstream(dir / second) << "2";
    const std::u16string pattern = u"Trip ## *";
    std::copy(pattern.begin(), pattern.end() + 1, AppSettings.BatchRenameFilter);
    // AppSettings is global, so the switched-off options are written out too and nothing set
    // elsewhere can change the names.
    AppSettings.BatchRenameFilenameRemoveBrackets = 1;
    AppSettings.BatchRenameFilenameReplaceUnderscore = 1;
    AppSettings.BatchRenameFilenameMinusAddSpaces = 0;
    AppSettings.BatchRenameFilenameDeleteNumCharsFromEnd = 0;
    AppSettings.BatchRenameFilenameReplaceText = 0;
    AppSettings.BatchRenameFilenameReplaceExtension = 0;
    AppSettings.BatchRenameFilenameChangeCase = 0;
    RunThrough([] { return RunBatchRenameWizard(); });
    EXPECT_EQ(Bytes(dir / "Trip 01 holiday 1.jpg"), "1");
    // The number is 02 for the second file. Removing "[x]" leaves the space before it, which stays
    // in front of the extension.
    EXPECT_EQ(Bytes(dir / "Trip 02 beach .jpg"), "2");
    EXPECT_FALSE(fs::exists(dir / first));
}

// EXIF times carry no zone, so the expected text depends on the local one. The test fixes it to
// Berlin and restores the process-wide setting at its end.
TEST_F(FileToolWizardTest, FileDatesWriteTheModifiedTimeIntoExif)
{
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    MakeJpeg("a.jpg");
    MakeJpeg("b.jpg");
    for (const char* name : {"a.jpg", "b.jpg"})
    {
        // The first entry is the access time, the second the modified time. They differ, so taking
        // the wrong one would show.
        const timespec times[2] = {{1700000000, 0}, {1720000000, 0}}; // 2024-07-03 09:46:40 UTC
        ::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
    }
    CChangeFileDate context;
    RunThrough([&] { return RunChangeFileDateWizard(context); },
               [](HWND wizard)
               {
                   // Source "Last Modified" as the page starts; targets modified time and EXIF.
                   for (int id : {1037, 1042})
                   {
                       HWND box = FindControl(wizard, id);
                       ASSERT_NE(box, nullptr) << id;
                       ASSERT_TRUE(IsWindowEnabled(box)) << id;
                       // BM_SETCHECK sets the box without notifying its parent, unlike a click, so
                       // the page has to read the state itself when it is left.
                       SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
                   }
               });
    for (const char* name : {"a.jpg", "b.jpg"})
    {
        // Berlin is two hours ahead of UTC in July, so 09:46:40 becomes 11:46:40.
        EXPECT_EQ(Shell("exiftool -s3 -DateTimeOriginal " + Q(name)), "2024:07:03 11:46:40\n") << name;
        struct stat st{};
        ::stat((dir / name).c_str(), &st);
        // Writing EXIF changes the file and would move its modified time to now, so the time has
        // to be set after that.
        EXPECT_EQ(st.st_mtime, 1720000000) << name;
    }
    ::unsetenv("TZ");
    ::tzset();
}

} // namespace
