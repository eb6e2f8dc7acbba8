// The batch wizard as a person uses it: on page 2 the commands are chosen and their parameters set,
// the list is exported and imported again, and page 3 converts the files and names the one that
// could not be read.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettings.h"
#include "base/ProgressOverlay.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/comdlg/CommDlg.h"
#include "platform/user/tests/InputTestSupport.h"
#include "tools/batch/BatchPages.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/DpiHelpers.h"
#include "ui/NWinApp.h"
#include "ui/Overlays.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

// The test's steps whenever a modal dialog waits for input, with the dialog.
std::function<void(HWND)> g_idle;
// Set in SetUp, passed on by WatchIdle and released in TearDown.
HHOOK g_hook = nullptr;

// A modal dialog whose message queue has run empty sends WM_ENTERIDLE to its owner, with its own
// handle in lParam. The hook sees sent messages before the window does, so the test gets a turn
// inside the program's modal loops, where program.Run has not yet returned.
LRESULT CALLBACK WatchIdle(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_ENTERIDLE && g_idle)
    {
        // The step runs from a copy, so the callable stays alive even if g_idle is changed while
        // it runs. A step sends messages itself, and those pass through this hook again.
        const auto step = g_idle;
        step(reinterpret_cast<HWND>(sent->lParam));
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

// Finds page 2 by its dynamic type among the program's windows. The result is null until the page
// has been created, so a step has to check it before using the page.
BatchProcessPage2Dlg* OptionsPage()
{
    for (const auto& [window, object] : NGetWinApp()->GetWindowMap())
        if (auto* page = dynamic_cast<BatchProcessPage2Dlg*>(object))
            return page;
    return nullptr;
}

// Text beyond 299 characters is cut. A missing control leaves the buffer zeroed and gives an empty
// string.
std::u16string ItemText(HWND dialog, int id)
{
    WCHAR text[300] = {};
    GetDlgItemTextW(dialog, id, text, 300);
    return text;
}

// What a click, a choice in a list and a choice in a drop-down list tell the page.
void Click(HWND dialog, int id)
{
    // Sent, so the page has dealt with the click when this returns and the next line can read the
    // result. A button that opens a modal dialog would hold the step here until that dialog
    // closed; ClickLater is for those.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}
// For a button that opens a modal dialog: the click arrives after the test's step returned.
void ClickLater(HWND dialog, int id)
{
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}
// Setting a selection by message sends no notification to the parent, unlike a choice by hand. The
// change notification is therefore sent separately, or the page would not react to the new row.
void Choose(HWND dialog, int id, int index, bool listBox)
{
    SendDlgItemMessageW(dialog, id, listBox ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, listBox ? LBN_SELCHANGE : CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The index is used as a row of list 1089, which relies on the list showing the catalogue in its
// own order. An unknown command gives -1, which LB_SETCURSEL takes as no selection.
int CatalogueIndex(const BatchProcessHandler& handler, int id)
{
    for (size_t i = 0; i < handler.Catalogue.size(); ++i)
        if (handler.Catalogue[i].ID == id)
            return static_cast<int>(i);
    return -1;
}

// IsWindowVisible also looks at the parents, so a control on a hidden page counts as not shown.
bool Shown(HWND dialog, int id)
{
    return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE;
}

// Prepares a private home with three readable pictures and a broken one, and hooks the thread that
// will run the program. The tests put their steps in g_idle and then call program.Run, which
// drives the wizard through them.
class BatchOptionsProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConstructSettingsRecord();
        // Stored before program.Run, in the settings of the private home, so the user's own
        // settings stay as they are.
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        RegisterBuiltInFormats();
        folder = home.Folder().Native("pictures");
        output = home.Folder().Native("converted");
        std::filesystem::create_directories(folder);
        // Red above, blue below: turned by 180 degrees blue comes to the top.
        for (const char* name : {"a.png", "b.png", "c.png"})
        {
            NImage picture(80, 60, 24, RGB(0, 0, 255));
            picture.FillRect(0, 0, 80, 30, RGB(255, 0, 0));
            ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(folder + "/" + name).c_str(), 0, nullptr), 0);
        }
        // The bytes begin with the PNG signature and go on as plain text, so name and signature
        // promise a picture that cannot be decoded.
        std::ofstream(folder + "/d.png", std::ios::binary) << "\x89PNG\r\n\x1a\nnot a picture";
        // The hook is for this thread alone, so program.Run has to be called on the thread that
        // ran SetUp.
        g_hook = SetWindowsHookExW(WH_CALLWNDPROC, WatchIdle, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        // The step holds references to locals of the test body, which are gone by now; a later
        // idle message must not reach it.
        g_idle = nullptr;
        UnhookWindowsHookEx(g_hook);
    }

    // Declared before program, which is built from it: the home is constructed first and destroyed
    // last.
    apptest::PrivateHome home;
    Program program{home};
    std::string folder;
    std::string output;
};
} // namespace

