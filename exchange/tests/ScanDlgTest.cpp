// The scan dialog in the running program on the headless display, with SANE's test backend behind
// the scanning program: the scanner list, the saved choices, and a scan whose pages arrive in the
// browser one announcement after another.
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/ScanExchange.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "browser/FileEntry.h"
#include "exchange/ScanDlg.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/Ini.h"
#include "platform/kernel/Utf.h"
#include "platform/user/tests/InputTestSupport.h"
#include "scan32/tests/ScanTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace
{
using apptest::Program;

// Steps run from front to back, one for each time a dialog goes idle. The hooks are plain
// functions without an object, so the queue and the counter they share with the fixture have to be
// globals; SetUp resets both.
std::deque<std::function<void(HWND)>> g_dialogSteps;
HHOOK g_dialogHook = nullptr;
HHOOK g_messageHook = nullptr;
int g_scansDone = 0;

// Each time a dialog waits for the user, the next step runs on it.
LRESULT CALLBACK RunDialogStep(int code, WPARAM wParam, LPARAM lParam)
{
    // The hook sees messages sent to windows of this thread before their procedures do. The idle
    // message goes to the dialog's owner, so the dialog itself is taken from lParam.
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_ENTERIDLE && sent->wParam == MSGF_DIALOGBOX)
    {
        HWND dialog = reinterpret_cast<HWND>(sent->lParam);
        if (g_dialogSteps.empty())
        {
            // Cancelling ends the modal loop, so an unexpected dialog fails the test instead of
            // hanging it.
            ADD_FAILURE() << "a dialog waits and the test has no step left";
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        }
        else
        {
            // The step leaves the queue before it runs, because it may itself cause another idle
            // message and bring this hook in again; that call must find the following step.
            auto step = std::move(g_dialogSteps.front());
            g_dialogSteps.pop_front();
            step(dialog);
            // The empty message wakes the dialog's loop, which then runs dry again and reports
            // idle once more, so the next step gets its turn even if this one caused no input. The
            // step may have closed the dialog, hence the check.
            if (IsWindow(dialog))
                PostMessageW(dialog, WM_NULL, 0, 0);
        }
    }
    return CallNextHookEx(g_dialogHook, code, wParam, lParam);
}

// Counts the scanning program's announcements as the main window takes them from its queue.
LRESULT CALLBACK CountScansDone(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    // Only removal counts: a message that is merely peeked at passes the hook too and would be
    // counted twice. The count rises before the window handles the message, so what it does in
    // response is looked at in a later idle turn.
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_APP_SCANDONE)
        ++g_scansDone;
    return CallNextHookEx(g_messageHook, code, wParam, lParam);
}

std::u16string ComboSelection(HWND dialog, int id)
{
    HWND combo = GetDlgItem(dialog, id);
    const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    WCHAR text[512] = {};
    // With nothing selected the index is CB_ERR, which is -1, and the result is an empty text.
    if (index >= 0)
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// Runs the real program on the test's own thread. A test first queues its idle actions and dialog
// steps, then calls Run, which returns when the program closes; the checks after it see the final
// state. The home is declared before the program, as the program is built from it and must be
// destroyed first.
class ScanDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterBuiltInFormats();
        ConstructSettingsRecord();
        // Settings are written before Run so that the program starts with them. The welcome
        // windows are turned off because a dialog at the start could use up the first step meant
        // for the scan dialog.
        apptest::WriteSetting(u"GeneralShowWelcomeWizard", 0);
        apptest::WriteSetting(u"IntroWindowWelcomeShow", 0);
        apptest::WriteSetting(u"ViewerMaximizeWindow", 0);
        scantest::LinkScanProgramInto(program.Folder());
        g_dialogSteps.clear();
        g_scansDone = 0;
        // Both hooks are limited to this thread, where the program's message loop runs too.
        g_dialogHook = SetWindowsHookExW(WH_CALLWNDPROC, RunDialogStep, nullptr, GetCurrentThreadId());
        g_messageHook = SetWindowsHookExW(WH_GETMESSAGE, CountScansDone, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        UnhookWindowsHookEx(g_messageHook);
        UnhookWindowsHookEx(g_dialogHook);
        // A step left over means that a dialog the test expected never opened or never went idle,
        // which no check inside the step itself could report.
        EXPECT_TRUE(g_dialogSteps.empty()) << g_dialogSteps.size() << " dialog steps did not run";
    }
    static void Step(std::function<void(HWND)> step) { g_dialogSteps.push_back(std::move(step)); }
    void OpenScanDialog()
    {
        program.WhenIdle([] { tvqtest::SendKey('S', {VK_CONTROL, VK_SHIFT}); });
    }
    void CloseProgram()
    {
        program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    }
    // Waits, one idle turn after another, until that many announcements were taken.
    void WhenScansDone(int count, std::function<void()> then)
    {
        program.WhenIdle(
            [this, count, then]
            {
                // More than one announcement may be taken between two idle turns, so the count can
                // pass the wanted number; an equality test could then wait forever. Queuing itself
                // again, instead of looping here, lets the program handle its messages in between.
                if (g_scansDone >= count)
                    then();
                else
                    WhenScansDone(count, then);
            });
    }

    apptest::PrivateHome home;
    Program program{home};
};

