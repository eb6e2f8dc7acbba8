// The slideshow command of the program: three pictures dropped on the wizard's file page, Next
// through the options to the run page, which writes the video into the wizard's output folder,
// read back by ffprobe; a cancel confirmed during the build leaves the whole video of the first
// picture.
#include "app/AppMessages.h"
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/IdleWatch.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/ProgressOverlay.h"
#include "browser/BrowserDragDrop.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/user/tests/InputTestSupport.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/Overlays.h"
#include "imagefile/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// Takes the slideshow wizard from its menu command to the finished video and inspects the result
// with ffprobe. RunWizard stores a callback here, which runs whenever a dialog is idle and moves
// the wizard on one step at a time. A message hook can queue a Cancel at the moment the job
// starts. The callback, the hook handle and the cancel flag are globals because a hook procedure
// receives no pointer to the fixture. SetUp installs the watch and the hook, and TearDown removes
// them.
std::function<void(HWND)> g_slideShowIdle;
HHOOK g_slideShowMessageHook = nullptr;
bool g_cancelWhenTheJobStarts = false;


// When the run page takes its start message, the wizard's Cancel is queued behind it, so that the
// job's first message pump delivers it.
LRESULT CALLBACK WatchJobStart(int code, WPARAM wParam, LPARAM lParam)
{
    // For this kind of hook lParam points to the message just fetched. PM_REMOVE is required
    // because a message that is merely peeked at passes through here again when it is taken out.
    auto* message = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && message->message == WM_APP_STARTWIZARDJOB &&
        g_cancelWhenTheJobStarts)
    {
        // Cleared first, so that only one Cancel is ever queued.
        g_cancelWhenTheJobStarts = false;
        // The start message is addressed to the run page; the Cancel button belongs to its parent,
        // the wizard.
        HWND wizard = GetParent(message->hwnd);
        PostMessageW(wizard, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(wizard, IDCANCEL)));
    }
    return CallNextHookEx(g_slideShowMessageHook, code, wParam, lParam);
}

std::string ShellOutput(const std::string& command)
{
    return codectest::RunCommand(command);
}

// Builds the memory block that a WM_DROPFILES message carries. Movable memory has no fixed
// address, so it is locked for the copy. The block is not freed here: by the rules of that message
// it belongs to the window that receives it.
HGLOBAL DroppedFiles(const std::vector<std::u16string>& paths)
{
    const std::u16string list = JoinDragPaths(paths);
    const std::vector<BYTE> block = MakeDropFilesBlock(list.data(), list.size(), POINT{}, FALSE);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, block.size());
    std::memcpy(GlobalLock(memory), block.data(), block.size());
    GlobalUnlock(memory);
    return memory;
}