// The step given to g_idle is a state machine that acts once in a state and then waits for the
// next dialog. It notes what it sees in locals, which are checked after program.Run has returned,
// along with the converted files.
TEST_F(BatchOptionsProgram, CommandsChosenExportedAndImportedConvertTheFilesAndTheBadOneIsNamed)
{
    const std::u16string listPath = Utf8ToUtf16(home.Folder().Native("mine.tvqbatch"));
    // A state names what the next idle call has to find. Idle calls also come from other dialogs
    // and from pages not yet ready; the step then returns with the state unchanged and tries again
    // at the next call.
    enum State
    {
        kFiles,
        kPage2,
        kResizeDialog,
        kAfterResize,
        kSaveDialog,
        kAfterExport,
        kOpenDialog,
        kAfterImport,
        kRunning,
        kDone
    };
    State state = kFiles;
    std::u16string finalText;
    std::vector<std::u16string> failedLines;
    bool separatorHidesAdd = false, commandShowsAdd = false;
    std::u16string rangeText;
    int typedHigh = 0, typedLow = 0;
    bool resizeDefaults = false, uncheckedEnablesBoth = false;
    bool exported = false;
    size_t importedLines = 0;
    g_idle = [&](HWND dialog)
    {
        BatchProcessPage2Dlg* page = OptionsPage();
        HWND options = page ? page->GetHwnd() : nullptr;
        // This is the handler the page works on, so a step can read the effect of a click directly
        // from its Commands.
        auto* handler = page ? static_cast<BatchProcessHandler*>(page->GetUserData()) : nullptr;
        // Control 1338 marks the wizard's own window and tells it from the dialogs opened on top
        // of it.
        const bool wizard = GetDlgItem(dialog, 1338) != nullptr;
        switch (state)
        {
        case kFiles:
            if (!wizard)
                return;
            {
                // Page 1 lists the four files of the folder.
                WizardFileList& files = TheApplication->GetMainWindow()->wizardFiles;
                // The list is replaced directly, without the file page's controls, so that the
                // broken d.png is among the files whatever the page held before.
                files.entries.clear();
                for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
                {
                    FileEntry entry;
                    const std::u16string path = Utf8ToUtf16(folder + "/" + name);
                    std::copy(path.begin(), path.end(), entry.Path);
                    files.entries.push_back(entry);
                }
            }
            // The state moves on before the input is queued, so the next idle call already looks
            // for the new page.
            state = kPage2;
            PostMessageW(dialog, WM_COMMAND, IDOK, 0); // Next
            break;
        case kPage2:
            // The page may exist before its catalogue is filled, and without a catalogue there is
            // no row to choose.
            if (!wizard || !options || !handler || handler->Catalogue.empty())
                return;
            // A separator is no command, so button 1054 has to disappear for it and come back for
            // brightness.
            Choose(options, 1089, CatalogueIndex(*handler, kBatchSeparator), true);
            separatorHidesAdd = !Shown(options, 1054);
            Choose(options, 1089, CatalogueIndex(*handler, kBatchBrightness), true);
            commandShowsAdd = Shown(options, 1054);
            Click(options, 1054);
            rangeText = ItemText(options, 1450);
            // Setting the text of an edit field notifies its parent at once, so the stored value
            // can be read on the next line. The range is -255..255: 300 has to be stored as 255
            // and -300 as -255.
            SetDlgItemTextW(options, 1083, u"300");
            typedHigh = handler->Commands.empty() ? 0 : handler->Commands[0].Value;
            SetDlgItemTextW(options, 1083, u"-300");
            typedLow = handler->Commands.empty() ? 0 : handler->Commands[0].Value;
            // Takes brightness out again. The exported list then holds rotate and resize in that
            // order, which are the 2 lines expected after the import.
            Click(options, 1055);
            Choose(options, 1089, CatalogueIndex(*handler, kBatchRotate180), true);
            Click(options, 1054);
            Choose(options, 1089, CatalogueIndex(*handler, kBatchResize), true);
            Click(options, 1054);
            state = kResizeDialog;
            ClickLater(options, 1084);
            break;
        case kResizeDialog:
            if (!GetDlgItem(dialog, 1044))
                return;
            // Read before anything is changed: box 1044 is checked, field 1042 is disabled, and
            // the fields hold 800 and 400 with the unit px.
            resizeDefaults = IsDlgButtonChecked(dialog, 1044) == BST_CHECKED &&
                             SendDlgItemMessageW(dialog, 1081, CB_GETCURSEL, 0, 0) == 0 &&
                             !IsWindowEnabled(GetDlgItem(dialog, 1042)) && ItemText(dialog, 1177) == u"px" &&
                             ItemText(dialog, 1039) == u"800" && ItemText(dialog, 1042) == u"400";
            // CheckDlgButton changes the mark without notifying the dialog. The click after it
            // carries the notification that makes the dialog enable both fields and disable list
            // 1081.
            CheckDlgButton(dialog, 1044, BST_UNCHECKED);
            Click(dialog, 1044);
            uncheckedEnablesBoth = IsWindowEnabled(GetDlgItem(dialog, 1039)) &&
                                   IsWindowEnabled(GetDlgItem(dialog, 1042)) &&
                                   !IsWindowEnabled(GetDlgItem(dialog, 1081));
            // With 50 percent in both fields an 80 x 60 source becomes 40 x 30, the size checked
            // at the end.
            Choose(dialog, 1068, 0, false); // percent
            SetDlgItemTextW(dialog, 1039, u"50");
            SetDlgItemTextW(dialog, 1042, u"50");
            state = kAfterResize;
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            break;
        case kAfterResize:
            if (!wizard)
                return;
            // SetUp does not create this folder, so the conversion has to.
            SetDlgItemTextW(options, 1038, Utf8ToUtf16(output).c_str());
            Choose(options, 1066, 13, false); // PNG
            state = kSaveDialog;
            ClickLater(options, 1085);
            break;
        case kSaveDialog:
        // Saving and opening share this step, since both file dialogs have the name field edt1.
        // The state tells them apart and picks the step that follows.
        case kOpenDialog:
            if (!GetDlgItem(dialog, edt1))
                return;
            SetDlgItemTextW(dialog, edt1, listPath.c_str());
            // The key goes to the window with the focus, so the focus is put into the dialog
            // first.
            SetFocus(GetDlgItem(dialog, edt1));
            state = state == kSaveDialog ? kAfterExport : kAfterImport;
            tvqtest::SendKey(VK_RETURN);
            break;
        case kAfterExport:
            if (!wizard)
                return;
            exported = std::filesystem::exists(Utf16ToUtf8(listPath));
            // An empty list before the import, so that only the file can bring the commands back.
            Choose(options, 1090, 0, true);
            Click(options, 1055);
            // Row 0 is chosen a second time because the remaining command has moved up to it and a
            // removal leaves no row selected.
            Choose(options, 1090, 0, true);
            Click(options, 1055);
            state = kOpenDialog;
            ClickLater(options, 1086);
            break;
        case kAfterImport:
            if (!wizard)
                return;
            importedLines = static_cast<size_t>(SendDlgItemMessageW(options, 1090, LB_GETCOUNT, 0, 0));
            state = kRunning;
            PostMessageW(dialog, WM_COMMAND, IDOK, 0); // Next: the run page starts the job
            break;
        case kRunning:
            // The run page opens its button again when the job is over; until then the step waits.
            if (!wizard || !IsWindowEnabled(GetDlgItem(dialog, IDOK)))
                return;
            {
                NProgressOverlay* overlay = WizardProgressOverlay();
                // The text is copied while the overlay's lock is held, and the block ends before
                // the messages below are sent, so the lock is not kept across them.
                std::lock_guard lock(overlay->Lock());
                finalText = U16View(overlay->TextLocked());
            }
            for (const auto& [window, object] : NGetWinApp()->GetWindowMap())
                if (auto* run = dynamic_cast<BatchProcessPage3Dlg*>(object))
                    if (HWND list = GetDlgItem(run->GetHwnd(), kBatchFailedListId))
                        for (int i = 0; i < SendMessageW(list, LB_GETCOUNT, 0, 0); ++i)
                        {
                            // LB_GETTEXT is not told the size of the buffer, so a line and its
                            // terminator have to fit into 600 characters.
                            WCHAR line[600] = {};
                            SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i),
                                         reinterpret_cast<LPARAM>(line));
                            failedLines.emplace_back(line);
                        }
            state = kDone;
            PostMessageW(dialog, WM_COMMAND, IDOK, 0); // Finish
            break;
        case kDone:
            break;
        }
    };
    // Posted, so the program's own message loop opens the wizard. The close request is a separate
    // idle step registered after it.
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_COMMAND, 40062, 0); });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run({Utf8ToUtf16(folder + "/a.png")}), 0);
    // If the steps got stuck, the values below were not collected, so the test stops here.
    ASSERT_EQ(state, kDone);

    EXPECT_TRUE(separatorHidesAdd);
    EXPECT_TRUE(commandShowsAdd);
    EXPECT_EQ(rangeText, u"(-255..255)");
    EXPECT_EQ(typedHigh, 255);
    EXPECT_EQ(typedLow, -255);
    EXPECT_TRUE(resizeDefaults);
    EXPECT_TRUE(uncheckedEnablesBoth);
    EXPECT_TRUE(exported);
    EXPECT_EQ(importedLines, 2u);

    // Searching backwards from position 0 finds the text at the very start or not at all, so this
    // checks a prefix.
    EXPECT_EQ(finalText.rfind(u"Error: ", 0), 0u) << Utf16ToUtf8(finalText);
    EXPECT_NE(finalText.find(u"d.png"), std::u16string::npos) << Utf16ToUtf8(finalText);
    // Stops the test when the count is wrong, since the next line reads the first entry.
    ASSERT_EQ(failedLines.size(), 1u);
    EXPECT_NE(failedLines[0].find(u"d.png"), std::u16string::npos);

    // The reference: the source turned by 180 degrees and halved.
    NImage reference(80, 60, 24, RGB(0, 0, 255));
    reference.FillRect(0, 0, 80, 30, RGB(255, 0, 0));
    // Same order as the commands in the list: turned first, then reduced from 80 x 60 to 40 x 30.
    reference.Rotate180();
    reference.Resize(40, 30, 9, false);
    for (const char* name : {"a.png", "b.png", "c.png"})
    {
        NImage converted;
        const std::string path = output + "/" + name;
        ASSERT_EQ(LoadImageFile(&converted, Utf8ToUtf16(path).c_str(), false, true, nullptr, 0), 0) << path;
        ASSERT_EQ(converted.width, 40);
        ASSERT_EQ(converted.height, 30);
        // Brings the file to three bytes a pixel, the layout of the reference, so the bytes can be
        // compared one by one.
        converted.ConvertBitDepth(24, 1);
        // The colours meet at row 15 of 30. Rows 2 and 27 lie well inside the two halves, where
        // the blending of the resize does not reach; the tolerance of 8 leaves room for rounding.
        for (int row : {2, 27})
        {
            const BYTE* got = converted.Row(row);
            const BYTE* want = reference.Row(row);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(got[channel], want[channel], 8) << name << " row " << row;
        }
    }
    // A source that cannot be read must not leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(output + "/d.png"));
}

