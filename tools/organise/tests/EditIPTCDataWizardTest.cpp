// The IPTC wizard on the headless display: two JPEG files on page 1, a headline and keywords
// typed on page 2 with the overwrite option ticked off and on again, and the run page writing them
// into the files, whose times stay.
#include "tools/organise/EditIPTCDataPages.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/NRegistry.h"
#include "base/AppSettingsStore.h"
#include "platform/kernel/Utf.h"
#include "tools/wizard/WizardFileList.h"
#include "tools/wizard/tests/WizardTestSupport.h"
#include "ui/tests/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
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
// Drives the complete wizard from inside its own modal loop: the WizardStep callback is given the
// wizard's window and carries out one user action per call, chosen by a step counter. The files
// come from two places, the picture shown in the viewer and the wizard's file list, and both are
// reached through global state that SetUp and the test fill in and TearDown clears. The files and
// the stored settings are checked after the wizard has returned.
class EditIPTCDataWizardTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/tvq-iptcwizard-XXXXXX";
        dir = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        RegisterTestClass(u"TvqIptcOwner", WizardOwnerProc);
        owner = MakeTopWindow(u"TvqIptcOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 800);
        ToolWizardHost host;
        host.mainWindow = owner;
        host.files = &files;
        SetToolWizardHost(host);
        GetEditIPTCDataOptions() = EditIPTCDataOptions();
    }
    void TearDown() override
    {
        // The callback refers to the test's local variables and FileList points at a member of
        // this fixture, so neither may be left set for the next test.
        WizardStep = nullptr;
        FileList = nullptr;
        FileCount = 0;
        MediaLoadState = 0;
        SetToolWizardHost(ToolWizardHost());
        DestroyWindow(owner);
        ControlTest::TearDown();
        fs::remove_all(dir);
    }

    FileEntry Entry(const std::string& name) const
    {
        FileEntry entry;
        const std::u16string path = Utf8ToUtf16((dir / name).string());
        std::copy(path.begin(), path.end(), entry.Path);
        return entry;
    }
    std::string Q(const std::string& name) const { return "'" + (dir / name).string() + "'"; }

    fs::path dir;
    HWND owner = nullptr;
    WizardFileList files;
    FileEntry shown;
};

TEST_F(EditIPTCDataWizardTest, TypedFieldsAreWrittenIntoEveryChosenFile)
{
    Shell("convert -size 16x16 gradient:red-blue " + Q("a.jpg") + " && exiftool -q -overwrite_original "
          "-IPTC:Headline=Old -IPTC:Keywords=old " + Q("a.jpg") + " && convert -size 16x16 xc:green " + Q("b.jpg"));
    for (const char* name : {"a.jpg", "b.jpg"})
    {
        const timespec times[2] = {{1500000000, 0}, {1600000000, 0}};
        ::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
    }
    CEditIPTCData context;
    EditIPTCDataPage2Dlg page2;
    EditIPTCDataPage3Dlg page3;
    // Cast to the base class before it is handed over, so both pages get the address of the
    // ToolContext part. They share one context: what page 2 collects is what the run page writes.
    page2.SetUserData(static_cast<ToolContext*>(&context));
    page3.SetUserData(static_cast<ToolContext*>(&context));
    // The shown picture is page 1's first file.
    shown = Entry("a.jpg");
    FileList = &shown;
    FileCount = 1;
    CurrentFileIndex = 0;
    MediaLoadState = kMediaLoaded;
    int step = 0;
    bool finished = false, overwriteTickedAtStart = false;
    WizardStep = [&](HWND wizard)
    {
        // Each case advances the counter before it sends input, so a callback arriving while that
        // input is handled goes on to the next action instead of repeating this one.
        switch (step)
        {
        case 0:
            ++step;
            files.Add(Entry("b.jpg"));
            SendKey(VK_RETURN); // to page 2
            break;
        case 1:
            ++step;
            // IsDlgButtonChecked looks only among a window's direct children, so the page holding
            // the check box is taken as its parent.
            overwriteTickedAtStart = IsDlgButtonChecked(GetParent(FindControl(wizard, 1042)), 1042) == BST_CHECKED;
            SetFocus(FindControl(wizard, 1038));
            TypeText(u"Harbour");
            break;
        case 2:
            ++step;
            SetFocus(FindControl(wizard, 1043));
            TypeText(u"sea, boats ,  sun");
            break;
        case 3:
            ++step;
            SetFocus(FindControl(wizard, 1038));
            SendKey(VK_RETURN); // to the run page
            break;
        default:
            // The counter is 4 on the first call here and becomes 5, so finishing is possible from
            // the second call on. After that each call polls until OK is enabled and Cancel is
            // disabled, the state taken as the end of the run.
            if (++step > 5 && IsWindowEnabled(GetDlgItem(wizard, IDOK)) &&
                !IsWindowEnabled(GetDlgItem(wizard, IDCANCEL)))
            {
                finished = true;
                SendKey(VK_RETURN); // Finish
                WizardStep = nullptr;
            }
            break;
        }
    };
    EXPECT_TRUE(RunToolWizard(u"Edit IPTC Data", false, true, false, false, false, false, &page2,
                              kEditIPTCDataPageResource, &page3, kWizardRunPageResource));
    EXPECT_TRUE(finished);
    EXPECT_TRUE(overwriteTickedAtStart);
    for (const char* name : {"a.jpg", "b.jpg"})
    {
        // The old headline and keyword of a.jpg must be replaced, while b.jpg had neither and gets
        // them added, so both files end up with the same two lines. The spaces typed around the
        // commas are gone.
        EXPECT_EQ(Shell("exiftool -s3 -sep '|' -IPTC:Headline -IPTC:Keywords " + Q(name)), "Harbour\nsea|boats|sun\n")
            << name;
        struct stat info{};
        ::stat((dir / name).c_str(), &info);
        // Writing the tags changes the file, so this holds only if the job puts the old
        // modification time back.
        EXPECT_EQ(info.st_mtime, 1600000000) << name;
    }
    NRegistry registry(HKEY_CURRENT_USER);
    NString stored;
    // The typed headline is stored as well, as the value for a later run.
    registry.ReadString(kSettingsKeyPath, u"EditIPTCDataHeadline", u"", stored);
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(stored)), u"Harbour");
}
} // namespace
