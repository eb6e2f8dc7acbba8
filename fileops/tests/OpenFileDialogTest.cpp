// The open dialog: where the preview draws a picture, the colour and memory texts, the panel on real
// files, the folder history's jump, and a typed path opened in the viewer.
#include "fileops/OpenFileDialog.h"

#include "app/AppMessages.h"
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "fileops/MediaOpening.h"
#include "fileops/tests/DialogScript.h"
#include "fileops/tests/FakeMediaHost.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using mediatest::DialogScript;
using mediatest::FakeHost;

namespace
{
// Tests the open dialog from the inside out. The placing and text functions are checked with plain
// numbers, then the preview panel is created alone from its template and fed real files, and at
// last the whole dialog runs modally while a script types a path or picks a history folder. The
// fixture supplies a main window that records the message for a history folder, a fake host that
// records what the browser is asked to do, and a fixed history of two folders.
std::u16string U(const NString& text) { return std::u16string(static_cast<const WCHAR*>(text) ? text : u""); }

TEST(OpenPreview, APictureIsFittedNeverEnlargedAndCentred)
{
    // The area is 184 x 123. 4000 x 3000 is limited by its height: 4000 * 123 / 3000 = 164 wide,
    // starting at (184 - 164) / 2 = 10. 100 x 50 fits and keeps its size; its top, 73 / 2, is cut
    // to 36. 1 x 5000 would be narrower than a pixel and is held at 1.
    struct Case
    {
        int width, height;
        OpenPreviewPlace place;
    } cases[] = {{4000, 3000, {10, 0, 164, 123}}, {100, 50, {42, 36, 100, 50}}, {184, 123, {0, 0, 184, 123}},
                 {368, 123, {0, 31, 184, 61}},    {1, 5000, {91, 0, 1, 123}},
                 {400, 300, {10, 0, 164, 123}}, {200, 100, {0, 15, 184, 92}}};
    for (const Case& c : cases)
    {
        const OpenPreviewPlace place = PlaceOpenPreview(c.width, c.height);
        EXPECT_EQ(place.x, c.place.x) << c.width << "x" << c.height;
        EXPECT_EQ(place.y, c.place.y) << c.width << "x" << c.height;
        EXPECT_EQ(place.width, c.place.width) << c.width << "x" << c.height;
        EXPECT_EQ(place.height, c.place.height) << c.width << "x" << c.height;
    }
}

TEST(OpenPreview, ColoursAndMemory)
{
    // The odd depths matter too: 2 bits is shown like 8, and 48, which has no text, gives an empty
    // string rather than a wrong count.
    struct Colours
    {
        int bits;
        const WCHAR* text;
    } colours[] = {{1, u"2"}, {4, u"16"}, {8, u"256"}, {2, u"256"}, {16, u"65K"}, {24, u"16,7M"}, {32, u"16,7M"},
                   {48, u""}};
    for (const Colours& c : colours)
        EXPECT_EQ(U(ColoursText(c.bits)), c.text) << c.bits;
    // 640 x 480 at 24 bits is 921600 bytes, and divided by 1048576 that gives 0.88. 40 x 40 at 32
    // bits is 6400 bytes, or 6.25 KB. The change to MB thus comes before a full megabyte is
    // reached.
    struct Memory
    {
        int bits, width, height;
        const WCHAR* text;
    } memory[] = {{24, 640, 480, u"0.88 MB"}, {1, 640, 480, u"0.00 KB"}, {32, 40, 40, u"6.25 KB"}};
    for (const Memory& m : memory)
        EXPECT_EQ(U(MemorySizeText(m.bits, m.width, m.height)), m.text) << m.bits;
}

// Gives the same list whatever the flag, so that the entry with index 1 is known to the history
// test.
std::vector<NString> TwoFolders(bool)
{
    return {NString(u"/first/folder"), NString(u"/second/folder")};
}

int recentFolderMessages = 0;
WPARAM recentFolderIndex = 0;
// Only records the request; the dialog is not opened again, which would block the test in a second
// modal loop.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP_OPENRECENTFOLDER)
    {
        ++recentFolderMessages;
        recentFolderIndex = wParam;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives the dialog's hook the signature of a dialog procedure, so the panel can live without the
// file dialog around it.
INT_PTR CALLBACK PanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    return static_cast<INT_PTR>(OpenDialogHook(panel, message, wParam, lParam));
}

class OpenDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
        // The tests read LastOpenDir, so settings left by an earlier test must not show through.
        ResetSettings();
        ResetViewerState();
        RegisterBuiltInFormats();
        SetMediaHost(&host);
        // Has to be set before a panel is created, since the panel fills its history list from it.
        SetOpenDialogFolderHistory(TwoFolders);
        fs::create_directories(folder.Native("photos"));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = u"TvqOpenDialogOwner";
        RegisterClassExW(&wc);
        MainHwnd = CreateWindowExW(0, u"TvqOpenDialogOwner", u"", WS_OVERLAPPEDWINDOW, 0, 0, 600, 500, nullptr,
                                   nullptr, nullptr, nullptr);
        recentFolderMessages = 0;
    }
    void TearDown() override
    {
        // Media is closed while the host and the main window are still there to be told.
        Main_CloseMedia();
        SetOpenDialogFolderHistory(nullptr);
        SetMediaHost(nullptr);
        DestroyWindow(MainHwnd);
        MainHwnd = nullptr;
        // A file dialog can change the current folder of the whole process, so the one noted at
        // the start is put back for the tests that follow.
        std::filesystem::current_path(kept);
    }
    std::u16string Picture(const std::string& name, int width, int height, int bits = 24)
    {
        NImage picture(width, height, bits, RGB(200, 30, 40));
        const std::u16string path = Utf8ToUtf16(folder.Native("photos/" + name));
        EXPECT_EQ(SaveImageFile(&picture, path.c_str(), 0, nullptr), kImageFileNoError);
        return path;
    }
    static COLORREF PreviewPixel(HWND panel, int x, int y)
    {
        // The picture is read from the static control that shows it. The bitmap still belongs to
        // the control, so it is only selected for the one reading and taken out again before the
        // context is deleted.
        HBITMAP bitmap = reinterpret_cast<HBITMAP>(SendDlgItemMessageW(panel, 1128, STM_GETIMAGE, IMAGE_BITMAP, 0));
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        const COLORREF pixel = GetPixel(dc, x, y);
        SelectObject(dc, old);
        DeleteDC(dc);
        return pixel;
    }

    // Runs when the fixture is constructed, before SetUp or a dialog can change the folder.
    fs::path kept = fs::current_path();
    tvqtest::TestFolder folder;
    std::unique_ptr<NWinApp> app;
    FakeHost host;
};

