/*
 * Runs NDialog against real windows: modal and modeless opening, templates from resources and
 * memory, DPI switching, notification answers and background pictures. Modal tests give StepDialog
 * a step, which runs from a posted message inside the dialog's loop and has to lead to the
 * dialog's end, because DoModal returns only then. What the step sees goes into locals of the test
 * and is checked after DoModal has returned. Modeless tests work directly on the handle from
 * DoModeless. MapSize and LookupWindow show which dialog objects are still registered.
 */
#include "SkinTestSupport.h"
#include "UiTestSupport.h"

#include "base/DisplayHelpers.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/user/tests/DialogTestSupport.h"
#include "ui/DpiHelpers.h"
#include "ui/NDialog.h"
#include "ui/NSkin.h"

#include <functional>

using namespace uitest;

namespace
{
// The tests address items 10 (a label) and 11 of this template, and label 20 of the skinned one.
constexpr int IDD_PLAIN = 200;
constexpr int IDD_SKINNED = 201;
// Numbers from WM_APP up are left to applications, so no system or control message can be taken
// for a step.
constexpr UINT WM_STEP = WM_APP + 1;

// A dialog that runs the test's step once it is open: OnInitDialog posts a message to itself, so
// the step runs inside the dialog's own loop.
class StepDialog : public NDialog
{
public:
    using NDialog::NDialog;

    BOOL OnInitDialog() override
    {
        events.push_back("init");
        // Posted rather than sent: a sent message would run the step here, before the dialog has
        // finished initialising.
        PostMessageW(hwnd, WM_STEP, 0, 0);
        return TRUE;
    }
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Recorded only while the log is empty, so the entry can stand only at the front. The
        // message still goes on to NDialog below.
        if (message == WM_SETFONT && events.empty())
            events.push_back("setfont");
        // Without a step the message falls through to NDialog like any other.
        if (message == WM_STEP && step)
        {
            step(window);
            return TRUE;
        }
        return NDialog::DialogProc(window, message, wParam, lParam);
    }
    BOOL OnOK() override
    {
        // Recorded before the base runs, so the entry is there even though the base may end the
        // dialog.
        events.push_back("ok");
        return NDialog::OnOK();
    }
    HWND Handle() const { return hwnd; }

    // Set before the dialog opens or at least before its loop takes up WM_STEP; it receives the
    // dialog's window.
    std::function<void(HWND)> step;
    std::vector<std::string> events;
};

class DialogTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // A dialog whose template names an unregistered window class is not created, so this has
        // to precede each DoModal or DoModeless.
        dlgtest::RegisterControlClasses();
    }
};

TEST_F(DialogTest, ModalFromAResourceEndsByEnterAndRunsAgain)
{
    StepDialog dialog(IDD_PLAIN, nullptr);
    dialog.step = [](HWND) { tvqtest::SendKey(VK_RETURN); };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The object was bound before the first message and has no window afterwards.
    ASSERT_GE(dialog.events.size(), 3u);
    // WM_SETFONT reaches a dialog ahead of WM_INITDIALOG. Seeing it in the override shows that the
    // window was tied to its object by then.
    EXPECT_EQ(dialog.events[0], "setfont");
    EXPECT_EQ(dialog.events[1], "init");
    EXPECT_EQ(dialog.events.back(), "ok");
    EXPECT_EQ(dialog.Handle(), nullptr);

    dialog.events.clear();
    // The second run uses the same object, so nothing left from the first may block it. Escape
    // ends it with IDCANCEL.
    dialog.step = [](HWND) { tvqtest::SendKey(VK_ESCAPE); };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, AnOpenDialogRefusesToRunAgain)
{
    StepDialog dialog(IDD_PLAIN, nullptr);
    // Starts at a value that is neither a refusal nor a usual result, so the 0 expected below must
    // come from the nested call.
    INT_PTR nested = 99;
    HWND modeless = nullptr, open = nullptr;
    // Both calls are made while the outer DoModal still runs on this object. DoModal answers 0,
    // and DoModeless hands back the window that is already open instead of creating a second one.
    dialog.step = [&](HWND window) {
        open = window;
        nested = dialog.DoModal();
        modeless = dialog.DoModeless(IDD_PLAIN, nullptr);
        dialog.EndDialog(1234); // from a handler
    };
    EXPECT_EQ(dialog.DoModal(), 1234);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(modeless, open);
}

