// The BurnImages command of the program on "stdio:" pseudo drives: the drive list keeps each
// recorder's own number (recorder 10 is not recorder 1), the title and options of page 2 go to the
// disc, and the run page burns the listed picture at once; read back with isoinfo.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/NRegistry.h"
#include "base/AppSettingsStore.h"
#include "base/ProgressOverlay.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/user/tests/InputTestSupport.h"
#include "tools/wizard/tests/WizardTestSupport.h"
#include "ui/Overlays.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
using apptest::Program;

std::function<void(HWND)> g_burnIdle;
HHOOK g_burnHook = nullptr;

LRESULT CALLBACK WatchBurnIdle(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_ENTERIDLE && g_burnIdle)
    {
        const auto step = g_burnIdle;
        step(reinterpret_cast<HWND>(sent->lParam));
    }
    return CallNextHookEx(g_burnHook, code, wParam, lParam);
}

void ClickButton(HWND dialog, int id)
{
    RECT button{};
    GetWindowRect(GetDlgItem(dialog, id), &button);
    tvqtest::ClickScreen(POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
}

std::u16string ItemText(HWND combo, LRESULT index)
{
    WCHAR text[300] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

class BurnImagesProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        apptest::WriteSetting(u"GeneralShowWelcomeWizard", 0);
        apptest::WriteSetting(u"IntroWindowWelcomeShow", 0);
        apptest::WriteSetting(u"ViewerMaximizeWindow", 0);
        RegisterBuiltInFormats();
        // Drives 0 and 10 can be opened; 1 to 9 lie in a folder that does not exist.
        std::string drives;
        for (int i = 0; i <= 10; ++i)
        {
            const std::string folder = (i == 0 || i == 10) ? "discs" : "missing";
            drives += (i ? ";" : "") + std::string("stdio:") + home.Folder().Native(folder + "/d" + std::to_string(i) + ".iso");
        }
        std::filesystem::create_directories(home.Folder().Native("discs"));
        setenv("TVQ_BURN_DRIVES", drives.c_str(), 1);
        g_burnHook = SetWindowsHookExW(WH_CALLWNDPROC, WatchBurnIdle, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        g_burnIdle = nullptr;
        UnhookWindowsHookEx(g_burnHook);
        unsetenv("TVQ_BURN_DRIVES");
    }

    apptest::PrivateHome home;
    Program program{home};
};
} // namespace

TEST_F(BurnImagesProgram, TheChosenDriveGetsTheListedPictureUnderThePagesTitle)
{
    NImage picture(120, 80, 24, RGB(200, 30, 30));
    const std::u16string shown = Utf8ToUtf16(home.Folder().Native("holiday.bmp"));
    ASSERT_EQ(SaveImageFile(&picture, shown.c_str(), 0, nullptr), 0);

    int step = 0;
    std::vector<std::u16string> entries;
    std::vector<LRESULT> data;
    bool listEnabled = false;
    NString result;
    g_burnIdle = [&](HWND dialog)
    {
        const bool wizard = GetDlgItem(dialog, 1338) != nullptr;
        if (!wizard)
            return;
        HWND combo = wizardtest::FindControl(dialog, 1068);
        if (step == 0 && TheApplication->GetMainWindow()->wizardFiles.page)
        {
            ++step;
            tvqtest::SendKey(VK_RETURN); // Next: the listed picture goes on
        }
        else if (step == 1 && combo)
        {
            for (LRESULT i = 0, n = SendMessageW(combo, CB_GETCOUNT, 0, 0); i < n; ++i)
            {
                entries.push_back(ItemText(combo, i));
                data.push_back(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
            }
            listEnabled = IsWindowEnabled(combo);
            SendMessageW(combo, CB_SETCURSEL, 1, 0);
            SetWindowTextW(wizardtest::FindControl(dialog, 1038), u"Trip 2024");
            ++step;
            tvqtest::SendKey(VK_RETURN); // Next: the run page burns at once
        }
        else if (step == 2 && WizardProgressOverlay()->window && IsWindowEnabled(GetDlgItem(dialog, IDOK)))
        {
            result = WizardProgressOverlay()->GetText();
            ++step;
            ClickButton(dialog, IDOK); // Finish
        }
    };
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_COMMAND, 40643, 0); });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run({shown}), 0);
    EXPECT_EQ(step, 3);
    EXPECT_TRUE(listEnabled);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].starts_with(u"0) ")) << Utf16ToUtf8(entries[0]);
    EXPECT_TRUE(entries[1].starts_with(u"10) ")) << Utf16ToUtf8(entries[1]);
    EXPECT_NE(entries[1].find(Utf8ToUtf16(home.Folder().Native("discs/d10.iso"))), std::u16string::npos);
    EXPECT_EQ(data, (std::vector<LRESULT>{0, 10}));
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(result)).rfind(u"Error", 0), std::u16string::npos)
        << Utf16ToUtf8(static_cast<const WCHAR*>(result));

    NRegistry registry(HKEY_CURRENT_USER);
    EXPECT_EQ(registry.ReadInt(kSettingsKeyPath, u"BurnImagesOutputCDDrive", -1), 10);
    const std::string disc = home.Folder().Native("discs/d10.iso");
    EXPECT_FALSE(std::filesystem::exists(home.Folder().Native("discs/d0.iso")));
    const std::string info = wizardtest::Shell("isoinfo -d -i '" + disc + "' 2>&1");
    EXPECT_NE(info.find("Volume id: Trip 2024"), std::string::npos) << info;
    const std::string names = wizardtest::Shell("isoinfo -J -f -i '" + disc + "' 2>&1");
    EXPECT_EQ(names, "/holiday.bmp\n");
}
