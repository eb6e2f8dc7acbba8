// The print dialogs in the running program on the headless display, printing to a print server of
// the test's own: the easy print from Ctrl+P, the classic print from Ctrl+Shift+P, and the options
// dialog's linked fields.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/AppSettingsStore.h"
#include "base/NRegistry.h"
#include "exchange/PrintImage.h"
#include "formats/BuiltInFormats.h"
#include "image/NImage.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "platform/spool/tests/PdfReadBack.h"
#include "platform/spool/tests/PrivateCups.h"
#include "platform/user/tests/InputTestSupport.h"
#include "viewer/AnimationBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>

namespace
{
using apptest::Program;
using tvqtest::PrivateCups;

// Steps wait here in the order in which the dialogs need them. A hook procedure gets no pointer of
// its own, so the queue and the hook handle are globals.
std::deque<std::function<void(HWND)>> g_printSteps;
HHOOK g_printHook = nullptr;

// A modal dialog whose message queue runs empty sends WM_ENTERIDLE to its owner, with its own
// handle in lParam. The hook sees that message and runs one step per idle, so whatever a step
// posted or typed has been handled before the next step looks at the result.
LRESULT CALLBACK RunPrintStep(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_ENTERIDLE && sent->wParam == MSGF_DIALOGBOX)
    {
        HWND dialog = reinterpret_cast<HWND>(sent->lParam);
        if (g_printSteps.empty())
        {
            // Cancelling lets the dialog's loop end, so the test fails instead of hanging.
            ADD_FAILURE() << "a dialog waits and the test has no step left";
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        }
        else
        {
            // Taken off the queue before it runs: a step that makes a dialog go idle again inside
            // itself then meets the next step, not the same one twice.
            auto step = std::move(g_printSteps.front());
            g_printSteps.pop_front();
            step(dialog);
            // An empty message makes the loop turn once more and go idle again, which brings on
            // the next step even if this one caused no input. The step may have closed the dialog,
            // hence the check.
            if (IsWindow(dialog))
                PostMessageW(dialog, WM_NULL, 0, 0);
        }
    }
    return CallNextHookEx(g_printHook, code, wParam, lParam);
}

std::u16string ItemText(HWND dialog, int id)
{
    // Holds up to 255 characters; longer text is cut.
    WCHAR text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

// Types into a control as a user does: focus, select all, the keys.
void TypeInto(HWND dialog, int id, std::u16string_view text)
{
    // The selection makes the typed text replace the old. The keys take effect after the step
    // returns, so check the result in the following step.
    HWND edit = GetDlgItem(dialog, id);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    tvqtest::SendText(text);
}

void ChooseStyle(HWND dialog, int style)
{
    // CB_SETCURSEL doesn't notify the parent, so the CBN_SELCHANGE that a user's choice would
    // cause is sent by hand.
    SendDlgItemMessageW(dialog, 1066, CB_SETCURSEL, static_cast<WPARAM>(style), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1066, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1066)));
}

// Gives each test a private home folder, a program and a print server with two queues. A test
// first registers its idle callbacks and dialog steps, then calls program.Run, which returns the
// exit code once the program has ended, and last looks at the printed jobs.
class PrintDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterBuiltInFormats();
        ConstructSettingsRecord();
        apptest::WriteSetting(u"GeneralShowWelcomeWizard", 0);
        apptest::WriteSetting(u"IntroWindowWelcomeShow", 0);
        apptest::WriteSetting(u"ViewerMaximizeWindow", 0);
        cups = std::make_unique<PrivateCups>(std::filesystem::path(home.Folder().Native("cups")));
        cups->AddQueue({"Office", {{"printer-resolution", "100dpi"}}, true, true});
        // Exists to be left out: the first test expects the printer list to hold one entry,
        // "Office".
        cups->AddQueue({"XPS Writer", {}, true, false});
        // False makes the tests skip themselves, before they queue any step.
        started = cups->Start();
        // The queue is global, so steps left by a failed test would otherwise run in this one.
        g_printSteps.clear();
        g_printHook = SetWindowsHookExW(WH_CALLWNDPROC, RunPrintStep, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        UnhookWindowsHookEx(g_printHook);
        // A step left over means that a dialog closed too early or didn't open at all.
        EXPECT_TRUE(g_printSteps.empty()) << g_printSteps.size() << " dialog steps did not run";
        cups.reset();
    }
    std::u16string Picture(const std::string& name, int width, int height, COLORREF colour)
    {
        // One flat colour, so that a single pixel of the printed page tells whether the picture
        // arrived.
        NImage picture(width, height, 24, colour);
        std::u16string path = Utf8ToUtf16(home.Folder().Native(name));
        EXPECT_EQ(SaveImageFile(&picture, path.c_str(), 0, nullptr), 0);
        return path;
    }
    static void Step(std::function<void(HWND)> step) { g_printSteps.push_back(std::move(step)); }
    // Gives -1 as a DWORD, 0xFFFFFFFF, when the value isn't in the registry, which tells "not
    // saved" from a saved 0.
    static DWORD Stored(const WCHAR* name)
    {
        NRegistry r(HKEY_CURRENT_USER);
        return static_cast<DWORD>(r.ReadInt(kSettingsKeyPath, name, -1));
    }

    // Must stay above program, which is constructed from it; members are built in this order and
    // destroyed in reverse.
    apptest::PrivateHome home;
    Program program{home};
    std::unique_ptr<PrivateCups> cups;
    bool started = false;
};

