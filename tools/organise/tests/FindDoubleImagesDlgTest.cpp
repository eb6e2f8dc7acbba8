// The duplicate finder on the headless display: three copies and an empty pair found by Start,
// the rows sorted by a click on the path column, and "Delete files in right column" moving the
// twins to the trash while the first of each group stays.
#include "tools/organise/FindDoubleImagesDlg.h"

#include "base/AppSettings.h"
#include "formats/BuiltInFormats.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/Utf.h"
#include "ui/tests/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using namespace uitest;
using namespace tvqtest;

namespace
{
// The running test's script. The owner window calls it at each idle of the finder, so a step
// starts when the messages of the step before have been handled.
std::function<void(HWND)> FinderStep;
// Null until the first dialog goes idle, and both the owner and the hook tell the finder from its
// message boxes by it. It has to be null again before the next test opens a dialog.
HWND FinderWindow = nullptr;
HHOOK Hook = nullptr;

LRESULT CALLBACK FinderOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The first dialog idle over the owner is the finder; the messages it shows have it as owner.
    if (message == WM_ENTERIDLE && !FinderWindow)
        FinderWindow = reinterpret_cast<HWND>(lParam);
    // A modal dialog sends WM_ENTERIDLE to its owner when its queue is empty, with its own handle
    // in lParam. That lets the test act inside DoModal, which does not return until the dialog
    // ends.
    if (message == WM_ENTERIDLE && FinderStep && reinterpret_cast<HWND>(lParam) == FinderWindow)
    {
        // The copy keeps the callable alive for the whole call, even if a step should assign
        // FinderStep anew.
        const auto step = FinderStep;
        step(reinterpret_cast<HWND>(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The finished message over the finder is answered as it opens.
LRESULT CALLBACK AnswerMessages(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // The hook sees WM_INITDIALOG before the box's own procedure does, so OK is posted and not
    // sent: it is handled once the box is set up and runs its loop. The finder's own WM_INITDIALOG
    // passes, as FinderWindow is still null then.
    if (code == HC_ACTION && sent->message == WM_INITDIALOG && FinderWindow && sent->hwnd != FinderWindow)
        PostMessageW(sent->hwnd, WM_COMMAND, IDOK, 0);
    return CallNextHookEx(Hook, code, wParam, lParam);
}

// A failing command marks the test as failed but does not stop it, so later checks may fail as a
// consequence.
void RunCommandQuietly(const std::string& command)
{
    if (std::system((command + " 2>/dev/null").c_str()) != 0)
        ADD_FAILURE() << command;
}

class FindDoubleImagesDlgTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        char pattern[] = "/tmp/tvq-finderdlg-XXXXXX";
        dir = mkdtemp(pattern);
        // The trash lies under XDG_DATA_HOME, so deleted files land in the test's folder, where
        // they can be checked, and not in the user's trash.
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        fs::create_directories(dir / "set");
        for (const char* name : {"a.bin", "b.bin", "c.bin"})
            std::ofstream(dir / "set" / name, std::ios::binary) << "same bytes";
        // Ten bytes like the three copies, so equal size alone must not make it a twin.
        std::ofstream(dir / "set" / "d.bin", std::ios::binary) << "other byte";
        std::ofstream(dir / "set" / "e1.txt", std::ios::binary);
        std::ofstream(dir / "set" / "e2.txt", std::ios::binary);
        RegisterBuiltInFormats();
        // AppSettings is global; the copy is taken before the first change and put back in
        // TearDown.
        saved = AppSettings;
        const std::u16string folder = Utf8ToUtf16((dir / "set").string());
        // std::copy brings no terminator, so the line after it sets one. The folder's path has to
        // be shorter than the settings array.
        std::copy(folder.begin(), folder.end(), AppSettings.FindDoubleImagesAutoSearchDirectory);
        AppSettings.FindDoubleImagesAutoSearchDirectory[folder.size()] = 0;
        AppSettings.FindDoubleImagesAutoSearchMethod = 0;
        AppSettings.FindDoubleImagesAutoIncludeSubfolder = 0;
        RegisterTestClass(u"TvqFinderOwner", FinderOwnerProc);
        owner = MakeTopWindow(u"TvqFinderOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 800);
        // The hook covers this thread alone, which is the one that runs DoModal.
        Hook = SetWindowsHookExW(WH_CALLWNDPROC, AnswerMessages, nullptr, GetCurrentThreadId());
    }
    // The hook and the step go first, so that destroying the owner can call neither of them. The
    // folder is removed last.
    void TearDown() override
    {
        UnhookWindowsHookEx(Hook);
        FinderStep = nullptr;
        FinderWindow = nullptr;
        AppSettings = saved;
        DestroyWindow(owner);
        ControlTest::TearDown();
        fs::remove_all(dir);
    }
    std::string Name(const NString& path) const
    {
        return fs::path(Utf16ToUtf8(std::u16string(static_cast<const WCHAR*>(path)))).filename().string();
    }

    fs::path dir;
    HWND owner = nullptr;
    AppSettingsRecord saved;
};

TEST_F(FindDoubleImagesDlgTest, StartFindsTheTwinsAndTheRightColumnGoesToTheTrash)
{
    CFindDoubleImagesAuto::FindDoubleImagesAutoDlg dialog(owner);
    int step = 0;
    std::vector<std::string> found, sorted;
    // The script captures locals by reference, which holds because DoModal returns before they go.
    // Each case advances the counter before it acts, so an idle that arrives during the action
    // does not repeat it.
    FinderStep = [&](HWND window)
    {
        switch (step)
        {
        case 0:
            ++step;
            PressButton(window, IDOK); // Start
            break;
        case 1:
        {
            ++step;
            // The rows are read at the finder's next idle after Start, so the search has to be
            // over by then. Columns 1 and 2 hold the first file of a group and its twin.
            for (const ResultListRow& row : dialog.ReadRows())
                found.push_back(Name(row.columns[1]) + " " + Name(row.columns[2]));
            // A click on the second column's header sorts by the first file, descending.
            HWND list = GetDlgItem(window, 1089);
            NMLISTVIEW click{};
            click.hdr.hwndFrom = list;
            click.hdr.idFrom = 1089;
            click.hdr.code = LVN_COLUMNCLICK;
            // Subitem 2 is the column of the twins, read back below as columns[2]. The
            // notification is sent the way the list would send it and returns when handled, so the
            // rows can be read at once.
            click.iSubItem = 2;
            SendMessageW(window, WM_NOTIFY, 1089, reinterpret_cast<LPARAM>(&click));
            for (const ResultListRow& row : dialog.ReadRows())
                sorted.push_back(Name(row.columns[2]));
            break;
        }
        case 2:
            ++step;
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, 1057)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, 1056))); // albums wait for the album tree
            PressButton(window, 1057);
            break;
        case 3:
            ++step;
            PressButton(window, IDCANCEL);
            break;
        default: break;
        }
    };
    // Blocks until step 3 presses Cancel; a script that stops short of that step would leave the
    // test hanging.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(found, (std::vector<std::string>{"a.bin b.bin", "a.bin c.bin", "e1.txt e2.txt"}));
    EXPECT_EQ(sorted, (std::vector<std::string>{"e2.txt", "c.bin", "b.bin"}));
    for (const char* kept : {"a.bin", "d.bin", "e1.txt"})
        EXPECT_TRUE(fs::exists(dir / "set" / kept)) << kept;
    for (const char* gone : {"b.bin", "c.bin", "e2.txt"})
    {
        EXPECT_FALSE(fs::exists(dir / "set" / gone)) << gone;
        EXPECT_TRUE(fs::exists(dir / "data" / "Trash" / "files" / gone)) << gone;
    }
}
TEST_F(FindDoubleImagesDlgTest, TheSimilarFinderListsACopyOfTheTypedSourceAndDeletesTheChosenRowToTheTrash)
{
    RunCommandQuietly("convert -size 48x32 plasma:fractal -seed 3 '" + (dir / "source.png").string() + "'");
    fs::create_directories(dir / "pictures");
    fs::copy_file(dir / "source.png", dir / "pictures" / "copy.png");
    // Not a picture, so it must not turn up among the rows.
    std::ofstream(dir / "pictures" / "note.txt") << "text";
    CFindDoubleImages::FindDoubleImagesDlg dialog(owner);
    int step = 0;
    bool startWaited = false, sourceShown = false, foundShown = false;
    std::vector<std::string> found;
    FinderStep = [&](HWND window)
    {
        switch (step)
        {
        case 0:
            ++step;
            // The start button has to wait until both the source and the folder are filled in.
            startWaited = !IsWindowEnabled(GetDlgItem(window, IDOK));
            SetFocus(GetDlgItem(window, 1038));
            TypeText(Utf8ToUtf16((dir / "source.png").string()));
            // The field may already hold a folder from the settings, and typing would add to it.
            SetDlgItemTextW(window, 1045, u"");
            SetFocus(GetDlgItem(window, 1045));
            TypeText(Utf8ToUtf16((dir / "pictures").string()));
            break;
        case 1:
            // Leaves the counter alone, so the same case runs again at the next idle until the
            // typed paths have enabled the button.
            if (!IsWindowEnabled(GetDlgItem(window, IDOK)))
                break;
            ++step;
            PressButton(window, IDOK);
            break;
        case 2:
        {
            ++step;
            for (const ResultListRow& row : dialog.ReadRows())
                found.push_back(Utf16ToUtf8(std::u16string(static_cast<const WCHAR*>(row.columns[0]))) + " " +
                                Name(row.columns[1]));
            // STM_GETIMAGE gives the control's bitmap handle, which is zero as long as no picture
            // is shown.
            sourceShown = SendDlgItemMessageW(window, 1259, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0;
            LVITEMW state{};
            // stateMask names the bits to change. Selecting row 0 from code has to load the found
            // picture just as a click would, and the delete button below acts on this selection.
            state.stateMask = LVIS_SELECTED;
            state.state = LVIS_SELECTED;
            SendDlgItemMessageW(window, 1089, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
            foundShown = SendDlgItemMessageW(window, 1260, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0;
            PressButton(window, 1055);
            break;
        }
        case 3:
            ++step;
            PressButton(window, IDCANCEL);
            break;
        default: break;
        }
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(startWaited);
    EXPECT_TRUE(sourceShown);
    EXPECT_TRUE(foundShown);
    EXPECT_EQ(found, (std::vector<std::string>{"100% copy.png"}));
    EXPECT_FALSE(fs::exists(dir / "pictures" / "copy.png"));
    EXPECT_TRUE(fs::exists(dir / "data" / "Trash" / "files" / "copy.png"));
    EXPECT_TRUE(fs::exists(dir / "source.png"));
}
TEST_F(FindDoubleImagesDlgTest, APreviewIsFittedAndCentredButNeverEnlarged)
{
    NImage small(20, 10, 24, RGB(255, 0, 0));
    PreviewPicture preview;
    ASSERT_TRUE(preview.Show(nullptr, small, 200, 120));
    // The lambda goes on reading through this reference after the second Show, so Work() has to
    // hand out the same image each time.
    const NImage& work = preview.Work();
    const auto pixel = [&work](int x, int y)
    {
        // Rows are stored bottom up, so y counted from the top becomes height - 1 - y. The bytes
        // of a pixel run blue, green, red.
        const BYTE* row = work.Row(work.height - 1 - y);
        return RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
    };
    const int cx = work.width / 2, cy = work.height / 2;
    EXPECT_EQ(pixel(cx, cy), RGB(255, 0, 0));
    // Unscaled and centred, the picture reaches 10 pixels to each side of the middle and 5 up and
    // down, so 15 to the left and 8 above must be background.
    EXPECT_NE(pixel(cx - 15, cy), RGB(255, 0, 0)); // 20 wide, not stretched to 200
    EXPECT_NE(pixel(cx, cy - 8), RGB(255, 0, 0));

    NImage wide(400, 100, 24, RGB(0, 0, 255));
    // 400x100 into 200x120 is scaled by 200 / 400 to 200x50. That leaves (120 - 50) / 2 = 35 rows
    // free above, so row 2 is background while column 2 at mid-height is blue.
    ASSERT_TRUE(preview.Show(nullptr, wide, 200, 120));
    EXPECT_EQ(pixel(2, preview.Work().height / 2), RGB(0, 0, 255)); // fitted to the width
    EXPECT_NE(pixel(preview.Work().width / 2, 2), RGB(0, 0, 255));  // 50 high, centred
    EXPECT_FALSE(preview.Show(nullptr, NImage(), 200, 120));
}
} // namespace