class SlideShowWizardProgram : public ::testing::Test
{
protected:
    std::optional<apptest::IdleWatch> idleWatch;
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        // Small and short: 800 x 480, one second a picture, no transitions, no zoom.
        WriteSetting(u"CreateSlideShowOutputResolution", 0);
        WriteSetting(u"CreateSlideShowPhotoDisplayDuration", 1000);
        WriteSetting(u"CreateSlideShowUseTransitions", 0);
        WriteSetting(u"CreateSlideShowMoveingPicturesEffect", 0);
        WriteSetting(u"CreateSlideShowPhotoDisplayStyle", 1);
        RegisterBuiltInFormats();
        const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
        for (int i = 0; i < 3; ++i)
        {
            NImage picture(48, 32, 24, colours[i]);
            const std::string path = home.Folder().Native("photo" + std::to_string(i) + ".png");
            ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(path).c_str(), 0, nullptr), 0);
            pictures.push_back(Utf8ToUtf16(path));
        }
        // The callback is still empty at this point; RunWizard fills it in later.
        idleWatch.emplace(g_slideShowIdle);
        g_slideShowMessageHook = SetWindowsHookExW(WH_GETMESSAGE, WatchJobStart, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        // Emptied before anything else, because the callback refers to the step counter of
        // RunWizard, which is gone once that has returned.
        g_slideShowIdle = nullptr;
        g_cancelWhenTheJobStarts = false;
        idleWatch.reset();
        UnhookWindowsHookEx(g_slideShowMessageHook);
    }

    // The wizard of command 41064 to its end: the pictures dropped, Next, Next, and Finish once the
    // job ended; a cancel question is answered Yes. The files of the output folder afterwards.
    std::vector<std::filesystem::path> RunWizard()
    {
        // Says which action comes next: 0 drops the pictures, 1 leaves the options, 2 waits for
        // the job, 3 is done. The callback runs at many idles, and the counter keeps it from doing
        // an action twice.
        int step = 0;
        g_slideShowIdle = [&](HWND dialog)
        {
            // The wizard is recognised by this control. A dialog without it is taken for the
            // cancel question if it has a Yes button, and is otherwise left alone.
            if (!GetDlgItem(dialog, 1338))
            {
                // The run page's question whether to cancel.
                if (HWND yes = GetDlgItem(dialog, IDYES))
                {
                    asked = true;
                    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), reinterpret_cast<LPARAM>(yes));
                }
                return;
            }
            WizardFileList& files = TheApplication->GetMainWindow()->wizardFiles;
            switch (step)
            {
            case 0:
                // Until the file page exists nothing is done and the counter stays, so the next
                // idle tries again.
                if (files.page)
                {
                    SendMessageW(files.page, WM_DROPFILES, reinterpret_cast<WPARAM>(DroppedFiles(pictures)), 0);
                    ++step;
                    tvqtest::SendKey(VK_RETURN); // to the options
                }
                break;
            case 1:
                ++step;
                tvqtest::SendKey(VK_RETURN); // to the run page, which starts the job
                break;
            case 2:
            {
                NProgressOverlay* overlay = WizardProgressOverlay();
                // The job counts as ended once the overlay has its window and the OK button is
                // enabled; before that, each idle just looks again.
                if (overlay->window && IsWindowEnabled(GetDlgItem(dialog, IDOK)))
                {
                    {
                        // The text may be read only under the overlay's lock. The inner block
                        // releases it before the click, so the lock is not held while the wizard
                        // closes.
                        std::lock_guard lock(overlay->Lock());
                        finalText = Utf16ToUtf8(U16View(overlay->TextLocked()));
                    }
                    ++step;
                    RECT finish{};
                    GetWindowRect(GetDlgItem(dialog, IDOK), &finish);
                    // Clicks the middle of the button in screen coordinates: edges at 100 and 180
                    // give 140.
                    tvqtest::ClickScreen(POINT{(finish.left + finish.right) / 2, (finish.top + finish.bottom) / 2});
                }
                break;
            }
            default:
                break;
            }
        };
        // Posted, so that the step returns at once and the wizard's modal loop does not run inside
        // it.
        program.WhenIdle([] { PostMessageW(MainHwnd, WM_COMMAND, 41064, 0); });
        program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
        program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
        EXPECT_EQ(program.Run(), 0);
        // Three means that the Finish button was reached and clicked, so the wizard was not left
        // early.
        EXPECT_EQ(step, 3);
        std::vector<std::filesystem::path> written;
        const std::filesystem::path folder = home.Home() + "/Pictures/TVQ Wizard";
        // If nothing was written the folder may be missing, and listing it would throw. The empty
        // result then fails the caller's check of the size.
        if (std::filesystem::exists(folder))
            for (const auto& item : std::filesystem::directory_iterator(folder))
                written.push_back(item.path());
        return written;
    }

    std::string Probe(const std::filesystem::path& video, const std::string& entries)
    {
        // Counting frames makes ffprobe decode the whole stream rather than trust the header. The
        // csv form with p=0 prints bare values without a section name, and the quotes keep the
        // space in the folder's name together.
        return ShellOutput("ffprobe -v error -count_frames " + entries + " -of csv=p=0 '" + video.string() + "'");
    }

    // Constructed before program, which is built from it.
    apptest::PrivateHome home;
    Program program{home};
    std::vector<std::u16string> pictures;
    std::string finalText;
    bool asked = false;
};
} // namespace

TEST_F(SlideShowWizardProgram, TheWizardWritesAVideoOfTheThreeDroppedPictures)
{
    const std::vector<std::filesystem::path> written = RunWizard();
    EXPECT_EQ(finalText.find("Error"), std::string::npos) << finalText;
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].extension(), ".wmv");
    EXPECT_NE(written[0].filename().string().find("TVQ_SlideShow - "), std::string::npos) << written[0];
    EXPECT_EQ(Probe(written[0], "-show_entries format=format_name"), "asf\n");
    // Three pictures of one second each make 75 frames, so the video runs at 25 frames a second.
    EXPECT_EQ(Probe(written[0], "-select_streams v -show_entries stream=codec_name,width,height,nb_read_frames"),
              "wmv2,800,480,75\n");
    EXPECT_FALSE(asked);
}

TEST_F(SlideShowWizardProgram, ACancelDuringTheBuildLeavesTheWholeVideoOfTheFirstPicture)
{
    // Set before the wizard runs; the hook installed by SetUp reads it when the start message
    // arrives.
    g_cancelWhenTheJobStarts = true;
    const std::vector<std::filesystem::path> written = RunWizard();
    EXPECT_TRUE(asked);
    // A cancel that the user confirmed is not reported as an error.
    EXPECT_EQ(finalText.find("Error"), std::string::npos) << finalText;
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(Probe(written[0], "-show_entries format=format_name"), "asf\n");
    // 25 frames are the full second of one picture: the build stopped after the first, and the
    // file was still closed properly enough to be decoded.
    EXPECT_EQ(Probe(written[0], "-select_streams v -show_entries stream=nb_read_frames"), "25\n");
}
