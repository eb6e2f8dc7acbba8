// The HTML album command of the program: its wizard over the shown picture, gone through with
// Enter to the end, writes the album into the chosen folder and opens its first page.
#include "app/AppState.h"
#include "app/tests/IdleWatch.h"
#include "app/tests/ProgramTestSupport.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/user/tests/InputTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// Empty until the test fills it with a function that uses the test's locals by reference, so it
// must not be called after the test body has ended.
std::function<void(HWND)> g_albumIdle;


class HTMLAlbumProgram : public ::testing::Test
{
protected:
    // Optional, so that the watch starts and ends at fixed points in SetUp and TearDown and not
    // with the fixture's construction.
    std::optional<apptest::IdleWatch> idleWatch;
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        album = home.Folder().Native("album");
        // Stored before the program starts, so the wizard opens with the folder and name filled in
        // and Enter alone can take it to the end.
        WriteSetting(u"CreateHTMLAlbumOutputDirectory", Utf8ToUtf16(album));
        WriteSetting(u"CreateHTMLAlbumOutputFilename", u"Summer");
        RegisterBuiltInFormats();
        NImage picture(64, 40, 24, RGB(200, 30, 30));
        ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(home.Folder().Native("first.png")).c_str(), 0, nullptr),
                  0);
        idleWatch.emplace(g_albumIdle);
        // Stands in for the desktop: each request is kept as the verb, a space and the file, and
        // nothing is launched. ShellExecute reports success with a value above 32, so 42 tells the
        // caller that the file was opened.
        previous = SetShellExecuteHandler(
            [this](std::u16string_view verb, std::u16string_view file, int)
            {
                opened.push_back(std::u16string(verb) + u" " + std::u16string(file));
                return INT_PTR{42};
            });
    }
    void TearDown() override
    {
        // The function is dropped first because it refers to locals of a test body that has
        // already returned. After that the watch ends and the earlier shell handler comes back.
        g_albumIdle = nullptr;
        idleWatch.reset();
        SetShellExecuteHandler(previous);
    }

    apptest::PrivateHome home;
    Program program{home};
    std::string album;
    std::vector<std::u16string> opened;
    ShellExecuteHandler previous;
};
} // namespace

TEST_F(HTMLAlbumProgram, TheAlbumWizardWritesTheAlbumAndOpensIt)
{
    int step = 0;
    // Called again and again while a dialog is idle, and does at most one action per call, so the
    // wizard can change its page in between. The counter goes from 0 to 3: two Enters, then one
    // click on the finish button.
    g_albumIdle = [&](HWND dialog)
    {
        // Control 1338 is what tells the wizard from other dialogs, which are left untouched.
        if (!GetDlgItem(dialog, 1338))
            return; // not the wizard
        if (step < 2)
        {
            ++step;
            tvqtest::SendKey(VK_RETURN); // to the options, then to the run page
        }
        else if (step == 2 && IsWindowEnabled(GetDlgItem(dialog, IDOK)) &&
                 !IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)))
        {
            // Reached when OK is enabled and Cancel is disabled, the sign that the run has ended.
            // Counting before the click keeps a later idle call from clicking again.
            ++step;
            RECT finish{};
            GetWindowRect(GetDlgItem(dialog, IDOK), &finish);
            tvqtest::ClickScreen(POINT{(finish.left + finish.right) / 2, (finish.top + finish.bottom) / 2});
        }
    };
    // Posted, so this idle step returns before the wizard opens and starts its own message loop.
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_COMMAND, 40372, 0); });
    // The album opens in the browser of the desktop; the program's own stays as it was.
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run({Utf8ToUtf16(home.Folder().Native("first.png"))}), 0);
    // Three means that both Enters and the final click took place; a smaller number shows where
    // the wizard stopped.
    EXPECT_EQ(step, 3);
    const std::filesystem::path folder = album;
    // The stored name Summer gets a page number, 01 for the first page. The files under images
    // take their names from the picture, first.
    EXPECT_TRUE(std::filesystem::exists(folder / "Summer01.html"));
    EXPECT_TRUE(std::filesystem::exists(folder / "images" / "first.jpg"));
    EXPECT_TRUE(std::filesystem::exists(folder / "images" / "first_preview.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "images" / "first.htm"));
    // Exactly one request to the desktop, and it is for the first page, not for a picture's own
    // page.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], u"open " + Utf8ToUtf16((folder / "Summer01.html").string()));
}
