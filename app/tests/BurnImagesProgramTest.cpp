// The BurnImages command of the program on "stdio:" pseudo drives: the drive list keeps each
// recorder's own number (recorder 10 is not recorder 1), the title and options of page 2 go to the
// disc, and the run page burns the listed picture at once; read back with isoinfo.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/IdleWatch.h"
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

#include <optional>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
using apptest::Program;

std::function<void(HWND)> g_burnIdle;


// Next and Finish are one button at one place: two clicks there in a row would make a double
// click, so the button is pressed from the keyboard.
void PressButton(HWND dialog, int id)
{
    SetFocus(GetDlgItem(dialog, id));
    tvqtest::SendKey(VK_RETURN);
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
    std::optional<apptest::IdleWatch> idleWatch;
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
        idleWatch.emplace(g_burnIdle);
    }
    void TearDown() override
    {
        g_burnIdle = nullptr;
        idleWatch.reset();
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
        HWND found = wizardtest::FindControl(dialog, 1068);
        HWND combo = found && IsWindowVisible(found) ? found : nullptr;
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
            PressButton(dialog, IDOK); // Next: the run page burns at once
        }
        else if (step == 2 && !combo && WizardProgressOverlay()->window && IsWindowEnabled(GetDlgItem(dialog, IDOK)))
        {
            result = WizardProgressOverlay()->GetText();
            ++step;
            PressButton(dialog, IDOK); // Finish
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
    EXPECT_EQ(Utf16ToUtf8(static_cast<const WCHAR*>(result)), "Finished successfully.");

    NRegistry registry(HKEY_CURRENT_USER);
    EXPECT_EQ(registry.ReadInt(kSettingsKeyPath, u"BurnImagesOutputCDDrive", -1), 10);
    const std::string disc = home.Folder().Native("discs/d10.iso");
    EXPECT_FALSE(std::filesystem::exists(home.Folder().Native("discs/d0.iso")));
    const std::string info = wizardtest::Shell("isoinfo -d -i '" + disc + "' 2>&1");
    EXPECT_NE(info.find("Volume id: Trip 2024"), std::string::npos) << info;
    const std::string names = wizardtest::Shell("isoinfo -J -f -i '" + disc + "' 2>&1");
    EXPECT_EQ(names, "/holiday.bmp\n");
}

TEST_F(BurnImagesProgram, AFailedBurnShowsItsErrorAndCancelClosesWithoutAsking)
{
    // The only drive lies in a folder that does not exist: no entry can be listed.
    setenv("TVQ_BURN_DRIVES", ("stdio:" + home.Folder().Native("missing/d.iso")).c_str(), 1);
    NImage picture(40, 30, 24, RGB(30, 30, 200));
    const std::u16string shown = Utf8ToUtf16(home.Folder().Native("blue.bmp"));
    ASSERT_EQ(SaveImageFile(&picture, shown.c_str(), 0, nullptr), 0);

    int step = 0;
    int questions = 0;
    bool listEnabled = true;
    LRESULT listCount = -1;
    NString result;
    g_burnIdle = [&](HWND dialog)
    {
        if (!GetDlgItem(dialog, 1338))
        {
            // Any other box here would be the cancel question, which an idle tool must not ask.
            ++questions;
            tvqtest::SendKey(VK_ESCAPE);
            return;
        }
        HWND found = wizardtest::FindControl(dialog, 1068);
        HWND combo = found && IsWindowVisible(found) ? found : nullptr;
        if (step == 0 && TheApplication->GetMainWindow()->wizardFiles.page)
        {
            ++step;
            tvqtest::SendKey(VK_RETURN);
        }
        else if (step == 1 && combo)
        {
            listEnabled = IsWindowEnabled(combo);
            listCount = SendMessageW(combo, CB_GETCOUNT, 0, 0);
            ++step;
            PressButton(dialog, 9); // Help
        }
        else if (step == 2 && combo)
        {
            ++step;
            PressButton(dialog, IDOK);
        }
        else if (step == 3 && !combo && WizardProgressOverlay()->window && IsWindowEnabled(GetDlgItem(dialog, IDOK)))
        {
            result = WizardProgressOverlay()->GetText();
            ++step;
            PressButton(dialog, 9);
        }
        else if (step == 4)
        {
            ++step;
            PressButton(dialog, IDCANCEL);
        }
    };
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_COMMAND, 40643, 0); });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run({shown}), 0);
    EXPECT_EQ(step, 5);
    EXPECT_FALSE(listEnabled);
    EXPECT_EQ(listCount, 0);
    EXPECT_EQ(Utf16ToUtf8(static_cast<const WCHAR*>(result)), "Error: Failed pDiscRecorder Initialize 0x80070057");
    EXPECT_EQ(questions, 0);
    // Help on both pages opened the tutorial's chapter on burning.
    std::vector<std::u16string> topics;
    for (const std::u16string& line : program.DebugLines())
        if (line.starts_with(u"Tutorial topic: "))
            topics.push_back(line.substr(16));
    EXPECT_EQ(topics, (std::vector<std::u16string>{u"TOC_44", u"TOC_44"}));
}
