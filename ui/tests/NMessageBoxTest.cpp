/*
 * Checks the skinned message box from the bytes of its dialog template up to its behaviour on
 * screen, then the modern title bar on ordinary dialogs. The template test opens no window and
 * reads the bytes back in order. The box tests set a step and call Show, which blocks; the step
 * runs inside the box's loop, notes what it sees in captured variables and sends the input that
 * ends the box. The expectations on those variables follow after Show has returned. The title-bar
 * tests open their dialogs modelessly, so there the test pumps the messages itself.
 */
#include "ControlTestSupport.h"

#include "base/NLogMessage.h"
#include "ui/DpiHelpers.h"
#include "ui/NMessageBox.h"

using namespace uitest;

namespace
{
// Lies in the WM_APP range, which Windows leaves to applications, so it can't collide with a
// system message.
constexpr UINT WM_STEP = WM_APP + 7;

// A box that runs the test's step inside its own loop.
using StepBox = Stepped<NMessageBox, WM_STEP>;

// Reads a dialog template front to back, moving its position on with every value. It holds a
// reference, so the byte buffer has to outlive it.
struct Reader
{
    const std::vector<BYTE>& bytes;
    size_t at = 0;
    unsigned Word()
    {
        // Low byte first: the bytes 82 00 give 0x0082.
        const unsigned v = bytes[at] | bytes[at + 1] << 8;
        at += 2;
        return v;
    }
    unsigned Dword()
    {
        // Read in a statement of its own because C++ doesn't fix the order in which the two
        // operands of | are evaluated, and each call moves the position.
        const unsigned low = Word();
        return low | Word() << 16;
    }
    std::u16string Text()
    {
        std::u16string s;
        // Stops at the terminating zero and consumes it, so an empty text still takes two bytes.
        while (unsigned c = Word())
            s += static_cast<char16_t>(c);
        return s;
    }
    // Rounds up to a multiple of four, as dialog items must start on a DWORD boundary: 26 becomes
    // 28 and 28 stays.
    void Align() { at = (at + 3) & ~size_t(3); }
};

using MessageBoxTest = ControlTest;

TEST_F(MessageBoxTest, TheTemplateHoldsTheTextAndTheButtonsOfItsType)
{
    struct Case
    {
        int type;
        std::vector<std::pair<int, std::u16string>> buttons;
    };
    // The types are the box's own numbers and not the MB_ constants: 2 means Yes and No here,
    // while MB_ABORTRETRYIGNORE has the value 2 in Windows.
    const Case cases[] = {{0, {{IDOK, u"OK"}}},
                          {1, {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}}},
                          {2, {{IDYES, u"Yes"}, {IDNO, u"No"}}},
                          {3, {{IDYES, u"Yes"}, {IDNO, u"No"}, {IDCANCEL, u"Cancel"}}}};
    // Unscaled, w = 260, m = 130, bw = 50, g = 10 and hb = 25. One button then starts at 105, two
    // at 70 and 140, three at 45, 105 and 165, so each row is centred on m.
    const int w = ScaleByDpi(260), bw = ScaleByDpi(50), g = ScaleByDpi(10), m = w / 2, hb = bw / 2;
    const std::map<int, std::vector<int>> xs = {
        {0, {m - hb}}, {1, {m - bw - g, m + g}}, {2, {m - bw - g, m + g}}, {3, {m - hb - bw - g, m - hb, m + hb + g}}};
    for (const Case& c : cases)
        for (const std::u16string caption : {u"", u"T", u"A caption of some length"})
        {
            const std::u16string text = u"Delete \"a&b.jpg\"?";
            NMessageBox box(c.type, caption.c_str(), text.c_str(), nullptr, nullptr);
            // The first term is the 18-byte header, two empty words and the caption with its
            // terminator, rounded up to four. An empty caption gives 24, one letter 26 and so 28.
            // The second is the text item: 17 characters give 18 + 4 + 36 + 2 = 60. A lone OK
            // button adds 18 + 4 + 6 + 2 = 30, making 114 with an empty caption.
            const size_t expected = (2 * caption.size() + 27) / 4 * 4 + (2 * text.size() + 29) / 4 * 4 +
                                    (c.type == 0 ? 30u : c.type == 3 ? 102u : 70u);
            ASSERT_EQ(box.TemplateSize(), expected);
            // The 64 extra bytes keep their 0xCD unless the template is written past its computed
            // size.
            std::vector<BYTE> bytes(box.TemplateSize() + 64, 0xCD);
            box.WriteTemplate(bytes.data());
            Reader r{bytes};
            EXPECT_EQ(r.Dword(), WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME);
            EXPECT_EQ(r.Dword(), static_cast<unsigned>(WS_EX_TOPMOST));
            // The text control counts as an item too.
            EXPECT_EQ(r.Word(), 1 + c.buttons.size());
            // Position 0, 0 is enough, because DS_CENTER places the box.
            EXPECT_EQ(r.Word(), 0u);
            EXPECT_EQ(r.Word(), 0u);
            EXPECT_EQ(r.Word(), static_cast<unsigned>(w));
            EXPECT_EQ(r.Word(), static_cast<unsigned>(ScaleByDpi(90)));
            EXPECT_EQ(r.Word(), 0u); // menu
            EXPECT_EQ(r.Word(), 0u); // class
            // The style lacks DS_SETFONT, so no font data follows the caption and the first item
            // comes next.
            EXPECT_EQ(r.Text(), caption);
            r.Align();
            // The text keeps its ampersand: no prefix processing.
            EXPECT_EQ(r.Dword(), WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX);
            EXPECT_EQ(r.Dword(), 0u);
            EXPECT_EQ(r.Word(), static_cast<unsigned>(ScaleByDpi(10)));
            EXPECT_EQ(r.Word(), static_cast<unsigned>(ScaleByDpi(5)));
            EXPECT_EQ(r.Word(), static_cast<unsigned>(w - ScaleByDpi(20)));
            EXPECT_EQ(r.Word(), static_cast<unsigned>(ScaleByDpi(60)));
            EXPECT_EQ(r.Word(), 1111u);
            // 0xFFFF announces a predefined class by number in place of a name: 0x0082 is a static
            // control, and 0x0080 further down is a button.
            EXPECT_EQ(r.Word(), 0xFFFFu);
            EXPECT_EQ(r.Word(), 0x0082u);
            EXPECT_EQ(r.Text(), text);
            // Length of the creation data, which is none.
            EXPECT_EQ(r.Word(), 0u);
            for (size_t i = 0; i < c.buttons.size(); ++i)
            {
                r.Align();
                EXPECT_EQ(r.Dword(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW);
                EXPECT_EQ(r.Dword(), 0u);
                EXPECT_EQ(r.Word(), static_cast<unsigned>(xs.at(c.type)[i]));
                // The text spans 5 to 65, so the buttons begin right below it and end at 81,
                // inside the box's height of 90.
                EXPECT_EQ(r.Word(), static_cast<unsigned>(ScaleByDpi(65)));
                EXPECT_EQ(r.Word(), static_cast<unsigned>(bw));
                EXPECT_EQ(r.Word(), static_cast<unsigned>(ScaleByDpi(16)));
                // The control id is also the dialog's result, which is why the buttons carry IDOK,
                // IDYES and the like.
                EXPECT_EQ(r.Word(), static_cast<unsigned>(c.buttons[i].first));
                EXPECT_EQ(r.Word(), 0xFFFFu);
                EXPECT_EQ(r.Word(), 0x0080u);
                EXPECT_EQ(r.Text(), c.buttons[i].second);
                EXPECT_EQ(r.Word(), 0u);
            }
            // Not an equality, since two-button boxes share one size of 70 for the buttons. OK and
            // Cancel fill it (32 + 38), while Yes and No need only 32 + 30 = 62.
            EXPECT_LE(r.at, box.TemplateSize());
            EXPECT_EQ(bytes[box.TemplateSize()], 0xCD); // nothing beyond the allocation
        }
}

TEST_F(MessageBoxTest, KeysAndButtonsGiveTheResultsOfEachType)
{
    struct Case
    {
        int type;
        std::vector<WORD> keys;
        int focusOn; // 0: leave the focus where the box put it
        INT_PTR result;
    };
    // Escape gives IDCANCEL even for type 0, which has no Cancel button, and IDNO for type 2.
    // Return and Space follow the focus: with No focused, both give IDNO.
    const Case cases[] = {
        {0, {VK_RETURN}, 0, IDOK},          {0, {VK_ESCAPE}, 0, IDCANCEL}, {1, {VK_RETURN}, 0, IDOK},
        {1, {VK_ESCAPE}, 0, IDCANCEL},      {2, {VK_RETURN}, 0, IDYES},    {2, {VK_ESCAPE}, 0, IDNO},
        {2, {VK_RETURN}, IDNO, IDNO},       {3, {VK_RETURN}, 0, IDYES},    {3, {VK_ESCAPE}, 0, IDCANCEL},
        {3, {VK_SPACE}, IDNO, IDNO},        {3, {VK_SPACE}, IDCANCEL, IDCANCEL},
    };
    for (const Case& c : cases)
    {
        StepBox box(c.type, u"Question", u"Overwrite the file?", nullptr, nullptr);
        HWND focused = nullptr, firstButton = nullptr;
        LONG exStyle = 0, style = 0;
        box.step = [&](HWND window) {
            focused = GetFocus();
            // Types 0 and 1 begin with OK, 2 and 3 with Yes; the box must have put the focus there
            // before the step runs.
            firstButton = GetDlgItem(window, c.type < 2 ? IDOK : IDYES);
            exStyle = GetWindowLongW(window, GWL_EXSTYLE);
            style = GetWindowLongW(window, GWL_STYLE);
            if (c.focusOn)
                SetFocus(GetDlgItem(window, c.focusOn));
            for (WORD k : c.keys)
                Key(k);
        };
        // Blocks until one of the step's keys has ended the box, so the captured values are
        // complete below.
        EXPECT_EQ(box.Show(), c.result) << c.type << " " << c.keys[0] << " " << c.focusOn;
        EXPECT_EQ(focused, firstButton);
        EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
        EXPECT_FALSE(style & WS_CAPTION); // the modern title bar replaces the caption
        // The box forgets its window once it has closed.
        EXPECT_EQ(box.GetHwnd(), nullptr);
    }
}

TEST_F(MessageBoxTest, TextsOfAnyLengthFit)
{
    // The message alone takes 80,000 bytes, more than a 16-bit size can hold, so the template has
    // to grow with its texts.
    const std::u16string caption(3000, u'C'), message(40000, u'm');
    StepBox box(1, caption.c_str(), message.c_str(), nullptr, nullptr);
    WCHAR shown[8] = {};
    box.step = [&](HWND window) {
        // Eight characters include the terminator, hence the seven letters expected below.
        GetDlgItemTextW(window, NMessageBox::kTextId, shown, 8);
        Key(VK_ESCAPE);
    };
    EXPECT_EQ(box.Show(), IDCANCEL);
    EXPECT_EQ(std::u16string(shown), u"mmmmmmm");
    // Null texts are empty ones.
    StepBox empty(0, nullptr, nullptr, nullptr, nullptr);
    empty.step = [](HWND) { Key(VK_RETURN); };
    EXPECT_EQ(empty.Show(), IDOK);
}

TEST_F(MessageBoxTest, TheTitleBarsCloseButtonCancelsAndTheBoxCannotRunTwice)
{
    for (int type : {2, 3})
    {
        StepBox box(type, u"Close", u"Text", nullptr, nullptr);
        // A marker that no expected result uses, so the 0 checked below must come from the inner
        // Show.
        INT_PTR nested = 99;
        box.step = [&](HWND window) {
            // Called while the box is already running: it has to return 0 at once and leave the
            // open box usable for the click that follows.
            nested = box.Show();
            RECT client{};
            GetClientRect(window, &client);
            // The caption height c is both the height of the band and the width of the close
            // button, which therefore starts at client.right - c.
            const int c = GetSystemMetrics(SM_CYCAPTION);
            // The close button at the top-right corner of the band.
            HWND close = box.CloseButton().GetHwnd();
            RECT r{};
            GetWindowRect(close, &r);
            POINT corner{r.left, r.top};
            ScreenToClient(window, &corner);
            EXPECT_EQ(corner.x, client.right - c);
            EXPECT_EQ(corner.y, 0);
            EXPECT_EQ(r.right - r.left, c);
            ClickAt(close, c / 2, c / 2);
        };
        // Closing by the title bar gives the same results as Escape: No when the box lacks a
        // Cancel button, otherwise Cancel.
        EXPECT_EQ(box.Show(), type == 2 ? IDNO : IDCANCEL);
        EXPECT_EQ(nested, 0);
    }
    // Clicking No.
    StepBox box(3, u"Close", u"Text", nullptr, nullptr);
    box.step = [&](HWND window) { ClickAt(GetDlgItem(window, IDNO), 5, 5); };
    EXPECT_EQ(box.Show(), IDNO);
}

TEST_F(MessageBoxTest, ButtonsGetTheirIconsAndLanguageTextsAndTheBackgroundIsTheGradient)
{
    // Red at the start and blue at the end make the direction of the gradient visible in two
    // pixels. The skin has to be loaded before the box is shown.
    folder->WriteIni("Plain", "AppWindowBackColor=203040\nMessageBoxColorStart=FF0000\nMessageBoxColorEnd=0000FF\n"
                              "TitleBarBackColor1=112233\nTitleBarBackColor2=112233\n");
    app->GetSkin()->LoadSkin(u"Plain");
    StepBox box(3, u"Icons", u"Text", nullptr, nullptr);
    int icons[3] = {};
    COLORREF top = 0, bottom = 0;
    WCHAR yes[16] = {};
    box.step = [&](HWND window) {
        const int ids[] = {IDYES, IDNO, IDCANCEL};
        for (int i = 0; i < 3; ++i)
            if (auto* b = dynamic_cast<NButton*>(app->LookupWindow(GetDlgItem(window, ids[i]))))
                icons[i] = b->GetIconIndex();
        GetDlgItemTextW(window, IDYES, yes, 16);
        const NImage* back = box.GetBackgroundImage();
        top = GetPixel(back->dc, back->width / 2, 0);
        bottom = GetPixel(back->dc, back->width / 2, back->height - 1);
        // Ends the box directly, because this test is about its looks and not its input.
        box.EndDialog(IDCANCEL);
    };
    EXPECT_EQ(box.Show(), IDCANCEL);
    EXPECT_EQ(icons[0], 0);
    EXPECT_EQ(icons[1], 5);
    EXPECT_EQ(icons[2], 1);
    EXPECT_EQ(std::u16string(yes), u"Yes"); // no language file: the template's text
    // Thresholds in place of exact colours, as the outermost rows may already be slightly blended.
    EXPECT_GT(GetRValue(top), 200);
    EXPECT_GT(GetBValue(bottom), 200);
}

TEST_F(MessageBoxTest, ANamedBackgroundReplacesTheGradientAndAMissingOneKeepsIt)
{
    folder->WriteIni("Plain", "MessageBoxColorStart=FF0000\nMessageBoxColorEnd=FF0000\n");
    // The file name is the skin's name followed by the picture's name, so the box asks for
    // "DlgBackground" alone. The green differs clearly from the all-red gradient, and the loose
    // limits below allow for JPEG losses.
    WriteSolid(folder->Skin("Plain") / "PlainDlgBackground.jpg", 64, 64, RGB(0, 200, 0), kFileTypeJPG);
    app->GetSkin()->LoadSkin(u"Plain");
    COLORREF centre[2] = {};
    const WCHAR* names[2] = {u"DlgBackground", u"NoSuchPicture"};
    for (int i = 0; i < 2; ++i)
    {
        StepBox box(0, u"Named", u"Text", nullptr, nullptr);
        box.SetBackgroundName(names[i]);
        box.step = [&](HWND) {
            const NImage* back = box.GetBackgroundImage();
            // A box without a valid picture yields CLR_INVALID, which can't equal a real pixel.
            centre[i] = back && back->valid ? GetPixel(back->dc, back->width / 2, back->height / 2) : CLR_INVALID;
            box.EndDialog(IDOK);
        };
        EXPECT_EQ(box.Show(), IDOK);
    }
    EXPECT_GT(GetGValue(centre[0]), 150);
    EXPECT_LT(GetRValue(centre[0]), 60);
    // A name the skin lacks leaves the box without a picture rather than showing a stale one.
    EXPECT_NE(centre[1], centre[0]);
}

TEST_F(MessageBoxTest, TheLogsBoxesAreTheSkinnedBox)
{
    // The application object installed the skinned box for them.
    NMessageBoxPresenter installed = SetNMessageBoxPresenter(nullptr);
    EXPECT_EQ(installed, &PresentInfoBox);
    // Setting a presenter hands back the previous one, so the null above served only to read it;
    // it must be put back for the log boxes further down.
    SetNMessageBoxPresenter(installed);
    // Answered with Enter from inside the box's own loop.
    static HWND seenBox = nullptr;
    // The timer callback is a plain function pointer and can't capture, hence the static. It is
    // cleared because a static keeps its value if the test is repeated in one process.
    seenBox = nullptr;
    // A timer without a window is served by whichever message loop runs on this thread, here the
    // box's own. It kills itself first so that Enter is sent only once.
    const UINT_PTR timer = SetTimer(nullptr, 0, 0, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        seenBox = GetActiveWindow();
        Key(VK_RETURN);
    });
    // Without the timer nothing would answer the box, and the call below would not come back.
    ASSERT_NE(timer, 0u);
    EXPECT_TRUE(ShowNLogMessage(u"Saved %d files", 3));
    ASSERT_NE(seenBox, nullptr);
    // While a test answers the system's boxes, the logs go there.
    std::u16string caption, text;
    SetMessageBoxHandler([&](HWND, std::u16string_view t, std::u16string_view c, UINT) {
        caption = c, text = t;
        return IDCANCEL;
    });
    EXPECT_FALSE(ShowNLogMessage(u"Saved %d files", 4));
    // Removed before the captured strings go out of scope, since the handler refers to them.
    SetMessageBoxHandler({});
    EXPECT_EQ(caption, u"Tolib");
    EXPECT_EQ(text, u"Saved 4 files");
}

