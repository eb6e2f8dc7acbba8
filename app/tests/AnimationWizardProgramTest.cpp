// The animation commands of the program: three pictures dropped on the wizard's file page, Next
// through the options to the run page, which writes the animation into the wizard's output
// folder; the file read back by ImageMagick and Pillow.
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

std::function<void(HWND)> g_whenIdle;


std::string ShellOutput(const std::string& command)
{
    return codectest::RunCommand(command);
}

// The files as the drop target hands them to the page.
HGLOBAL DroppedFiles(const std::vector<std::u16string>& paths)
{
    const std::u16string list = JoinDragPaths(paths);
    const std::vector<BYTE> block = MakeDropFilesBlock(list.data(), list.size(), POINT{}, FALSE);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, block.size());
    std::memcpy(GlobalLock(memory), block.data(), block.size());
    GlobalUnlock(memory);
    return memory;
}

class AnimationWizardProgram : public ::testing::Test
{
protected:
    std::optional<apptest::IdleWatch> idleWatch;
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        WriteSetting(u"CreateAnimationGIFMNGDelay", 300);
        RegisterBuiltInFormats();
        const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
        for (int i = 0; i < 3; ++i)
        {
            NImage picture(48, 32, 24, colours[i]);
            const std::string path = home.Folder().Native("frame" + std::to_string(i) + ".png");
            ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(path).c_str(), 0, nullptr), 0);
            pictures.push_back(Utf8ToUtf16(path));
        }
        idleWatch.emplace(g_whenIdle);
    }
    void TearDown() override
    {
        g_whenIdle = nullptr;
        idleWatch.reset();
    }

    // Runs the command's wizard to its end: the pictures dropped on page 1, Next, Next, Finish. The
    // files in the output folder afterwards.
    std::vector<std::filesystem::path> RunWizard(UINT command)
    {
        int step = 0;
        g_whenIdle = [&](HWND dialog)
        {
            if (!GetDlgItem(dialog, 1338))
                return; // not the wizard
            WizardFileList& files = TheApplication->GetMainWindow()->wizardFiles;
            switch (step)
            {
            case 0:
                if (files.page)
                {
                    SendMessageW(files.page, WM_DROPFILES, reinterpret_cast<WPARAM>(DroppedFiles(pictures)), 0);
                    listed = files.entries.size();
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
                // The run page's overlay stands once its job ended and Finish is enabled again.
                NProgressOverlay* overlay = WizardProgressOverlay();
                if (overlay->window && IsWindowEnabled(GetDlgItem(dialog, IDOK)))
                {
                    {
                        std::lock_guard lock(overlay->Lock());
                        finalText = Utf16ToUtf8(U16View(overlay->TextLocked()));
                    }
                    ++step;
                    RECT finish{};
                    GetWindowRect(GetDlgItem(dialog, IDOK), &finish);
                    tvqtest::ClickScreen(POINT{(finish.left + finish.right) / 2, (finish.top + finish.bottom) / 2});
                }
                break;
            }
            default:
                break;
            }
        };
        program.WhenIdle([command] { PostMessageW(MainHwnd, WM_COMMAND, command, 0); });
        // The wizard leaves the viewer over the browser, which shows the output: the first close goes
        // back to the browser, the second ends the program.
        program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
        program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
        EXPECT_EQ(program.Run(), 0);
        EXPECT_EQ(step, 3);
        std::vector<std::filesystem::path> written;
        const std::filesystem::path folder = home.Home() + "/Pictures/TVQ Wizard";
        if (std::filesystem::exists(folder))
            for (const auto& item : std::filesystem::directory_iterator(folder))
                written.push_back(item.path());
        return written;
    }

    apptest::PrivateHome home;
    Program program{home};
    std::vector<std::u16string> pictures;
    size_t listed = 0;
    std::string finalText;
};
} // namespace

TEST_F(AnimationWizardProgram, TheGifCommandWritesAnAnimationOfTheThreeDroppedPictures)
{
    const std::vector<std::filesystem::path> written = RunWizard(40664);
    EXPECT_EQ(listed, 3u);
    EXPECT_EQ(finalText.find("Error"), std::string::npos) << finalText;
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].extension(), ".gif");
    EXPECT_NE(written[0].filename().string().find("TVQ_Animation - "), std::string::npos) << written[0];
    EXPECT_EQ(ShellOutput("identify -format '%w %h %T|' '" + written[0].string() + "'"), "48 32 30|48 32 30|48 32 30|");
}

TEST_F(AnimationWizardProgram, ThePngCommandWritesAnAnimatedPng)
{
    const std::vector<std::filesystem::path> written = RunWizard(41066);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].extension(), ".png");
    EXPECT_EQ(ShellOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                          "print(im.n_frames, int(im.info.get('duration', -1)))\" '" +
                          written[0].string() + "'"),
              "3 300\n");
}
