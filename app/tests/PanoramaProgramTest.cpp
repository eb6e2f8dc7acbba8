// The panorama command of the program over a shown picture with unsaved changes: the viewer asks
// before it gives the picture up, Cancel keeps it and writes nothing, No lets the job go on, which
// without the vision library beside the program ends with the library's error and no file.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/IdleWatch.h"
#include "app/tests/ProgramTestSupport.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/user/tests/InputTestSupport.h"
#include "tools/wizard/ToolWizard.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/Overlays.h"

#include <gtest/gtest.h>

#include <optional>

#include <filesystem>
#include <functional>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

std::function<void(HWND)> g_panoramaIdle;


// The save question is answered as soon as it is active.
WPARAM g_answer = 0;
bool g_asked = false;
HHOOK g_answerHook = nullptr;
LRESULT CALLBACK AnswerSaveQuestion(int code, WPARAM wParam, LPARAM lParam)
{
    const HWND window = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_ACTIVATE && window != MainHwnd && !GetDlgItem(window, 1338) && GetDlgItem(window, IDNO) &&
        !g_asked)
    {
        g_asked = true;
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(g_answer, BN_CLICKED), 0);
    }
    return CallNextHookEx(g_answerHook, code, wParam, lParam);
}

void ClickCentre(HWND control)
{
    RECT r{};
    GetWindowRect(control, &r);
    tvqtest::ClickScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

class PanoramaProgram : public ::testing::Test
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
        for (const char* name : {"first.png", "second.png"})
        {
            NImage picture(64, 40, 24, RGB(200, 30, 30));
            ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(home.Folder().Native(name)).c_str(), 0, nullptr), 0);
        }
        idleWatch.emplace(g_panoramaIdle);
    }
    void TearDown() override
    {
        g_panoramaIdle = nullptr;
        idleWatch.reset();
    }

public:
    apptest::PrivateHome home;
    Program program{home};
};

// Runs the wizard over the two pictures with the shown one changed, answers the save question
// with the key, and tells whether the viewer still shows a picture afterwards and what the run
// page said.
void RunAnswering(Program& program, const apptest::PrivateHome& home, WPARAM answer, bool& asked,
                  bool& shownAfter, std::u16string& outcome)
{
    int step = 0;
    g_answer = answer;
    g_asked = false;
    g_answerHook = SetWindowsHookExW(WH_CBT, AnswerSaveQuestion, nullptr, GetCurrentThreadId());
    g_panoramaIdle = [&](HWND dialog)
    {
        if (!GetDlgItem(dialog, 1338))
            return;
        switch (step)
        {
        case 0:
        {
            // Page 1 took the shown picture; from now on it counts as changed.
            MediaLoadState = kMediaWithoutFile;
            ShownFileSaved = 0;
            FileEntry second;
            const std::u16string path = Utf8ToUtf16(home.Folder().Native("second.png"));
            std::copy(path.begin(), path.end(), second.Path);
            TheApplication->GetMainWindow()->wizardFiles.Add(second);
            ++step;
            tvqtest::SendKey(VK_RETURN); // to the options
            break;
        }
        case 1:
            ++step;
            tvqtest::SendKey(VK_RETURN); // to the run page
            break;
        case 2:
            if (IsWindowEnabled(GetDlgItem(dialog, IDOK)) && !IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)))
            {
                ++step;
                if (NProgressOverlay* overlay = WizardProgressOverlay())
                    outcome = std::u16string(overlay->GetText());
                ClickCentre(GetDlgItem(dialog, IDOK));
            }
            break;
        default:
            break;
        }
    };
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_COMMAND, 40874, 0); });
    program.WhenIdle(
        [&]
        {
            shownAfter = CurrentImage != nullptr;
            if (CurrentImage)
                MediaLoadState = kMediaLoaded; // nothing more to ask when the program closes
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(home.Folder().Native("first.png"))}), 0);
    UnhookWindowsHookEx(g_answerHook);
    asked = g_asked;
    EXPECT_EQ(step, 3);
    const std::filesystem::path folder = home.Home() + "/Pictures/TVQ Wizard";
    EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));
}

TEST_F(PanoramaProgram, CancelToTheSaveQuestionKeepsTheShownPictureAndWritesNothing)
{
    bool asked = false, shownAfter = false;
    std::u16string outcome;
    RunAnswering(program, home, IDCANCEL, asked, shownAfter, outcome);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(shownAfter);
    EXPECT_EQ(outcome, u"Error: Cancelled");
}

TEST_F(PanoramaProgram, WithoutTheVisionLibraryTheJobEndsWithItsErrorAndNoFile)
{
    bool asked = false, shownAfter = true;
    std::u16string outcome;
    RunAnswering(program, home, IDNO, asked, shownAfter, outcome);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(shownAfter);
    EXPECT_EQ(outcome, u"Error: The panorama library cannot be loaded.");
}
} // namespace
