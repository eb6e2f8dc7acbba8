// The batch command of the program: the wizard opens on the shown picture, and with a command
// list of one "rotate 180" its run page converts the picture under the progress overlay.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/IdleWatch.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/ProgressOverlay.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/user/tests/InputTestSupport.h"
#include "tools/batch/BatchPages.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/NWinApp.h"
#include "ui/Overlays.h"

#include <gtest/gtest.h>

#include <optional>

#include <filesystem>
#include <functional>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// The test's steps while a dialog of the main window waits for input.
std::function<void(HWND)> g_idle;


BatchProcessPage2Dlg* OpenOptionsPage()
{
    for (const auto& [window, object] : NGetWinApp()->GetWindowMap())
        if (auto* page = dynamic_cast<BatchProcessPage2Dlg*>(object))
            return page;
    return nullptr;
}

class BatchWizardProgram : public ::testing::Test
{
protected:
    std::optional<apptest::IdleWatch> idleWatch;
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        RegisterBuiltInFormats();
        // Red above, blue below: turned by 180 degrees blue comes to the top.
        NImage picture(64, 40, 24, RGB(0, 0, 255));
        picture.FillRect(0, 0, 64, 20, RGB(255, 0, 0));
        source = home.Folder().Native("shown.png");
        ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(source).c_str(), 0, nullptr), 0);
        idleWatch.emplace(g_idle);
    }
    void TearDown() override
    {
        g_idle = nullptr;
        idleWatch.reset();
    }

    apptest::PrivateHome home;
    Program program{home};
    std::string source;
};
} // namespace

TEST_F(BatchWizardProgram, TheBatchCommandConvertsTheShownPictureUnderTheOverlay)
{
    size_t listed = 0;
    bool overlayShown = false;
    std::u16string finalText;
    int step = 0;
    g_idle = [&](HWND dialog)
    {
        if (!GetDlgItem(dialog, 1338))
            return; // not the wizard
        switch (step)
        {
        case 0:
            listed = TheApplication->GetMainWindow()->wizardFiles.entries.size();
            ++step;
            tvqtest::SendKey(VK_RETURN); // to the options
            break;
        case 1:
            if (BatchProcessPage2Dlg* options = OpenOptionsPage())
            {
                auto* handler = static_cast<BatchProcessHandler*>(options->GetUserData());
                ASSERT_NE(handler, nullptr);
                BatchCommand turn;
                turn.Set(8, u"Rotate 180", 0);
                handler->Commands = {turn};
                ++step;
                tvqtest::SendKey(VK_RETURN); // to the run page, which starts the job
            }
            break;
        case 2:
            if (IsWindowEnabled(GetDlgItem(dialog, IDOK)))
            {
                NProgressOverlay* overlay = WizardProgressOverlay();
                overlayShown = overlay->window != nullptr;
                {
                    std::lock_guard lock(overlay->Lock());
                    finalText = U16View(overlay->TextLocked());
                }
                ++step;
                tvqtest::SendKey(VK_RETURN); // Finish
            }
            break;
        default:
            break;
        }
    };
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_COMMAND, 40062, 0); });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run({Utf8ToUtf16(source)}), 0);
    EXPECT_EQ(listed, 1u);
    EXPECT_EQ(step, 3);
    EXPECT_TRUE(overlayShown);
    EXPECT_NE(finalText.find(u"Error"), 0u) << Utf16ToUtf8(finalText);
    const std::string output = home.Home() + "/Documents/shown.jpg";
    NImage turned;
    ASSERT_EQ(LoadImageFile(&turned, Utf8ToUtf16(output).c_str(), false, true, nullptr, 0), 0) << output;
    EXPECT_EQ(turned.width, 64);
    EXPECT_EQ(turned.height, 40);
    const BYTE* top = turned.Row(turned.height - 3); // near the top
    EXPECT_GT(top[0], 200);                          // blue
    EXPECT_LT(top[2], 60);
    // The source stays as it was.
    EXPECT_TRUE(std::filesystem::exists(source));
}