TEST_F(ScanDialog, WithoutAScannerScanStaysDisabled)
{
    SKIP_WITHOUT_TEST_BACKEND();
    scantest::ScanHome sane(scantest::TestScanner{.devices = 0}, home.Folder().Path());
    OpenScanDialog();
    Step(
        [](HWND dialog)
        {
            EXPECT_EQ(SendDlgItemMessageW(dialog, ScanDlg::kDeviceCombo, CB_GETCOUNT, 0, 0), 0);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
            // Escape closes the dialog from inside the step. Otherwise it would go idle again with
            // no step left, and Run would not get on to closing the program.
            tvqtest::SendKey(VK_ESCAPE);
        });
    CloseProgram();
    EXPECT_EQ(program.Run(), 0);
}

TEST_F(ScanDialog, WithoutTheScanningProgramNothingIsReportedAndScanStaysDisabled)
{
    SKIP_WITHOUT_TEST_BACKEND();
    scantest::ScanHome sane(scantest::TestScanner{.devices = 2}, home.Folder().Path());
    // SetUp has just linked the scanning program into this folder. Two scanners are on offer, so
    // the empty list can only come from the absent program. An error box would count as a dialog
    // without a step and fail the test through RunDialogStep.
    std::filesystem::remove(program.Folder() + "/tvqscan32");
    OpenScanDialog();
    Step(
        [](HWND dialog)
        {
            EXPECT_EQ(SendDlgItemMessageW(dialog, ScanDlg::kDeviceCombo, CB_GETCOUNT, 0, 0), 0);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
            tvqtest::SendKey(VK_ESCAPE);
        });
    CloseProgram();
    EXPECT_EQ(program.Run(), 0);
}

TEST_F(ScanDialog, TheSavedScannerAndFormatAreSelected)
{
    SKIP_WITHOUT_TEST_BACKEND();
    scantest::ScanHome sane(scantest::TestScanner{.devices = 2}, home.Folder().Path());
    // The second of two scanners and the last of four formats are saved, so neither matches what a
    // list starting at its first entry would show. Indices count from 0: scanner 1 of 2, format 3
    // of 4.
    apptest::WriteSetting(u"ScanDevice", std::u16string(u"Noname frontend-tester (test:1)"));
    apptest::WriteSetting(u"ScanOutputFormat", 3);
    OpenScanDialog();
    Step(
        [](HWND dialog)
        {
            EXPECT_EQ(SendDlgItemMessageW(dialog, ScanDlg::kDeviceCombo, CB_GETCOUNT, 0, 0), 2);
            EXPECT_EQ(SendDlgItemMessageW(dialog, ScanDlg::kDeviceCombo, CB_GETCURSEL, 0, 0), 1);
            EXPECT_EQ(ComboSelection(dialog, ScanDlg::kFormatCombo), u"Multipage-PDF (ADF Scan) (*.pdf)");
            EXPECT_EQ(SendDlgItemMessageW(dialog, ScanDlg::kFormatCombo, CB_GETCOUNT, 0, 0), 4);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
            tvqtest::SendKey(VK_ESCAPE);
        });
    CloseProgram();
    EXPECT_EQ(program.Run(), 0);
    // Cancel keeps the saved choice.
    EXPECT_EQ(Utf16ToUtf8(static_cast<const WCHAR*>(AppSettings.ScanDevice)), "Noname frontend-tester (test:1)");
}

