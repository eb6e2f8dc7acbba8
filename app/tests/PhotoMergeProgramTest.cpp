// The photo merge command of the program: its wizard over two chosen pictures shows a preview that
// a repaint keeps and a changed choice rebuilds, and, gone through to the end, writes the lying A4
// page at 600 DPI.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/IdleWatch.h"
#include "app/tests/ProgramTestSupport.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/user/tests/InputTestSupport.h"
#include "tools/creative/PhotoMerge.h"
#include "tools/wizard/WizardFileList.h"
#include "imagefile/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

#include <cstdio>
#include <filesystem>
#include <functional>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// The test puts its steps here as one handler, which the idle watch made in SetUp calls with the
// dialog that waits. The handler acts on the wizard with real keys and clicks and moves on by a
// step counter, while posted commands start the wizard and later close the program. SetUp hands
// this over while still empty and the test body fills it afterwards, so the watch must look at
// this variable at each call.
std::function<void(HWND)> g_mergeIdle;


// Searches depth first, testing a child before its own children, because the wizard's controls lie
// inside pages and not directly under the dialog. The visible bit is the control's own: a hidden
// child is passed over as a match but still searched inside. Null when nothing matches.
HWND FindShownControl(HWND root, int id)
{
    for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    {
        if (GetDlgCtrlID(child) == id && GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE)
            return child;
        if (HWND inner = FindShownControl(child, id))
            return inner;
    }
    return nullptr;
}

// The single quotes let the path hold spaces, as the "TVQ Wizard" folder needs; a path with a
// single quote in it would break the command.
std::string IdentifySize(const std::string& path)
{
    return codectest::RunCommand("identify -format '%wx%h' '" + path + "' 2>/dev/null");
}

void ClickCentre(HWND control)
{
    RECT r{};
    GetWindowRect(control, &r);
    tvqtest::ClickScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

class PhotoMergeProgram : public ::testing::Test
{
protected:
    // Optional so that TearDown can end the watch before the program and the home go; as the first
    // member it would otherwise be destroyed last.
    std::optional<apptest::IdleWatch> idleWatch;
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        // The colour look is left out: it adds nothing to what is checked and costs much at 600 DPI.
        WriteSetting(u"PhotoMergeColorEffect", 0);
        // Starts off, so that the one click on the mirror box in the test turns it to 1, which is
        // checked after the run.
        WriteSetting(u"PhotoMergeMirrorEffect", 0);
        WriteSetting(u"PhotoMergeOrientation", 1);
        RegisterBuiltInFormats();
        const struct
        {
            const char* name;
            COLORREF colour;
        } pictures[] = {{"first.png", RGB(200, 30, 30)}, {"second.png", RGB(30, 30, 200)}};
        for (const auto& p : pictures)
        {
            // The left half is near white and the right half coloured: a picture of a single
            // colour would look the same when mirrored.
            NImage picture(64, 40, 24, p.colour);
            picture.FillRect(0, 0, 32, 40, RGB(250, 250, 250));
            ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(home.Folder().Native(p.name)).c_str(), 0, nullptr), 0);
        }
        idleWatch.emplace(g_mergeIdle);
    }
    void TearDown() override
    {
        // The handler holds references to the test body's local variables, which are gone by now.
        g_mergeIdle = nullptr;
        idleWatch.reset();
    }

    apptest::PrivateHome home;
    Program program{home};
};
} // namespace

TEST_F(PhotoMergeProgram, TheWizardKeepsItsPreviewOnRepaintAndWritesTheLyingPageAt600Dpi)
{
    int step = 0;
    HBITMAP firstPreview = nullptr;
    bool keptOnRepaint = false, rebuiltOnChange = false;
    g_mergeIdle = [&](HWND dialog)
    {
        if (!GetDlgItem(dialog, 1338))
            return; // not the wizard
        HWND preview = FindShownControl(dialog, 1316);
        const auto shown = [&] {
            // Asks the control anew at each call, since a rebuilt preview arrives as another
            // bitmap; null while no preview control is shown.
            return preview ? reinterpret_cast<HBITMAP>(SendMessageW(preview, STM_GETIMAGE, IMAGE_BITMAP, 0)) : nullptr;
        };
        // A case that does not find what it waits for leaves the step as it is and is tried again
        // at the next idle call. The step is raised before a key or click is sent, so a call made
        // while that input is handled already meets the next case.
        switch (step)
        {
        case 0:
        {
            // The first picture comes from the command line; the merge needs this second one in
            // the wizard's list before the options page builds its preview.
            FileEntry second;
            const std::u16string path = Utf8ToUtf16(home.Folder().Native("second.png"));
            std::copy(path.begin(), path.end(), second.Path);
            TheApplication->GetMainWindow()->wizardFiles.Add(second);
            ++step;
            tvqtest::SendKey(VK_RETURN); // to the options
            break;
        }
        case 1:
            if (!shown())
                break; // the first preview comes once the page shows
            firstPreview = shown();
            RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            // The same handle after a forced repaint means that painting made no new bitmap.
            keptOnRepaint = shown() == firstPreview;
            ++step;
            ClickCentre(FindShownControl(dialog, 1036)); // mirror every second picture
            break;
        case 2:
            if (shown() == firstPreview)
                break;
            rebuiltOnChange = true;
            ++step;
            tvqtest::SendKey(VK_RETURN); // to the run page, which writes the picture
            break;
        case 3:
            // OK enabled with Cancel disabled is taken as the sign that the run page has finished
            // writing.
            if (IsWindowEnabled(GetDlgItem(dialog, IDOK)) && !IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)))
            {
                ++step;
                ClickCentre(GetDlgItem(dialog, IDOK));
            }
            break;
        default:
            break;
        }
    };
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_COMMAND, 40818, 0); });
    // The wizard leaves the browser showing the picture; the first close returns from it.
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run({Utf8ToUtf16(home.Folder().Native("first.png"))}), 0);
    // 4 means that each of the cases 0 to 3 was passed, the last being the click that closes the
    // wizard.
    EXPECT_EQ(step, 4);
    EXPECT_TRUE(keptOnRepaint);
    EXPECT_TRUE(rebuiltOnChange);
    EXPECT_EQ(AppSettings.PhotoMergeMirrorEffect, 1);
    std::vector<std::string> written;
    const std::filesystem::path folder = home.Home() + "/Pictures/TVQ Wizard";
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            written.push_back(entry.path().string());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0].find("TVQ_Photomerge - "), std::string::npos) << written[0];
    // A4 is 297 x 210 mm: 297 / 25.4 * 600 = 7015.7 and 210 / 25.4 * 600 = 4960.6, both cut to
    // whole pixels, with the long side across.
    EXPECT_EQ(IdentifySize(written[0]), "7015x4960");
}