TEST_F(PrintDialogs, CtrlPPrintsTheShownPictureOnOnePdfPage)
{
    if (!started)
        GTEST_SKIP() << "no cupsd on this machine";
    std::u16string picture = Picture("red.bmp", 300, 200, RGB(255, 0, 0));
    // Nothing happens yet: the callbacks and steps are stored and come into play during Run below.
    program.WhenIdle([] { tvqtest::SendKey('P', {VK_CONTROL}); });
    Step(
        [](HWND dialog)
        {
            // GetDlgItem gives null for a missing control, and its ID would then not be 1089.
            EXPECT_EQ(GetDlgCtrlID(GetDlgItem(dialog, 1089)), 1089);
            // Nine size icons, a page with one photo (size 0) unlike one with nine (size 6).
            auto icons = reinterpret_cast<HIMAGELIST>(
                SendDlgItemMessageW(dialog, 1089, LVM_GETIMAGELIST, LVSIL_NORMAL, 0));
            ASSERT_NE(icons, nullptr);
            EXPECT_EQ(ImageList_GetImageCount(icons), 9);
            int cx = 0, cy = 0;
            ASSERT_TRUE(ImageList_GetIconSize(icons, &cx, &cy));
            // Both icons are drawn on white canvases of the icon's size, so a difference comes
            // from the icons. The comparison with an untouched white canvas catches an icon that
            // draws nothing.
            NImage whole(cx, cy, 24, RGB(255, 255, 255)), nine(cx, cy, 24, RGB(255, 255, 255));
            ImageList_Draw(icons, 0, whole.dc, 0, 0, ILD_NORMAL);
            ImageList_Draw(icons, 6, nine.dc, 0, 0, ILD_NORMAL);
            EXPECT_FALSE(whole.IsIdentical(nine));
            EXPECT_FALSE(whole.IsIdentical(NImage(cx, cy, 24, RGB(255, 255, 255)))) << "an empty icon";
            HWND combo = GetDlgItem(dialog, 1068);
            ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 1); // no "XPS" printer
            EXPECT_EQ(ItemText(dialog, 1068), u"Office");
            // Copies: 500 counts as 100, then 0 as 1 (the keys arrive after the step).
            TypeInto(dialog, 1038, u"500");
        });
    Step(
        [](HWND dialog)
        {
            EXPECT_EQ(ItemText(dialog, 1363), u"1 / 100");
            TypeInto(dialog, 1038, u"0");
        });
    Step(
        [](HWND dialog)
        {
            EXPECT_EQ(ItemText(dialog, 1363), u"1 / 1");
            // The size list in English: inches.
            WCHAR label[64] = {};
            LVITEMW item{};
            // The list copies its text into label; the 3 sent as wParam is the zero-based index,
            // so the fourth entry is read.
            item.iSubItem = 0, item.pszText = label, item.cchTextMax = 64;
            SendDlgItemMessageW(dialog, 1089, LVM_GETITEMTEXTW, 3, reinterpret_cast<LPARAM>(&item));
            EXPECT_EQ(std::u16string(label), u"4\"x6\"");
            // Return goes to the control with the focus, so OK must have it before the key is
            // sent.
            SetFocus(GetDlgItem(dialog, IDOK));
            tvqtest::SendKey(VK_RETURN);
        });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run({picture}), 0);
    auto jobs = cups->WaitForJobs("Office", 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(tvqtest::ReadPdfFacts(jobs[0]).pages, 1);
    auto page = tvqtest::RenderPdfPage(jobs[0], 1, 20);
    ASSERT_GT(page.width, 0);
    // Bytes come as red, green, blue. Limits instead of exact values leave room for small colour
    // shifts between the picture, the PDF and the rendered page.
    const unsigned char* middle = page.At(page.width / 2, page.height / 2);
    EXPECT_GT(middle[0], 200);
    EXPECT_LT(middle[1], 60);
    EXPECT_LT(middle[2], 60);
}