TEST_F(DialogTest, AHandlerThatThrowsAbandonsItsMessageAndTheDialogGoesOn)
{
    constexpr UINT WM_READ = WM_APP + 2;
    // Takes WM_READ for itself and leaves the rest to StepDialog, so the step still arrives.
    class ReadingDialog : public StepDialog
    {
    public:
        using StepDialog::StepDialog;
        INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == WM_READ)
            {
                GetDlgItemDouble(window, 11, read);
                return TRUE;
            }
            return StepDialog::DialogProc(window, message, wParam, lParam);
        }
        // None of the readable texts gives -1, so finding it after a read means that no value was
        // stored.
        double read = -1;
    };
    ReadingDialog dialog(IDD_PLAIN, nullptr);
    std::vector<double> reads;
    int stillOpen = 0;
    dialog.step = [&](HWND window) {
        for (const char16_t* text : {u"2.5", u"abc", u"1e999", u"", u"-0.125"})
        {
            // Without this reset a failed read would show the number before it: "abc" would seem
            // to give 2.5.
            dialog.read = -1;
            SetDlgItemTextW(window, 11, text);
            // SendMessageW returns once the message has been dealt with, so the value can be
            // collected on the next line.
            SendMessageW(window, WM_READ, 0, 0);
            reads.push_back(dialog.read);
            stillOpen += IsWindow(window) ? 1 : 0;
        }
        dialog.EndDialog(77);
    };
    EXPECT_EQ(dialog.DoModal(), 77);
    // One count for each text, including the three that give no number: "abc", the empty text, and
    // 1e999, which lies beyond the range of a double.
    EXPECT_EQ(stillOpen, 5);
    EXPECT_EQ(reads, (std::vector<double>{2.5, -1, -1, -1, -0.125}));
}

TEST_F(DialogTest, TemplatesFromMemoryAndFailures)
{
    dlgtest::DialogSpec layout;
    layout.caption = u"Memory";
    dlgtest::ItemSpec ok;
    ok.className = u"TvqButton";
    ok.text = u"OK";
    ok.style = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;
    ok.x = 10, ok.y = 10, ok.cx = 40, ok.cy = 14;
    ok.id = IDOK;
    layout.items.push_back(ok);
    // Dialog templates must be aligned to a DWORD, hence the pointer from Aligned. The bytes are
    // declared ahead of the dialogs that use them and therefore outlive them.
    dlgtest::TemplateBytes bytes(layout);
    const auto* memory = static_cast<const DLGTEMPLATE*>(bytes.Aligned());

    StepDialog modal(memory, nullptr);
    WCHAR caption[32] = {};
    modal.step = [&](HWND window) {
        // Read inside the step, because the window is gone once DoModal returns.
        GetWindowTextW(window, caption, 32);
        modal.EndDialog(IDOK);
    };
    EXPECT_EQ(modal.DoModal(), IDOK);
    EXPECT_EQ(std::u16string(caption), u"Memory");

    // The template wins over the identifier that DoModeless is given.
    StepDialog modeless(memory, nullptr);
    HWND handle = modeless.DoModeless(IDD_PLAIN, nullptr);
    ASSERT_NE(handle, nullptr);
    GetWindowTextW(handle, caption, 32);
    EXPECT_EQ(std::u16string(caption), u"Memory");
    EXPECT_FALSE(modeless.IsModal());
    // A modeless dialog has no loop to leave; its window is already destroyed when EndDialog
    // returns.
    EXPECT_EQ(modeless.EndDialog(0), TRUE);
    EXPECT_FALSE(IsWindow(handle));

    // No such template: the system's failure values.
    StepDialog missing(999, nullptr);
    // The -1 of a failed creation differs from the 0 that DoModal gives for a dialog already open.
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_EQ(missing.DoModeless(999, nullptr), nullptr);
    // Entries stay until their objects end.
    EXPECT_GE(MapSize(), 2u);
}

