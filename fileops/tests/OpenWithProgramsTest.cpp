// The open-with programs: the pop-up's items with their Alt+F shortcuts (in front of the name for
// right-to-left languages), the file handed to a recording program as one argument in its own
// folder whatever its name holds, the message for a missing program and the refused additions.
#include "fileops/OpenWithPrograms.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "imagefile/NImageFile.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Utf.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/user/MessageBox.h"
#include "fileops/tests/DialogScript.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;


// Runs the open-with functions against settings that the fixture fills and files in a temporary
// folder of each test's own. A test calls Programs to set up the stored list and then calls the
// menu, start, add or dialog function, which works on the same global settings. Message texts are
// collected in the fixture instead of waiting for a user. The dialog tests hand a step to a
// DialogScript before DoModal. That step inspects the open dialog and has to post a closing
// command, since DoModal returns only once the dialog ends.
std::u16string MenuText(HMENU menu, int position)
{
    WCHAR text[260] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), text, 260, MF_BYPOSITION);
    return text;
}

// The folder's name joins the process id and the test's name, so test processes running side by
// side do not share files. It is removed before use as well as afterwards, because a run that
// broke off may have left one with the same name.
class OpenWithPrograms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        // MenuText reads the items' strings, and owner-drawn items in Win32 carry none to read.
        AppSettings.GeneralOwnerdrawnMenu = 0;
        dir = fs::temp_directory_path() / ("tvq_openwith_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "photos");
        // The handler answers IDOK at once, so a message cannot block the test. It captures the
        // fixture, which is why TearDown has to unregister it before the fixture is destroyed.
        SetMessageBoxHandler(
            [this](HWND, std::u16string_view text, std::u16string_view, UINT)
            {
                boxes.emplace_back(text);
                return IDOK;
            });
    }
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        // A test may have pointed this at an image on its own stack, which is gone by the time
        // TearDown runs.
        CurrentImage = nullptr;
        fs::remove_all(dir);
    }
    // Paths count from 0 and names from 1: entry 3 is the path "p3" with the name "Program 4". The
    // files are not created, so starting such an entry meets a missing program. The count is a
    // setting of its own and must be set along with the two lists.
    void Programs(int count)
    {
        AppSettings.OpenWithPath.clear();
        AppSettings.OpenWithDesc.clear();
        for (int i = 0; i < count; ++i)
        {
            AppSettings.OpenWithPath.emplace_back(Utf8ToUtf16((dir / ("p" + std::to_string(i))).string()).c_str());
            AppSettings.OpenWithDesc.emplace_back(Utf8ToUtf16("Program " + std::to_string(i + 1)).c_str());
        }
        AppSettings.OpenWithCount = count;
    }
    // A program that writes how many arguments it got, the first, and its working folder.
    std::string RecordingScript()
    {
        const fs::path script = dir / "record.sh";
        // The output path is absolute and written into the script, so the result lands in the same
        // place whatever folder the script starts in. The stream is a temporary that closes at the
        // end of this statement; a script still open for writing could not be started.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s|%s' \"$#\" \"$1\" \"$(pwd)\" > '" << (dir / "out").string()
                              << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        return script.string();
    }

    fs::path dir;
    std::vector<std::u16string> boxes;
};

TEST_F(OpenWithPrograms, APathSurvivesTheCommandLineSplitAsOneArgument)
{
    // The hard cases for quoting: a quote inside blanks, a backslash at the end that could escape
    // the closing quote, a backslash right before a quote, a tab, and an empty path, which still
    // has to count as one argument.
    for (const char16_t* path : {u"/p/a \"b\" c.jpg", u"/p/plain.jpg", u"/p/back\\slash\\", u"/p/tail\\\"q", u"",
                                 u"/p/two  blanks\ttab.jpg"})
    {
        const std::vector<std::u16string> split = SplitCommandLine(QuotedArgument(path), false);
        ASSERT_EQ(split.size(), 1u) << Utf16ToUtf8(path);
        EXPECT_EQ(split[0], path);
    }
}