TEST_F(PrintDialogs, CtrlShiftPPrintsTheClassicWay)
{
    if (!started)
        GTEST_SKIP() << "no cupsd on this machine";
    std::u16string picture = Picture("blue.bmp", 300, 200, RGB(0, 0, 255));
    program.WhenIdle([] { tvqtest::SendKey('P', {VK_CONTROL, VK_SHIFT}); });
    Step(
        [](HWND dialog)
        {
            EXPECT_EQ(ItemText(dialog, 1068), u"Office");
            EXPECT_EQ(SendDlgItemMessageW(dialog, 1066, CB_GETCOUNT, 0, 0), 6);
            SetFocus(GetDlgItem(dialog, IDOK));
            tvqtest::SendKey(VK_RETURN);
        });
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_CLOSE, 0, 0); });
    EXPECT_EQ(program.Run({picture}), 0);
    auto jobs = cups->WaitForJobs("Office", 1);
    ASSERT_EQ(jobs.size(), 1u);
    // The title ends in the file name alone, without the folder of the path given to Run.
    EXPECT_EQ(PrivateCups::TitleOf(jobs[0]), "Orvanta Vistrel prints blue.bmp");
    auto page = tvqtest::RenderPdfPage(jobs[0], 1, 20);
    ASSERT_GT(page.width, 0);
    const unsigned char* middle = page.At(page.width / 2, page.height / 2);
    EXPECT_LT(middle[0], 60);
    EXPECT_GT(middle[2], 200);
    // A confirmed print saves its style. Stored would give 0xFFFFFFFF if nothing had been written.
    EXPECT_EQ(Stored(u"PrinterStyle"), 0u);
}

TEST_F(PrintDialogs, TheOptionsLinkTheirFieldsAndCancelChangesNothing)
{
    if (!started)
        GTEST_SKIP() << "no cupsd on this machine";
    // The 4:3 shape matters: the linked fields below are checked against it.
    std::u16string picture = Picture("large.bmp", 4000, 3000, RGB(0, 128, 0));
    program.WhenIdle([] { SendMessageW(MainHwnd, WM_COMMAND, 40888, 0); });
    Step(
        [](HWND dialog)
        {
            // CheckDlgButton changes the box without telling the dialog, so the click is sent as
            // well.
            CheckDlgButton(dialog, 1044, BST_CHECKED);
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1044, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1044)));
            ChooseStyle(dialog, 2);
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 1038)));
            TypeInto(dialog, 1038, u"50");
        });
    Step(
        [](HWND dialog)
        {
            // With box 1044 checked, the 50 typed into 1038 has to appear in 1039 too.
            EXPECT_EQ(ItemText(dialog, 1039), u"50");
            ChooseStyle(dialog, 3);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1067)));
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 1041)));
            TypeInto(dialog, 1041, u"20");
        });
    Step(
        [](HWND dialog)
        {
            // The height follows from the picture's shape: 20 * 3000 / 4000 = 15.
            EXPECT_EQ(ItemText(dialog, 1043), u"15");
            ChooseStyle(dialog, 1);
            // Style 3 had 1067 enabled in the step before, so this also shows that a change of
            // style disables it again.
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1036)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1040)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1067)));
            // A resolution typed and then cancelled leaves the picture as it was.
            ChooseStyle(dialog, 2);
            TypeInto(dialog, 1054, u"300");
        });
    Step(
        [](HWND)
        {
            // The typed resolution reaches the shown picture while the dialog is still open, so
            // Escape has something to undo.
            EXPECT_EQ(CurrentImage->image.dpiX, 300u);
            tvqtest::SendKey(VK_ESCAPE);
        });
    program.WhenIdle(
        []
        {
            // Back at the value from before the dialog; the 300 seen in the last step proves that
            // it had changed in between.
            EXPECT_EQ(CurrentImage->image.dpiX, 96u);
            EXPECT_EQ(CurrentImage->image.dpiY, 96u);
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({picture}), 0);
    EXPECT_TRUE(cups->Jobs("Office").empty());
    EXPECT_EQ(Stored(u"PrinterStyle"), static_cast<DWORD>(-1)); // nothing saved
}

