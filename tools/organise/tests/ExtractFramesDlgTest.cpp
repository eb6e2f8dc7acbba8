// The frame-extraction dialog on the headless display: opened in animation mode over a clip made
// by ffmpeg, Extract writes the GIF into the typed folder and shows the finished message.
#include "tools/organise/ExtractFramesDlg.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "viewer/AnimationBar.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/kernel/Utf.h"
#include "ui/tests/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using namespace uitest;
using namespace tvqtest;

namespace
{
// Lets a test operate modal dialogs while DoModal or a save call blocks it. The owner window
// receives WM_ENTERIDLE whenever a dialog it owns runs out of messages; the first such dialog
// becomes FramesWindow, and FramesStep is then called for it on each idle. Other dialogs opened
// meanwhile are confirmed by a hook, which counts them so that a step can wait for the finished
// message. These variables are shared by all the tests here, and TearDown resets the step and the
// window.
std::function<void(HWND)> FramesStep;
HWND FramesWindow = nullptr;
HHOOK FramesHook = nullptr;
int MessagesAnswered = 0;

LRESULT CALLBACK FramesOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ENTERIDLE && !FramesWindow)
        FramesWindow = reinterpret_cast<HWND>(lParam);
    if (message == WM_ENTERIDLE && FramesStep && reinterpret_cast<HWND>(lParam) == FramesWindow)
    {
        // Runs a copy, so a step may replace or clear FramesStep without destroying the function
        // being executed.
        const auto step = FramesStep;
        step(reinterpret_cast<HWND>(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK AnswerFinished(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // Nothing is answered before FramesWindow is known, and that window itself is left out, so the
    // dialog under test is not confirmed by the hook.
    if (code == HC_ACTION && sent->message == WM_INITDIALOG && FramesWindow && sent->hwnd != FramesWindow)
    {
        ++MessagesAnswered;
        // Posted, not sent: the hook runs before the dialog has handled WM_INITDIALOG, and the OK
        // must wait until its message loop runs.
        PostMessageW(sent->hwnd, WM_COMMAND, IDOK, 0);
    }
    return CallNextHookEx(FramesHook, code, wParam, lParam);
}

class ExtractFramesDlgTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        char pattern[] = "/tmp/tvq-framesdlg-XXXXXX";
        dir = mkdtemp(pattern);
        RegisterBuiltInFormats();
        // Two seconds at 25 frames a second, so the clip has 50 frames of 32x24.
        std::system(("ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=25:duration=2 -pix_fmt yuv420p -y '" +
                     (dir / "clip.mp4").string() + "'")
                        .c_str());
        // The settings are global and the dialog writes to them, so the whole record is kept here
        // and put back in TearDown.
        saved = AppSettings;
        AppSettings.ExtractFramesOutputDirectory[0] = 0;
        AppSettings.ExtractFramesCreateGIFFPS = 2; // 10 a second
        AppSettings.ExtractFramesCreateGIFAnimFormat = 0;
        AppSettings.ExtractFramesCreateGIFColors = 3; // true colour, which GIF holds as 256 colours
        RegisterTestClass(u"TvqFramesOwner", FramesOwnerProc);
        owner = MakeTopWindow(u"TvqFramesOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 800);
        // Limited to this thread, the one on which the dialogs run.
        FramesHook = SetWindowsHookExW(WH_CALLWNDPROC, AnswerFinished, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        UnhookWindowsHookEx(FramesHook);
        FramesStep = nullptr;
        FramesWindow = nullptr;
        AppSettings = saved;
        DestroyWindow(owner);
        ControlTest::TearDown();
        fs::remove_all(dir);
    }
    fs::path dir;
    HWND owner = nullptr;
    AppSettingsRecord saved;
};

TEST_F(ExtractFramesDlgTest, ExtractWritesTheAnimationIntoTheTypedFolder)
{
    ExtractFramesDlg dialog(owner, NString(Utf8ToUtf16((dir / "clip.mp4").string()).c_str()), 1);
    int step = 0;
    std::u16string end;
    FramesStep = [&](HWND window)
    {
        switch (step)
        {
        case 0:
            ++step;
            end = TextOf(GetDlgItem(window, 1043));
            SetFocus(GetDlgItem(window, 1038));
            TypeText(Utf8ToUtf16((dir / "frames").string()));
            break;
        case 1:
            ++step;
            PressButton(window, IDOK); // Extract
            break;
        case 2:
            // Stays in this case over as many idle calls as it takes: the message must have been
            // answered and Extract be enabled again.
            if (MessagesAnswered == 0 || !IsWindowEnabled(GetDlgItem(window, IDOK)))
                break;
            ++step;
            PressButton(window, IDCANCEL); // idle again: Cancel closes
            break;
        default: break;
        }
    };
    // Blocks until the steps above have closed the dialog; -1 is the result after closing with
    // Cancel, even though the extraction succeeded.
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(end, u"3");
    // Two seconds of clip at 10 frames a second.
    EXPECT_EQ(dialog.Result().framesTaken, 20);
    EXPECT_TRUE(fs::exists(dir / "frames" / "clip.gif"));
    // SetUp stored 3; the dialog leaves 2 behind for a GIF.
    EXPECT_EQ(AppSettings.ExtractFramesCreateGIFColors, 2);
}
TEST_F(ExtractFramesDlgTest, TheShownFrameOfAnAnimationIsSavedAsANumberedPngBesideIt)
{
    const std::string gif = (dir / "anim.gif").string();
    // Three frames of one colour each, so a single pixel tells which frame was saved.
    std::system(("convert -size 8x6 xc:red xc:lime xc:blue '" + gif + "'").c_str());
    std::unique_ptr<NImageFile> shown;
    ASSERT_EQ(OpenImageFile(shown, Utf8ToUtf16(gif).c_str(), false, false, nullptr, 0), 0);
    // A plain pointer to the image that shown owns; it is cleared after the save, before shown
    // goes out of scope.
    CurrentImage = shown.get();
    AnimationBar bar;
    EXPECT_FALSE(SaveVideoFrameAsPng(owner, bar, nullptr)) << "no bar: nothing";
    bar.Init(12, 3, owner, 77, true, false);
    // Moves from frame 0 to frame 1, the lime one. The number in anim_1.png is this index counted
    // from zero.
    ASSERT_TRUE(bar.NextFrame());
    int notices = 0;
    std::u16string proposed;
    FramesStep = [&](HWND window)
    {
        // The save dialog: the proposed name as it stands.
        if (proposed.empty())
        {
            proposed = TextOf(GetDlgItem(window, edt1));
            PressButton(window, IDOK);
        }
    };
    SaveVideoFrameAsPng(owner, bar, [&] { ++notices; });
    CurrentImage = nullptr;
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(bar.IsPlaying());
    const fs::path saved = dir / "anim_1.png";
    ASSERT_TRUE(fs::exists(saved)) << Utf16ToUtf8(proposed);
    NImage picture;
    ASSERT_EQ(LoadImageFile(&picture, Utf8ToUtf16(saved.string()).c_str(), false, false, nullptr, 0), 0);
    EXPECT_EQ(picture.width, 8);
    EXPECT_EQ(picture.height, 6);
    // Brought to 24 bits so the pixel can be compared as a plain RGB value, whatever depth the PNG
    // was loaded with.
    picture.ConvertBitDepth(24, 0);
    EXPECT_EQ(GetPixel(picture.dc, 4, 3), RGB(0, 255, 0)) << "the second frame, as the bar shows it";
}
} // namespace