TEST_F(ScanDialog, ScanCreatesTheFolderAndEachPageArrivesSelectedInTheBrowser)
{
    SKIP_WITHOUT_TEST_BACKEND();
    scantest::ScanHome sane(scantest::TestScanner{.source = "Automatic Document Feeder"}, home.Folder().Path());
    apptest::WriteSetting(u"ScanOutputFormat", 0);
    const std::string folder = home.Folder().Native("Scans/new/deeper");
    OpenScanDialog();
    Step(
        [folder](HWND dialog)
        {
            HWND edit = GetDlgItem(dialog, ScanDlg::kFolderEdit);
            SetFocus(edit);
            // Selects the whole text, so that the typed folder replaces the one already in the
            // field instead of being added to it.
            SendMessageW(edit, EM_SETSEL, 0, -1);
            tvqtest::SendText(Utf8ToUtf16(folder));
        });
    Step(
        [](HWND dialog)
        {
            // Pressing Return is a step of its own, so the typed text has been taken in by the
            // time the dialog is idle again and the scan starts with the new folder.
            SetFocus(GetDlgItem(dialog, IDOK));
            tvqtest::SendKey(VK_RETURN);
        });
    // The feeder of the test backend holds ten sheets: each announcement selects the newest.
    std::vector<std::string> selected, announced;
    // Each call waits for one more announcement and notes two paths in the same idle turn: the
    // file selected in the browser and the file named in the exchange file. After the tenth it
    // closes the program. It is captured by reference by its own callbacks, so it has to live
    // until Run returns.
    std::function<void(int)> follow = [&](int count)
    {
        WhenScansDone(count,
                      [&, count]
                      {
                          // While nothing is selected no path is added, which leaves the list
                          // shorter than ten and is caught by the size check below.
                          if (FileList && CurrentFileIndex >= 0 && CurrentFileIndex < FileCount)
                              selected.push_back(Utf16ToUtf8(FileList[CurrentFileIndex].Path));
                          WCHAR ini[MAX_PATH], scanned[MAX_PATH] = {};
                          if (ScanExchangePath(ini, MAX_PATH))
                              GetPrivateProfileStringW(kScanConfigSection, kScannedFileKey, u"", scanned, MAX_PATH, ini);
                          announced.push_back(Utf16ToUtf8(scanned));
                          if (count < 10)
                              follow(count + 1);
                          else
                              PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
                      });
    };
    follow(1);
    // A scan that never ends would leave the program waiting: the guard closes it.
    const UINT_PTR guard = SetTimer(nullptr, 0, 60000,
                                    [](HWND, UINT, UINT_PTR, DWORD)
                                    {
                                        ADD_FAILURE() << "the scan did not announce its ten pages";
                                        PostQuitMessage(98);
                                    });
    EXPECT_EQ(program.Run(), 0);
    // Without this the timer could fire during a later test and end that program.
    KillTimer(nullptr, guard);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    const std::vector<std::string> files = scantest::FilesIn(folder);
    ASSERT_EQ(files.size(), 10u);
    // Pages come faster than the program takes their announcements: each selects the newest file
    // named at that moment.
    ASSERT_EQ(selected.size(), 10u);
    EXPECT_EQ(selected, announced);
    // Whatever was skipped on the way, the last turn has to end on the tenth page.
    EXPECT_EQ(selected.back(), folder + "/" + files.back());
    EXPECT_EQ(Utf16ToUtf8(static_cast<const WCHAR*>(AppSettings.ScanOutputDirectory)), folder);
    // The test never chose a scanner, so this shows that the first one was selected by itself and
    // saved with the scan.
    EXPECT_EQ(Utf16ToUtf8(static_cast<const WCHAR*>(AppSettings.ScanDevice)), "Noname frontend-tester (test:0)");
}
// Posts the announcement itself, with no scan and no exchange file before it, so it needs no
// scanner backend and doesn't skip.
TEST_F(ScanDialog, AnAnnouncementWithoutAFileOpensTheOutputFolderAndSelectsNothing)
{
    const std::string folder = home.Folder().Native("Scans");
    std::filesystem::create_directories(folder);
    NImage picture(8, 8, 24, RGB(10, 20, 30));
    // The folder holds a picture that could be selected, otherwise a selection count of 0 would
    // prove nothing.
    ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(folder + "/a.png").c_str(), 0, nullptr), 0);
    const std::string shown = home.Folder().Native("shown.png");
    ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(shown).c_str(), 0, nullptr), 0);
    apptest::WriteSetting(u"ScanOutputDirectory", Utf8ToUtf16(folder));
    // The viewer shows a picture: the announcement opens the browser on the scan's folder.
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_APP_SCANDONE, 0, 0); });
    // This is a separate idle action, so the posted announcement is handled before the browser is
    // looked at.
    program.WhenIdle(
        [folder]
        {
            MyMainWindow& window = *TheApplication->GetMainWindow();
            EXPECT_TRUE(window.browser.IsShowing());
            EXPECT_EQ(Utf16ToUtf8(CurrentFolderPath), folder);
            EXPECT_EQ(SendMessageW(window.browser.ListWindow(), LVM_GETSELECTEDCOUNT, 0, 0), 0);
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(shown)}), 0);
}
} // namespace