// A looping GIF of frames of one colour each (entries 0, 1, ...) whose control blocks name entry 3
// as transparent, every frame shown for delay hundredths of a second.
std::string KeyedAnimatedGif(int width, int height, const std::vector<COLORREF>& colours, int delay)
{
    // Builds the file in the order the format asks for: header, screen size, colour table, loop
    // block, the frames and the trailer. Pass at most three colours, as entry 3 is the transparent
    // one.
    std::string bytes = "GIF89a";
    // GIF stores numbers low byte first: 300, or 0x012C, becomes 2C 01.
    auto put16 = [&](int value)
    {
        bytes.push_back(static_cast<char>(value & 0xFF));
        bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
    };
    put16(width);
    put16(height);
    // The top bit of 0xF1 announces the table, and its low three bits, here 1, give the size as
    // 2^(1+1) = 4 entries.
    bytes.push_back(static_cast<char>(0xF1)); // a global table of 4 colours
    bytes.push_back(0);
    bytes.push_back(0);
    for (size_t i = 0; i < 4; ++i)
    {
        // The table needs all four entries, so missing colours become black. With two colours no
        // pixel uses entry 3: the frames are opaque although the file declares transparency.
        const COLORREF c = i < colours.size() ? colours[i] : 0;
        bytes.push_back(static_cast<char>(GetRValue(c)));
        bytes.push_back(static_cast<char>(GetGValue(c)));
        bytes.push_back(static_cast<char>(GetBValue(c)));
    }
    // The length is spelled out because the block ends in zero bytes, at which a plain C string
    // would stop. A loop count of 0 means forever.
    bytes += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (size_t frame = 0; frame < colours.size(); ++frame)
    {
        bytes += std::string("\x21\xF9\x04\x05", 4); // kept frame, transparent entry
        put16(delay);
        bytes.push_back(3);
        bytes.push_back(0);
        bytes.push_back(',');
        put16(0);
        put16(0);
        put16(width);
        put16(height);
        bytes.push_back(0);
        // Size 2 makes 0 to 3 the colours, 4 the clear code and 5 the end code, and codes start 3
        // bits wide. After a clear, the second pixel adds table entry 6; width would grow once
        // entry 7 was taken, which the next clear prevents.
        bytes.push_back(2); // the least code size
        // A clear code before every second pixel keeps every code 3 bits wide.
        std::string data;
        uint32_t bits = 0;
        int count = 0;
        // Packs codes from the lowest bit up and moves out full bytes. For frame 1 the codes 4, 1,
        // 1 give 4 + 8 + 64 = 0x4C as the first byte, with one bit left for the next.
        auto code = [&](uint32_t c)
        {
            bits |= c << count;
            count += 3;
            while (count >= 8)
            {
                data.push_back(static_cast<char>(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        };
        for (int i = 0; i < width * height; ++i)
        {
            if (i % 2 == 0)
                code(4);
            code(static_cast<uint32_t>(frame));
        }
        code(5);
        // The last few bits go out as a byte of their own, padded with zeros.
        if (count > 0)
            data.push_back(static_cast<char>(bits & 0xFF));
        // A block's length is one byte, so it holds 255 at most. A 60 by 40 frame takes 3601
        // codes, or 1351 bytes: five full blocks and one of 76.
        for (size_t at = 0; at < data.size(); at += 255)
        {
            const size_t n = std::min<size_t>(255, data.size() - at);
            bytes.push_back(static_cast<char>(n));
            bytes.append(data, at, n);
        }
        // A block of length zero ends the frame's data.
        bytes.push_back(0);
    }
    bytes.push_back(';');
    return bytes;
}

// The colour at a point of the page as a fraction of its size, as one of red, green or blue.
char Hue(const tvqtest::PdfPage& page, double x, double y)
{
    // x and y must stay below 1, as 1.0 would land one pixel past the edge. White paper or a blend
    // of colours gives '?'.
    const unsigned char* p = page.At(static_cast<int>(page.width * x), static_cast<int>(page.height * y));
    if (p[0] > 180 && p[1] < 90 && p[2] < 90)
        return 'r';
    if (p[2] > 180 && p[0] < 90 && p[1] < 90)
        return 'b';
    return '?';
}

TEST_F(PrintDialogs, ClassicPrintDrawsObjectsAndHelps)
{
    if (!started)
        GTEST_SKIP() << "no cupsd on this machine";
    std::u16string picture = Picture("red.bmp", 300, 200, RGB(255, 0, 0));
    program.WhenIdle(
        []
        {
            // A blue rectangle over the middle of the shown picture, drawn by the object editor.
            EditObject header;
            // On the 300 by 200 picture this covers the middle third of the width and the middle
            // half of the height.
            header.Rect = RECT{100, 50, 200, 150};
            RectangleObjectData d;
            d.bFill = 1;
            d.clrFill = d.clrBorder = RGB(0, 0, 255);
            d.nBorderWeight = 1;
            // A failed ASSERT leaves just this lambda. No key is sent then, and TearDown reports
            // the steps that didn't run.
            ASSERT_TRUE(TheApplication->GetMainWindow()->objectEditor.objects.AddRectangle(header, &d));
            tvqtest::SendKey('P', {VK_CONTROL, VK_SHIFT});
        });
    Step(
        [](HWND dialog)
        {
            // Clicks 1231 while the dialog is open; the tutorial topic looked for in the debug
            // lines after Run is its effect.
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1231, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1231)));
            SetFocus(GetDlgItem(dialog, IDOK));
            tvqtest::SendKey(VK_RETURN);
        });
    COLORREF shownMiddle = 0;
    program.WhenIdle(
        [&]
        {
            // The objects stay objects: the shown picture has not taken them in.
            ASSERT_NE(CurrentImage, nullptr);
            // The point (150, 100) lies inside the blue rectangle, so red here means that printing
            // didn't draw the object into the picture. It must be read before Reset.
            shownMiddle = GetPixel(CurrentImage->image.dc, 150, 100);
            TheApplication->GetMainWindow()->objectEditor.Reset();
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({picture}), 0);
    EXPECT_EQ(shownMiddle, RGB(255, 0, 0));
    const std::vector<std::u16string> said = program.DebugLines();
    EXPECT_NE(std::find(said.begin(), said.end(), u"Tutorial topic: TOC_8"), said.end());
    auto jobs = cups->WaitForJobs("Office", 1);
    ASSERT_EQ(jobs.size(), 1u);
    auto page = tvqtest::RenderPdfPage(jobs[0], 1, 20);
    ASSERT_GT(page.width, 0);
    // The picture fills the page's width, its middle third blue where the rectangle lies.
    EXPECT_EQ(Hue(page, 0.5, 0.5), 'b');
    // A tenth and nine tenths of the width are about pixels 30 and 270 of the picture, outside the
    // rectangle's 100 to 200.
    EXPECT_EQ(Hue(page, 0.1, 0.5), 'r');
    EXPECT_EQ(Hue(page, 0.9, 0.5), 'r');
}

TEST_F(PrintDialogs, EasyPrintDrawsTheObjects)
{
    if (!started)
        GTEST_SKIP() << "no cupsd on this machine";
    std::u16string picture = Picture("red.bmp", 300, 200, RGB(255, 0, 0));
    program.WhenIdle(
        []
        {
            EditObject header;
            // The same rectangle as in the classic test, so both ways of printing face the same
            // object.
            header.Rect = RECT{100, 50, 200, 150};
            RectangleObjectData d;
            d.bFill = 1;
            d.clrFill = d.clrBorder = RGB(0, 0, 255);
            d.nBorderWeight = 1;
            ASSERT_TRUE(TheApplication->GetMainWindow()->objectEditor.objects.AddRectangle(header, &d));
            tvqtest::SendKey('P', {VK_CONTROL});
        });
    Step(
        [](HWND dialog)
        {
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1231, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1231)));
            SetFocus(GetDlgItem(dialog, IDOK));
            tvqtest::SendKey(VK_RETURN);
        });
    program.WhenIdle(
        []
        {
            TheApplication->GetMainWindow()->objectEditor.Reset();
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({picture}), 0);
    const std::vector<std::u16string> said = program.DebugLines();
    EXPECT_NE(std::find(said.begin(), said.end(), u"Tutorial topic: TOC_8"), said.end()) << "no help";
    auto jobs = cups->WaitForJobs("Office", 1);
    ASSERT_EQ(jobs.size(), 1u);
    auto page = tvqtest::RenderPdfPage(jobs[0], 1, 20);
    ASSERT_GT(page.width, 0);
    // The wide picture turned onto the upright page: the rectangle in the middle, red above it.
    EXPECT_EQ(Hue(page, 0.5, 0.5), 'b');
    // After the turn the page's height runs along the picture's width, of which the rectangle
    // takes the middle third; a tenth of the way down is still red.
    EXPECT_EQ(Hue(page, 0.5, 0.1), 'r');
}

