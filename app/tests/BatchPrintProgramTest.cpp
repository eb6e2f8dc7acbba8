// The batch print command of the program: pictures dropped on the wizard's file page, the classic
// print dialog without the document writer, one job of a page a picture in a print server of the
// test's own, and the shown picture still the viewer's afterwards.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/ProgressOverlay.h"
#include "browser/BrowserDragDrop.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/spool/tests/PdfReadBack.h"
#include "platform/spool/tests/PrivateCups.h"
#include "platform/user/tests/InputTestSupport.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/Overlays.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
using apptest::Program;
using tvqtest::PrivateCups;

std::function<void(HWND)> g_batchPrintIdle;
HHOOK g_batchPrintHook = nullptr;

// Runs the test's step when a modal dialog of this thread reports that it is idle, with the dialog
// as argument. It calls a copy, so the step stays alive if the global is changed meanwhile.
LRESULT CALLBACK WatchBatchPrintIdle(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_ENTERIDLE && g_batchPrintIdle)
    {
        const auto step = g_batchPrintIdle;
        step(reinterpret_cast<HWND>(sent->lParam));
    }
    return CallNextHookEx(g_batchPrintHook, code, wParam, lParam);
}

// Builds the memory block that a WM_DROPFILES message carries. It is not freed here: by the
// message's convention the receiver releases it with DragFinish.
HGLOBAL DropOfFiles(const std::vector<std::u16string>& paths)
{
    const std::u16string list = JoinDragPaths(paths);
    const std::vector<BYTE> block = MakeDropFilesBlock(list.data(), list.size(), POINT{}, FALSE);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, block.size());
    // A movable block has no fixed address, so it has to be locked while it is filled.
    std::memcpy(GlobalLock(memory), block.data(), block.size());
    GlobalUnlock(memory);
    return memory;
}

// Clicks the centre of the button on the screen as real mouse input, so the button has to be
// visible and uncovered.
void ClickButton(HWND dialog, int id)
{
    RECT button{};
    GetWindowRect(GetDlgItem(dialog, id), &button);
    tvqtest::ClickScreen(POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
}

// Adds a print server of its own to the private home. It starts before the program runs, and its
// jobs are read after the program has ended, so it lives until TearDown.
class BatchPrintProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        apptest::WriteSetting(u"GeneralShowWelcomeWizard", 0);
        apptest::WriteSetting(u"IntroWindowWelcomeShow", 0);
        apptest::WriteSetting(u"ViewerMaximizeWindow", 0);
        RegisterBuiltInFormats();
        cups = std::make_unique<PrivateCups>(std::filesystem::path(home.Folder().Native("cups")));
        cups->AddQueue({"Office", {{"printer-resolution", "100dpi"}}, true, true});
        // This second queue has to be missing from the print dialog, where Office alone is
        // expected.
        cups->AddQueue({"XPS-Writer", {}, true, false});
        started = cups->Start();
        g_batchPrintHook = SetWindowsHookExW(WH_CALLWNDPROC, WatchBatchPrintIdle, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        g_batchPrintIdle = nullptr;
        UnhookWindowsHookEx(g_batchPrintHook);
        // The server ends here, while the home with its folder still exists.
        cups.reset();
    }
    // Saves a picture of one colour, so a printed page can be recognised by a single pixel.
    std::u16string Picture(const std::string& name, COLORREF colour)
    {
        NImage picture(300, 200, 24, colour);
        const std::u16string path = Utf8ToUtf16(home.Folder().Native(name));
        EXPECT_EQ(SaveImageFile(&picture, path.c_str(), 0, nullptr), 0);
        return path;
    }

    apptest::PrivateHome home;
    Program program{home};
    std::unique_ptr<PrivateCups> cups;
    bool started = false;
};
} // namespace

TEST_F(BatchPrintProgram, TheDroppedPicturesPrintAsOneJobAndTheShownOneStays)
{
    if (!started)
        GTEST_SKIP() << "no cupsd on this machine";
    const std::u16string shown = Picture("shown.bmp", RGB(10, 10, 10));
    const std::vector<std::u16string> dropped = {Picture("red.bmp", RGB(255, 0, 0)),
                                                 Picture("green.bmp", RGB(0, 255, 0)),
                                                 Picture("blue.bmp", RGB(0, 0, 255))};
    // Counts the stages done: 0 waits for the file page, 1 for the print dialog, 2 for the end of
    // the run. A final 3 shows that the whole sequence ran.
    int step = 0;
    std::vector<std::u16string> printers;
    std::u16string shownAfter;
    g_batchPrintIdle = [&](HWND dialog)
    {
        const bool wizard = GetDlgItem(dialog, 1338) != nullptr;
        if (step == 0 && wizard && TheApplication->GetMainWindow()->wizardFiles.page)
        {
            // Sent, so the page has taken the files before the key moves the wizard on.
            SendMessageW(TheApplication->GetMainWindow()->wizardFiles.page, WM_DROPFILES,
                         reinterpret_cast<WPARAM>(DropOfFiles(dropped)), 0);
            ++step;
            tvqtest::SendKey(VK_RETURN); // Next: the empty page sends the wizard on to the run page
        }
        else if (step == 1 && GetDlgItem(dialog, 1068))
        {
            HWND combo = GetDlgItem(dialog, 1068);
            for (LRESULT i = 0, n = SendMessageW(combo, CB_GETCOUNT, 0, 0); i < n; ++i)
            {
                WCHAR name[128] = {};
                SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
                printers.emplace_back(name);
            }
            ++step;
            SetFocus(GetDlgItem(dialog, IDOK));
            tvqtest::SendKey(VK_RETURN);
        }
        else if (step == 2 && wizard && WizardProgressOverlay()->window && IsWindowEnabled(GetDlgItem(dialog, IDOK)))
        {
            ++step;
            ClickButton(dialog, IDOK); // Finish
        }
    };
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_COMMAND, 40340, 0); });
    program.WhenIdle([&] {
        // Noted just before the main window is asked to close, while the program still has its
        // current picture. No picture or no name gives an empty text, which fails the comparison.
        shownAfter = CurrentImage && CurrentImage->GetFileName() ? CurrentImage->GetFileName() : u"";
        PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(program.Run({shown}), 0);
    EXPECT_EQ(step, 3);
    EXPECT_EQ(printers, std::vector<std::u16string>{u"Office"});
    EXPECT_EQ(shownAfter, shown);
    const auto jobs = cups->WaitForJobs("Office", 1);
    // One job for the whole batch, and a stop here if there is none, since the lines below read
    // the first.
    ASSERT_EQ(jobs.size(), 1u);
    // The shown picture was listed first, the dropped ones after it.
    EXPECT_EQ(tvqtest::ReadPdfFacts(jobs[0]).pages, 4);
    // Page 4 is the last dropped picture, blue.bmp. Its centre has to show little red and strong
    // blue, which also confirms the order of the pages.
    const auto last = tvqtest::RenderPdfPage(jobs[0], 4, 20);
    ASSERT_GT(last.width, 0);
    const unsigned char* middle = last.At(last.width / 2, last.height / 2);
    EXPECT_LT(middle[0], 60);
    EXPECT_GT(middle[2], 200);
}