TEST_F(DialogTest, TheDestructorEndsAnOpenDialog)
{
    auto* dialog = new StepDialog(IDD_PLAIN, nullptr);
    HWND handle = dialog->DoModeless(IDD_PLAIN, nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(app->LookupWindow(handle), dialog);
    delete dialog;
    EXPECT_FALSE(IsWindow(handle));
    // The entry goes with the object: none is left after the delete, whereas a dialog that has
    // merely ended keeps its own.
    EXPECT_EQ(MapSize(), 0u);

    // A modal dialog whose object ends inside its own loop.
    StepDialog outer(IDD_PLAIN, nullptr);
    HWND inner = nullptr;
    outer.step = [&](HWND) {
        auto* nested = new StepDialog(IDD_PLAIN, nullptr);
        nested->step = [&](HWND window) {
            inner = window;
            PostMessageW(window, WM_STEP + 1, 0, 0);
        };
        nested->DoModeless(IDD_PLAIN, nullptr);
        // OnInitDialog has posted a WM_STEP to the nested window, and the object is deleted before
        // the outer loop turns to its next message.
        delete nested;
        outer.EndDialog(5);
    };
    EXPECT_EQ(outer.DoModal(), 5);
    // Lets through whatever is still queued, so a message reaching the deleted dialog would show
    // up here.
    Pump();
    EXPECT_FALSE(IsWindow(inner));
    EXPECT_EQ(MapSize(), 1u); // the outer object's entry only
}

TEST_F(DialogTest, SystemAwareDialogsRestoreTheDpiAndContext)
{
    // A value other than the usual 96, so that the check after the dialog proves a restore and not
    // a reset to the default.
    SetDpi(120);
    const DPI_AWARENESS_CONTEXT before = GetThreadDpiAwarenessContext();
    StepDialog dialog(IDD_PLAIN, nullptr);
    int during = 0;
    DPI_AWARENESS_CONTEXT contextDuring = nullptr;
    dialog.step = [&](HWND) {
        during = GetDpi();
        contextDuring = GetThreadDpiAwarenessContext();
        dialog.EndDialog(IDOK);
    };
    // The argument asks for a system-aware run. While it lasts, GetDpi gives the desktop's DPI and
    // the thread has the system-aware context; both are back to their former values when DoModal
    // returns.
    EXPECT_EQ(dialog.DoModal(true), IDOK);
    EXPECT_EQ(during, GetDesktopDpi());
    EXPECT_EQ(contextDuring, DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
    EXPECT_EQ(GetDpi(), 120);
    EXPECT_EQ(GetThreadDpiAwarenessContext(), before);
    // The DPI is kept outside the dialog object, so it is put back by hand.
    SetDpi(96);
}

TEST_F(DialogTest, NotifyAnswersTrueOnlyForOne)
{
    StepDialog dialog(IDD_PLAIN, nullptr);
    HWND handle = dialog.DoModeless(IDD_PLAIN, nullptr);
    ASSERT_NE(handle, nullptr);
    RecordingWindow child;
    ASSERT_TRUE(child.Attach(GetDlgItem(handle, 11)));
    NMHDR header{GetDlgItem(handle, 11), 11, 0};
    // The dialog passes WM_NOTIFY to the object attached to item 11 and compares its answer with
    // 1. The values 2 and -1 are there because a plain test for non-zero would let them through.
    for (LRESULT answer : {0, 1, 2, -1})
    {
        child.notifyResult = answer;
        EXPECT_EQ(dialog.DialogProc(handle, WM_NOTIFY, 11, reinterpret_cast<LPARAM>(&header)),
                  answer == 1 ? TRUE : FALSE);
    }
    NString text;
    // FALSE here and TRUE after SetControlText for the same item: the answer depends on the item's
    // text.
    EXPECT_FALSE(dialog.GetItemText(11, text));
    EXPECT_TRUE(dialog.SetControlText(11, u"words"));
    EXPECT_TRUE(dialog.GetItemText(11, text));
    EXPECT_EQ(std::u16string(text), u"words");
    // As a UINT, -42 is 4294967254. The TRUE marks the number as signed, and reading it back needs
    // the same flag and a cast.
    EXPECT_TRUE(dialog.SetControlInt(11, static_cast<UINT>(-42), TRUE));
    EXPECT_EQ(static_cast<int>(dialog.GetItemInt(11, nullptr, TRUE)), -42);
    // The child object is destroyed before the dialog, whose window may still be open then, so it
    // lets go of the item first.
    child.Detach();
}

TEST_F(DialogTest, BackgroundsFitOnlyWithinTheLimits)
{
    StepDialog dialog(IDD_PLAIN, nullptr);
    EXPECT_FALSE(dialog.FitBackgroundImage(true, true)); // nothing to fit
    HWND handle = dialog.DoModeless(IDD_PLAIN, nullptr);
    ASSERT_NE(handle, nullptr);
    RECT client;
    GetClientRect(handle, &client);
    struct Case
    {
        int width, height;
        bool fitted;
    };
    // Both sides must be in range: 16 to 14999 wide and 16 to 5999 high. Each limit is tried on
    // both sides, and one side out of range is enough to leave the picture as it is.
    const Case cases[] = {{15, 100, false}, {16, 16, true}, {14999, 20, true}, {15000, 20, false},
                          {100, 15, false}, {100, 5999, true}, {100, 6000, false}};
    for (const Case& c : cases)
    {
        NImage picture(c.width, c.height, 24, RGB(1, 2, 3));
        ASSERT_TRUE(dialog.SetBackgroundImage(picture));
        // TRUE also for a picture outside the limits; only its size tells whether it was fitted.
        EXPECT_TRUE(dialog.FitBackgroundImage(true, true));
        const NImage& now = *dialog.GetBackgroundImage();
        EXPECT_EQ(now.width, c.fitted ? client.right : c.width) << c.width << "x" << c.height;
        EXPECT_EQ(now.height, c.fitted ? client.bottom : c.height) << c.width << "x" << c.height;
    }
    // Without fitting, the picture goes from 96 DPI to the current one.
    NImage picture(40, 20, 24, RGB(1, 2, 3));
    dialog.SetBackgroundImage(picture);
    SetDpi(144);
    // Scaled by 144 / 96, the width of 40 becomes 60.
    EXPECT_TRUE(dialog.FitBackgroundImage(false, true));
    SetDpi(96);
    EXPECT_EQ(dialog.GetBackgroundImage()->width, 60);
    // A failed load keeps the previous background.
    EXPECT_FALSE(dialog.LoadBackgroundImage(u"NoSuchPicture", true, true));
    EXPECT_EQ(dialog.GetBackgroundImage()->width, 60);
    dialog.EndDialog(0);
}

TEST_F(DialogTest, ControlsGetThePictureUnderThem)
{
    StepDialog dialog(IDD_PLAIN, nullptr);
    HWND handle = dialog.DoModeless(IDD_PLAIN, nullptr);
    ASSERT_NE(handle, nullptr);
    HWND label = GetDlgItem(handle, 10);
    HDC screen = GetDC(nullptr);
    HDC target = CreateCompatibleDC(screen);
    // A new memory DC holds a monochrome bitmap of one pixel, so a colour bitmap has to be
    // selected before pixels can be compared.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 100);
    HGDIOBJ old = SelectObject(target, bitmap);
    EXPECT_FALSE(DrawBackgroundUnderChild(label, target)); // no picture yet

    // Left of the label's right edge green, right of it red.
    RECT r;
    GetWindowRect(label, &r);
    POINT corner{r.left, r.top};
    // The picture is laid out from the client area's origin, so the label's corner is needed in
    // client coordinates.
    ScreenToClient(handle, &corner);
    NImage picture(600, 400, 24, RGB(200, 0, 0));
    // Green ends five pixels into the label. Its column 2 is then green and column 8 red, which
    // holds only if the picture is shifted by the label's position.
    picture.FillRect(0, 0, corner.x + 5, 400, RGB(0, 200, 0));
    ASSERT_TRUE(dialog.SetBackgroundImage(picture));
    ASSERT_TRUE(DrawBackgroundUnderChild(label, target));
    EXPECT_EQ(GetPixel(target, 2, 2), RGB(0, 200, 0));
    EXPECT_EQ(GetPixel(target, 8, 2), RGB(200, 0, 0));
    // Only children of dialogs take part.
    RecordingWindow plain;
    ASSERT_NE(plain.CreateEx(0, nullptr, u"p", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr), nullptr);
    HWND child = CreateWindowExW(0, u"Static", u"", WS_CHILD, 0, 0, 10, 10, plain.Handle(), nullptr, nullptr, nullptr);
    EXPECT_FALSE(DrawBackgroundUnderChild(child, target));
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(target, old);
    DeleteObject(bitmap);
    DeleteDC(target);
    ReleaseDC(nullptr, screen);
    dialog.EndDialog(0);
}

// Paints itself from the skin: the dialog's background picture shows on the screen, and the
// label without an object of its own shows the picture beneath it in the skin's text colour.
TEST_F(DialogTest, ASkinnedDialogShowsItsBackgroundOnTheScreen)
{
    // Comes first because the background is written as a JPG below and later read back through the
    // skin.
    RegisterBuiltInFormats();
    ProgramFolder folder;
    // Colours are written as RRGGBB: 203040 is RGB(0x20, 0x30, 0x40), the value the label's corner
    // is compared with at the end.
    folder.WriteIni("Look", "AppWindowBackColor=203040\nAppStaticTextColor=FFEE00\nAppEditTextColor=000000\n");
    {
        // The background: left half red, right half blue, at 96 DPI.
        NImage back(400, 200, 24, RGB(200, 0, 0));
        back.FillRect(200, 0, 200, 200, RGB(0, 0, 200));
        // The file name is the skin's name followed by the picture's, so the dialog asks for
        // "Background" alone.
        const auto path = ProgramFolder::Wide((folder.Skin("Look") / "LookBackground.jpg").string());
        ASSERT_EQ(SaveImageFile(&back, path.c_str(), kFileTypeJPG, nullptr), 0);
    }
    ASSERT_TRUE(app->GetSkin()->LoadSkin(u"Look"));

    class SkinnedDialog : public StepDialog
    {
    public:
        using StepDialog::StepDialog;
        BOOL OnInitDialog() override
        {
            // Picture and text are set before the dialog is first shown, so its first painting
            // already has both.
            LoadBackgroundImage(u"Background", true, true);
            SetItemText(20, u"Text");
            return StepDialog::OnInitDialog();
        }
    };
    SkinnedDialog dialog(IDD_SKINNED, nullptr);
    COLORREF left = 0, right = 0, underLabel = 0, labelText = 0;
    bool sawText = false;
    dialog.step = [&](HWND window) {
        // The checks read the screen itself, so painting is forced and the queue emptied before
        // the first pixel is taken.
        UpdateWindow(window);
        Pump();
        RECT client;
        GetClientRect(window, &client);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        left = ScreenPixel(origin.x + 3, origin.y + 3);
        right = ScreenPixel(origin.x + client.right - 3, origin.y + client.bottom - 3);
        RECT label;
        GetWindowRect(GetDlgItem(window, 20), &label);
        // The right and bottom edges lie outside the rectangle, hence the -1. The short text is
        // not expected to reach this corner.
        underLabel = ScreenPixel(label.right - 1, label.bottom - 1);
        const tvqtest::ScreenCopy screen;
        for (int y = label.top; y < label.bottom && !sawText; ++y)
            for (int x = label.left; x < label.right && !sawText; ++x)
            {
                const COLORREF p = screen.Pixel(x, y);
                // Matches the static text colour FFEE00, which is (255, 238, 0). The picture's red
                // and blue both have a green part near 0, so neither can pass for text.
                if (GetRValue(p) > 200 && GetGValue(p) > 200 && GetBValue(p) < 80)
                    sawText = true, labelText = p;
            }
        dialog.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The picture went through lossy JPG and scaling, so each channel may be off by up to 23.
    auto near = [](COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) < 24 && std::abs(GetGValue(a) - GetGValue(b)) < 24 &&
               std::abs(GetBValue(a) - GetBValue(b)) < 24;
    };
    EXPECT_TRUE(near(left, RGB(200, 0, 0))) << std::hex << left;
    EXPECT_TRUE(near(right, RGB(0, 0, 200))) << std::hex << right;
    EXPECT_FALSE(near(underLabel, RGB(0x20, 0x30, 0x40))) << std::hex << underLabel;
    EXPECT_TRUE(sawText) << std::hex << labelText;
    // The skin belongs to the application and would otherwise stay loaded after this dialog.
    app->GetSkin()->UnloadSkin();
}
} // namespace