TEST_F(OpenDialog, ThePanelPreviewsAFileAndLeavesATinyOneAlone)
{
    HWND panel = CreateDialogParamW(nullptr, u"OPENDLGADD", MainHwnd, PanelProc, 0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(SendDlgItemMessageW(panel, 1068, LB_GETCOUNT, 0, 0), 2) << "the folder history";
    // Taken before a file is shown, this is the colour of the empty preview that the later probes
    // are compared with.
    const COLORREF face = PreviewPixel(panel, 90, 60);

    ASSERT_TRUE(ShowOpenPreview(panel, Picture("big.jpg", 4000, 3000).c_str()));
    EXPECT_EQ(std::u16string(DialogScript::Text(panel, 1038)), u"4000");
    EXPECT_EQ(std::u16string(DialogScript::Text(panel, 1039)), u"3000");
    EXPECT_EQ(std::u16string(DialogScript::Text(panel, 1040)), u"16,7M");
    // 4000 * 3000 * 3 = 36,000,000 bytes, divided by 1048576.
    EXPECT_EQ(std::u16string(DialogScript::Text(panel, 1042)), u"34.33 MB");
    EXPECT_NE(std::u16string(DialogScript::Text(panel, 1041)), u"");
    EXPECT_EQ(std::u16string(DialogScript::Text(panel, 1043)).substr(0, 3), u"JPG");
    // The picture covers x from 10 to 173 and y from 0 to 122. Its first and last pixels are
    // probed, then the columns 9 and 174 just outside.
    EXPECT_NE(PreviewPixel(panel, 10, 0), face);
    EXPECT_NE(PreviewPixel(panel, 173, 122), face);
    EXPECT_EQ(PreviewPixel(panel, 9, 60), face);
    EXPECT_EQ(PreviewPixel(panel, 174, 60), face);

    ASSERT_TRUE(ShowOpenPreview(panel, Picture("small.png", 100, 50).c_str()));
    EXPECT_NE(PreviewPixel(panel, 42, 36), face);
    EXPECT_NE(PreviewPixel(panel, 141, 85), face);
    // These three points lie just outside the small picture but were covered by the big one, so
    // they also show that the old preview was wiped.
    EXPECT_EQ(PreviewPixel(panel, 41, 36), face);
    EXPECT_EQ(PreviewPixel(panel, 42, 35), face);
    EXPECT_EQ(PreviewPixel(panel, 142, 85), face);
    EXPECT_EQ(std::u16string(DialogScript::Text(panel, 1038)), u"100");

    const std::string tiny = folder.Native("photos/tiny.png");
    // Ten bytes are too few for the panel to try a file at all; false means that nothing in it was
    // touched.
    tvqtest::WriteBytes(tiny, "0123456789");
    EXPECT_FALSE(ShowOpenPreview(panel, Utf8ToUtf16(tiny).c_str()));
    EXPECT_EQ(std::u16string(DialogScript::Text(panel, 1038)), u"100") << "the panel stays as it was";

    // A file that does not load empties the panel.
    const std::string broken = folder.Native("photos/broken.png");
    tvqtest::WriteBytes(broken, std::string(64, 'x'));
    // With 64 bytes the file is tried. True says that the panel was updated, not that the picture
    // loaded, so the emptied fields are what tells the failure.
    EXPECT_TRUE(ShowOpenPreview(panel, Utf8ToUtf16(broken).c_str()));
    EXPECT_EQ(std::u16string(DialogScript::Text(panel, 1038)), u"");
    EXPECT_EQ(PreviewPixel(panel, 92, 61), face);
    DestroyWindow(panel);
}

// The panel inside the dialog's frame: the child that holds the history list.
HWND PanelOf(HWND frame)
{
    // Only direct children are looked at, as the panel is a child of the frame and the list a
    // child of the panel.
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgItem(child, 1068))
            return child;
    return nullptr;
}