TEST_F(OpenWithPrograms, ThePopUpGetsOneItemPerProgramWithTheFirstThreeShortcuts)
{
    Programs(4);
    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(popup, MF_STRING, kOpenWithAddCommand, u"Add Program...");
    AppendMenuW(popup, MF_STRING, kOpenWithEditCommand, u"Edit Program List...");
    FillOpenWithMenu(popup, nullptr);
    FillOpenWithMenu(popup, nullptr); // a second opening replaces, never adds
    // Four programs plus the three items from above make 7; a second filling that added would give
    // 11. The programs take positions 0 to 3, ahead of the separator at 4.
    ASSERT_EQ(GetMenuItemCount(popup), 7);
    EXPECT_EQ(MenuText(popup, 0), u"Program 1\tAlt+F1");
    EXPECT_EQ(MenuText(popup, 2), u"Program 3\tAlt+F3");
    EXPECT_EQ(MenuText(popup, 3), u"Program 4");
    // The command is the first command plus the entry's index, which is how a chosen item leads
    // back to its program.
    EXPECT_EQ(GetMenuItemID(popup, 3), kOpenWithFirstCommand + 3);
    EXPECT_EQ(GetMenuItemID(popup, 6), kOpenWithEditCommand);
    // The index counts from 0, so 1 gives Alt+F2. In the right-to-left form two blanks stand
    // between shortcut and name instead of a tab.
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(OpenWithItemText(1, u"Viewer", true))), u"Alt+F2  Viewer");

    HMENU other = CreatePopupMenu();
    AppendMenuW(other, MF_STRING, 100, u"Open...");
    FillOpenWithMenu(other, nullptr);
    EXPECT_EQ(GetMenuItemCount(other), 1) << "a pop-up without the edit-list item stays as it is";
    DestroyMenu(other);
    DestroyMenu(popup);
}