// Walks through the parameter dialogs in one run. Escape has to drop what was typed for resize,
// canvas and watermark, and OK has to keep it. At the end the output folder is the source folder,
// and the question that follows is answered first with no, then with yes.
TEST_F(BatchOptionsProgram, ParametersDialogsPreviewAndTheSameDestinationQuestion)
{
    const std::string big = folder + "/big.png";
    {
        NImage picture(640, 480, 24, RGB(20, 140, 60));
        ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(big).c_str(), 0, nullptr), 0);
    }
    enum State
    {
        kFiles,
        kPage2,
        kResizeEscape,
        kCanvas,
        kCanvasEscape,
        kWatermark,
        kWatermarkEscape,
        kWatermarkAgain,
        kWatermarkOk,
        kQualityPrepare,
        kQualityEscape,
        kAsk,
        kQuestionNo,
        kAfterNo,
        kQuestionYes,
        kRunning,
        kDone
    };
    State state = kFiles;
    int depthShown = -1, depthStored = -1;
    std::vector<int> afterUp;
    int selectionAfterRemove = 0;
    bool controlsHidden = false;
    float scale = 0;
    bool afterCentreDrawn = false, afterEdgeWhite = false;
    // These start with the opposite of the expected value, so a step that was not reached shows up
    // as a failure. The same holds for the two confirmation flags below.
    bool configureJpg = false, configurePng = true;
    std::u16string widthAfterEscape;
    int canvasAfterEscape = 0, opacityAfterEscape = 0, opacityAfterOk = 0, quality = 0;
    bool stayedOnNo = false, confirmedBeforeYes = true, confirmed = false;
    BatchProcessSettings saved;
    // Gives the first command with this ID, or null. The pointer goes into the handler's list and
    // may dangle once a command is added or removed, so the steps look it up afresh.
    auto commandOf = [](BatchProcessHandler* handler, int id) -> BatchCommand*
    {
        for (BatchCommand& command : handler->Commands)
            if (command.ID == id)
                return &command;
        return nullptr;
    };
    g_idle = [&](HWND dialog)
    {
        BatchProcessPage2Dlg* page = OptionsPage();
        HWND options = page ? page->GetHwnd() : nullptr;
        auto* handler = page ? static_cast<BatchProcessHandler*>(page->GetUserData()) : nullptr;
        const bool wizard = GetDlgItem(dialog, 1338) != nullptr;
        // Adds a command by its ID. The steps that use it count on the new command being the
        // selected one afterwards, since they go straight on to its parameters.
        auto add = [&](int id)
        {
            Choose(options, 1089, CatalogueIndex(*handler, id), true);
            Click(options, 1054);
        };
        switch (state)
        {
        case kFiles:
            if (!wizard)
                return;
            state = kPage2;
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            break;
        case kPage2:
            if (!wizard || !options || !handler || handler->Catalogue.empty())
                return;
            add(kBatchColorDepth);
            depthShown = Shown(options, 1082)
                             ? static_cast<int>(SendDlgItemMessageW(options, 1082, CB_GETCURSEL, 0, 0))
                             : -1;
            // The row number itself is the stored value: row 5 has to arrive as Value 5, while the
            // list opened on row 2.
            Choose(options, 1082, 5, false);
            depthStored = handler->Commands[0].Value;
            add(kBatchRotateLeft);
            add(kBatchMirror);
            Choose(options, 1090, 0, true);
            Click(options, 1087); // the first cannot move up
            for (const BatchCommand& command : handler->Commands)
                afterUp.push_back(command.ID);
            // Row 2 is the mirror command. Once it is gone nothing is selected, and the parameter
            // controls have to be hidden as well.
            Choose(options, 1090, 2, true);
            Click(options, 1055);
            selectionAfterRemove = static_cast<int>(SendDlgItemMessageW(options, 1090, LB_GETCURSEL, 0, 0));
            controlsHidden = !Shown(options, 1083) && !Shown(options, 1082) && !Shown(options, 1084);
            for (int i = 0; i < 2; ++i)
            {
                Choose(options, 1090, 0, true);
                Click(options, 1055);
            }
            add(kBatchResize);
            // The parameters are written straight into the command, past the dialog, so the page
            // does not notice and the preview has to be updated by hand.
            handler->Commands[0].ComplexInt = {0, 0, 1, 0};
            handler->Commands[0].ComplexStr = {u"1600", u"1200"};
            page->UpdatePreview();
            scale = page->PreviewScale;
            {
                const NImage& after = page->After();
                const BYTE* middle = after.Row(after.height / 2);
                // Pixels are stored as blue, green, red, so +1 is green and +2 is red. The source
                // colour (20, 140, 60) gives 140 > 100 and 20 < 60.
                afterCentreDrawn = middle && middle[(after.width / 2) * 3 + 1] > 100 &&
                                   middle[(after.width / 2) * 3 + 2] < 60;
                // The first pixel of the middle row lies left of the picture, where the tile stays
                // white: at 96 dpi, 640 x 480 is drawn about 173 wide in a tile of 190.
                afterEdgeWhite = middle && middle[0] == 255 && middle[1] == 255 && middle[2] == 255;
            }
            Choose(options, 1066, 5, false); // JPG has a quality
            configureJpg = IsWindowEnabled(GetDlgItem(options, 1051)) != FALSE;
            Choose(options, 1066, 13, false); // PNG has none
            configurePng = IsWindowEnabled(GetDlgItem(options, 1051)) != FALSE;
            Choose(options, 1090, 0, true);
            state = kResizeEscape;
            ClickLater(options, 1084);
            break;
        case kResizeEscape:
            if (!GetDlgItem(dialog, 1044))
                return;
            // Typed and then dropped with Escape: the command has to keep its width of 1600.
            SetDlgItemTextW(dialog, 1039, u"5");
            SetFocus(GetDlgItem(dialog, 1039));
            state = kCanvas;
            tvqtest::SendKey(VK_ESCAPE);
            break;
        case kCanvas:
            if (!wizard)
                return;
            widthAfterEscape = U16View(handler->Commands[0].ComplexStr[0]);
            add(kBatchCanvas);
            state = kCanvasEscape;
            ClickLater(options, 1084);
            break;
        case kCanvasEscape:
            if (!GetDlgItem(dialog, 1196))
                return;
            SetDlgItemTextW(dialog, 1038, u"5");
            SetFocus(GetDlgItem(dialog, 1038));
            state = kWatermark;
            tvqtest::SendKey(VK_ESCAPE);
            break;
        case kWatermark:
            if (!wizard)
                return;
            canvasAfterEscape = commandOf(handler, kBatchCanvas)->ComplexInt[2];
            add(kBatchWatermark);
            // A known starting value: it has to be 40 still after Escape, and after OK the typed
            // 150 has to be stored as 100.
            commandOf(handler, kBatchWatermark)->ComplexInt[0] = 40;
            state = kWatermarkEscape;
            ClickLater(options, 1084);
            break;
        case kWatermarkEscape:
        case kWatermarkOk:
            if (!GetDlgItem(dialog, 1387))
                return;
            SetDlgItemTextW(dialog, 1076, u"150");
            SetFocus(GetDlgItem(dialog, 1076));
            // The first visit leaves with Escape and the second with OK, with the same text typed
            // both times.
            if (state == kWatermarkEscape)
            {
                state = kWatermarkAgain;
                tvqtest::SendKey(VK_ESCAPE);
            }
            else
            {
                state = kQualityPrepare;
                PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            }
            break;
        case kWatermarkAgain:
            if (!wizard)
                return;
            opacityAfterEscape = commandOf(handler, kBatchWatermark)->ComplexInt[0];
            state = kWatermarkOk;
            ClickLater(options, 1084);
            break;
        case kQualityPrepare:
            if (!wizard)
                return;
            opacityAfterOk = commandOf(handler, kBatchWatermark)->ComplexInt[0];
            // Starts from 85 and moves the slider to 60. Unlike the dialogs before, this one is
            // expected to keep the new value even when left with Escape.
            AppSettings.FormatJPGQuality = 85;
            Choose(options, 1066, 5, false);
            state = kQualityEscape;
            ClickLater(options, 1051);
            break;
        case kQualityEscape:
            if (!GetDlgItem(dialog, 1410))
                return;
            SendDlgItemMessageW(dialog, 1069, TBM_SETPOS, TRUE, 60);
            SetFocus(GetDlgItem(dialog, 1069));
            state = kAsk;
            tvqtest::SendKey(VK_ESCAPE);
            break;
        case kAsk:
            if (!wizard)
                return;
            quality = AppSettings.FormatJPGQuality;
            // The outputs would land on their sources: same folder, same format.
            SetDlgItemTextW(options, 1038, Utf8ToUtf16(folder).c_str());
            Choose(options, 1066, 13, false);
            CheckDlgButton(options, 1046, BST_CHECKED);
            state = kQuestionNo;
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            break;
        case kQuestionNo:
        case kQuestionYes:
            // The question has no control 1338, so a dialog other than the wizard is taken for it
            // here.
            if (wizard)
                return;
            state = state == kQuestionNo ? kAfterNo : kRunning;
            // The state has already moved on, so kAfterNo here means that the question is being
            // refused.
            tvqtest::SendKey(state == kAfterNo ? VK_ESCAPE : VK_RETURN);
            break;
        case kAfterNo:
            if (!wizard)
                return;
            // After a no the wizard stays on page 2 and the confirmation is not recorded, so the
            // next attempt has to ask again.
            stayedOnNo = IsWindowVisible(options) != FALSE;
            confirmedBeforeYes = handler->OverwriteConfirmed;
            state = kQuestionYes;
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            break;
        case kRunning:
            // The button of page 2 is enabled too, so it alone does not show that the job is over;
            // page 2 must also be hidden.
            if (!wizard || !IsWindowEnabled(GetDlgItem(dialog, IDOK)) || IsWindowVisible(options))
                return;
            confirmed = handler->OverwriteConfirmed;
            // The settings in memory are reset before loading, so what ends up in saved comes from
            // the stored settings and not from the run just made.
            BatchSettings = BatchProcessSettings{};
            LoadBatchProcessSettings();
            saved = BatchSettings;
            state = kDone;
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            break;
        case kDone:
            break;
        }
    };
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_COMMAND, 40062, 0); });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run({Utf8ToUtf16(big)}), 0);
    ASSERT_EQ(state, kDone);

    EXPECT_EQ(depthShown, 2);
    EXPECT_EQ(depthStored, 5);
    EXPECT_EQ(afterUp, (std::vector<int>{kBatchColorDepth, kBatchRotateLeft, kBatchMirror}));
    EXPECT_EQ(selectionAfterRemove, -1);
    EXPECT_TRUE(controlsHidden);
    const int tileWidth = ScaleByDpi(190), tileHeight = ScaleByDpi(130);
    // The smaller ratio fits the picture into the tile. At 96 dpi these are 190/640 = 0.297 and
    // 130/480 = 0.271, so the height decides.
    EXPECT_FLOAT_EQ(scale, std::min(tileWidth / 640.0f, tileHeight / 480.0f));
    EXPECT_TRUE(afterCentreDrawn);
    EXPECT_TRUE(afterEdgeWhite);
    EXPECT_TRUE(configureJpg);
    EXPECT_FALSE(configurePng);
    EXPECT_EQ(widthAfterEscape, u"1600");
    EXPECT_EQ(canvasAfterEscape, 800);
    EXPECT_EQ(opacityAfterEscape, 40);
    EXPECT_EQ(opacityAfterOk, 100);
    EXPECT_EQ(quality, 60);
    EXPECT_TRUE(stayedOnNo);
    EXPECT_FALSE(confirmedBeforeYes);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(std::u16string(saved.OutputDirectory), Utf8ToUtf16(folder));
    EXPECT_EQ(saved.OutputFormat, 13);
    EXPECT_EQ(saved.MaintainSubfolders, 1);
    EXPECT_EQ(saved.DeleteSourceAfterConversion, 0);
}