// A dialog run modelessly with the modern title bar.
class ModernDialog : public TestDialog
{
public:
    // Set in the constructor, so the flag is in place before Open creates the window.
    explicit ModernDialog(const dlgtest::DialogSpec& layout) : TestDialog(layout) { modernTitleBar = 1; }
};

// The last number of each item is its control id. The combo box is there for its inner edit
// control, a grandchild of the dialog.
dlgtest::DialogSpec TitleLayout(DWORD style)
{
    return Layout({Item(u"Static", u"Label", 0, 10, 10, 60, 10, 10),
                 Item(u"ComboBox", u"", CBS_DROPDOWN, 10, 30, 80, 60, 11)},
                style);
}

POINT ChildAt(HWND dialog, int id)
{
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    POINT p{r.left, r.top};
    ScreenToClient(dialog, &p);
    return p;
}

TEST_F(MessageBoxTest, TheModernTitleBarMovesOnlyTheChildrenAndDrawsItsBand)
{
    // The same layout with the ordinary caption supplies the reference positions for the modern
    // one.
    TestDialog plain(TitleLayout(WS_POPUP | WS_VISIBLE | WS_CAPTION));
    HWND first = plain.Open();
    ASSERT_NE(first, nullptr);
    const POINT label = ChildAt(first, 10);
    HWND comboEdit = GetWindow(GetDlgItem(first, 11), GW_CHILD);
    POINT inner{};
    if (comboEdit)
    {
        RECT r{};
        GetWindowRect(comboEdit, &r);
        // Kept relative to the combo box, so it stays comparable when the combo box itself moves.
        inner = {r.left, r.top};
        ScreenToClient(GetDlgItem(first, 11), &inner);
    }
    plain.EndDialog(0);

    ModernDialog modern(TitleLayout(WS_POPUP | WS_VISIBLE | WS_CAPTION));
    HWND window = modern.Open();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(GetWindowLongW(window, GWL_STYLE) & WS_CAPTION);
    EXPECT_FALSE(modern.IsResizable());
    // With a frame of 4, a border of 1 and a caption of 23, the children move by 2 * (4 + 1) = 10
    // across and 23 + 2 * 4 = 31 down.
    const int dx = 2 * (GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXBORDER));
    const int dy = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
    EXPECT_EQ(modern.ChildOffsetX(), dx);
    EXPECT_EQ(modern.ChildOffsetY(), dy);
    const POINT moved = ChildAt(window, 10);
    EXPECT_EQ(moved.x, label.x + dx);
    EXPECT_EQ(moved.y, label.y + dy);
    if (HWND edit = GetWindow(GetDlgItem(window, 11), GW_CHILD))
    {
        RECT r{};
        GetWindowRect(edit, &r);
        POINT p{r.left, r.top};
        ScreenToClient(GetDlgItem(window, 11), &p);
        EXPECT_EQ(p.x, inner.x); // grandchildren keep their place
        EXPECT_EQ(p.y, inner.y);
    }
    // The client area covers the whole window; the band is in the title colour.
    RECT client{}, frame{};
    GetClientRect(window, &client);
    GetWindowRect(window, &frame);
    // Equal sizes mean that no non-client frame is left, so the band is painted inside the client
    // area.
    EXPECT_EQ(client.right, frame.right - frame.left);
    EXPECT_EQ(client.bottom, frame.bottom - frame.top);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    const int c = GetSystemMetrics(SM_CYCAPTION);
    // Three pixels left of the close button and halfway down the band, clear of the button's own
    // drawing.
    EXPECT_EQ(ClientPixel(window, client.right - c - 3, c / 2), RGB(0x11, 0x22, 0x33));
    // The close button ends it like Escape.
    HWND close = modern.CloseButton().GetHwnd();
    ASSERT_NE(close, nullptr);
    ClickAt(close, c / 2, c / 2);
    Pump();
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(MessageBoxTest, DraggingMovesAndTheGripResizesOnlyWithASizingFrame)
{
    for (bool thick : {false, true})
    {
        ModernDialog modern(TitleLayout(WS_POPUP | WS_VISIBLE | WS_CAPTION | (thick ? WS_THICKFRAME : 0)));
        HWND window = modern.Open();
        ASSERT_NE(window, nullptr);
        // Only WS_THICKFRAME makes the dialog resizable; the title bar alone doesn't.
        EXPECT_EQ(modern.IsResizable(), thick);
        RECT before{};
        GetWindowRect(window, &before);
        // Dragging from an empty place of the client area moves the dialog.
        for (auto step : std::initializer_list<std::function<void()>>{
                 [&] { MouseTo(before.right - 40, before.top + 60); }, [] { MouseButton(MOUSEEVENTF_LEFTDOWN); },
                 [&] { MouseTo(before.right - 10, before.top + 80); }, [] { MouseButton(MOUSEEVENTF_LEFTUP); }})
        {
            step();
            // The dialog is modeless, so each mouse action has to be pumped through before the
            // next one is sent.
            Pump();
        }
        RECT after{};
        GetWindowRect(window, &after);
        // The pointer went from right - 40 to right - 10 and from top + 60 to top + 80, a move of
        // 30 by 20.
        EXPECT_EQ(after.left, before.left + 30);
        EXPECT_EQ(after.top, before.top + 20);
        EXPECT_EQ(after.right - after.left, before.right - before.left);
        // The grip at the bottom-right corner.
        for (auto step : std::initializer_list<std::function<void()>>{
                 [&] { MouseTo(after.right - 3, after.bottom - 3); }, [] { MouseButton(MOUSEEVENTF_LEFTDOWN); },
                 [&] { MouseTo(after.right + 17, after.bottom + 7); }, [] { MouseButton(MOUSEEVENTF_LEFTUP); }})
        {
            step();
            Pump();
        }
        RECT last{};
        GetWindowRect(window, &last);
        if (thick)
        {
            EXPECT_EQ(last.left, after.left);
            // From 3 inside the corner to 17 and 7 outside it: 20 wider and 10 higher, with the
            // left edge fixed. Without a sizing frame the same drag moves the dialog by 20.
            EXPECT_EQ(last.right - last.left, after.right - after.left + 20);
            EXPECT_EQ(last.bottom - last.top, after.bottom - after.top + 10);
        }
        else
        {
            EXPECT_EQ(last.left, after.left + 20);
            EXPECT_EQ(last.right - last.left, after.right - after.left);
        }
        // Releasing the button must also release the mouse capture, or later input would still go
        // to this dialog.
        EXPECT_EQ(GetCapture(), nullptr);
        modern.EndDialog(0);
    }
}
} // namespace