TEST_F(PrintDialogs, DashPPrintsAndEnds)
{
    if (!started)
        GTEST_SKIP() << "no cupsd on this machine";
    std::u16string picture = Picture("blue.bmp", 300, 200, RGB(0, 0, 255));
    // The program ends by itself after the print.
    EXPECT_EQ(program.Run({u"-p", picture}), 0);
    // No step is queued in this test, so a dialog would have failed it in RunPrintStep. Here no
    // main window or running print may be left over either.
    EXPECT_EQ(MainHwnd, nullptr);
    EXPECT_EQ(PrintingInProgress, 0);
    auto jobs = cups->WaitForJobs("Office", 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(PrivateCups::TitleOf(jobs[0]), "Orvanta Vistrel prints blue.bmp");
    EXPECT_EQ(tvqtest::ReadPdfFacts(jobs[0]).pages, 1);
    auto page = tvqtest::RenderPdfPage(jobs[0], 1, 20);
    ASSERT_GT(page.width, 0);
    EXPECT_EQ(Hue(page, 0.5, 0.5), 'b');
}

TEST_F(PrintDialogs, AKeyedAnimationIsLoadedAgainAfterTheClassicPrint)
{
    if (!started)
        GTEST_SKIP() << "no cupsd on this machine";
    const std::string path = home.Folder().Native("keyed.gif");
    // 6000 hundredths are a minute per frame, so the animation doesn't move on by itself during
    // the test.
    tvqtest::WriteBytes(path, KeyedAnimatedGif(60, 40, {RGB(255, 0, 0), RGB(0, 0, 255)}, 6000));
    program.WhenIdle(
        []
        {
            AnimationBar& bar = TheApplication->GetMainWindow()->Animation();
            ASSERT_TRUE(bar.IsActive());
            ASSERT_TRUE(bar.HasControls());
            ASSERT_TRUE(CurrentImage && CurrentImage->image.hasTransparency);
            // The second frame held: a load starts the animation at its first again.
            bar.Pause();
            // Frame 1 is the marker: if the picture weren't loaded again after the print, the bar
            // would still stand there at the end.
            bar.NextFrame();
            bar.ShowFrame();
            ASSERT_EQ(bar.CurrentFrame(), 1);
            // The menu offers no print of an animation; the print path itself is run.
            EXPECT_TRUE(RunClassicPrint(MainHwnd, &bar));
        });
    // Queued before Run starts, so it is ready when the callback above opens the dialog.
    Step(
        [](HWND dialog)
        {
            SetFocus(GetDlgItem(dialog, IDOK));
            tvqtest::SendKey(VK_RETURN);
        });
    // Starts at -1 so that a callback that didn't run can't pass for frame 0.
    int frameAfter = -1;
    program.WhenIdle(
        [&]
        {
            frameAfter = TheApplication->GetMainWindow()->Animation().CurrentFrame();
            PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
        });
    EXPECT_EQ(program.Run({Utf8ToUtf16(path)}), 0);
    EXPECT_EQ(frameAfter, 0);
    EXPECT_EQ(cups->WaitForJobs("Office", 1).size(), 1u);
}
} // namespace