TEST_F(OpenDialog, ATypedPathIsShownInTheViewer)
{
    const std::u16string photo = Picture("typed.png", 30, 20);
    DialogScript script;
    // The step runs inside Main_OpenFileDialog, while this function is still waiting in it, so
    // capturing by reference is sound.
    script.Then(
        [&](HWND frame)
        {
            EXPECT_NE(PanelOf(frame), nullptr);
            SetDlgItemTextW(frame, edt1, photo.c_str());
            // Posted, so that the step has returned before the dialog begins to close.
            PostMessageW(frame, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
    Main_OpenFileDialog(MainHwnd);
    ASSERT_NE(CurrentImage, nullptr);
    EXPECT_EQ(std::u16string(CurrentImage->GetFileName()), photo);
    EXPECT_EQ(CurrentImage->image.width, 30);
    // The setting takes the folder of the file without the name, ready for the next open.
    EXPECT_EQ(U(AppSettings.LastOpenDir), Utf8ToUtf16(folder.Native("photos")));
}

TEST_F(OpenDialog, WithTheBrowserOpenTheFileIsSelectedInTheBrowserOpenedAgainThere)
{
    const std::u16string shown = Picture("shown.png", 30, 20);
    fs::create_directories(folder.Native("other"));
    const std::u16string photo = Utf8ToUtf16(folder.Native("other/chosen.png"));
    const std::u16string list = Utf8ToUtf16(folder.Native("other/show.qsllist"));
    {
        NImage picture(12, 10, 24, RGB(1, 2, 3));
        ASSERT_EQ(SaveImageFile(&picture, photo.c_str(), 0, nullptr), kImageFileNoError);
    }
    tvqtest::WriteBytes(folder.Native("other/show.qsllist"), "chosen.png\r\n");
    host.browserOpen = true;
    auto choose = [&](const std::u16string& path)
    {
        // Both runs begin with a shown file; otherwise a null CurrentImage afterwards would prove
        // nothing.
        Main_OpenMedia(shown.c_str());
        // Local to the lambda: its destructor checks at the end of each run that the step was
        // really used.
        DialogScript script;
        script.Then(
            [&](HWND frame)
            {
                SetDlgItemTextW(frame, edt1, path.c_str());
                PostMessageW(frame, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            });
        // The host's records are cleared after the first file is opened, so they hold only what
        // the dialog itself caused.
        host.focusedFile.clear();
        host.browserReopenedIn.clear();
        host.listsOpened = 0;
        Main_OpenFileDialog(MainHwnd);
    };
    choose(photo);
    EXPECT_EQ(host.browserReopenedIn, Utf8ToUtf16(folder.Native("other"))) << "the browser shows the chosen folder";
    EXPECT_EQ(host.focusedFile, photo);
    EXPECT_EQ(CurrentImage, nullptr) << "the browser shows it once selected";
    // A slideshow list is started rather than selected.
    choose(list);
    EXPECT_EQ(host.browserReopenedIn, Utf8ToUtf16(folder.Native("other")));
    // The first run left a focused file behind; an empty name shows that the list was not selected
    // as well.
    EXPECT_EQ(host.focusedFile, u"");
    EXPECT_EQ(host.listsOpened, 1);
}

TEST_F(OpenDialog, AHistoryFolderReopensTheDialogThere)
{
    const std::u16string photo = Picture("shown.png", 30, 20);
    Main_OpenMedia(photo.c_str());
    DialogScript script;
    script.Then(
        [&](HWND frame)
        {
            HWND panel = PanelOf(frame);
            ASSERT_NE(panel, nullptr);
            // LB_SETCURSEL does not notify the parent, so the notification that a user's click
            // would bring is sent by hand. No OK follows: choosing the folder has to close the
            // dialog by itself.
            SendDlgItemMessageW(panel, 1068, LB_SETCURSEL, 1, 0);
            SendMessageW(panel, WM_COMMAND, MAKEWPARAM(1068, LBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(GetDlgItem(panel, 1068)));
        });
    Main_OpenFileDialog(MainHwnd);
    MSG msg;
    // The request is posted to the main window, and no loop runs once the dialog is gone, so the
    // queue is emptied here before the count is read.
    while (PeekMessageW(&msg, MainHwnd, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    EXPECT_EQ(recentFolderMessages, 1);
    EXPECT_EQ(recentFolderIndex, 1u);
    // Index 1 is the second folder of the fixed history, and it becomes the start folder although
    // no file was opened.
    EXPECT_EQ(U(AppSettings.LastOpenDir), u"/second/folder");
    ASSERT_NE(CurrentImage, nullptr);
    EXPECT_EQ(std::u16string(CurrentImage->GetFileName()), photo) << "the shown file stays";
}
} // namespace
