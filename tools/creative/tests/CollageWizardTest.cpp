// The collage wizard on the headless display: its options page brings a stored resolution within
// 40 to 900 and shows a preview of the chosen pictures; Cancel leaves without a job.
#include "tools/creative/CreativePages.h"

#include "app/AppState.h"
#include "base/AppSettingsStore.h"
#include "base/NRegistry.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/kernel/Utf.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/tests/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using namespace uitest;
using namespace tvqtest;

namespace
{
// The action for the next idle moment of the wizard. RunToolWizard blocks until the wizard closes,
// so the test steers it from inside through this function.
std::function<void(HWND)> CollageStep;
// A modal dialog sends WM_ENTERIDLE to its owner when its message queue runs empty, with the
// dialog's handle in lParam. That makes it the point where the wizard has settled and can be given
// the next key.
LRESULT CALLBACK CollageOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ENTERIDLE && CollageStep)
    {
        // Runs a copy, so that the function being executed stays alive even if the step assigns or
        // clears CollageStep.
        const auto step = CollageStep;
        step(reinterpret_cast<HWND>(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Depth-first search through the nested pages, as GetDlgItem looks at direct children only.
// Returns null when nothing matches.
HWND FindVisibleControl(HWND root, int id)
{
    for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    {
        // Tests the control's own visible bit, not that of its parents. A hidden control with the
        // right id is passed over and the search goes on below and beside it.
        if (GetDlgCtrlID(child) == id && GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE)
            return child;
        if (HWND inner = FindVisibleControl(child, id))
            return inner;
    }
    return nullptr;
}

class CollageWizardTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        char pattern[] = "/tmp/tvq-collagewizard-XXXXXX";
        dir = mkdtemp(pattern);
        // Set before the wizard and the registry are used, so that the settings the test stores
        // belong to its own folder.
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        RegisterTestClass(u"TvqCollageOwner", CollageOwnerProc);
        owner =
            MakeTopWindow(u"TvqCollageOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 800);
        ToolWizardHost host;
        // The host points at the fixture's window and file list. TearDown puts an empty host in
        // its place before either is gone.
        host.mainWindow = owner;
        host.files = &files;
        SetToolWizardHost(host);
        NImage picture(40, 30, 24, RGB(0, 0, 200));
        const fs::path path = dir / "a.png";
        ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(path.string()).c_str(), 0, nullptr), 0);
        const std::u16string wide = Utf8ToUtf16(path.string());
        // std::copy adds no terminating zero, so the end of the path relies on the array being
        // zero beyond the copied characters.
        std::copy(wide.begin(), wide.end(), chosen.Path);
        // Page 1 starts from the shown picture.
        FileList = &chosen;
        // The global list is a bare pointer with a count. One entry at index 0 makes the fixture's
        // picture the shown one.
        FileCount = 1;
        CurrentFileIndex = 0;
        MediaLoadState = kMediaLoaded;
    }
    void TearDown() override
    {
        // Cleared first, so that no message during the clean-up can run a step whose captured
        // variables are gone.
        CollageStep = nullptr;
        FileList = nullptr;
        FileCount = 0;
        MediaLoadState = 0;
        SetToolWizardHost(ToolWizardHost());
        DestroyWindow(owner);
        ControlTest::TearDown();
        fs::remove_all(dir);
    }
    // Opens the wizard over the owner up to its options page and reads it.
    void OpenOptions(NString& dpi, bool& preview, int& previewBlue)
    {
        // Declared before the pages that are given its address, so it is destroyed after them.
        CCreateCollage context;
        CreateCollagePage2Dlg page2;
        CreateCollagePage3Dlg page3;
        page2.SetUserData(&context);
        page3.SetUserData(&context);
        int step = 0;
        CollageStep = [&](HWND wizard)
        {
            switch (step)
            {
            case 0:
                // Counted up before the key is sent: an idle message arriving in the meantime must
                // not send Return a second time.
                ++step;
                SendKey(VK_RETURN); // to the options
                break;
            case 1:
                // Leaving the case without counting up means trying again at the next idle
                // message, until the page and its picture are there.
                if (HWND field = FindVisibleControl(wizard, 1039))
                {
                    HWND picture = FindVisibleControl(wizard, 1316);
                    if (!picture || !SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0))
                        break; // the first preview comes once the page is shown
                    // The preview shows the page, here the blue picture as the pinboard's background, not
                    // an empty bitmap.
                    NImage shown;
                    shown.CreateFromHBitmap(
                        reinterpret_cast<HBITMAP>(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0)));
                    int blue = 0;
                    for (int y = 0; y < shown.height; ++y)
                        for (int x = 0; x < shown.width; ++x)
                        {
                            const BYTE* p = shown.Row(y) + x * (shown.bitCount / 8);
                            // Counts the pixels that are clearly blue, with the bytes in blue,
                            // green, red order. The limits of 150 and 80 leave room around the
                            // source colour (0, 0, 200) for scaling and blending.
                            blue += p[0] > 150 && p[2] < 80;
                        }
                    previewBlue = blue;
                    WCHAR text[32] = {};
                    GetWindowTextW(field, text, 32);
                    dpi = text;
                    preview = true;
                    ++step;
                    SendKey(VK_ESCAPE);
                }
                break;
            default:
                break;
            }
        };
        // False is the answer to a cancelled wizard, here ended by the Escape of the second step.
        EXPECT_FALSE(RunToolWizard(u"Collage", false, false, false, false, false, false, &page2,
                                   kCollagePageResource, &page3, kWizardRunPageResource));
        CollageStep = nullptr;
    }

    fs::path dir;
    HWND owner = nullptr;
    WizardFileList files;
    FileEntry chosen;
};

TEST_F(CollageWizardTest, AStoredResolutionIsShownWithinItsLimitsBesideAPreview)
{
    struct
    {
        int stored;
        const char16_t* shown;
    } cases[] = {{20, u"40"}, {2000, u"900"}, {150, u"150"}};
    // Below the range, above it and inside it: 20 becomes 40, 2000 becomes 900 and 150 stays.
    for (const auto& c : cases)
    {
        NRegistry registry(HKEY_CURRENT_USER);
        // Written before the wizard opens, because the page takes the stored value when it is set
        // up.
        registry.WriteInt(kSettingsKeyPath, u"CreateCollageOutputDPI", c.stored);
        NString dpi;
        bool preview = false;
        int blue = 0;
        OpenOptions(dpi, preview, blue);
        EXPECT_GT(blue, 100) << c.stored;
        // A string that was never filled may convert to a null pointer, which std::u16string must
        // not be given, so it is replaced by an empty text and the check fails without a crash.
        EXPECT_EQ(std::u16string(dpi ? static_cast<const char16_t*>(dpi) : u""), c.shown) << c.stored;
        EXPECT_TRUE(preview);
    }
}
} // namespace