TEST_F(OpenWithPrograms, TheProgramGetsTheFileAsOneArgumentInTheFilesFolder)
{
    const std::string script = RecordingScript();
    const fs::path photo = dir / "photos" / "a \"b\" c.jpg";
    std::ofstream(photo) << "jpeg";
    HANDLE process = nullptr;
    ASSERT_TRUE(StartProgramWithFile(Utf8ToUtf16(script).c_str(), Utf8ToUtf16(photo.string()).c_str(), &process));
    ASSERT_NE(process, nullptr);
    // The program runs alongside the test, so its output file is complete only after it has ended.
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
    std::ifstream in(dir / "out");
    const std::string recorded((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(recorded, "1|" + photo.string() + "|" + (dir / "photos").string());
}

TEST_F(OpenWithPrograms, AMissingProgramIsReportedAndAdditionsAreChecked)
{
    Programs(1);
    NImageFileGeneric shown;
    const std::string photo = (dir / "photos" / "x.jpg").string();
    std::ofstream(photo) << "jpeg";
    shown.SetFileName(Utf8ToUtf16(photo).c_str());
    CurrentImage = &shown;
    EXPECT_FALSE(RunOpenWithProgram(kOpenWithFirstCommand));
    ASSERT_EQ(boxes.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the message and leaves the path after it open.
    EXPECT_EQ(boxes[0].rfind(u"Program is missing: ", 0), 0u);
    EXPECT_FALSE(RunOpenWithProgram(kOpenWithFirstCommand + 1)) << "not a command of the list";

    const std::u16string program = Utf8ToUtf16(RecordingScript());
    EXPECT_FALSE(AddOpenWithProgram(program.c_str(), u"")) << "an empty name is refused";
    EXPECT_FALSE(AddOpenWithProgram(u"/no/such/program", u"Gone"));
    EXPECT_EQ(AppSettings.OpenWithCount, 1);
    // One place is left: the first addition fills it and the next is refused, with the count
    // unchanged.
    Programs(kMostOpenWithPrograms - 1);
    EXPECT_TRUE(AddOpenWithProgram(program.c_str(), u"Thirtieth"));
    EXPECT_FALSE(AddOpenWithProgram(program.c_str(), u"Thirty-first")) << "the list holds 30";
    EXPECT_EQ(AppSettings.OpenWithCount, kMostOpenWithPrograms);
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(AppSettings.OpenWithDesc.back())), u"Thirtieth");
}

TEST_F(OpenWithPrograms, TheEditListShowsEveryStoredEntryAndItsOkKeepsThirty)
{
    NWinApp app(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
    Programs(35);
    AppSettings.OpenWithCount = 35;
    // Shows that the step ran at all; without it the checks inside could be skipped unnoticed.
    bool checked = false;
    mediatest::DialogScript script;
    script.Then(
        [&](HWND dialog)
        {
            HWND list = GetDlgItem(dialog, 1089);
            EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 35);
            // Nothing chosen: the fields wait.
            for (int id : {1038, 1039, 1047, 1051})
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;
            LVITEMW state{};
            state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
            // Row 33 counts from 0 and is "Program 34", an entry past the limit of 30 that the
            // dialog still has to show and let the user edit.
            SendMessageW(list, LVM_SETITEMSTATE, 33, reinterpret_cast<LPARAM>(&state));
            for (int id : {1038, 1039, 1047, 1051})
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;
            EXPECT_EQ(std::u16string(mediatest::DialogScript::Text(dialog, 1039)), u"Program 34");
            checked = true;
            // Posted rather than sent, so the step finishes before the dialog handles OK and
            // closes.
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
    EXPECT_EQ(OpenWithEditListDlg(nullptr).DoModal(), 1);
    EXPECT_TRUE(checked);
    // OK cuts the list from the end: of 35 entries the last five go and "Program 30" becomes the
    // last.
    EXPECT_EQ(AppSettings.OpenWithCount, kMostOpenWithPrograms);
    ASSERT_EQ(AppSettings.OpenWithDesc.size(), static_cast<size_t>(kMostOpenWithPrograms));
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(AppSettings.OpenWithDesc.back())), u"Program 30");
}
TEST_F(OpenWithPrograms, TheEditListGrowsItsListAndKeepsItsButtonsAtTheEdges)
{
    NWinApp app(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
    Programs(2);
    AppSettings.OpenWithCount = 2;
    // Gives a control's rectangle in the dialog's client coordinates. GetWindowRect answers in
    // screen coordinates, and mapping both corners makes the numbers independent of where the
    // dialog stands.
    const auto place = [](HWND dialog, int id)
    {
        RECT r{};
        GetWindowRect(GetDlgItem(dialog, id), &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    RECT list{}, ok{}, up{}, path{}, grownList{}, grownOk{}, grownUp{}, grownPath{};
    mediatest::DialogScript script;
    script.Then(
        [&](HWND dialog)
        {
            list = place(dialog, 1089);
            ok = place(dialog, IDOK);
            up = place(dialog, 1053);
            path = place(dialog, 1038);
            RECT window{};
            GetWindowRect(dialog, &window);
            // SWP_NOMOVE makes the zeros for the position count for nothing; only the size
            // changes, by 100 across and 60 down. The checks below compare differences, so a list
            // 300 wide would have to become 400, whatever the font or the starting size.
            SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left + 100, window.bottom - window.top + 60,
                         SWP_NOMOVE | SWP_NOZORDER);
            grownList = place(dialog, 1089);
            grownOk = place(dialog, IDOK);
            grownUp = place(dialog, 1053);
            grownPath = place(dialog, 1038);
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
    EXPECT_EQ(OpenWithEditListDlg(nullptr).DoModal(), 0) << "Cancel";
    EXPECT_EQ(grownList.right - grownList.left, list.right - list.left + 100) << "the list widens";
    EXPECT_EQ(grownList.bottom - grownList.top, list.bottom - list.top + 60) << "and grows taller";
    EXPECT_EQ(grownOk.top, ok.top + 60) << "OK follows the bottom";
    EXPECT_EQ(grownUp.left, up.left + 100) << "the move buttons follow the right edge";
    // An unchanged top together with the shifted left edge means the move buttons hang on the
    // upper right corner.
    EXPECT_EQ(grownUp.top, up.top);
    EXPECT_EQ(grownPath.right - grownPath.left, path.right - path.left + 100) << "the path edit widens";
    EXPECT_EQ(grownPath.top, path.top + 60);
}
} // namespace
