// The organising tools in the whole program: the import command takes the photos of the
// directory camera into the import folder and opens it in the browser, and the finders' commands
// open their dialogs.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "platform/kernel/Utf.h"
#include "platform/user/tests/InputTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace
{
namespace fs = std::filesystem;
using apptest::Program;
using apptest::WriteSetting;

// The step a case wants run while a dialog waits. Each case fills it before it sends the command
// that opens the dialog and empties it once that command has returned; while it is empty the hook
// just passes messages on.
std::function<void(HWND)> g_organiseIdle;
HHOOK g_organiseHook = nullptr;

// The test's steps while a dialog of the main window waits for input.
LRESULT CALLBACK WatchOrganiseIdle(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // A modal dialog without input sends WM_ENTERIDLE to its owner, with its own handle in lParam.
    // The code is tested first because lParam points to a CWPSTRUCT only for HC_ACTION.
    if (code == HC_ACTION && sent->message == WM_ENTERIDLE && sent->hwnd == MainHwnd && g_organiseIdle)
    {
        // A copy is run, so the function stays alive even if g_organiseIdle is emptied or replaced
        // during the step.
        const auto step = g_organiseIdle;
        step(reinterpret_cast<HWND>(sent->lParam));
    }
    return CallNextHookEx(g_organiseHook, code, wParam, lParam);
}

class OrganiseToolsProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        camera = fs::path(home.Home()) / "camera";
        fs::create_directories(camera / "DCIM" / "100CAM");
        std::ofstream(camera / "DCIM" / "100CAM" / "IMG_0001.JPG", std::ios::binary) << "the first photo";
        std::ofstream(camera / "DCIM" / "100CAM" / "IMG_0002.JPG", std::ios::binary) << "the second photo";
        ::setenv("TVQ_CAMERA_FOLDER", camera.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("TVQ_CAMERA_FOLDER");
        g_organiseIdle = nullptr;
    }

    // Declared before the program, which is built with a reference to it; members are destroyed in
    // reverse order, so the home also outlives the program.
    apptest::PrivateHome home;
    Program program{home};
    fs::path camera;
};

TEST_F(OrganiseToolsProgram, TheImportCommandTakesTheCamerasPhotosAndMovesThemOff)
{
    const fs::path target = fs::path(home.Home()) / "Pictures" / "Imported";
    bool chose = false, imported = false;
    std::u16string browserFolder;
    program.WhenIdle(
        [&]
        {
            const std::u16string base = Utf8ToUtf16(target.string());
            // std::copy brings no terminator, so the zero is written separately behind the last
            // character.
            std::copy(base.begin(), base.end(), AppSettings.ImportPhotosDstPath);
            AppSettings.ImportPhotosDstPath[base.size()] = 0;
            // With both types at 0 the checks below expect the files directly in the target folder
            // under their camera names.
            AppSettings.ImportPhotosSubFolderType = 0;
            AppSettings.ImportPhotosFileNameType = 0;
            AppSettings.ImportPhotosDeleteAfterCopy = 1;
            g_organiseHook = SetWindowsHookExW(WH_CALLWNDPROC, WatchOrganiseIdle, nullptr, GetCurrentThreadId());
            g_organiseIdle = [&](HWND dialog)
            {
                HWND sources = GetDlgItem(dialog, 1066);
                if (!sources)
                    return; // the transfer dialog
                if (!chose)
                {
                    // Set before the keys go out, so that another idle message during their
                    // handling cannot start the choice again.
                    chose = true;
                    SetFocus(sources);
                    // Walks from the first source to the last: with three entries i is 3, then 2,
                    // which makes two key presses; with one entry there is none.
                    for (LRESULT i = SendMessageW(sources, CB_GETCOUNT, 0, 0); i > 1; --i)
                        tvqtest::SendKey(VK_DOWN);
                }
                else if (!imported && IsWindowEnabled(GetDlgItem(dialog, IDOK)))
                {
                    imported = true;
                    tvqtest::SendKey(VK_RETURN);
                }
            };
            // Sent, not posted: the call returns after the dialogs have closed, so the step can be
            // emptied and the hook removed right after it.
            SendMessageW(MainHwnd, WM_COMMAND, 40868, 0);
            g_organiseIdle = nullptr;
            UnhookWindowsHookEx(g_organiseHook);
            WCHAR current[MAX_PATH] = {};
            GetCurrentDirectoryW(MAX_PATH, current);
            browserFolder = current;
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run(), 0);
    EXPECT_TRUE(imported);
    const auto read = [](const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read(target / "IMG_0001.JPG"), "the first photo");
    EXPECT_EQ(read(target / "IMG_0002.JPG"), "the second photo");
    EXPECT_FALSE(fs::exists(camera / "DCIM" / "100CAM" / "IMG_0001.JPG"));
    EXPECT_EQ(browserFolder, Utf8ToUtf16(target.string()));
}

TEST_F(OrganiseToolsProgram, TheFindersCommandsOpenTheirDialogs)
{
    std::vector<int> opened;
    program.WhenIdle(
        [&]
        {
            g_organiseHook = SetWindowsHookExW(WH_CALLWNDPROC, WatchOrganiseIdle, nullptr, GetCurrentThreadId());
            // A dialog can go idle more than once before the posted IDCANCEL reaches it, so the
            // same number may be recorded repeatedly. Hence the test asks for at least two entries
            // and compares just the first and the last.
            g_organiseIdle = [&](HWND dialog)
            {
                // The duplicate finder has a method choice, the similar finder a source picture.
                opened.push_back(GetDlgItem(dialog, 1008) ? 441 : GetDlgItem(dialog, 1038) ? 384 : 0);
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            };
            SendMessageW(MainHwnd, WM_COMMAND, 40787, 0);
            SendMessageW(MainHwnd, WM_COMMAND, 40878, 0);
            g_organiseIdle = nullptr;
            UnhookWindowsHookEx(g_organiseHook);
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run(), 0);
    ASSERT_GE(opened.size(), 2u);
    EXPECT_EQ(opened.front(), 384);
    EXPECT_EQ(opened.back(), 441);
}
} // namespace
